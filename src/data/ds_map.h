// The ds map: keys hashed with CRC-32, iterated in the order of a fixed number of buckets (hash AND
// bucket count minus 1), each bucket in the order its entries were appended. That order shows in find
// first / next and in the text form, so it stays whatever the map holds.
//
// The entries themselves live in one open-addressed table that grows with the map: a find probes from a
// home slot and meets the entry in the first slots it reads. Each slot also links its entry into its
// bucket's list, which gives the iteration order. A deleted entry leaves a marker that later finds step
// over and only a rebuild removes, so deleting never moves another entry and a walk may delete the entry
// it stands on. Only the oldest live entry of a hash stands on the hash's probe; the younger ones of that
// hash (a text may repeat a key as often as it likes) go to slots spread over the table, where they lengthen
// no probe, and are reached from the oldest along the bucket's list, which holds them in the order they
// were appended. When the oldest is deleted its marker points on to the next one. Real 0 / -0 and marked
// string keys fall back to the bucket walk for find next / previous.
//
// A list of the entries' slots in the order they were appended lets a find try the entry after the one
// the last find gave before it probes; while finds follow that order, each fetches the slots of the
// finds a few steps on ahead, so they do not wait on memory one after another.
#pragma once
#include <atomic>
#include <cstdint>
#include <cstring>

#include "platform/crt.h"
#include "script/value.h"

struct SDsMapEntry {
    RValue key;
    RValue value;
};

// A slot of the map's table; the entry lives inside it and moves only when the table is rebuilt.
struct DsMapNode {
    uint32_t hash;
    // Low bits: empty, live or deleted, whether an older live entry had the same hash when this one was
    // placed (it then stands off the hash's probe), and whether a younger one was appended while this was
    // the oldest; above them the entry's place in the order of appending.
    uint32_t state;
    // The previous and next entries of the same bucket as slot number + 1, or 0 for none. A deleted
    // entry's marker on its hash's probe keeps the hash and names the oldest live entry of that hash left
    // in next (0: none).
    uint32_t prev;
    uint32_t next;
    SDsMapEntry entry;
};
static_assert(sizeof(DsMapNode) == 48, "a slot is its entry and four words");

// A bucket's first and last entries as slot number + 1, or 0 (a zeroed bucket is empty).
struct DsMapBucket {
    uint32_t head;
    uint32_t tail;
};

// The very same key as the stored one: the same kind word and payload, of a kind whose equal payloads give
// equal hashes and keys that are equal (a real that is not NaN, a string, an int32 or int64).
inline bool DsMap_SameKey(const RValue* stored, const RValue* key) {
    if (stored->kind != key->kind || stored->val.int64 != key->val.int64) return false;
    if (key->kind == VALUE_REAL) [[likely]] return stored->val.real == key->val.real;
    switch (key->kind) {
    case VALUE_STRING:
    case VALUE_INT32:
    case VALUE_INT64: return true;
    default: return false;
    }
}

// The hash of a key: a string (kind word exactly 1) by the CRC-32 of its text, any other key by the
// CRC-32 of its 8 payload bytes (an int32 counts its low four bytes and four zero bytes).
uint32_t DsMap_HashKey(const RValue* key);

class CDS_Map {
public:
    static constexpr int32_t kDefaultBuckets = 4096;
    // Most buckets a map may ask for (16 M): the bucket array stays well inside one allocation.
    static constexpr int32_t kMaxBuckets = 1 << 24;
    // log2 of the number of hints a map keeps to the entries finds gave.
    static constexpr uint32_t kHintBits = 5;
    // The state bits of a slot a hint may name (live, and the oldest of its hash), and their value.
    static constexpr uint32_t kHintedState = 7;
    static constexpr uint32_t kHintedLive = 1;

    // bucketCount must be 1 .. kMaxBuckets; the bucket of a hash is hash AND (bucketCount - 1).
    explicit CDS_Map(int32_t bucketCount = kDefaultBuckets);
    // Clears (destroying nested marked containers), then frees the buckets.
    virtual ~CDS_Map();
    CDS_Map(const CDS_Map&) = delete;
    CDS_Map& operator=(const CDS_Map&) = delete;

    // The entry whose hash matches and whose key equals by RValue_Equal, or null.
    SDsMapEntry* Find(const RValue* key) const;
    // Find's answer when the key's hint names it (a key found before), inline; else null, for Find to answer.
    SDsMapEntry* FindHinted(const RValue* key) const {
        DsMapNode* const slot = HintedNode(key);
        return slot ? &slot->entry : nullptr;
    }
    // FindHinted for a real key (kind word exactly VALUE_REAL, no owned flag) whose stored key is bit for bit the
    // same, flags too: a store through it changes only the value. Else null, for FindHinted or Find to answer.
    SDsMapEntry* FindHintedReal(const RValue* key) const {
        const uint32_t i = m_hints[HintOf(key)].load(std::memory_order_relaxed) - 1;
        // (no table: every hint is 0, so i is past any mask)
        if (i > m_slotMask) return nullptr;
        DsMapNode* const slot = &m_slots[i];
        uint64_t stored[2], wanted[2];
        memcpy(stored, &slot->entry.key, sizeof stored);
        memcpy(wanted, key, sizeof wanted);
        // (NaN never equals itself: a find of it never meets a stored one)
        if ((slot->state & kHintedState) != kHintedLive || ((stored[0] ^ wanted[0]) | (stored[1] ^ wanted[1])) != 0 ||
            key->val.real != key->val.real)
            return nullptr;
        return &slot->entry;
    }
    bool Exists(const RValue* key) const { return Find(key) != nullptr; }
    int32_t Size() const { return m_count; }
    bool Empty() const { return m_count == 0; }
    int32_t BucketCount() const { return m_mask + 1; }
    // Appends a copy of the pair at the tail of the key's bucket; false (unchanged) when Find finds it.
    bool Add(const RValue* key, const RValue* value);
    // Add of a string key and the text when it is not null, else the real.
    bool AddKeyValue(const char* key, double real, const char* text);
    // Overwrites the first entry of the key's bucket with the same hash (keys not compared), or adds.
    // oldValue (when given) receives the old value, or the new one when the pair was added.
    void Set(const RValue* key, const RValue* value, RValue* oldValue);
    // Overwrites the found entry (true), or adds the pair (false).
    bool Replace(const RValue* key, const RValue* value);
    // Removes the first entry of the key's bucket with the same hash; a nested container stays alive.
    bool Delete(const RValue* key);
    // Destroys the nested containers of marked values, then removes every entry.
    void Clear();
    // Becomes a copy of the other map in its iteration order, under this map's own bucket count.
    void Assign(const CDS_Map* other);

    SDsMapEntry* FindFirst() const;
    SDsMapEntry* FindLast() const;
    // The entry after / before the first one whose key matches exactly (reals by bits, strings by text;
    // other kinds never match), or null.
    SDsMapEntry* FindNext(const RValue* key) const;
    SDsMapEntry* FindPrevious(const RValue* key) const;

    // "d:key:value" per entry in iteration order, joined by ','; the caller frees the text.
    char* WriteToString() const;
    // Replaces the entries by those of the text (no cascade); always true. Never reads past the
    // text's end, whatever its shape.
    bool ReadFromString(const char* text);

    bool IsClearing() const { return m_clearing; }
    // Slots read to place entries (appends and rebuilds) since the map was made: the work of filling it,
    // which stays about linear in the entries whatever their keys repeat.
    uint64_t PlacementSteps() const { return m_placementSteps; }

    // Iteration order walking, for the iterator and the debugger.
    DsMapNode* FirstNode() const;
    DsMapNode* NextNode(const DsMapNode* node) const;

private:
    // The oldest live entry of the hash, or -1; onProbe (when given) receives the slot on the hash's
    // probe that leads to it: the entry's own, or the marker of a deleted older one.
    int32_t FirstWithHash(uint32_t hash, uint32_t* onProbe = nullptr) const;
    // The next younger live entry of the same hash as the slot's, or -1; oldest is the oldest of the hash.
    int32_t NextWithHash(int32_t oldest, int32_t slot) const;
    // The empty slot a new entry of the hash goes to, and whether an older live entry has that hash.
    uint32_t PlaceFor(uint32_t hash, bool* younger);
    // The slot of the oldest live entry whose hash matches and whose key equals, or -1.
    int32_t FindSlot(const RValue* key, uint32_t hash) const;
    // ... found by the probe alone, without trying the finger first.
    int32_t ProbeSlot(const RValue* key, uint32_t hash) const;
    // With the finger on: FindSlot's answer when it is the entry after the last one found, else -1. (Find
    // tries the same entry first without the key's hash, for the very same key.)
    int32_t FindAfterLast(const RValue* key, uint32_t hash) const;
    // The slot a find of the very same key (kind word and payload) gave, by the key's hint, when its entry is
    // still the oldest live one of its hash, which every find or store of the key meets first; else -1.
    int32_t Hinted(const RValue* key) const {
        const DsMapNode* const slot = HintedNode(key);
        return slot ? int32_t(slot - m_slots) : -1;
    }
    // ... its node, or null.
    DsMapNode* HintedNode(const RValue* key) const {
        const uint32_t i = m_hints[HintOf(key)].load(std::memory_order_relaxed) - 1;
        // (no table: every hint is 0, so i is past any mask)
        if (i > m_slotMask) return nullptr;
        DsMapNode* const slot = &m_slots[i];
        return (slot->state & kHintedState) == kHintedLive && DsMap_SameKey(&slot->entry.key, key) ? slot : nullptr;
    }
    // The hint of a key: a real's whole part, so that a run of whole-number keys (0 to 31, say) never shares
    // one; any other key's payload bits spread by a multiplicative step (a string's by its record).
    static uint32_t HintOf(const RValue* key) {
        if (key->kind == VALUE_REAL) return uint32_t(Crt_DoubleToInt32(key->val.real)) & ((1u << kHintBits) - 1);
        return uint32_t((uint64_t(key->val.int64) * 0x9E3779B97F4A7C15ull) >> (64 - kHintBits));
    }
    void Hint(const RValue* key, int32_t slot) const;
    // The first node in iteration order whose key matches as find next / previous match them.
    DsMapNode* FirstExactMatch(const RValue* key) const;
    DsMapNode* PreviousNode(const DsMapNode* node) const;
    void Append(uint32_t hash, const RValue* key, const RValue* value);
    // Removes a live slot's entry from its bucket and leaves a deleted marker.
    void Unlink(int32_t slot);
    void RemoveAll();

    uint32_t Home(uint32_t hash) const { return (hash * 0x9E3779B1u) >> m_shift; }
    DsMapBucket& BucketOf(uint32_t hash) const { return m_buckets[hash & uint32_t(m_mask)]; }
    // Moves every live entry into a fresh table sized for the count, dropping deleted markers.
    void Rebuild();
    // Counts string keys whose kind word carries more than the kind: they hash by payload, not text.
    void CountKey(const RValue* key, int32_t delta);

    DsMapBucket* m_buckets;
    int32_t m_mask;
    int32_t m_count = 0;
    bool m_clearing = false;
    DsMapNode* m_slots = nullptr;  // allocated with the first entry
    uint32_t m_slotMask = 0;       // slot count minus 1
    uint32_t m_shift = 32;         // 32 minus log2 of the slot count
    uint32_t m_deleted = 0;        // deleted markers in the table
    int32_t m_markedStringKeys = 0;
    uint32_t m_spread = 0;  // counts the entries placed off their probe, which spreads their slots
    uint64_t m_placementSteps = 0;
    // The slots of the entries in the order they were appended, a deleted one's as a marker; a rebuild
    // drops the markers.
    uint32_t* m_order = nullptr;
    uint32_t m_orderUsed = 0;
    uint32_t m_orderCapacity = 0;
    // The finger: the place in m_order after the last entry a find gave, its top bit on once two finds in
    // a row came in that order (only then does a find try it first). Only a hint, checked in full before
    // use; atomic so that finds from several threads stay well defined.
    mutable std::atomic<uint32_t> m_finger{0};
    // Slot + 1 of the entry the last find of a key with each hint gave (0: none): keys a loop reads again
    // skip their hash and probe. Hints only, like the finger, checked in full before use.
    mutable std::atomic<uint32_t> m_hints[1u << kHintBits] = {};
};

// Walks a map in iteration order: bucket 0 up, each bucket head to tail. The walk may delete the entry
// Next just gave; anything that adds to the map ends it.
class CDS_MapIterator {
public:
    explicit CDS_MapIterator(const CDS_Map* map) : m_map(map), m_node(map ? map->FirstNode() : nullptr) {}
    // The next entry, or null at the end.
    SDsMapEntry* Next();

private:
    const CDS_Map* m_map;
    DsMapNode* m_node;
};
