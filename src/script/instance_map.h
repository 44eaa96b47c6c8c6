// The map from instance id to instance. The script layer owns it: it holds the script instances and
// only their code reads it. Provisional: a hash table replaces the ordered map.
#pragma once
#include <cstdint>

class CInstance;

// Adds under the instance's current id; a second instance of the same id is kept behind the first.
void InstanceIdMap_Add(CInstance* instance);
// Removes the first entry of the instance's current id, leaving the instance alone.
void InstanceIdMap_Remove(CInstance* instance);
// Removes the entry that holds this very instance, whichever entry of its id that is.
void InstanceIdMap_RemoveInstance(CInstance* instance);
// Null for a negative id and for an id without entry.
CInstance* InstanceIdMap_Find(int32_t id);
// Deletes every instance in the map (their destructors run), then empties it.
void InstanceIdMap_DeleteAll();
int32_t InstanceIdMap_Count();
