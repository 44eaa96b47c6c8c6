// The ds map.
#include "data/ds_map.h"

#include <cmath>
#include <cstring>

#include "data/ds_value.h"
#include "platform/digest.h"
#include "platform/memory.h"
#include "script/value_convert.h"

namespace {

// CRC-32 tables for eight bytes a step: entry i of table k is the register change of byte i followed
// by k zero bytes. Keys are short, so this beats the library's call and set-up cost.
struct CrcTables {
    uint32_t t[8][256];
    constexpr CrcTables() : t{} {
        for (uint32_t i = 0; i < 256; i++) {
            uint32_t v = i;
            for (int k = 0; k < 8; k++) v = (v & 1) ? (v >> 1) ^ 0xEDB88320u : v >> 1;
            t[0][i] = v;
        }
        for (int k = 1; k < 8; k++) {
            for (uint32_t i = 0; i < 256; i++) t[k][i] = (t[k - 1][i] >> 8) ^ t[0][t[k - 1][i] & 0xFF];
        }
    }
};
constexpr CrcTables kCrc;

// Eight little-endian bytes into the register.
inline uint32_t CrcStep8(uint32_t crc, uint64_t bytes) {
    const uint64_t w = bytes ^ crc;
    return kCrc.t[7][w & 0xFF] ^ kCrc.t[6][(w >> 8) & 0xFF] ^ kCrc.t[5][(w >> 16) & 0xFF] ^
           kCrc.t[4][(w >> 24) & 0xFF] ^ kCrc.t[3][(w >> 32) & 0xFF] ^ kCrc.t[2][(w >> 40) & 0xFF] ^
           kCrc.t[1][(w >> 48) & 0xFF] ^ kCrc.t[0][w >> 56];
}

// The register after n zero bytes from the start value, n = 0..7.
struct ZeroRuns {
    uint32_t after[8];
    constexpr ZeroRuns() : after{} {
        uint32_t crc = 0xFFFFFFFFu;
        for (int n = 0; n < 8; n++) {
            after[n] = crc;
            crc = kCrc.t[0][crc & 0xFF] ^ (crc >> 8);
        }
    }
};
constexpr ZeroRuns kZeroRuns;

inline uint64_t Load64(const uint8_t* p) {
    uint64_t w;
    memcpy(&w, p, 8);
    return w;
}
inline uint64_t Load32(const uint8_t* p) {
    uint32_t w;
    memcpy(&w, p, 4);
    return w;
}

// Past this length the library's wide steps win.
constexpr size_t kShortKeyBytes = 256;

uint32_t CrcText(const char* text) {
    if (!text) return 0xFFFFFFFFu;
    const size_t length = strlen(text);
    if (length > kShortKeyBytes) return CRC32_Buffer(text, length);
    const auto* p = reinterpret_cast<const uint8_t*>(text);
    const size_t head = length & 7;
    uint32_t crc = 0xFFFFFFFFu;
    if (head != 0) {
        // The first `head` bytes as the end of an eight-byte step from register 0 (zero bytes before
        // them leave it 0); the start value's part is then the register after `head` zero bytes, as
        // the CRC is linear. Reads stay inside the text.
        uint64_t w;
        if (length >= 8) {
            w = Load64(p);
        } else if (length >= 4) {
            w = Load32(p) | Load32(p + length - 4) << (8 * (length - 4));
        } else {
            w = uint64_t(p[0]) | uint64_t(p[length >> 1]) << (8 * (length >> 1)) | uint64_t(p[length - 1])
                                                                                       << (8 * (length - 1));
        }
        crc = CrcStep8(0, w << (64 - 8 * head)) ^ kZeroRuns.after[head];
        p += head;
    }
    for (const uint8_t* end = reinterpret_cast<const uint8_t*>(text) + length; p < end; p += 8)
        crc = CrcStep8(crc, Load64(p));
    return crc;
}

}  // namespace

uint32_t DsMap_HashKey(const RValue* key) {
    if (key->kind == VALUE_STRING) return CrcText(RValue_GetCString(key));
    // The payload as little-endian bytes, which is its memory order here.
    const uint64_t bits = RValue_Kind(key) == VALUE_INT32 ? uint64_t(static_cast<uint32_t>(key->val.int32))
                                                          : static_cast<uint64_t>(key->val.int64);
    return CrcStep8(0xFFFFFFFFu, bits);
}

CDS_Map::CDS_Map(int32_t bucketCount) {
    if (bucketCount < 1) bucketCount = 1;
    if (bucketCount > kMaxBuckets) bucketCount = kMaxBuckets;
    m_buckets = static_cast<DsMapBucket*>(CL_CALLOC(size_t(bucketCount) * sizeof(DsMapBucket)));
    m_mask = bucketCount - 1;
}

CDS_Map::~CDS_Map() {
    Clear();
    IndexFree();
    CL_FREE(m_buckets);
}

// ---- the index: linear probing over the hash, spread by a multiplicative step ----

namespace {
constexpr uint32_t kIndexFirstBits = 4;
}

CDS_Map::IndexSlot* CDS_Map::IndexFind(uint32_t hash) const {
    if (!m_index) return nullptr;
    for (uint32_t i = IndexHome(hash);; i = (i + 1) & m_indexMask) {
        IndexSlot* slot = &m_index[i];
        if (!slot->head) return nullptr;
        if (slot->hash == hash) return slot;
    }
}

DsMapNode* CDS_Map::FirstWithHash(uint32_t hash) const {
    const IndexSlot* slot = IndexFind(hash);
    return slot ? slot->head : nullptr;
}

void CDS_Map::IndexGrow() {
    IndexSlot* old = m_index;
    const uint32_t oldSlots = old ? m_indexMask + 1 : 0;
    const uint32_t bits = old ? 32 - m_indexShift + 1 : kIndexFirstBits;
    m_index = static_cast<IndexSlot*>(CL_CALLOC((size_t(1) << bits) * sizeof(IndexSlot)));
    m_indexMask = (uint32_t(1) << bits) - 1;
    m_indexShift = 32 - bits;
    for (uint32_t j = 0; j < oldSlots; j++) {
        if (!old[j].head) continue;
        uint32_t i = IndexHome(old[j].hash);
        while (m_index[i].head) i = (i + 1) & m_indexMask;
        m_index[i] = old[j];
    }
    if (old) CL_FREE(old);
}

void CDS_Map::IndexFree() {
    if (m_index) CL_FREE(m_index);
    m_index = nullptr;
    m_indexMask = 0;
    m_indexShift = 32;
    m_indexUsed = 0;
}

// The node goes last among the nodes of its hash: it is always appended at its bucket's tail. One
// hash rarely has more than one node, so the walk to the last one is short.
void CDS_Map::IndexLink(DsMapNode* node) {
    node->sameNext = nullptr;
    // Grow at three quarters full, so probes stay short and an empty slot always ends them.
    if (!m_index || (uint64_t(m_indexUsed) + 1) * 4 > uint64_t(m_indexMask + 1) * 3) IndexGrow();
    uint32_t i = IndexHome(node->hash);
    for (;; i = (i + 1) & m_indexMask) {
        IndexSlot& slot = m_index[i];
        if (!slot.head) break;
        if (slot.hash == node->hash) {
            DsMapNode* last = slot.head;
            while (last->sameNext) last = last->sameNext;
            last->sameNext = node;
            return;
        }
    }
    m_index[i].head = node;
    m_index[i].hash = node->hash;
    m_indexUsed++;
}

void CDS_Map::IndexUnlink(DsMapNode* node) {
    IndexSlot* slot = IndexFind(node->hash);
    if (DsMapNode* next = node->sameNext) {
        slot->head = next;
        return;
    }
    // The hash's last node: empty the slot, shifting back later slots that probed past it.
    uint32_t hole = uint32_t(slot - m_index);
    for (uint32_t j = (hole + 1) & m_indexMask; m_index[j].head; j = (j + 1) & m_indexMask) {
        const uint32_t home = IndexHome(m_index[j].hash);
        // The slot at j may move to the hole unless its home lies cyclically in (hole, j].
        const bool stays = hole <= j ? (hole < home && home <= j) : (hole < home || home <= j);
        if (stays) continue;
        m_index[hole] = m_index[j];
        hole = j;
    }
    m_index[hole].head = nullptr;
    m_indexUsed--;
}

void CDS_Map::CountKey(const RValue* key, int32_t delta) {
    if (RValue_Kind(key) == VALUE_STRING && key->kind != VALUE_STRING) m_markedStringKeys += delta;
}

// RValue_Equal, with its rules for strings and reals inlined: the keys a map mostly holds.
static inline bool KeysEqual(const RValue* stored, const RValue* key) {
    const uint32_t kind = RValue_Kind(stored);
    if (kind != RValue_Kind(key)) return false;
    if (kind == VALUE_STRING && stored->val.string == key->val.string) return true;
    if (kind == VALUE_REAL) return std::fabs(stored->val.real - key->val.real) <= g_Script.values.Math_Epsilon;
    return RValue_Equal(stored, key);
}

DsMapNode* CDS_Map::FindNode(const RValue* key, uint32_t hash) const {
    for (DsMapNode* n = FirstWithHash(hash); n; n = n->sameNext) {
        if (KeysEqual(&n->entry.key, key)) return n;
    }
    return nullptr;
}

SDsMapEntry* CDS_Map::Find(const RValue* key) const {
    DsMapNode* n = FindNode(key, DsMap_HashKey(key));
    return n ? &n->entry : nullptr;
}

// A copy into a slot that holds nothing: what DsValue_Store gives over the real 0.
static inline void StoreFresh(RValue* slot, const RValue* source) {
    RValue_CopyNew(slot, source);
    slot->flags &= ~RVALUE_FLAG_OWNED;
}

void CDS_Map::Append(uint32_t hash, const RValue* key, const RValue* value) {
    auto* node = static_cast<DsMapNode*>(CL_ALLOC(sizeof(DsMapNode)));
    node->hash = hash;
    StoreFresh(&node->entry.key, key);
    StoreFresh(&node->entry.value, value);
    DsMapBucket& bucket = m_buckets[hash & uint32_t(m_mask)];
    node->next = nullptr;
    node->prev = bucket.tail;
    if (bucket.tail) {
        bucket.tail->next = node;
    } else {
        bucket.head = node;
    }
    bucket.tail = node;
    IndexLink(node);
    CountKey(&node->entry.key, 1);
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
    IndexUnlink(node);
    CountKey(&node->entry.key, -1);
    DsValue_Release(&node->entry.key);
    DsValue_Release(&node->entry.value);
    CL_FREE(node);
    m_count--;
}

bool CDS_Map::Add(const RValue* key, const RValue* value) {
    const uint32_t hash = DsMap_HashKey(key);
    if (FindNode(key, hash)) return false;
    Append(hash, key, value);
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
    if (DsMapNode* n = FirstWithHash(hash)) {
        if (oldValue) DsValue_Store(oldValue, &n->entry.value);
        CountKey(&n->entry.key, -1);
        DsValue_Store(&n->entry.key, key);
        CountKey(&n->entry.key, 1);
        DsValue_Store(&n->entry.value, value);
        return;
    }
    if (oldValue) DsValue_Store(oldValue, value);
    Append(hash, key, value);
}

bool CDS_Map::Replace(const RValue* key, const RValue* value) {
    const uint32_t hash = DsMap_HashKey(key);
    if (DsMapNode* n = FindNode(key, hash)) {
        DsValue_Store(&n->entry.value, value);
        return true;
    }
    Append(hash, key, value);
    return false;
}

bool CDS_Map::Delete(const RValue* key) {
    DsMapNode* n = FirstWithHash(DsMap_HashKey(key));
    if (!n) return false;
    Unlink(n);
    return true;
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
    m_markedStringKeys = 0;
    IndexFree();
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

DsMapNode* CDS_Map::FirstExactMatch(const RValue* key) const {
    // Keys that match exactly hash alike, and one hash's nodes are in iteration order, except: the
    // reals 0 and -0 match each other with different bits, and a string key whose kind word carries
    // marks hashed by its payload. Those walk the whole map.
    const bool walk = (key->kind == VALUE_REAL && key->val.real == 0.0) ||
                      (key->kind == VALUE_STRING && m_markedStringKeys > 0);
    if (walk) {
        for (DsMapNode* n = FirstNode(); n; n = NextNode(n)) {
            if (KeysMatchExactly(&n->entry.key, key)) return n;
        }
        return nullptr;
    }
    if (key->kind != VALUE_REAL && key->kind != VALUE_INT64 && key->kind != VALUE_STRING) return nullptr;
    for (DsMapNode* n = FirstWithHash(DsMap_HashKey(key)); n; n = n->sameNext) {
        if (KeysMatchExactly(&n->entry.key, key)) return n;
    }
    return nullptr;
}

DsMapNode* CDS_Map::PreviousNode(const DsMapNode* node) const {
    if (node->prev) return node->prev;
    for (int32_t b = int32_t(node->hash & uint32_t(m_mask)) - 1; b >= 0; b--) {
        if (m_buckets[b].tail) return m_buckets[b].tail;
    }
    return nullptr;
}

SDsMapEntry* CDS_Map::FindNext(const RValue* key) const {
    const DsMapNode* match = FirstExactMatch(key);
    DsMapNode* next = match ? NextNode(match) : nullptr;
    return next ? &next->entry : nullptr;
}

SDsMapEntry* CDS_Map::FindPrevious(const RValue* key) const {
    const DsMapNode* match = FirstExactMatch(key);
    DsMapNode* previous = match ? PreviousNode(match) : nullptr;
    return previous ? &previous->entry : nullptr;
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
