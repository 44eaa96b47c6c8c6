// Id validation and the shared steps of ds built-ins and services.
#include "data/ds_checked.h"

#include "data/data_state.h"
#include "data/ds_list.h"
#include "data/ds_map.h"
#include "data/ds_pool.h"
#include "data/ds_value.h"
#include "platform/crt.h"
#include "script/runtime_error.h"

// Turns ids into container pointers and gathers the steps that several ds built-ins share. The
// lookups go through one template that reports a missing container and still returns the null, so
// callers must test the pointer before using it. Destroying, nested adds and marking build on the
// pool and container calls and add the error choice or mark handling around them.
void Ds_ReportInvalidId() { Code_RuntimeError(kDsInvalidIdMessage, false); }

template <typename T>
static T* Checked(T* found) {
    if (!found) Ds_ReportInvalidId();
    return found;
}

CDS_Map* DsMap_GetChecked(int32_t id) { return Checked(static_cast<CDS_Map*>(DsPool_Find(g_Data.ds.pools[DS_TYPE_MAP], id))); }
CDS_Stack* DsStack_GetChecked(int32_t id) { return Checked(DsStack_FromIndex(id)); }
CDS_Queue* DsQueue_GetChecked(int32_t id) { return Checked(DsQueue_FromIndex(id)); }
CDS_Grid* DsGrid_GetChecked(int32_t id) { return Checked(DsGrid_FromIndex(id)); }
CDS_Priority* DsPriority_GetChecked(int32_t id) { return Checked(DsPriority_FromIndex(id)); }

void Ds_DestroyChecked(int32_t type, int32_t id) {
    const DsDestroyResult result = Ds_Destroy(type, id);
    // A free list or map slot passes silently, while a free grid slot reports; an out-of-range id
    // reports for every type.
    const bool freeSlotIsQuiet = type == DS_TYPE_LIST || type == DS_TYPE_MAP;
    if (result == DS_DESTROY_OUT_OF_RANGE || (result == DS_DESTROY_FREE_SLOT && !freeSlotIsQuiet))
        Ds_ReportInvalidId();
}

bool DsMap_AddNested(CDS_Map* map, const RValue* key, const RValue* value, int32_t nestedType, bool replace) {
    const bool isMap = nestedType == DS_TYPE_MAP;
    bool live = false;
    // The whole kind word must match, so a value that already carries a mark is refused.
    if (value->kind == VALUE_REAL) {
        const int32_t id = Crt_DoubleToInt32(value->val.real);
        live = isMap ? DsMap_FromIndex(id) != nullptr : DsList_FromIndex(id) != nullptr;
    }
    if (!live) {
        Code_RuntimeError(isMap ? "Invalid map index for value" : "Invalid list index for value", false);
        return false;
    }
    // The mark goes on a local copy, which leaves the caller's value a plain real.
    RValue marked = *value;
    marked.kind = isMap ? kDsMarkMap : kDsMarkList;
    return replace ? map->Replace(key, &marked) : map->Add(key, &marked);
}

void DsList_MarkEntry(CDS_List* list, int32_t position, uint32_t mark, RValue* result) {
    RValue* entry = list->GetItem(position);
    if (!entry) {
        DsValue_Release(result);
        return;
    }
    // The mark must be set before the copy, which strips it again for result.
    entry->kind |= mark;
    DsValue_CopyUnmarked(result, entry);
}
