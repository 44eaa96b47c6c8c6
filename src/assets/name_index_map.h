// Name-to-index map of asset names: open addressing with Robin Hood probing over one flat slot array,
// growing by doubling past a load of 0.8. Keys are not owned: the asset table keeps each name alive
// while it is in the map, and an entry is known by its key pointer. Lookups compare the names after a
// hash match, so two names sharing a hash never answer for each other; a name that several entries hold
// (two assets of one name) answers with the lowest value, the asset first in its table.
#pragma once
#include <cstdint>

struct NameIndexSlot {
    const char* key;
    int32_t value;
    int32_t hash;  // 0: empty
};

class NameIndexMap {
public:
    explicit NameIndexMap(int32_t size = 128);
    ~NameIndexMap();
    NameIndexMap(const NameIndexMap&) = delete;
    NameIndexMap& operator=(const NameIndexMap&) = delete;

    void Init(int32_t newSize);
    // Adds an entry for the key; an entry with this very key pointer takes the new value instead.
    void Insert(const char* key, int32_t value);
    // The slot of the entry that answers for the key's text, or -1.
    int32_t FindSlot(const char* key) const;
    int32_t* Find(const char* key);
    // Removes the entry of this very key pointer; another entry of the same text stays.
    void Remove(const char* key);
    void Grow();
    // Empties the map, keeping its size.
    void Clear();

    int32_t Size() const { return size; }
    int32_t Count() const { return count; }
    int32_t Threshold() const { return threshold; }
    const NameIndexSlot& Slot(int32_t pos) const { return slots[pos]; }
    int32_t ProbeDistance(int32_t pos) const;

private:
    int32_t FindPointer(const char* key, int32_t hash) const;
    void RemoveSlot(int32_t pos);

    int32_t size = 0;
    int32_t count = 0;
    int32_t mask = 0;
    int32_t threshold = 0;
    NameIndexSlot* slots = nullptr;
};

// MurmurHash3 x86-32 (seed 0) of the text with bit 31 cleared; 1 in place of 0, which marks an empty slot.
int32_t NameIndexMap_Hash(const char* key);
