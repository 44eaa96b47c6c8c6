// Robin Hood name map of asset names.
#include "assets/name_index_map.h"

#include <cstring>

#include "platform/little_endian.h"
#include "platform/memory.h"

namespace {

// Maps asset names to integers through one flat slot array. An operation on a name hashes its
// text, starts at the slot given by the hash and the mask, and walks forward with wrap-around. The
// stored hash does double duty: zero marks an empty slot, and otherwise it yields the entry's
// distance from its home slot. Insert and Remove identify an entry by key pointer through
// FindPointer, while Find and FindSlot compare text. Init allocates without freeing, so Grow and
// Clear keep hold of the old array themselves.
uint32_t Rotl(uint32_t value, int shift) { return value << shift | value >> (32 - shift); }

}  // namespace

int32_t NameIndexMap_Hash(const char* key) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(key);
    const size_t length = strlen(key);
    const uint32_t c1 = 0xcc9e2d51u, c2 = 0x1b873593u;
    uint32_t h = 0;
    size_t blocks = length / 4;
    for (size_t i = 0; i < blocks; ++i) {
        uint32_t k = LE_ReadU32(bytes + 4 * i);
        k *= c1;
        k = Rotl(k, 15);
        k *= c2;
        h ^= k;
        h = Rotl(h, 13);
        h = h * 5 + 0xe6546b64u;
    }
    const uint8_t* tail = bytes + blocks * 4;
    uint32_t k = 0;
    // The one to three bytes left after the whole words enter here: a 7-byte name has one block
    // and then falls through from case 3, mixing once in case 1.
    switch (length & 3) {
        case 3: k ^= static_cast<uint32_t>(tail[2]) << 16; [[fallthrough]];
        case 2: k ^= static_cast<uint32_t>(tail[1]) << 8; [[fallthrough]];
        case 1:
            k ^= tail[0];
            k *= c1;
            k = Rotl(k, 15);
            k *= c2;
            h ^= k;
            break;
        default: break;
    }
    h ^= static_cast<uint32_t>(length);
    h ^= h >> 16;
    h *= 0x85ebca6bu;
    h ^= h >> 13;
    h *= 0xc2b2ae35u;
    h ^= h >> 16;
    auto hash = static_cast<int32_t>(h & 0x7FFFFFFFu);
    // 0 marks an empty slot; names compare after a hash match, so sharing 1 with other names is safe.
    return hash == 0 ? 1 : hash;
}

NameIndexMap::NameIndexMap(int32_t initialSize) { Init(initialSize); }

NameIndexMap::~NameIndexMap() { CL_FREE(slots); }

// newSize must be a power of two, because the mask replaces a modulo. A size of 128 gives mask 127
// and threshold 102. The zero fill is what makes each new slot read as empty.
void NameIndexMap::Init(int32_t newSize) {
    size = newSize;
    mask = newSize - 1;
    threshold = static_cast<int32_t>(static_cast<float>(newSize) * 0.8f);
    count = 0;
    slots = static_cast<NameIndexSlot*>(CL_CALLOC(sizeof(NameIndexSlot) * static_cast<size_t>(newSize)));
}

int32_t NameIndexMap::ProbeDistance(int32_t pos) const {
    // Adding size keeps the sum from going negative after a wrap: with size 128, home 126 and pos
    // 1, the distance is (128 + 1 - 126) & 127 = 3.
    return (size + pos - (slots[pos].hash & mask)) & mask;
}

int32_t NameIndexMap::FindPointer(const char* key, int32_t hash) const {
    int32_t pos = hash & mask;
    // An occupant closer to its home than the current probe ends the search, since Insert would
    // have placed the key before it. The probe limit ends the walk in a full table.
    for (int32_t probe = 0; slots[pos].hash != 0 && ProbeDistance(pos) >= probe && probe < size; ++probe) {
        if (slots[pos].key == key) return pos;
        pos = (pos + 1) & mask;
    }
    return -1;
}

void NameIndexMap::Insert(const char* key, int32_t value) {
    if (!key) return;
    // Growing comes before the search because it moves entries, which would make a found position
    // stale.
    if (count > threshold) Grow();
    const int32_t hash = NameIndexMap_Hash(key);
    // The entry of this very key takes the new value; an equal name under another key is another entry.
    const int32_t found = FindPointer(key, hash);
    if (found >= 0) {
        slots[found].value = value;
        return;
    }
    ++count;
    NameIndexSlot carried{key, value, hash};
    int32_t carriedDistance = 0;
    int32_t pos = hash & mask;
    while (slots[pos].hash != 0) {
        int32_t distance = ProbeDistance(pos);
        // The entry farther from home takes the slot, and the displaced one travels on with its
        // own distance. A tie leaves the occupant in place.
        if (distance < carriedDistance) {
            NameIndexSlot occupant = slots[pos];
            slots[pos] = carried;
            carried = occupant;
            carriedDistance = distance;
        }
        pos = (pos + 1) & mask;
        ++carriedDistance;
    }
    slots[pos] = carried;
}

int32_t NameIndexMap::FindSlot(const char* key) const {
    if (!key) return -1;
    const int32_t hash = NameIndexMap_Hash(key);
    // Displacement may reorder the entries of one name within the run, so the whole run is read.
    int32_t best = -1;
    int32_t pos = hash & mask;
    for (int32_t probe = 0; slots[pos].hash != 0 && ProbeDistance(pos) >= probe && probe < size; ++probe) {
        if (slots[pos].hash == hash && strcmp(slots[pos].key, key) == 0 &&
            (best < 0 || slots[pos].value < slots[best].value))
            best = pos;
        pos = (pos + 1) & mask;
    }
    return best;
}

// The pointer leads into the slot array, so a later Insert, Remove, Grow or Clear can leave it
// stale or on another entry.
int32_t* NameIndexMap::Find(const char* key) {
    int32_t pos = FindSlot(key);
    return pos < 0 ? nullptr : &slots[pos].value;
}

void NameIndexMap::Remove(const char* key) {
    if (!key) return;
    // The hash is recomputed from the text, so the name must still be readable and unchanged when
    // its entry is removed.
    const int32_t pos = FindPointer(key, NameIndexMap_Hash(key));
    if (pos >= 0) RemoveSlot(pos);
}

void NameIndexMap::RemoveSlot(int32_t pos) {
    // Later entries shift back one slot until an empty slot or an entry already at home. With
    // distances 0, 1, 0 in slots 5 to 7, removing slot 5 moves 6 into 5, leaves 7 alone and
    // empties 6. Leaving a hole instead would cut searches short.
    for (int32_t next = (pos + 1) & mask; slots[next].hash != 0 && ProbeDistance(next) != 0;
         next = (next + 1) & mask) {
        slots[pos] = slots[next];
        pos = next;
    }
    slots[pos] = NameIndexSlot{nullptr, 0, 0};
    --count;
}

void NameIndexMap::Grow() {
    NameIndexSlot* old = slots;
    const int32_t oldSize = size;
    Init(oldSize * 2);
    for (int32_t i = 0; i < oldSize; ++i) {
        // Init set count to zero, and Insert counts the entries again while placing them by the
        // wider mask.
        if (old[i].hash != 0) Insert(old[i].key, old[i].value);
    }
    CL_FREE(old);
}

void NameIndexMap::Clear() {
    NameIndexSlot* old = slots;
    Init(size);
    CL_FREE(old);
}
