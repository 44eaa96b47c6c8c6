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
// Null for a negative id and for an id without entry; the older of two entries of an id first.
CInstance* InstanceIdMap_Find(int32_t id);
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
