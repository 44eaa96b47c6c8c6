// Variable lists and their shared node free list.
#include "script/variable_list.h"

#include <cstring>

#include "platform/console.h"
#include "platform/digest.h"
#include "platform/memory.h"
#include "script/array.h"
#include "script/builtin_variables.h"
#include "script/save_record.h"
#include "script/value_convert.h"
#include "script/variable_names.h"

namespace {

// Works as a modulo because the bucket count is a power of two. Id 70 lands in bucket 6, and a
// negative hash still gives a valid index: -1 lands in bucket 63.
constexpr int32_t kBucketMask = CVariableList::kBucketCount - 1;

// Shared by all lists. Released nodes are kept here for reuse and are not deleted.
VariableNode* s_freeNodes = nullptr;
int32_t s_freeNodeCount = 0;

// A node from the free list (key and value undefined), or a new one (key and value real 0).
VariableNode* TakeNode() {
    VariableNode* node = s_freeNodes;
    if (node) {
        s_freeNodes = node->freeLink;
        s_freeNodeCount--;
    } else {
        node = new VariableNode();
        memset(static_cast<void*>(node), 0, sizeof(VariableNode));
    }
    node->chain = nullptr;
    node->freeLink = nullptr;
    return node;
}

// The node must already be out of its bucket, or its list must be about to drop the whole chain,
// since the chain link is cleared here. Key and value are freed now, so idle nodes hold no strings
// or arrays.
void ReleaseNode(VariableNode* node) {
    RValue_Free(&node->key);
    RValue_SetUndefined(&node->key);
    RValue_Free(&node->value);
    RValue_SetUndefined(&node->value);
    node->chain = nullptr;
    node->freeLink = s_freeNodes;
    s_freeNodes = node;
    s_freeNodeCount++;
}

VariableNode* NewIdNode(int32_t id) {
    VariableNode* node = TakeNode();
    // Zeroes all eight bytes first, so the upper half is clean beside the 32-bit id. The hash set
    // below equals RValue_Hash of this key, which lets FindByValue find id nodes through an int32
    // key.
    node->key.val.int64 = 0;
    node->key.val.int32 = id;
    node->key.flags = 0;
    node->key.kind = VALUE_INT32;
    node->value.val.int64 = 0;
    node->value.flags = 0;
    node->value.kind = VALUE_REAL;
    node->hash = id;
    return node;
}

// Ids, names and other keys share the same buckets, so the kind has to be checked before the
// payload is read as an id.
bool IsIdKey(const VariableNode* node) { return (node->key.kind & RVALUE_KIND_MASK) == VALUE_INT32; }

}  // namespace

int32_t VariableNode_FreeCount() { return s_freeNodeCount; }

VariableNode* VariableNode_NewByName(const char* name) {
    VariableNode* node = TakeNode();
    RValue_SetUndefined(&node->key);
    RValue_MakeString(&node->key, name);
    node->key.flags = 0;
    node->value.val.int64 = 0;
    node->value.flags = 0;
    node->value.kind = VALUE_REAL;
    // FindByName computes the same CRC to pick the bucket. RValue_Hash does so for strings as
    // well, so FindByValue also reaches these nodes.
    node->hash = static_cast<int32_t>(CRC32_String(name));
    return node;
}

VariableNode* VariableNode_NewByKey(const RValue* key) {
    VariableNode* node = TakeNode();
    RValue_Copy(&node->key, key);
    node->hash = RValue_Hash(key);
    return node;
}

VariableNode* VariableNode_NewByKeyValue(const RValue* key, const RValue* value) {
    VariableNode* node = TakeNode();
    RValue_Copy(&node->key, key);
    RValue_Copy(&node->value, value);
    node->hash = RValue_Hash(key);
    return node;
}

CVariableList::CVariableList() : buckets{}, count(0) {}

CVariableList::~CVariableList() { Clear(); }

VariableNode* CVariableList::Find(int32_t id) const {
    for (VariableNode* node = buckets[id & kBucketMask]; node; node = node->chain) {
        if (IsIdKey(node) && node->key.val.int32 == id) return node;
    }
    return nullptr;
}

bool CVariableList::Exists(int32_t id) const { return Find(id) != nullptr; }

bool CVariableList::GetVar(int32_t id, int32_t arrayIndex, RValue* out) const {
    g_Script.values.ArrayIndexError.failed = 0;
    g_Script.variables.Variable_LookupFailed = 0;
    if (VariableNode* node = Find(id)) return Array_GetElement(out, &node->value, arrayIndex);
    // The old content of out is overwritten without being freed, so callers should pass a value
    // that owns nothing.
    out->kind = VALUE_REAL;
    if (g_Script.variables.uninitialisedVariableOption) {
        out->val.real = kUninitialisedMarker;
        return false;
    }
    out->val.real = 0.0;
    return true;
}

void CVariableList::SetVar(int32_t id, int32_t arrayIndex, const RValue* source) {
    g_Script.values.ArrayIndexError.failed = 0;
    VariableNode* node = Find(id);
    if (!node) {
        node = NewIdNode(id);
        Insert(node);
    }
    // A new node starts as real 0, and the array index is then applied to it just as to an
    // existing variable.
    Array_SetElement(&node->value, source, arrayIndex);
}

void CVariableList::AddIfMissing(int32_t id) {
    if (!Find(id)) Insert(NewIdNode(id));
}

VariableNode* CVariableList::FindByName(const char* name) const {
    if (!name) return nullptr;
    int32_t hash = static_cast<int32_t>(CRC32_String(name));
    for (VariableNode* node = buckets[hash & kBucketMask]; node; node = node->chain) {
        // A cheap filter before the string comparison. The hash alone cannot decide, because two
        // names may share a CRC and an id may equal one.
        if (node->hash != hash) continue;
        const char* text = RValue_GetCString(&node->key);
        if (text && strcmp(text, name) == 0) return node;
    }
    return nullptr;
}

VariableNode* CVariableList::FindByValue(const RValue* key) const {
    int32_t hash = RValue_Hash(key);
    for (VariableNode* node = buckets[hash & kBucketMask]; node; node = node->chain) {
        if (node->hash == hash && RValue_Equal(&node->key, key)) return node;
    }
    return nullptr;
}

// The list owns the node from here on. It goes to the head of its chain, so with duplicate keys
// the lookups find the newest one.
void CVariableList::Insert(VariableNode* node) {
    VariableNode*& head = buckets[node->hash & kBucketMask];
    node->chain = head;
    head = node;
    count++;
}

void CVariableList::Remove(VariableNode* node) {
    // Walks the links rather than the nodes, so unlinking the head needs no special case. The hash
    // must be unchanged since Insert, or the wrong bucket is searched and nothing is removed.
    for (VariableNode** link = &buckets[node->hash & kBucketMask]; *link; link = &(*link)->chain) {
        if (*link != node) continue;
        *link = node->chain;
        count--;
        ReleaseNode(node);
        return;
    }
}

void CVariableList::Clear() {
    for (VariableNode*& head : buckets) {
        for (VariableNode* node = head; node;) {
            // Fetched before the release, which clears the chain link.
            VariableNode* next = node->chain;
            ReleaseNode(node);
            node = next;
        }
        head = nullptr;
    }
    count = 0;
}

void CVariableList::CopyFrom(const CVariableList& other) {
    // Without this test, Clear would empty the source before it is copied.
    if (&other == this) return;
    Clear();
    for (VariableNode* bucket : other.buckets) {
        for (VariableNode* source = bucket; source; source = source->chain) {
            VariableNode* node = TakeNode();
            RValue_Copy(&node->key, &source->key);
            RValue_Copy(&node->value, &source->value);
            node->hash = source->hash;
            // Inserting at the head reverses each chain: a source bucket holding A then B becomes
            // B then A.
            Insert(node);
        }
    }
}

void CVariableList::Save(IByteSink* sink) const {
    SaveWriter writer(sink);
    // Load reads exactly this many entries, so count has to match the nodes actually chained in
    // the buckets.
    writer.WriteS32(count);
    for (VariableNode* bucket : buckets) {
        for (VariableNode* node = bucket; node; node = node->chain) {
            // Only id keys have a variable name; other keys are written under the unknown name, which
            // loading skips.
            const char* name = IsIdKey(node) ? Code_Variable_Name("", TARGET_SELF, node->key.val.int32)
                                             : kUnknownVariableName;
            writer.WriteString(name);
            writer.WriteValue(&node->value);
        }
    }
}

bool CVariableList::Load(IByteSource* source) {
    SaveReader reader(source);
    // Read into a list of its own, so a damaged record leaves this one as it was.
    CVariableList loaded;
    int32_t entries;
    if (!reader.ReadS32(&entries) || entries < 0) return false;
    for (int32_t i = 0; i < entries; i++) {
        char* name = reader.ReadString();
        if (!name) return false;
        int32_t id = Code_Variable_Find(name);
        if (id < 0) {
            DebugConsole->Output("WARNING: Load game failed to find variable \"%s\"\n", name);
            CL_FREE(name);
            RValue skipped;
            RValue_SetUndefined(&skipped);
            // The value of an unknown variable still has to be read, or the next name would be
            // taken from the middle of it.
            bool ok = reader.ReadValue(&skipped);
            RValue_Free(&skipped);
            if (!ok) return false;
            continue;
        }
        CL_FREE(name);
        VariableNode* node = NewIdNode(id);
        RValue_SetUndefined(&node->value);
        if (!reader.ReadValue(&node->value)) {
            // The node is not in the loaded list yet, so that list's destructor would not release
            // it. Nodes inserted earlier are released by it on every early return.
            ReleaseNode(node);
            return false;
        }
        loaded.Insert(node);
    }
    TakeFrom(loaded);
    return true;
}

void CVariableList::TakeFrom(CVariableList& other) {
    if (&other == this) return;
    // Releases the nodes held so far; overwriting the bucket heads would otherwise lose them.
    Clear();
    memcpy(buckets, other.buckets, sizeof(buckets));
    count = other.count;
    // Both lists point at the same nodes until this runs. If the other list kept them, its
    // destructor would release them a second time.
    memset(other.buckets, 0, sizeof(other.buckets));
    other.count = 0;
}

void CVariableList::Dump(tagIConsole* console) const {
    for (VariableNode* bucket : buckets) {
        for (VariableNode* node = bucket; node; node = node->chain) {
            int32_t id = IsIdKey(node) ? node->key.val.int32 : -1;
            const char* name = IsIdKey(node) ? Code_Variable_Name("", TARGET_SELF, id) : kUnknownVariableName;
            console->Output("%s(%d) = ", name, id);
            RValue_Print(console, &node->value);
            console->Output("\n");
        }
    }
}

// Keeps a reference, so the list must outlive the iterator. Begin has to be called before Next,
// which returns null while there is no current node.
VariableListIterator::VariableListIterator(const CVariableList& list)
    : m_list(list), m_node(nullptr), m_bucket(0), m_end(CVariableList::kBucketCount) {}

VariableNode* VariableListIterator::Begin() {
    m_node = nullptr;
    for (m_bucket = 0; m_bucket < m_end; m_bucket++) {
        if ((m_node = m_list.buckets[m_bucket])) break;
    }
    return m_node;
}

VariableNode* VariableListIterator::Next() {
    if (!m_node) return nullptr;
    // Reads the link of the current node, so call Next before removing that node: a released node
    // has no chain, and the walk would skip the rest of its bucket. At the end of a chain the
    // search moves on to the next bucket in use.
    m_node = m_node->chain;
    while (!m_node && ++m_bucket < m_end) m_node = m_list.buckets[m_bucket];
    return m_node;
}
