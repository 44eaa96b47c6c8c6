// Id validation as every ds built-in and service does it: a lookup that reports the non-fatal
// "Data structure with index does not exist." runtime error for an id naming no live container.
#pragma once
#include <cstdint>

#include "data/data_state.h"
#include "data/ds_pool.h"
#include "script/value.h"

class CDS_Map;
class CDS_List;
class CDS_Stack;
class CDS_Queue;
class CDS_Grid;
class CDS_Priority;

constexpr const char* kDsInvalidIdMessage = "Data structure with index does not exist.";

void Ds_ReportInvalidId();

CDS_Map* DsMap_GetChecked(int32_t id);
inline CDS_List* DsList_GetChecked(int32_t id) {
    void* const found = DsPool_Find(g_Data.ds.pools[DS_TYPE_LIST], id);
    if (!found) [[unlikely]] Ds_ReportInvalidId();
    return static_cast<CDS_List*>(found);
}
CDS_Stack* DsStack_GetChecked(int32_t id);
CDS_Queue* DsQueue_GetChecked(int32_t id);
CDS_Grid* DsGrid_GetChecked(int32_t id);
CDS_Priority* DsPriority_GetChecked(int32_t id);

// The destroy built-ins: the error for an id out of range, and for a free slot unless the kind is a
// list or a map (whose destroy ignores free slots).
void Ds_DestroyChecked(int32_t type, int32_t id);

// The nested-container add of ds_map_add_list / _map and ds_map_replace_list / _map: the value must be
// a plain real naming a live list (map when nestedType is DS_TYPE_MAP); it is stored with the matching
// mark by Add (or Replace). Reports "Invalid list index for value" / "Invalid map index for value"
// otherwise. True when Add added the pair or Replace overwrote an entry.
bool DsMap_AddNested(CDS_Map* map, const RValue* key, const RValue* value, int32_t nestedType, bool replace);

// ds_list_mark_as_map / _list on a list entry: ORs the mark into the entry's kind word and copies the
// entry (marks stripped) into result; undefined when the position is outside the list.
void DsList_MarkEntry(CDS_List* list, int32_t position, uint32_t mark, RValue* result);
