// The instance-id map: every live instance under its id.
#include "script/instance_map.h"

#include <vector>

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

// A table slot: an id, its oldest entry and that entry's instance (a find reads only the slot).
struct Slot {
    CInstance* instance;
    int32_t id;
    int32_t entry;  // -1 when empty
};

struct IdMap {
    std::vector<Entry> entries;
    int32_t freeEntry = -1;
    int32_t headOf[kBucketCount];
    int32_t tailOf[kBucketCount];
    std::vector<Slot> slots;
    uint32_t slotMask = 0;
    uint32_t shift = 32;
    int32_t ids = 0;  // slots in use
    int32_t count = 0;

    IdMap() { Reset(); }

    void Reset() {
        entries.clear();
        freeEntry = -1;
        for (int32_t b = 0; b < kBucketCount; b++) headOf[b] = tailOf[b] = -1;
        slots.assign(size_t(1) << kFirstSlotBits, Slot{nullptr, 0, -1});
        slotMask = (uint32_t(1) << kFirstSlotBits) - 1;
        shift = 32 - kFirstSlotBits;
        ids = 0;
        count = 0;
    }

    uint32_t Home(int32_t id) const { return (static_cast<uint32_t>(id) * 0x9E3779B1u) >> shift; }

    Slot* FindSlot(int32_t id) {
        for (uint32_t i = Home(id);; i = (i + 1) & slotMask) {
            Slot& slot = slots[i];
            if (slot.entry < 0) return nullptr;
            if (slot.id == id) return &slot;
        }
    }

    // The slot for an id known to be absent.
    Slot& FreeSlotFor(int32_t id) {
        uint32_t i = Home(id);
        while (slots[i].entry >= 0) i = (i + 1) & slotMask;
        return slots[i];
    }

    void Grow() {
        std::vector<Slot> old;
        old.swap(slots);
        const uint32_t bits = 32 - shift + 1;
        slots.assign(size_t(1) << bits, Slot{nullptr, 0, -1});
        slotMask = (uint32_t(1) << bits) - 1;
        shift = 32 - bits;
        for (const Slot& slot : old) {
            if (slot.entry >= 0) FreeSlotFor(slot.id) = slot;
        }
    }

    // Empties a slot, moving back the slots after it that probed past it.
    void EraseSlot(Slot* slot) {
        uint32_t hole = uint32_t(slot - slots.data());
        for (uint32_t j = (hole + 1) & slotMask; slots[j].entry >= 0; j = (j + 1) & slotMask) {
            const uint32_t home = Home(slots[j].id);
            // The slot at j stays unless its home lies cyclically outside (hole, j].
            const bool stays = hole <= j ? (hole < home && home <= j) : (hole < home || home <= j);
            if (stays) continue;
            slots[hole] = slots[j];
            hole = j;
        }
        slots[hole].entry = -1;
        ids--;
    }

    void Add(CInstance* instance) {
        int32_t e = freeEntry;
        if (e >= 0) {
            freeEntry = entries[size_t(e)].next;
        } else {
            e = int32_t(entries.size());
            entries.emplace_back();
        }
        const int32_t id = instance->i_id;
        const int32_t bucket = int32_t(static_cast<uint32_t>(id) & (kBucketCount - 1));
        entries[size_t(e)] = Entry{instance, id, tailOf[bucket], -1, -1};
        if (tailOf[bucket] >= 0) {
            entries[size_t(tailOf[bucket])].next = e;
        } else {
            headOf[bucket] = e;
        }
        tailOf[bucket] = e;
        count++;
        if (Slot* slot = FindSlot(id)) {
            int32_t last = slot->entry;
            while (entries[size_t(last)].sameNext >= 0) last = entries[size_t(last)].sameNext;
            entries[size_t(last)].sameNext = e;
            return;
        }
        // Grow at three quarters full, so probes stay short and an empty slot always ends them.
        if ((uint64_t(ids) + 1) * 4 > (uint64_t(slotMask) + 1) * 3) Grow();
        FreeSlotFor(id) = Slot{instance, id, e};
        ids++;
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

// Memory kept for the whole process, like the value pools.
IdMap& Map() {
    static auto* map = new IdMap();
    return *map;
}

}  // namespace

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

CInstance* InstanceIdMap_Find(int32_t id) {
    if (id < 0) return nullptr;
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
