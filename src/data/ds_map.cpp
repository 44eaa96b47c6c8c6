// The ds map.
#include "data/ds_map.h"

#include <cmath>
#include <cstring>

#include "data/ds_value.h"
#include "platform/digest.h"
#include "platform/little_endian.h"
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
            w = LE_ReadU64(p);
        } else if (length >= 4) {
            w = uint64_t{LE_ReadU32(p)} | uint64_t{LE_ReadU32(p + length - 4)} << (8 * (length - 4));
        } else {
            w = uint64_t(p[0]) | uint64_t(p[length >> 1]) << (8 * (length >> 1)) | uint64_t(p[length - 1])
                                                                                       << (8 * (length - 1));
        }
        crc = CrcStep8(0, w << (64 - 8 * head)) ^ kZeroRuns.after[head];
        p += head;
    }
    for (const uint8_t* end = reinterpret_cast<const uint8_t*>(text) + length; p < end; p += 8)
        crc = CrcStep8(crc, LE_ReadU64(p));
    return crc;
}

// DsMap_HashKey, inline in the map's own finds and stores of a key.
[[gnu::always_inline]] inline uint32_t HashOf(const RValue* key) {
    if (key->kind == VALUE_STRING) return CrcText(RValue_GetCString(key));
    // The payload as little-endian bytes, which is its memory order here.
    const uint64_t bits = RValue_Kind(key) == VALUE_INT32 ? uint64_t(static_cast<uint32_t>(key->val.int32))
                                                          : static_cast<uint64_t>(key->val.int64);
    return CrcStep8(0xFFFFFFFFu, bits);
}

}  // namespace

uint32_t DsMap_HashKey(const RValue* key) { return HashOf(key); }

namespace {

enum SlotState : uint32_t { kSlotEmpty = 0, kSlotLive = 1, kSlotDeleted = 2 };
constexpr uint32_t kStateMask = 3;
// With kSlotLive: an older live entry of the same hash was there when this one was placed, so this one
// stands off the hash's probe.
constexpr uint32_t kSharesHash = 4;
// With kSlotLive: a younger entry of the same hash was appended while this one was the oldest of its hash.
// Without it no younger one is live, and a find or delete need not look for one.
constexpr uint32_t kHasYounger = 8;
constexpr uint32_t kFlagMask = kStateMask | kSharesHash | kHasYounger;
// The state's bits from here up hold the entry's place in the order list.
constexpr uint32_t kPlaceShift = 4;
// The place of an entry past the order list's reach (some 268 million entries): finds of it always probe.
constexpr uint32_t kNoPlace = 0xFFFFFFFFu >> kPlaceShift;
constexpr uint32_t kOrderDeleted = 0xFFFFFFFFu;
// In m_finger: set when the last two finds gave entries one after the other in the order list, so the
// next find tries the entry after them first.
constexpr uint32_t kFingerOn = 0x80000000u;
// How many places on a find in order fetches the slot it will want then.
constexpr uint32_t kLookAhead = 32;

inline uint32_t StateOf(const DsMapNode& slot) { return slot.state & kStateMask; }
constexpr uint32_t kFirstSlotBits = 3;
// Tables up to this many slots (a map of up to 64 entries) stay between a quarter and half full, larger ones
// between half and three quarters: a small map's finds, the ones a loop repeats, then rarely probe past the
// first slot, for a few kilobytes at most.
constexpr uint64_t kSparseSlots = 256;
// Whether `used` entries (live and deleted) fill a table of `slots` past its limit.
inline bool Overfull(uint64_t used, uint64_t slots) { return used * 4 > slots * (slots <= kSparseSlots ? 2 : 3); }
// The table may hold one entry per slot at most; int32 slot numbers bound it.
constexpr uint32_t kMostSlotBits = 31;

}  // namespace

CDS_Map::CDS_Map(int32_t bucketCount) {
    if (bucketCount < 1) bucketCount = 1;
    if (bucketCount > kMaxBuckets) bucketCount = kMaxBuckets;
    m_buckets = static_cast<DsMapBucket*>(CL_CALLOC(size_t(bucketCount) * sizeof(DsMapBucket)));
    m_mask = bucketCount - 1;
}

CDS_Map::~CDS_Map() {
    Clear();
    if (m_slots) CL_FREE(m_slots);
    CL_FREE(m_buckets);
}

// ---- the table: linear probing from a home spread by a multiplicative step ----

// Inline: finds and sets of a key take it on every call.
[[gnu::always_inline]] inline int32_t CDS_Map::FirstWithHash(uint32_t hash, uint32_t* onProbe) const {
    if (!m_slots) return -1;
    for (uint32_t i = Home(hash);; i = (i + 1) & m_slotMask) {
        const DsMapNode& slot = m_slots[i];
        if (slot.state == kSlotEmpty) return -1;
        if (slot.hash != hash) continue;
        // The live entry of a hash that stands first along its probe is the oldest of the hash: the
        // younger ones stand off it. A deleted one's marker there may lead on to the oldest left.
        int32_t oldest;
        if (StateOf(slot) == kSlotLive) {
            oldest = int32_t(i);
        } else if (slot.next) {
            oldest = int32_t(slot.next - 1);
        } else {
            continue;
        }
        if (onProbe) *onProbe = i;
        return oldest;
    }
}

int32_t CDS_Map::NextWithHash(int32_t oldest, int32_t slot) const {
    if (!(m_slots[oldest].state & kHasYounger)) return -1;
    // One hash's entries keep their order of appending in the bucket's list.
    const uint32_t hash = m_slots[slot].hash;
    for (uint32_t n = m_slots[slot].next; n; n = m_slots[n - 1].next) {
        if (m_slots[n - 1].hash == hash) return int32_t(n - 1);
    }
    return -1;
}

uint32_t CDS_Map::PlaceFor(uint32_t hash, bool* younger) {
    // The first empty slot along the probe, never a deleted one, so that nothing on the probe stands
    // before the hash's oldest entry or the marker that leads to it.
    uint32_t i = Home(hash);
    *younger = false;
    for (; m_slots[i].state != kSlotEmpty; i = (i + 1) & m_slotMask) {
        m_placementSteps++;
        const DsMapNode& slot = m_slots[i];
        if (slot.hash == hash && (StateOf(slot) == kSlotLive || slot.next)) {
            *younger = true;
            break;
        }
    }
    if (!*younger) return i;
    // A younger entry of a hash goes to the first empty slot from a start that moves on by the golden
    // ratio of the table with each such entry: however often a hash repeats, its entries spread over the
    // table like distinct keys and build no run that probes would have to cross.
    for (i = (m_spread++ * 0x9E3779B1u) >> m_shift; m_slots[i].state != kSlotEmpty; i = (i + 1) & m_slotMask)
        m_placementSteps++;
    return i;
}

// Append keeps a quarter of the slots empty, counting deleted ones as full, so every probe ends.
void CDS_Map::Rebuild() {
    uint32_t bits = kFirstSlotBits;
    // At most half full afterwards (a quarter when small), so growing and deleting both rebuild after a run
    // of changes as long as the table.
    const auto crowded = [&](uint64_t slots) { return (uint64_t(m_count) + 1) * (slots <= kSparseSlots ? 4 : 2) > slots; };
    while (bits < kMostSlotBits && crowded(uint64_t(1) << bits)) bits++;
    DsMapNode* old = m_slots;
    const uint32_t oldMask = m_slotMask;
    m_slots = static_cast<DsMapNode*>(CL_ALLOC_TABLE((size_t(1) << bits) * sizeof(DsMapNode)));
    m_slotMask = (uint32_t(1) << bits) - 1;
    m_shift = 32 - bits;
    m_deleted = 0;
    if (!old) return;
    // The oldest entry of each hash first, so that it takes its place on the probe before any younger one
    // of its hash looks for it there: the live entries that stand on a probe, and those a deleted one's
    // marker leads to. Then the rest. A moved entry's old slot is left empty and tells where it went.
    const auto move = [&](uint32_t k) {
        DsMapNode& from = old[k];
        bool younger;
        const uint32_t i = PlaceFor(from.hash, &younger);
        m_slots[i] = from;  // the entry's values move as they are: no copies, no counts
        m_slots[i].state = (from.state & ~kSharesHash) | (younger ? kSharesHash : 0);
        from.state = kSlotEmpty;
        from.prev = i + 1;
    };
    for (uint32_t k = 0; k <= oldMask; k++) {
        const DsMapNode& from = old[k];
        if (StateOf(from) == kSlotLive && !(from.state & kSharesHash)) {
            move(k);
        } else if (StateOf(from) == kSlotDeleted && from.next) {
            move(from.next - 1);
        }
    }
    for (uint32_t k = 0; k <= oldMask; k++) {
        if (StateOf(old[k]) == kSlotLive) move(k);
    }
    // The links still name old slots: translate them, and move each bucket's ends.
    for (uint32_t i = 0; i <= m_slotMask; i++) {
        DsMapNode& slot = m_slots[i];
        if (StateOf(slot) != kSlotLive) continue;
        if (slot.prev) {
            slot.prev = old[slot.prev - 1].prev;
        } else {
            BucketOf(slot.hash).head = i + 1;
        }
        if (slot.next) {
            slot.next = old[slot.next - 1].prev;
        } else {
            BucketOf(slot.hash).tail = i + 1;
        }
    }
    // The order list in the new slots, without the deleted entries' markers.
    uint32_t placed = 0;
    for (uint32_t k = 0; k < m_orderUsed; k++) {
        if (m_order[k] == kOrderDeleted) continue;
        const uint32_t to = old[m_order[k]].prev - 1;
        m_order[placed] = to;
        m_slots[to].state = (m_slots[to].state & kFlagMask) | (placed << kPlaceShift);
        placed++;
    }
    m_orderUsed = placed;
    m_finger.store(0, std::memory_order_relaxed);
    CL_FREE(old);
}

void CDS_Map::CountKey(const RValue* key, int32_t delta) {
    if (RValue_Kind(key) == VALUE_STRING && key->kind != VALUE_STRING) m_markedStringKeys += delta;
}

// RValue_Equal, with its rules for strings and numbers inlined: the keys a map mostly holds.
static inline bool KeysEqual(const RValue* stored, const RValue* key) {
    const uint32_t kind = RValue_Kind(stored);
    if (kind != RValue_Kind(key)) return false;
    if (kind == VALUE_STRING && stored->val.string == key->val.string) return true;
    if (kind == VALUE_REAL) return std::fabs(stored->val.real - key->val.real) <= g_Script.values.Math_Epsilon;
    if (kind == VALUE_INT32) return stored->val.int32 == key->val.int32;
    if (kind == VALUE_INT64) return stored->val.int64 == key->val.int64;
    return RValue_Equal(stored, key);
}

static_assert(CDS_Map::kHintedState == (kStateMask | kSharesHash) && CDS_Map::kHintedLive == kSlotLive,
              "a hinted entry is live and stands on its hash's probe");

inline void CDS_Map::Hint(const RValue* key, int32_t slot) const {
    m_hints[HintOf(key)].store(uint32_t(slot) + 1, std::memory_order_relaxed);
}

int32_t CDS_Map::FindAfterLast(const RValue* key, uint32_t hash) const {
    const uint32_t at = m_finger.load(std::memory_order_relaxed) & ~kFingerOn;
    if (at >= m_orderUsed || m_order[at] == kOrderDeleted) return -1;
    const uint32_t i = m_order[at];
    const DsMapNode& slot = m_slots[i];
    // The oldest live entry of its hash: a probe would meet it before any other entry of that hash, so
    // it is the answer exactly when its key equals.
    if ((slot.state & (kStateMask | kSharesHash)) != kSlotLive) return -1;
    if (slot.hash != hash || !KeysEqual(&slot.entry.key, key)) return -1;
    m_finger.store((at + 1) | kFingerOn, std::memory_order_relaxed);
    if (at + kLookAhead < m_orderUsed && m_order[at + kLookAhead] != kOrderDeleted) {
        const char* ahead = reinterpret_cast<const char*>(&m_slots[m_order[at + kLookAhead]]);
        __builtin_prefetch(ahead);
        __builtin_prefetch(ahead + sizeof(DsMapNode) - 1);
    }
    return int32_t(i);
}

[[gnu::always_inline]] inline int32_t CDS_Map::ProbeSlot(const RValue* key, uint32_t hash) const {
    const int32_t oldest = FirstWithHash(hash);
    for (int32_t i = oldest; i >= 0; i = NextWithHash(oldest, i)) {
        const DsMapNode& slot = m_slots[i];
        if (KeysEqual(&slot.entry.key, key)) {
            // Finds that go on in the order of adding try the entry after this one first; not before two
            // have come in order, so that finds in any other order cost no extra fetch.
            const uint32_t place = slot.state >> kPlaceShift;
            const bool inOrder = (m_finger.load(std::memory_order_relaxed) & ~kFingerOn) == place;
            m_finger.store((place + 1) | (inOrder ? kFingerOn : 0), std::memory_order_relaxed);
            return i;
        }
    }
    return -1;
}

int32_t CDS_Map::FindSlot(const RValue* key, uint32_t hash) const {
    if (!m_slots) return -1;
    if (m_finger.load(std::memory_order_relaxed) & kFingerOn) {
        if (const int32_t found = FindAfterLast(key, hash); found >= 0) return found;
    }
    return ProbeSlot(key, hash);
}

SDsMapEntry* CDS_Map::Find(const RValue* key) const {
    // The key's hash is work (a text's CRC): a find in order of the very same key needs none. This is
    // FindAfterLast without a hash, written out: the path of finds that follow the order of adding.
    const uint32_t finger = m_finger.load(std::memory_order_relaxed);
    if (finger & kFingerOn) {
        const uint32_t at = finger & ~kFingerOn;
        const uint32_t i = at < m_orderUsed ? m_order[at] : kOrderDeleted;
        if (i != kOrderDeleted) {
            DsMapNode& slot = m_slots[i];
            if ((slot.state & (kStateMask | kSharesHash)) == kSlotLive && DsMap_SameKey(&slot.entry.key, key)) [[likely]] {
                m_finger.store((at + 1) | kFingerOn, std::memory_order_relaxed);
                Hint(key, int32_t(i));
                if (at + kLookAhead < m_orderUsed) {
                    // A deleted entry's marker fetches some slot to no harm.
                    const char* ahead = reinterpret_cast<const char*>(&m_slots[m_order[at + kLookAhead] & m_slotMask]);
                    __builtin_prefetch(ahead);
                    __builtin_prefetch(ahead + sizeof(DsMapNode) - 1);
                }
                return &slot.entry;
            }
        }
    }
    if (const int32_t i = Hinted(key); i >= 0) return &m_slots[i].entry;
    // (the finger's entry, when it is on, was tried above: the probe gives the answer)
    const int32_t i = ProbeSlot(key, HashOf(key));
    if (i < 0) return nullptr;
    Hint(key, i);
    return &m_slots[i].entry;
}

// A copy into a slot that holds nothing: what DsValue_Store gives over the real 0.
static inline void StoreFresh(RValue* slot, const RValue* source) {
    RValue_CopyNew(slot, source);
    slot->flags &= ~RVALUE_FLAG_OWNED;
}

void CDS_Map::Append(uint32_t hash, const RValue* key, const RValue* value) {
    // Rebuild when full (three quarters, or half when small) counting deleted markers, so probes stay short.
    if (!m_slots || Overfull(uint64_t(m_count) + m_deleted + 1, uint64_t(m_slotMask) + 1)) Rebuild();
    bool older;
    const uint32_t i = PlaceFor(hash, &older);
    if (older) m_slots[FirstWithHash(hash)].state |= kHasYounger;
    uint32_t place = kNoPlace;
    if (m_orderUsed < kNoPlace) {
        if (m_orderUsed == m_orderCapacity) {
            m_orderCapacity = m_orderCapacity ? m_orderCapacity * 2 : 8;
            m_order = static_cast<uint32_t*>(CL_REALLOC_LARGE(m_order, size_t(m_orderCapacity) * sizeof(uint32_t)));
        }
        place = m_orderUsed++;
        m_order[place] = i;
    }
    DsMapNode& node = m_slots[i];
    node.hash = hash;
    node.state = kSlotLive | (older ? kSharesHash : 0) | (place << kPlaceShift);
    StoreFresh(&node.entry.key, key);
    StoreFresh(&node.entry.value, value);
    DsMapBucket& bucket = BucketOf(hash);
    node.next = 0;
    node.prev = bucket.tail;
    if (bucket.tail) {
        m_slots[bucket.tail - 1].next = i + 1;
    } else {
        bucket.head = i + 1;
    }
    bucket.tail = i + 1;
    CountKey(&node.entry.key, 1);
    m_count++;
}

void CDS_Map::Unlink(int32_t slot) {
    DsMapNode& node = m_slots[slot];
    DsMapBucket& bucket = BucketOf(node.hash);
    if (node.prev) {
        m_slots[node.prev - 1].next = node.next;
    } else {
        bucket.head = node.next;
    }
    if (node.next) {
        m_slots[node.next - 1].prev = node.prev;
    } else {
        bucket.tail = node.prev;
    }
    CountKey(&node.entry.key, -1);
    DsValue_Release(&node.entry.key);
    DsValue_Release(&node.entry.value);
    if (const uint32_t place = node.state >> kPlaceShift; place != kNoPlace) m_order[place] = kOrderDeleted;
    node.state = kSlotDeleted;
    node.next = 0;  // a marker that leads nowhere
    m_deleted++;
    m_count--;
}

bool CDS_Map::Add(const RValue* key, const RValue* value) {
    const uint32_t hash = HashOf(key);
    if (FindSlot(key, hash) >= 0) return false;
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
    // A store of a key a find has read (m[k] = m[k] + 1) needs no hash.
    int32_t i = Hinted(key);
    if (i >= 0 && m_slots[i].entry.key.flags == (key->flags & ~RVALUE_FLAG_OWNED)) {
        // the very key stored: only the value changes
        if (oldValue) DsValue_Store(oldValue, &m_slots[i].entry.value);
        DsValue_Store(&m_slots[i].entry.value, value);
        return;
    }
    uint32_t hash = 0;
    if (i < 0) {
        hash = HashOf(key);
        i = FirstWithHash(hash);
    }
    if (i >= 0) {
        SDsMapEntry& entry = m_slots[i].entry;
        if (oldValue) DsValue_Store(oldValue, &entry.value);
        CountKey(&entry.key, -1);
        DsValue_Store(&entry.key, key);
        CountKey(&entry.key, 1);
        DsValue_Store(&entry.value, value);
        Hint(key, i);  // the next store of the key (a loop's m[k] = v) goes straight to it
        return;
    }
    if (oldValue) DsValue_Store(oldValue, value);
    Append(hash, key, value);
}

bool CDS_Map::Replace(const RValue* key, const RValue* value) {
    const uint32_t hash = HashOf(key);
    if (const int32_t i = FindSlot(key, hash); i >= 0) {
        DsValue_Store(&m_slots[i].entry.value, value);
        return true;
    }
    Append(hash, key, value);
    return false;
}

bool CDS_Map::Delete(const RValue* key) {
    uint32_t onProbe = 0;
    const int32_t i = FirstWithHash(HashOf(key), &onProbe);
    if (i < 0) return false;
    const int32_t next = NextWithHash(i, i);
    Unlink(i);
    // The slot on the probe now leads to the next oldest, which may have younger ones after it.
    if (next >= 0) {
        m_slots[next].state |= kHasYounger;
        m_slots[onProbe].next = uint32_t(next) + 1;
    } else {
        m_slots[onProbe].next = 0;
    }
    return true;
}

void CDS_Map::RemoveAll() {
    if (m_count > 0) {
        for (uint32_t i = 0; i <= m_slotMask; i++) {
            DsMapNode& slot = m_slots[i];
            if (StateOf(slot) != kSlotLive) continue;
            DsValue_Release(&slot.entry.key);
            DsValue_Release(&slot.entry.value);
        }
        memset(m_buckets, 0, (size_t(m_mask) + 1) * sizeof(DsMapBucket));
    }
    if (m_slots) CL_FREE(m_slots);
    if (m_order) CL_FREE(m_order);
    m_slots = nullptr;
    m_order = nullptr;
    m_orderUsed = 0;
    m_orderCapacity = 0;
    m_finger.store(0, std::memory_order_relaxed);
    // Without a table no hint may name a slot: a hinted find tests only the slot number against the mask.
    for (std::atomic<uint32_t>& hint : m_hints) hint.store(0, std::memory_order_relaxed);
    m_slotMask = 0;
    m_shift = 32;
    m_deleted = 0;
    m_count = 0;
    m_markedStringKeys = 0;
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
        if (m_buckets[b].head) return &m_slots[m_buckets[b].head - 1];
    }
    return nullptr;
}

DsMapNode* CDS_Map::NextNode(const DsMapNode* node) const {
    if (node->next) return &m_slots[node->next - 1];
    for (int32_t b = int32_t(node->hash & uint32_t(m_mask)) + 1; b <= m_mask; b++) {
        if (m_buckets[b].head) return &m_slots[m_buckets[b].head - 1];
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
        if (m_buckets[b].tail) return &m_slots[m_buckets[b].tail - 1].entry;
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
    if (!m_slots) return nullptr;
    const int32_t oldest = FirstWithHash(HashOf(key));
    for (int32_t i = oldest; i >= 0; i = NextWithHash(oldest, i)) {
        if (KeysMatchExactly(&m_slots[i].entry.key, key)) return &m_slots[i];
    }
    return nullptr;
}

DsMapNode* CDS_Map::PreviousNode(const DsMapNode* node) const {
    if (node->prev) return &m_slots[node->prev - 1];
    for (int32_t b = int32_t(node->hash & uint32_t(m_mask)) - 1; b >= 0; b--) {
        if (m_buckets[b].tail) return &m_slots[m_buckets[b].tail - 1];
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
