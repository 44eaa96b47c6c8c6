// The map from instance id to instance. Its order is that of 512 buckets (bucket id & 511), each keeping
// its entries in insertion order: the order a walk gives. Finding an id goes through an open-addressed
// table that grows with the map, so a find costs the same at any count. The script layer owns it: it
// holds the script instances and only their code reads it.
#pragma once
#include <cstdint>

class CInstance;

// Adds under the instance's current id; a second instance of the same id is kept behind the first.
void InstanceIdMap_Add(CInstance* instance);
// Removes the first entry of the instance's current id, leaving the instance alone.
void InstanceIdMap_Remove(CInstance* instance);
// Removes the entry that holds this very instance, whichever entry of its id that is.
void InstanceIdMap_RemoveInstance(CInstance* instance);

// A slot of the map's find table: an id, its oldest entry and that entry's instance (a find reads only the
// slot). A slot without instance is empty, so a zeroed table is an empty one.
struct InstanceIdSlot {
    CInstance* instance;
    int32_t id;
    int32_t entry;
};
// The find table as a find reads it (2^bits slots), kept up to date as it grows: most ids sit in their home
// slot, which a find reads in place; the others it looks for out of line.
struct InstanceIdTable {
    const InstanceIdSlot* slots;
    uint32_t mask;
    uint32_t bits;
};
extern InstanceIdTable g_InstanceIdTable;
CInstance* InstanceIdMap_FindAway(int32_t id);
// Null for a negative id and for an id without entry; the older of two entries of an id first.
inline CInstance* InstanceIdMap_Find(int32_t id) {
    if (id < 0) return nullptr;
    const uint32_t u = static_cast<uint32_t>(id);
    const InstanceIdSlot& home = g_InstanceIdTable.slots[(u ^ (u >> g_InstanceIdTable.bits)) & g_InstanceIdTable.mask];
    // (an empty home slot, id 0 and no instance, gives null for id 0 as it must)
    if (home.id == id) [[likely]] return home.instance;
    return InstanceIdMap_FindAway(id);
}
// Deletes every instance in the map (their destructors run), then empties it.
void InstanceIdMap_DeleteAll();
int32_t InstanceIdMap_Count();

// Visits the instances bucket by bucket from bucket 0, each bucket in insertion order. Start with a
// default iterator; Next gives null at the end. The map must not change during the walk.
struct InstanceIdMapIterator {
    int32_t bucket = 0;
    int32_t entry = -1;  // the next entry to give, or -1 to start the bucket
};
CInstance* InstanceIdMap_Next(InstanceIdMapIterator* iterator);
