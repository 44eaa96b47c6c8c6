// The instance-id map: every live instance under its id.
#include "script/instance_map.h"

#include <utility>
#include <vector>

#include "platform/memory.h"
#include "script/instance.h"

namespace {

constexpr int32_t kBucketCount = 512;
constexpr uint32_t kFirstSlotBits = 6;

// One instance under the id it was added under, linked into its bucket's order and behind the older
// entries of its id.
struct Entry {
    CInstance* instance;
    int32_t id;
    int32_t prev;      // in the bucket, or -1
    int32_t next;      // in the bucket, or -1; the next free entry while free
    int32_t sameNext;  // the next entry of the same id, or -1
};

using Slot = InstanceIdSlot;
// The table a find reads before the map is made: one empty slot.
constexpr Slot kNoSlots[1] = {{nullptr, 0, -1}};

struct IdMap {
    std::vector<Entry> entries;
    int32_t freeEntry = -1;
    int32_t headOf[kBucketCount];
    int32_t tailOf[kBucketCount];
    Slot* slots = nullptr;
    uint32_t slotMask = 0;
    uint32_t bits = 0;  // the table has 2^bits slots
    int32_t ids = 0;  // slots in use
    int32_t count = 0;

    IdMap() { Reset(); }

    void Reset() {
        entries.clear();
        freeEntry = -1;
        for (int32_t b = 0; b < kBucketCount; b++) headOf[b] = tailOf[b] = -1;
        CL_FREE(slots);
        slots = NewTable(kFirstSlotBits);
        ids = 0;
        count = 0;
    }

    Slot* NewTable(uint32_t tableBits) {
        slotMask = (uint32_t(1) << tableBits) - 1;
        bits = tableBits;
        Slot* table = static_cast<Slot*>(CL_ALLOC_TABLE((size_t(1) << tableBits) * sizeof(Slot)));
        g_InstanceIdTable = {table, slotMask, bits};
        return table;
    }

    // Ids come counting up, so the low bits place them: a run of ids fills a run of slots, which keeps a
    // fill walking the table in step and a find at one probe. The bits above the table's fold in so ids
    // that differ only there spread out.
    uint32_t Home(int32_t id) const {
        const uint32_t u = static_cast<uint32_t>(id);
        return (u ^ (u >> bits)) & slotMask;
    }
    uint32_t Distance(uint32_t i) const { return (i - Home(slots[i].id)) & slotMask; }

    // Slots lie ordered by how far they sit from home, so a search stops at the first slot nearer home
    // than itself.
    Slot* FindSlot(int32_t id) {
        for (uint32_t i = Home(id), d = 0;; i = (i + 1) & slotMask, d++) {
            Slot& slot = slots[i];
            if (!slot.instance) return nullptr;
            if (slot.id == id) return &slot;
            if (Distance(i) < d) return nullptr;
        }
    }

    // Places an id known to be absent, moving on whichever slot sits nearer its home; i is a slot d
    // away from the id's home at or before its place.
    void PlaceFrom(Slot slot, uint32_t i, uint32_t d) {
        for (;; i = (i + 1) & slotMask, d++) {
            if (!slots[i].instance) {
                slots[i] = slot;
                return;
            }
            const uint32_t theirs = Distance(i);
            if (theirs < d) {
                std::swap(slot, slots[i]);
                d = theirs;
            }
        }
    }
    void Place(Slot slot) { PlaceFrom(slot, Home(slot.id), 0); }

    void Grow() {
        Slot* old = slots;
        const uint32_t oldSize = slotMask + 1;
        slots = NewTable(bits + 1);
        for (uint32_t i = 0; i < oldSize; i++) {
            if (old[i].instance) Place(old[i]);
        }
        CL_FREE(old);
    }

    // Empties a slot, moving back the slots after it that sit away from home.
    void EraseSlot(Slot* slot) {
        uint32_t hole = uint32_t(slot - slots);
        for (uint32_t j = (hole + 1) & slotMask; slots[j].instance && Distance(j) > 0; j = (j + 1) & slotMask) {
            slots[hole] = slots[j];
            hole = j;
        }
        slots[hole] = Slot{nullptr, 0, -1};
        ids--;
    }

    void Add(CInstance* instance) {
        // Grow at three quarters full, so probes stay short and an empty slot always ends them.
        if ((uint64_t(ids) + 1) * 4 > (uint64_t(slotMask) + 1) * 3) Grow();
        const int32_t id = instance->i_id;
        const int32_t bucket = int32_t(static_cast<uint32_t>(id) & (kBucketCount - 1));
        const Entry made{instance, id, tailOf[bucket], -1, -1};
        int32_t e = freeEntry;
        if (e >= 0) {
            freeEntry = entries[size_t(e)].next;
            entries[size_t(e)] = made;
        } else {
            e = int32_t(entries.size());
            entries.push_back(made);
        }
        if (tailOf[bucket] >= 0) {
            entries[size_t(tailOf[bucket])].next = e;
        } else {
            headOf[bucket] = e;
        }
        tailOf[bucket] = e;
        count++;
        // One probe finds the id's slot or, the id being absent, the place it goes.
        for (uint32_t i = Home(id), d = 0;; i = (i + 1) & slotMask, d++) {
            Slot& slot = slots[i];
            if (slot.instance && slot.id == id) {
                int32_t last = slot.entry;
                while (entries[size_t(last)].sameNext >= 0) last = entries[size_t(last)].sameNext;
                entries[size_t(last)].sameNext = e;
                return;
            }
            if (!slot.instance || Distance(i) < d) {
                PlaceFrom(Slot{instance, id, e}, i, d);
                ids++;
                return;
            }
        }
    }

    // Takes entry e out of its id's slot or chain, its bucket, and the map.
    void Remove(Slot* slot, int32_t e) {
        Entry& entry = entries[size_t(e)];
        if (slot->entry == e) {
            if (entry.sameNext >= 0) {
                slot->entry = entry.sameNext;
                slot->instance = entries[size_t(entry.sameNext)].instance;
            } else {
                EraseSlot(slot);
            }
        } else {
            int32_t before = slot->entry;
            while (entries[size_t(before)].sameNext != e) before = entries[size_t(before)].sameNext;
            entries[size_t(before)].sameNext = entry.sameNext;
        }
        const int32_t bucket = int32_t(static_cast<uint32_t>(entry.id) & (kBucketCount - 1));
        if (entry.prev >= 0) {
            entries[size_t(entry.prev)].next = entry.next;
        } else {
            headOf[bucket] = entry.next;
        }
        if (entry.next >= 0) {
            entries[size_t(entry.next)].prev = entry.prev;
        } else {
            tailOf[bucket] = entry.prev;
        }
        entry.instance = nullptr;
        entry.next = freeEntry;
        freeEntry = e;
        count--;
    }
};

// The map, made on first use and kept for the whole process like the value pools (made out of line, so that
// a find, which the interpreter makes for every variable it reads by id, stays a few instructions).
IdMap* g_idMap = nullptr;
[[gnu::noinline]] IdMap& MakeMap() {
    g_idMap = new IdMap();
    return *g_idMap;
}
inline IdMap& Map() {
    if (IdMap* map = g_idMap) [[likely]] return *map;
    return MakeMap();
}

}  // namespace

InstanceIdTable g_InstanceIdTable = {kNoSlots, 0, 0};

void InstanceIdMap_Add(CInstance* instance) { Map().Add(instance); }

void InstanceIdMap_Remove(CInstance* instance) {
    IdMap& map = Map();
    if (Slot* slot = map.FindSlot(instance->i_id)) map.Remove(slot, slot->entry);
}

void InstanceIdMap_RemoveInstance(CInstance* instance) {
    IdMap& map = Map();
    if (Slot* slot = map.FindSlot(instance->i_id)) {
        for (int32_t e = slot->entry; e >= 0; e = map.entries[size_t(e)].sameNext) {
            if (map.entries[size_t(e)].instance == instance) return map.Remove(slot, e);
        }
    }
    // Its id changed without the map being told: look everywhere, in the walk's order.
    for (int32_t b = 0; b < kBucketCount; b++) {
        for (int32_t e = map.headOf[b]; e >= 0; e = map.entries[size_t(e)].next) {
            if (map.entries[size_t(e)].instance == instance) return map.Remove(map.FindSlot(map.entries[size_t(e)].id), e);
        }
    }
}

CInstance* InstanceIdMap_FindAway(int32_t id) {
    const Slot* slot = Map().FindSlot(id);
    return slot ? slot->instance : nullptr;
}

void InstanceIdMap_DeleteAll() {
    std::vector<CInstance*> instances;
    InstanceIdMapIterator walk;
    while (CInstance* instance = InstanceIdMap_Next(&walk)) instances.push_back(instance);
    Map().Reset();
    for (CInstance* instance : instances) delete instance;
}

int32_t InstanceIdMap_Count() { return Map().count; }

CInstance* InstanceIdMap_Next(InstanceIdMapIterator* iterator) {
    const IdMap& map = Map();
    if (iterator->entry < 0) {
        while (iterator->bucket >= 0 && iterator->bucket < kBucketCount && map.headOf[iterator->bucket] < 0)
            iterator->bucket++;
        if (iterator->bucket < 0 || iterator->bucket >= kBucketCount) {
            iterator->bucket = -1;
            return nullptr;
        }
        iterator->entry = map.headOf[iterator->bucket];
    }
    const Entry& entry = map.entries[size_t(iterator->entry)];
    iterator->entry = entry.next;
    if (iterator->entry < 0) iterator->bucket++;
    return entry.instance;
}
