// Hands the script collector every value held by a ds container.
#include "data/ds_gc_roots.h"

#include "data/ds_grid.h"
#include "data/ds_list.h"
#include "data/ds_map.h"
#include "data/ds_pool.h"
#include "data/ds_priority.h"
#include "data/ds_queue.h"
#include "data/ds_stack.h"

// Walks the six container pools one after another, maps first and priority queues last, and passes
// each stored value to visit along with the caller's context. Each pool is handled alike: fetch
// the array and its slot count, skip empty slots, then visit the contents in place. The single
// count variable is refilled by every pool fetch, so a loop must finish before the next fetch.
void Ds_VisitValues(void (*visit)(const RValue* value, void* context), void* context) {
    int32_t count = 0;
    CDS_Map** maps = DsMap_GetPool(&count);
    // The null test covers a pool without an array, whatever count says.
    for (int32_t i = 0; maps && i < count; i++) {
        if (!maps[i]) continue;
        CDS_MapIterator walk(maps[i]);
        while (SDsMapEntry* entry = walk.Next()) {
            visit(&entry->key, context);
            visit(&entry->value, context);
        }
    }
    CDS_List** lists = DsList_GetPool(&count);
    for (int32_t i = 0; lists && i < count; i++) {
        if (!lists[i]) continue;
        for (int32_t k = 0; k < lists[i]->Size(); k++) visit(lists[i]->GetItem(k), context);
    }
    CDS_Stack** stacks = DsStack_GetPool(&count);
    for (int32_t i = 0; stacks && i < count; i++) {
        if (!stacks[i]) continue;
        for (int32_t k = 0; k < stacks[i]->Size(); k++) visit(stacks[i]->Slot(k), context);
    }
    CDS_Queue** queues = DsQueue_GetPool(&count);
    for (int32_t i = 0; queues && i < count; i++) {
        if (!queues[i]) continue;
        // Queue items lie from the head index up to, not including, the tail: head 2 and tail 5
        // visits slots 2, 3 and 4.
        for (int32_t k = queues[i]->HeadIndex(); k < queues[i]->TailIndex(); k++) visit(queues[i]->Slot(k), context);
    }
    CDS_Grid** grids = DsGrid_GetPool(&count);
    for (int32_t i = 0; grids && i < count; i++) {
        if (!grids[i]) continue;
        for (int32_t y = 0; y < grids[i]->Height(); y++)
            for (int32_t x = 0; x < grids[i]->Width(); x++) visit(grids[i]->Cell(x, y), context);
    }
    CDS_Priority** priorities = DsPriority_GetPool(&count);
    for (int32_t i = 0; priorities && i < count; i++) {
        if (!priorities[i]) continue;
        for (int32_t k = 0; k < priorities[i]->Size(); k++) {
            visit(priorities[i]->ValueAt(k), context);
            visit(priorities[i]->PriorityAt(k), context);
        }
    }
}
