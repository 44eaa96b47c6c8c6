// The ds map.
#include "data/ds_map.h"

#include <cstring>

#include "data/ds_value.h"
#include "platform/digest.h"
#include "platform/memory.h"
#include "script/value_convert.h"

uint32_t DsMap_HashKey(const RValue* key) {
    if (key->kind == VALUE_STRING) return CRC32_String(RValue_GetCString(key));
    uint64_t bits = RValue_Kind(key) == VALUE_INT32 ? uint64_t(static_cast<uint32_t>(key->val.int32))
                                                    : static_cast<uint64_t>(key->val.int64);
    uint8_t bytes[8];
    for (int i = 0; i < 8; i++) bytes[i] = static_cast<uint8_t>(bits >> (8 * i));
    return CRC32_Buffer(bytes, sizeof bytes);
}

CDS_Map::CDS_Map(int32_t bucketCount) {
    if (bucketCount < 1) bucketCount = 1;
    if (bucketCount > kMaxBuckets) bucketCount = kMaxBuckets;
    m_buckets = static_cast<DsMapBucket*>(CL_CALLOC(size_t(bucketCount) * sizeof(DsMapBucket)));
    m_mask = bucketCount - 1;
}

CDS_Map::~CDS_Map() {
    Clear();
    CL_FREE(m_buckets);
}

SDsMapEntry* CDS_Map::Find(const RValue* key) const {
    const uint32_t hash = DsMap_HashKey(key);
    for (DsMapNode* n = m_buckets[hash & uint32_t(m_mask)].head; n; n = n->next) {
        if (n->hash == hash && RValue_Equal(&n->entry.key, key)) return &n->entry;
    }
    return nullptr;
}

void CDS_Map::Append(uint32_t hash, const RValue* key, const RValue* value) {
    auto* node = static_cast<DsMapNode*>(CL_CALLOC(sizeof(DsMapNode)));
    node->hash = hash;
    DsValue_Store(&node->entry.key, key);
    DsValue_Store(&node->entry.value, value);
    DsMapBucket& bucket = m_buckets[hash & uint32_t(m_mask)];
    node->prev = bucket.tail;
    if (bucket.tail) {
        bucket.tail->next = node;
    } else {
        bucket.head = node;
    }
    bucket.tail = node;
    m_count++;
}

void CDS_Map::Unlink(DsMapNode* node) {
    DsMapBucket& bucket = m_buckets[node->hash & uint32_t(m_mask)];
    if (node->prev) {
        node->prev->next = node->next;
    } else {
        bucket.head = node->next;
    }
    if (node->next) {
        node->next->prev = node->prev;
    } else {
        bucket.tail = node->prev;
    }
    DsValue_Release(&node->entry.key);
    DsValue_Release(&node->entry.value);
    CL_FREE(node);
    m_count--;
}

bool CDS_Map::Add(const RValue* key, const RValue* value) {
    if (Find(key)) return false;
    Append(DsMap_HashKey(key), key, value);
    return true;
}

bool CDS_Map::AddKeyValue(const char* key, double real, const char* text) {
    RValue k, v;
    RValue_SetUndefined(&k);
    RValue_SetUndefined(&v);
    RValue_MakeString(&k, key);
    if (text) {
        RValue_MakeString(&v, text);
    } else {
        RValue_InitReal(&v, real);
    }
    const bool added = Add(&k, &v);
    DsValue_Release(&k);
    DsValue_Release(&v);
    return added;
}

void CDS_Map::Set(const RValue* key, const RValue* value, RValue* oldValue) {
    const uint32_t hash = DsMap_HashKey(key);
    for (DsMapNode* n = m_buckets[hash & uint32_t(m_mask)].head; n; n = n->next) {
        if (n->hash != hash) continue;
        if (oldValue) DsValue_Store(oldValue, &n->entry.value);
        DsValue_Store(&n->entry.key, key);
        DsValue_Store(&n->entry.value, value);
        return;
    }
    if (oldValue) DsValue_Store(oldValue, value);
    Append(hash, key, value);
}

bool CDS_Map::Replace(const RValue* key, const RValue* value) {
    if (SDsMapEntry* entry = Find(key)) {
        DsValue_Store(&entry->value, value);
        return true;
    }
    Append(DsMap_HashKey(key), key, value);
    return false;
}

bool CDS_Map::Delete(const RValue* key) {
    const uint32_t hash = DsMap_HashKey(key);
    for (DsMapNode* n = m_buckets[hash & uint32_t(m_mask)].head; n; n = n->next) {
        if (n->hash == hash) {
            Unlink(n);
            return true;
        }
    }
    return false;
}

void CDS_Map::RemoveAll() {
    if (m_count == 0) return;
    for (int32_t b = 0; b <= m_mask; b++) {
        DsMapNode* n = m_buckets[b].head;
        while (n) {
            DsMapNode* next = n->next;
            DsValue_Release(&n->entry.key);
            DsValue_Release(&n->entry.value);
            CL_FREE(n);
            n = next;
        }
        m_buckets[b].head = nullptr;
        m_buckets[b].tail = nullptr;
    }
    m_count = 0;
}

void CDS_Map::Clear() {
    m_clearing = true;
    for (DsMapNode* n = FirstNode(); n; n = NextNode(n)) {
        if (Ds_HasLiveMark(&n->entry.value)) Ds_DestroyMarkedEntry(&n->entry.value);
    }
    RemoveAll();
    m_clearing = false;
}

void CDS_Map::Assign(const CDS_Map* other) {
    if (other == this) return;  // copying a map onto itself keeps it
    RemoveAll();
    if (!other) return;
    for (DsMapNode* n = other->FirstNode(); n; n = other->NextNode(n)) Append(n->hash, &n->entry.key, &n->entry.value);
}

DsMapNode* CDS_Map::FirstNode() const {
    if (m_count == 0) return nullptr;
    for (int32_t b = 0; b <= m_mask; b++) {
        if (m_buckets[b].head) return m_buckets[b].head;
    }
    return nullptr;
}

DsMapNode* CDS_Map::NextNode(const DsMapNode* node) const {
    if (node->next) return node->next;
    for (int32_t b = int32_t(node->hash & uint32_t(m_mask)) + 1; b <= m_mask; b++) {
        if (m_buckets[b].head) return m_buckets[b].head;
    }
    return nullptr;
}

SDsMapEntry* CDS_Map::FindFirst() const {
    DsMapNode* n = FirstNode();
    return n ? &n->entry : nullptr;
}

SDsMapEntry* CDS_Map::FindLast() const {
    if (m_count == 0) return nullptr;
    for (int32_t b = m_mask; b >= 0; b--) {
        if (m_buckets[b].tail) return &m_buckets[b].tail->entry;
    }
    return nullptr;
}

// Key matching of the find-next walk: the stored key's kind must be the searched key's whole kind word.
static bool KeysMatchExactly(const RValue* stored, const RValue* key) {
    if (RValue_Kind(stored) != key->kind) return false;
    switch (key->kind) {
    case VALUE_REAL: return stored->val.real == key->val.real;
    case VALUE_INT64: return stored->val.int64 == key->val.int64;
    case VALUE_STRING: {
        const char* a = RValue_GetCString(stored);
        const char* b = RValue_GetCString(key);
        return a && b && strcmp(a, b) == 0;
    }
    default: return false;
    }
}

SDsMapEntry* CDS_Map::FindNext(const RValue* key) const {
    for (DsMapNode* n = FirstNode(); n; n = NextNode(n)) {
        if (!KeysMatchExactly(&n->entry.key, key)) continue;
        DsMapNode* next = NextNode(n);
        return next ? &next->entry : nullptr;
    }
    return nullptr;
}

SDsMapEntry* CDS_Map::FindPrevious(const RValue* key) const {
    DsMapNode* previous = nullptr;
    for (DsMapNode* n = FirstNode(); n; n = NextNode(n)) {
        if (KeysMatchExactly(&n->entry.key, key)) return previous ? &previous->entry : nullptr;
        previous = n;
    }
    return nullptr;
}

// ---- text form ----

static size_t FieldLength(const RValue* v) {
    if (v->kind == VALUE_STRING) {
        const char* text = RValue_GetCString(v);
        return text ? 2 * strlen(text) : 0;
    }
    return 16;
}

static char* WriteField(char* out, const RValue* v) {
    return v->kind == VALUE_STRING ? Hex_WriteString(out, RValue_GetCString(v)) : Hex_WriteReal(out, v);
}

char* CDS_Map::WriteToString() const {
    size_t size = 1;
    for (DsMapNode* n = FirstNode(); n; n = NextNode(n))
        size += 4 + FieldLength(&n->entry.key) + FieldLength(&n->entry.value);
    char* text = static_cast<char*>(CL_ALLOC(size));
    char* out = text;
    for (DsMapNode* n = FirstNode(); n; n = NextNode(n)) {
        *out++ = static_cast<char>('0' + (n->entry.key.kind == VALUE_STRING ? 1 : 0) +
                                  (n->entry.value.kind == VALUE_STRING ? 2 : 0));
        *out++ = ':';
        out = WriteField(out, &n->entry.key);
        *out++ = ':';
        out = WriteField(out, &n->entry.value);
        *out++ = ',';
    }
    if (out != text) out--;  // the last ',' ends the text
    *out = '\0';
    return text;
}

// One field of the text into a fresh value: a string, or a real of 8 hex bytes.
static void ReadField(const char** cursor, bool isString, RValue* out) {
    RValue_SetUndefined(out);
    if (isString) {
        char* text = Hex_ReadString(cursor);
        RValue_MakeString(out, text);
        CL_FREE(text);
    } else {
        RValue_InitReal(out, Hex_ReadReal(cursor));
    }
}

bool CDS_Map::ReadFromString(const char* text) {
    RemoveAll();
    const char* p = text ? text : "";
    while (*p) {
        const int d = *p - '0';
        p++;
        if (*p) p++;  // ':'
        RValue key, value;
        ReadField(&p, (d & 1) != 0, &key);
        if (*p) p++;  // ':'
        ReadField(&p, (d & 2) != 0, &value);
        Append(DsMap_HashKey(&key), &key, &value);
        DsValue_Release(&key);
        DsValue_Release(&value);
        if (*p) p++;  // ','
    }
    return true;
}

SDsMapEntry* CDS_MapIterator::Next() {
    if (!m_node) return nullptr;
    DsMapNode* current = m_node;
    m_node = m_map->NextNode(current);
    return &current->entry;
}
