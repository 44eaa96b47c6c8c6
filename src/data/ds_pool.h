// The six container pools: ids are slot indices, the lowest free slot is reused first, and the
// arrays grow 16 slots at a time and never shrink. Nothing empties the pools at game end or restart;
// Data_ResetState exists for tests and the final shut-down.
//
// Threads: every pool access takes one lock, so worker threads (HTTP header maps, extensions) may
// file maps and lists they built while the main thread creates, finds and destroys containers.
// Container objects themselves are not locked: a worker only touches a container it made until it
// hands the id over.
//
// The free slots are kept in a min-heap, so the lowest is found without a scan.
#pragma once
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
    int32_t capacity = 0;
    void** slots = nullptr;
    int32_t count = 0;
    // The empty slots below count as a min-heap of ids, so the lowest one is found without a scan.
    int32_t* freeIds = nullptr;
    int32_t freeCount = 0;
    int32_t freeCapacity = 0;
};

// The pools behind one lock. Plain data and a mutex with a constant initialiser: nothing runs at
// process exit.
struct DsRuntime {
    std::mutex lock;
    DsPool pools[7];  // indexed by DsType; 0 unused
};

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

// Count (slots handed out so far) and the slot array, for the debugger's container views and the
// motion-planning grid copy. Main thread only: the array moves when a pool grows.
CDS_Map** DsMap_GetPool(int32_t* count);
CDS_List** DsList_GetPool(int32_t* count);
CDS_Stack** DsStack_GetPool(int32_t* count);
CDS_Queue** DsQueue_GetPool(int32_t* count);
CDS_Grid** DsGrid_GetPool(int32_t* count);
CDS_Priority** DsPriority_GetPool(int32_t* count);
// Slots the pool's array holds.
int32_t Ds_PoolCapacity(int32_t type);

// Destroys every container of every pool and frees the pools (Data_ResetState's first step).
void Ds_FreeAll();
