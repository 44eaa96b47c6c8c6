// Provisional room state and pending-change queues.
#include "world/room_state.h"

#include "platform/memory.h"
#include "script/instance.h"

// Keeps instances in a doubly linked list sorted by depth, and in a growable array that holds no
// instance twice. Neither structure deletes its instances, and the room's destructor frees only
// the caption.
CRoom::~CRoom() {
    if (caption) CL_FREE(caption);
}

void InstanceList_InsertByDepth(InstanceList* list, CInstance* instance) {
    double depth = instance->i_depth;
    instance->sortDepth = instance->i_depth;
    // Searching from the tail keeps equal depths in insertion order: 10 put into 0, 10, 20 lands
    // after the existing 10. A NaN depth passes no comparison and goes to the head.
    CInstance* after = list->tail;
    while (after && !(static_cast<double>(after->sortDepth) <= depth)) after = after->previous;
    if (after) {
        instance->previous = after;
        instance->next = after->next;
        if (after->next) after->next->previous = instance;
        else list->tail = instance;
        after->next = instance;
    } else {
        instance->previous = nullptr;
        instance->next = list->head;
        if (list->head) list->head->previous = instance;
        else list->tail = instance;
        list->head = instance;
    }
    list->count++;
}

int32_t PtrList_AddUnique(PtrList* list, CInstance* instance) {
    if (list->count == list->capacity) {
        int32_t capacity = list->capacity ? list->capacity * 2 : 32;
        CL_RESIZE(list->items, static_cast<size_t>(capacity) * sizeof(CInstance*));
        list->capacity = capacity;
    }
    for (int32_t i = 0; i < list->count; i++) {
        if (list->items[i] == instance) return i;
    }
    list->items[list->count] = instance;
    return list->count++;
}

void PtrList_Clear(PtrList* list) { list->count = 0; }
