// The string-handle table: growth of the record array and its free chain.
#include "script/string_handles.h"

#include "platform/memory.h"

void StringHandle_Grow() {
    StringHandleTable& handles = g_Script.values.stringHandles;
    uint32_t old = handles.capacity;
    uint32_t capacity = old ? old * 2 : 256;
    CL_RESIZE(handles.records, capacity * sizeof(RValueString*));
    CL_RESIZE(handles.freeNext, capacity * sizeof(uint32_t));
    // Handle 0 is never handed out; new entries chain lowest first.
    uint32_t first = old ? old : 1;
    for (uint32_t h = first; h < capacity; h++) {
        handles.records[h] = nullptr;
        handles.freeNext[h] = h + 1 < capacity ? h + 1 : handles.freeHead;
    }
    if (!old) handles.records[0] = nullptr;
    handles.freeHead = first;
    handles.capacity = capacity;
}

void StringHandle_FreeTable() {
    StringHandleTable& handles = g_Script.values.stringHandles;
    for (uint32_t h = 1; h < handles.capacity; h++) {
        if (handles.records[h]) RValueString_Release(handles.records[h]);
    }
    CL_FREE(handles.records);
    CL_FREE(handles.freeNext);
    handles = {nullptr, nullptr, 0, 0, 0};
}
