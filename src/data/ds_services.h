// Container services for the rest of the runtime: the maps of asynchronous results, typed adders for
// maps and lists, and the queues of the script-call and purchase layers. Every id is an ordinary
// pool id. The first three map functions are also handed to extension libraries, which may call them
// from their own threads for maps they made themselves.
#pragma once
#include <cstdint>

#include "script/value.h"

// n pairs of (const char* key, double real, const char* text or null): the value is the text when it
// is not null, else the real; a repeated key keeps its first value. A new 4096-bucket map filed in the
// lowest free map slot; n of 0 or less gives an empty map.
int32_t DsMap_CreateFromPairs(int32_t n, ...);
int32_t DsMap_Create();
// ds_map_destroy and ds_map_clear with that id (the clear destroys nested marked containers).
void DsMap_Destroy(int32_t id);
void DsMap_Clear(int32_t id);

// ds_map_add with a value of the kind named; an invalid id reports the runtime error.
void DsMap_AddInt(int32_t id, const char* key, int32_t value);  // stored as a real
void DsMap_AddReal(int32_t id, const char* key, double value);
void DsMap_AddInt64(int32_t id, const char* key, int64_t value);
void DsMap_AddString(int32_t id, const char* key, const char* value);
// ds_map_add_list: the value is the list id marked as a nested list owned by the map.
void DsMap_AddList(int32_t id, const char* key, int32_t listId);
// Add straight on the map; true when added, false when the key was present or no map has that id.
bool DsMap_AddRealDirect(int32_t id, const char* key, double value);
bool DsMap_AddStringDirect(int32_t id, const char* key, const char* value);
// Puts value (shared, as ds_map_replace would) under a key the map already holds, where it stands; false
// when the key is absent or no map has that id.
bool DsMap_ReplaceDirect(int32_t id, const char* key, const RValue* value);

int32_t DsList_Create();
void DsList_Clear(int32_t id);
void DsList_AddInt64(int32_t id, int64_t value);
// Appends the map id and marks it, so the list owns the map.
void DsList_AddMap(int32_t listId, int32_t mapId);

// The queue services ignore negative ids silently; other invalid ids report the runtime error.
int32_t DsQueue_Create();
// n items of (double real, const char* text or null).
void DsQueue_EnqueueValues(int32_t id, int32_t n, ...);
// n items of (double real, void* pointer or null): a pointer value when the pointer is not null.
void DsQueue_EnqueuePointers(int32_t id, int32_t n, ...);
// ds_queue_dequeue into result (undefined when the queue is empty).
void DsQueue_Dequeue(int32_t id, RValue* result);
int32_t DsQueue_Size(int32_t id);
void DsQueue_Clear(int32_t id);
