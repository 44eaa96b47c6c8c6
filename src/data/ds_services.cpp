// Container services for other subsystems.
#include "data/ds_services.h"

#include <cstdarg>

#include "data/ds_checked.h"
#include "data/ds_list.h"
#include "data/ds_map.h"
#include "data/ds_pool.h"
#include "data/ds_queue.h"
#include "data/ds_value.h"

namespace {

// A temporary value released when it goes.
struct Temp {
    RValue v;
    // Undefined from the start, so the destructor has a proper value to release even when nothing
    // was put in.
    Temp() { RValue_SetUndefined(&v); }
    ~Temp() { DsValue_Release(&v); }
    // Two copies would both release the same value, hence no copying.
    Temp(const Temp&) = delete;
    Temp& operator=(const Temp&) = delete;
};

void MapAdd(int32_t id, const char* key, const RValue* value) {
    CDS_Map* map = DsMap_GetChecked(id);
    if (!map) return;
    // The id is checked before the key is made, so an invalid id costs no string. The key is
    // released on return, whatever Add answers.
    Temp k;
    RValue_MakeString(&k.v, key);
    map->Add(&k.v, value);
}

}  // namespace

int32_t DsMap_CreateFromPairs(int32_t n, ...) {
    auto* map = new CDS_Map;
    va_list args;
    va_start(args, n);
    for (int32_t i = 0; i < n; i++) {
        const char* key = va_arg(args, const char*);
        // Arguments are read with exactly these types, so callers must pass 1.0 and not 1, and a
        // real pointer for the text even when it is null.
        const double real = va_arg(args, double);
        const char* text = va_arg(args, const char*);
        map->AddKeyValue(key, real, text);
    }
    va_end(args);
    // The map gets its id only once it is filled, so nobody can reach it by id half built.
    return DsMap_NewSlot(map);
}

int32_t DsMap_Create() { return DsMap_NewSlot(new CDS_Map); }

void DsMap_Destroy(int32_t id) { Ds_DestroyChecked(DS_TYPE_MAP, id); }

void DsMap_Clear(int32_t id) {
    if (CDS_Map* map = DsMap_GetChecked(id)) map->Clear();
}

// The int32 goes through a double, which holds every int32 exactly.
void DsMap_AddInt(int32_t id, const char* key, int32_t value) { DsMap_AddReal(id, key, value); }

void DsMap_AddReal(int32_t id, const char* key, double value) {
    Temp v;
    RValue_InitReal(&v.v, value);
    MapAdd(id, key, &v.v);
}

void DsMap_AddInt64(int32_t id, const char* key, int64_t value) {
    Temp v;
    // Kept as an int64 since a double is exact only up to 2 to the power 53.
    RValue_InitInt64(&v.v, value);
    MapAdd(id, key, &v.v);
}

void DsMap_AddString(int32_t id, const char* key, const char* value) {
    Temp v;
    RValue_MakeString(&v.v, value);
    MapAdd(id, key, &v.v);
}

void DsMap_AddList(int32_t id, const char* key, int32_t listId) {
    CDS_Map* map = DsMap_GetChecked(id);
    if (!map) return;
    Temp k, v;
    RValue_MakeString(&k.v, key);
    RValue_InitReal(&v.v, listId);
    DsMap_AddNested(map, &k.v, &v.v, DS_TYPE_LIST, false);
}

bool DsMap_AddRealDirect(int32_t id, const char* key, double value) {
    // DsMap_FromIndex is used in place of the checked lookup: a missing map shows only in the
    // returned false.
    CDS_Map* map = DsMap_FromIndex(id);
    // The null text makes AddKeyValue take the real.
    return map && map->AddKeyValue(key, value, nullptr);
}

bool DsMap_AddStringDirect(int32_t id, const char* key, const char* value) {
    CDS_Map* map = DsMap_FromIndex(id);
    if (!map) return false;
    Temp k, v;
    RValue_MakeString(&k.v, key);
    RValue_MakeString(&v.v, value);
    return map->Add(&k.v, &v.v);
}

bool DsMap_ReplaceDirect(int32_t id, const char* key, const RValue* value) {
    CDS_Map* map = DsMap_FromIndex(id);
    if (!map) return false;
    Temp k;
    RValue_MakeString(&k.v, key);
    // An absent key ends the call here, so replacing never adds an entry.
    if (!map->Exists(&k.v)) return false;
    map->Set(&k.v, value, nullptr);
    return true;
}

int32_t DsList_Create() { return DsList_NewSlot(new CDS_List); }

void DsList_Clear(int32_t id) {
    if (CDS_List* list = DsList_GetChecked(id)) list->Clear();
}

void DsList_AddInt64(int32_t id, int64_t value) {
    CDS_List* list = DsList_GetChecked(id);
    if (!list) return;
    Temp v;
    RValue_InitInt64(&v.v, value);
    list->Add(&v.v);
}

void DsList_AddMap(int32_t listId, int32_t mapId) {
    CDS_List* list = DsList_GetChecked(listId);
    if (!list) return;
    // The second temporary is there for DsList_MarkEntry to write to; whatever lands in it is
    // released on return.
    Temp v, ignored;
    RValue_InitReal(&v.v, mapId);
    list->Add(&v.v);
    // Size() - 1 is the entry just appended, so nothing may be added to the list between the two
    // calls.
    DsList_MarkEntry(list, list->Size() - 1, kDsMarkMap, &ignored.v);
}

int32_t DsQueue_Create() { return DsQueue_NewSlot(new CDS_Queue); }

// Items of (real, second) where second is a text or a pointer; a null second gives the real.
template <typename MakeSecond>
static void EnqueueItems(int32_t id, int32_t n, va_list args, MakeSecond make) {
    if (id < 0 || n < 1) return;
    for (int32_t i = 0; i < n; i++) {
        // Both arguments are taken before the id is looked at. Skipping an item without reading
        // them would leave the later items out of step. The items (1.0, "a") and (2.0, null)
        // enqueue the text a and the real 2.
        const double real = va_arg(args, double);
        void* second = va_arg(args, void*);
        // Each item is one ds_queue_enqueue: an invalid id reports once per item.
        CDS_Queue* queue = DsQueue_GetChecked(id);
        if (!queue) continue;
        Temp v;
        if (second) {
            make(&v.v, second);
        } else {
            RValue_InitReal(&v.v, real);
        }
        queue->Enqueue(&v.v);
    }
}

void DsQueue_EnqueueValues(int32_t id, int32_t n, ...) {
    va_list args;
    va_start(args, n);
    EnqueueItems(id, n, args, [](RValue* v, void* text) { RValue_MakeString(v, static_cast<const char*>(text)); });
    va_end(args);
}

void DsQueue_EnqueuePointers(int32_t id, int32_t n, ...) {
    va_list args;
    va_start(args, n);
    // The pointer itself is enqueued; what it points to is not looked at here.
    EnqueueItems(id, n, args, [](RValue* v, void* pointer) { RValue_InitPointer(v, pointer); });
    va_end(args);
}

void DsQueue_Dequeue(int32_t id, RValue* result) {
    // With a negative or invalid id the result keeps what it held; only a valid but empty queue
    // makes it undefined.
    if (id < 0) return;
    CDS_Queue* queue = DsQueue_GetChecked(id);
    if (!queue) return;
    if (const RValue* taken = queue->Dequeue()) {
        // Copied at once, because the next enqueue or clear may overwrite or release the slot.
        DsValue_Store(result, taken);
    } else {
        DsValue_Release(result);
    }
}

int32_t DsQueue_Size(int32_t id) {
    if (id < 0) return 0;
    CDS_Queue* queue = DsQueue_GetChecked(id);
    return queue ? queue->Size() : 0;
}

void DsQueue_Clear(int32_t id) {
    if (id < 0) return;
    if (CDS_Queue* queue = DsQueue_GetChecked(id)) queue->Clear();
}
