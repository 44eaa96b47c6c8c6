// The container pools, the slot rule (the lowest free id, kept in a heap) and the destruction of nested
// containers.
#include "data/ds_pool.h"

#include <atomic>
#include <cstring>
#include <mutex>

#include "data/data_state.h"
#include "data/ds_grid.h"
#include "data/ds_list.h"
#include "data/ds_map.h"
#include "data/ds_priority.h"
#include "data/ds_queue.h"
#include "data/ds_stack.h"
#include "data/ds_value.h"
#include "platform/crt.h"
#include "platform/memory.h"

namespace {

// Ids 1 to 6 pass. The pools array has seven elements with 0 unused, and the helpers below index
// it by type unchecked, so functions that take a type from their caller ask this first.
bool IsType(int32_t type) { return type >= DS_TYPE_MAP && type <= DS_TYPE_PRIORITY; }

// A void pointer carries no destructor, so the type must be that of the pool the object came from.
// Deleting a map or list can come back into DestroyLater for its nested containers.
void DeleteContainer(int32_t type, void* object) {
    switch (type) {
    case DS_TYPE_MAP: delete static_cast<CDS_Map*>(object); break;
    case DS_TYPE_LIST: delete static_cast<CDS_List*>(object); break;
    case DS_TYPE_STACK: delete static_cast<CDS_Stack*>(object); break;
    case DS_TYPE_QUEUE: delete static_cast<CDS_Queue*>(object); break;
    case DS_TYPE_GRID: delete static_cast<CDS_Grid*>(object); break;
    case DS_TYPE_PRIORITY: delete static_cast<CDS_Priority*>(object); break;
    default: break;
    }
}

// The free-id heap; callers hold the lock.
void PushFreeId(DsPool& pool, int32_t id) {
    if (pool.freeCount == pool.freeCapacity) {
        pool.freeCapacity = pool.freeCapacity ? pool.freeCapacity * 2 : 16;
        CL_RESIZE(pool.freeIds, size_t(pool.freeCapacity) * sizeof(int32_t));
    }
    int32_t i = pool.freeCount++;
    // Moves larger parents down until the id fits. Pushing 1 onto {2, 5} starts at index 2, moves
    // the 2 there and puts 1 at the root.
    while (i > 0) {
        const int32_t parent = (i - 1) / 2;
        if (pool.freeIds[parent] <= id) break;
        pool.freeIds[i] = pool.freeIds[parent];
        i = parent;
    }
    pool.freeIds[i] = id;
}

// The heap must not be empty. The last id fills the hole at the root and sinks below smaller
// children: {1, 5, 2} gives 1 and leaves {2, 5}.
int32_t PopLowestFreeId(DsPool& pool) {
    const int32_t lowest = pool.freeIds[0];
    const int32_t last = pool.freeIds[--pool.freeCount];
    int32_t i = 0;
    for (;;) {
        int32_t child = 2 * i + 1;
        if (child >= pool.freeCount) break;
        if (child + 1 < pool.freeCount && pool.freeIds[child + 1] < pool.freeIds[child]) child++;
        if (last <= pool.freeIds[child]) break;
        pool.freeIds[i] = pool.freeIds[child];
        i = child;
    }
    // When the id taken was the only one, nothing is left to put back.
    if (pool.freeCount > 0) pool.freeIds[i] = last;
    return lowest;
}

// The stores that pair with DsPool_Find's loads.
template <typename T>
inline void StoreRelease(T& field, T value) {
    std::atomic_ref<T>(field).store(value, std::memory_order_release);
}

// The array a slot array replaced, kept in the word before its first slot.
inline void*& OutgrownOf(void** slots) { return slots[-1]; }

// Gives the pool room for one more slot past the count: callers hold the lock. A new array holds the old
// one's slots before readers can load it; the old one stays for readers that loaded it already.
void MakeRoom(DsPool& pool) {
    // capacity is the figure reported to callers and grows by 16; room is the real array length
    // and doubles. At count 32 capacity becomes 48 and room 64, so at count 48 capacity reaches 64
    // without a new array.
    if (pool.count < pool.capacity) return;
    pool.capacity = pool.count + 16;
    if (pool.capacity <= pool.room) return;
    // Held in 64 bits so that doubling cannot overflow before the clamp to INT32_MAX.
    int64_t room = pool.room ? pool.room : 16;
    while (room < pool.capacity) room *= 2;
    room = room < INT32_MAX ? room : INT32_MAX;
    // One word more than the slots, for the link to the replaced array. Zeroed memory makes the
    // slots past the count read as free.
    void** block = static_cast<void**>(CL_CALLOC((size_t(room) + 1) * sizeof(void*)));
    void** slots = block + 1;
    // The lock keeps every slot still during the copy.
    if (pool.slots) memcpy(slots, pool.slots, size_t(pool.count) * sizeof(void*));
    OutgrownOf(slots) = pool.slots;
    StoreRelease(pool.slots, slots);
    pool.room = int32_t(room);
}

int32_t NewSlot(int32_t type, void* object) {
    std::lock_guard<std::mutex> hold(g_Data.ds.lock);
    DsPool& pool = g_Data.ds.pools[type];
    // A freed id goes out before the pool grows: with 3 and 7 free the next container gets 3, and
    // the count stays as it is.
    if (pool.freeCount > 0) {
        const int32_t id = PopLowestFreeId(pool);
        StoreRelease(pool.slots[id], object);
        return id;
    }
    MakeRoom(pool);
    const int32_t id = pool.count;
    // The slot is filled before the count rises; the other way round, a reader could accept the
    // new id and find null in it.
    StoreRelease(pool.slots[id], object);
    StoreRelease(pool.count, id + 1);
    return id;
}

void* FromIndex(int32_t type, int32_t id) { return DsPool_Find(g_Data.ds.pools[type], id); }

// Empties a live slot and hands its container over; null when there is none to take.
void* TakeSlot(int32_t type, int32_t id, DsDestroyResult* result) {
    // The check and the emptying share one lock, so when two threads destroy the same id only one
    // receives the object.
    std::lock_guard<std::mutex> hold(g_Data.ds.lock);
    DsPool& pool = g_Data.ds.pools[type];
    if (id < 0 || id >= pool.count) {
        *result = DS_DESTROY_OUT_OF_RANGE;
        return nullptr;
    }
    void* object = pool.slots[id];
    if (!object) {
        *result = DS_DESTROY_FREE_SLOT;
        return nullptr;
    }
    StoreRelease(pool.slots[id], static_cast<void*>(nullptr));
    // From here the id may be given out again, even before the old container has been deleted.
    PushFreeId(pool, id);
    *result = DS_DESTROYED;
    return object;
}

// Nested containers waiting for deletion. Each thread drains its own list, so a chain of nested
// containers of any length is destroyed without deep recursion.
struct PendingDestroy {
    int32_t type;
    void* object;
};
thread_local PendingDestroy* t_pending;
thread_local int32_t t_pendingCount;
thread_local int32_t t_pendingCapacity;
thread_local bool t_draining;

// Call this without the pool lock: a container's destructor may reach Ds_DestroyMarkedEntry, which
// takes that lock, and the mutex is not recursive.
void DestroyLater(int32_t type, void* object) {
    if (t_pendingCount == t_pendingCapacity) {
        t_pendingCapacity = t_pendingCapacity ? t_pendingCapacity * 2 : 16;
        CL_RESIZE(t_pending, size_t(t_pendingCapacity) * sizeof(PendingDestroy));
    }
    t_pending[t_pendingCount++] = {type, object};
    // A call made from inside a running delete only queues; the outermost call's loop deletes the
    // object later.
    if (t_draining) return;
    t_draining = true;
    while (t_pendingCount > 0) {
        // Copied out first, because the delete may queue more entries and move the array.
        const PendingDestroy next = t_pending[--t_pendingCount];
        DeleteContainer(next.type, next.object);
    }
    t_draining = false;
    // The list goes back to its unallocated state, so a thread holds no buffer between
    // destructions.
    CL_FREE(t_pending);
    t_pending = nullptr;
    t_pendingCapacity = 0;
}

}  // namespace

int32_t DsMap_NewSlot(CDS_Map* map) { return NewSlot(DS_TYPE_MAP, map); }
int32_t DsList_NewSlot(CDS_List* list) { return NewSlot(DS_TYPE_LIST, list); }
int32_t DsStack_NewSlot(CDS_Stack* stack) { return NewSlot(DS_TYPE_STACK, stack); }
int32_t DsQueue_NewSlot(CDS_Queue* queue) { return NewSlot(DS_TYPE_QUEUE, queue); }
int32_t DsGrid_NewSlot(CDS_Grid* grid) { return NewSlot(DS_TYPE_GRID, grid); }
int32_t DsPriority_NewSlot(CDS_Priority* priority) { return NewSlot(DS_TYPE_PRIORITY, priority); }

int32_t DsStack_Create() { return DsStack_NewSlot(new CDS_Stack); }

int32_t DsGrid_Create(int32_t width, int32_t height) {
    // Checked before construction, so a refused size uses up no id.
    if (!CDS_Grid::ValidSize(width, height)) return -1;
    return DsGrid_NewSlot(new CDS_Grid(width, height));
}

CDS_Map* DsMap_FromIndex(int32_t id) { return static_cast<CDS_Map*>(FromIndex(DS_TYPE_MAP, id)); }
CDS_List* DsList_FromIndex(int32_t id) { return static_cast<CDS_List*>(FromIndex(DS_TYPE_LIST, id)); }
CDS_Stack* DsStack_FromIndex(int32_t id) { return static_cast<CDS_Stack*>(FromIndex(DS_TYPE_STACK, id)); }
CDS_Queue* DsQueue_FromIndex(int32_t id) { return static_cast<CDS_Queue*>(FromIndex(DS_TYPE_QUEUE, id)); }
CDS_Grid* DsGrid_FromIndex(int32_t id) { return static_cast<CDS_Grid*>(FromIndex(DS_TYPE_GRID, id)); }
CDS_Priority* DsPriority_FromIndex(int32_t id) {
    return static_cast<CDS_Priority*>(FromIndex(DS_TYPE_PRIORITY, id));
}

bool Ds_Exists(int32_t id, int32_t type) { return IsType(type) && FromIndex(type, id) != nullptr; }

DsDestroyResult Ds_Destroy(int32_t type, int32_t id) {
    if (!IsType(type)) return DS_DESTROY_OUT_OF_RANGE;
    DsDestroyResult result;
    void* object = TakeSlot(type, id, &result);
    if (object) DestroyLater(type, object);
    return result;
}

void Ds_DestroyMarkedEntry(const RValue* value) {
    const uint32_t kind = value->kind;
    // The low 16 bits must be zero, the marks sitting above them; the payload is then read as a
    // real holding the id.
    if ((kind & 0xFFFFu) != 0) return;
    // The map mark wins if both are set; 0 stands for no mark.
    const int32_t type = (kind & kDsMarkMap) ? DS_TYPE_MAP : (kind & kDsMarkList) ? DS_TYPE_LIST : 0;
    if (type == 0) return;
    const int32_t id = Crt_DoubleToInt32(value->val.real);
    void* object;
    {
        // TakeSlot is not used here because the clearing test must happen under the same lock that
        // empties the slot.
        std::lock_guard<std::mutex> hold(g_Data.ds.lock);
        DsPool& pool = g_Data.ds.pools[type];
        if (id < 0 || id >= pool.count || !pool.slots[id]) return;
        object = pool.slots[id];
        // A container whose own clear is running stays: its clear must not pull it away from under itself.
        const bool clearing = type == DS_TYPE_MAP ? static_cast<CDS_Map*>(object)->IsClearing()
                                                  : static_cast<CDS_List*>(object)->IsClearing();
        if (clearing) return;
        StoreRelease(pool.slots[id], static_cast<void*>(nullptr));
        PushFreeId(pool, id);
    }
    // Outside the block above, so the lock is already released when destructors run.
    DestroyLater(type, object);
}

static void** GetPool(int32_t type, int32_t* count) {
    DsPool& pool = g_Data.ds.pools[type];
    // The count is loaded before the array, so the array returned has at least that many slots.
    if (count) *count = std::atomic_ref<int32_t>(pool.count).load(std::memory_order_acquire);
    return std::atomic_ref<void**>(pool.slots).load(std::memory_order_acquire);
}

CDS_Map** DsMap_GetPool(int32_t* count) { return reinterpret_cast<CDS_Map**>(GetPool(DS_TYPE_MAP, count)); }
CDS_List** DsList_GetPool(int32_t* count) { return reinterpret_cast<CDS_List**>(GetPool(DS_TYPE_LIST, count)); }
CDS_Stack** DsStack_GetPool(int32_t* count) { return reinterpret_cast<CDS_Stack**>(GetPool(DS_TYPE_STACK, count)); }
CDS_Queue** DsQueue_GetPool(int32_t* count) { return reinterpret_cast<CDS_Queue**>(GetPool(DS_TYPE_QUEUE, count)); }
CDS_Grid** DsGrid_GetPool(int32_t* count) { return reinterpret_cast<CDS_Grid**>(GetPool(DS_TYPE_GRID, count)); }
CDS_Priority** DsPriority_GetPool(int32_t* count) {
    return reinterpret_cast<CDS_Priority**>(GetPool(DS_TYPE_PRIORITY, count));
}

int32_t Ds_PoolCapacity(int32_t type) {
    if (!IsType(type)) return 0;
    std::lock_guard<std::mutex> hold(g_Data.ds.lock);
    return g_Data.ds.pools[type].capacity;
}

void Ds_FreeAll() {
    for (int32_t type = DS_TYPE_MAP; type <= DS_TYPE_PRIORITY; type++) {
        // The count is checked afresh for each id, and slots already emptied, by a nested destroy
        // for example, are passed over.
        for (int32_t id = 0;; id++) {
            DsDestroyResult result;
            void* object = TakeSlot(type, id, &result);
            if (result == DS_DESTROY_OUT_OF_RANGE) break;
            if (object) DestroyLater(type, object);
        }
    }
    // Taken only now, since the deletions above take the same lock themselves.
    std::lock_guard<std::mutex> hold(g_Data.ds.lock);
    for (DsPool& pool : g_Data.ds.pools) {
        for (void** slots = pool.slots; slots;) {
            // The link lives inside the block about to be freed, so it is read first; the block
            // starts one word before its slots.
            void** outgrown = static_cast<void**>(OutgrownOf(slots));
            CL_FREE(slots - 1);
            slots = outgrown;
        }
        CL_FREE(pool.freeIds);
        // Back to an empty pool, whose next id is 0.
        pool = DsPool{};
    }
}
