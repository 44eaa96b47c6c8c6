// The six container pools: ids are slot indices, the lowest free slot is reused first, and the
// arrays grow 16 slots at a time and never shrink. Nothing empties the pools at game end or restart;
// Data_ResetState exists for tests and the final shut-down.
//
// Threads: worker threads (extension libraries handed the map routines, which may call them from
// threads of their own) may file maps and lists they built while the main thread creates, finds and
// destroys containers. Everything that changes a pool takes its one lock; looking an id up takes none.
// A reader loads the count, then the slot array, then the slot, each with acquire order, and every
// writer stores in the reverse order with release, so a reader that sees an id below the count finds
// its slot in whichever array it loaded. An array a pool outgrows is kept, not freed, until Ds_FreeAll
// (test resets and shut-down, when no other thread uses the pools), so a reader still holding it reads
// valid memory; the arrays double, so the kept ones together are never larger than the live one.
// Container objects themselves are not locked: a worker only touches a container it made until it
// hands the id over.
//
// The free slots are kept in a min-heap, so the lowest is found without a scan.
#pragma once
#include <atomic>
#include <cstdint>
#include <mutex>

class CDS_Map;
class CDS_List;
class CDS_Stack;
class CDS_Queue;
class CDS_Grid;
class CDS_Priority;

// Numbering of the ds_type_* constants.
enum DsType : int32_t {
    DS_TYPE_MAP = 1,
    DS_TYPE_LIST = 2,
    DS_TYPE_STACK = 3,
    DS_TYPE_QUEUE = 4,
    DS_TYPE_GRID = 5,
    DS_TYPE_PRIORITY = 6,
};

struct DsPool {
    // Slots handed out so far, as the ds pools count them: they grow 16 at a time.
    int32_t capacity = 0;
    // The slot array, read without the lock (see above): room slots, the first count of them handed out.
    // The word before slots[0] holds the array this one replaced, or null.
    void** slots = nullptr;
    int32_t count = 0;
    int32_t room = 0;
    // The empty slots below count as a min-heap of ids, so the lowest one is found without a scan.
    int32_t* freeIds = nullptr;
    int32_t freeCount = 0;
    int32_t freeCapacity = 0;
};

// The pools and the lock their changes take. Plain data and a mutex with a constant initialiser:
// nothing runs at process exit.
struct DsRuntime {
    std::mutex lock;
    DsPool pools[7];  // indexed by DsType; 0 unused
};

// The container in slot id, or null (negative, at or past the count, or a free slot): the lock-free
// lookup described above, on any thread.
inline void* DsPool_Find(DsPool& pool, int32_t id) {
    // (a negative id compares as past any count)
    if (static_cast<uint32_t>(id) >= static_cast<uint32_t>(std::atomic_ref<int32_t>(pool.count).load(std::memory_order_acquire)))
        return nullptr;
    void** slots = std::atomic_ref<void**>(pool.slots).load(std::memory_order_acquire);
    return std::atomic_ref<void*>(slots[id]).load(std::memory_order_acquire);
}

// Files the container in the lowest free slot of its pool and returns the id; the pool owns it from
// then on. The slot rule and the store happen under one lock.
int32_t DsMap_NewSlot(CDS_Map* map);
int32_t DsList_NewSlot(CDS_List* list);
int32_t DsStack_NewSlot(CDS_Stack* stack);
int32_t DsQueue_NewSlot(CDS_Queue* queue);
int32_t DsGrid_NewSlot(CDS_Grid* grid);
int32_t DsPriority_NewSlot(CDS_Priority* priority);

// New empty containers filed in their pools.
int32_t DsStack_Create();
// A grid of that size, every cell the real 0; -1 (nothing made) for sizes CDS_Grid::ValidSize refuses.
int32_t DsGrid_Create(int32_t width, int32_t height);

// The container of an id, or null for a negative id, one at or past the pool's count, or a free slot.
CDS_Map* DsMap_FromIndex(int32_t id);
CDS_List* DsList_FromIndex(int32_t id);
CDS_Stack* DsStack_FromIndex(int32_t id);
CDS_Queue* DsQueue_FromIndex(int32_t id);
CDS_Grid* DsGrid_FromIndex(int32_t id);
CDS_Priority* DsPriority_FromIndex(int32_t id);

// Whether a live container of that type has that id; false for unknown types.
bool Ds_Exists(int32_t id, int32_t type);

enum DsDestroyResult {
    DS_DESTROYED,
    DS_DESTROY_FREE_SLOT,     // 0 <= id < count but the slot is empty
    DS_DESTROY_OUT_OF_RANGE,  // negative, or at or past the count
};
// Empties the slot and deletes the container (lists and maps destroy their nested marked containers).
DsDestroyResult Ds_Destroy(int32_t type, int32_t id);

// Count (slots handed out so far) and the slot array, for the debugger's container views, the garbage
// collector's roots and the motion-planning grid copy. Main thread only: the array moves when a pool grows.
CDS_Map** DsMap_GetPool(int32_t* count);
CDS_List** DsList_GetPool(int32_t* count);
CDS_Stack** DsStack_GetPool(int32_t* count);
CDS_Queue** DsQueue_GetPool(int32_t* count);
CDS_Grid** DsGrid_GetPool(int32_t* count);
CDS_Priority** DsPriority_GetPool(int32_t* count);
// Slots the pool holds by the ds pools' count (16 at a time; the array itself may hold more).
int32_t Ds_PoolCapacity(int32_t type);

// Destroys every container of every pool and frees the pools (Data_ResetState's first step).
void Ds_FreeAll();
