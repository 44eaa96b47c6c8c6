// The string-handle table: growth of the record array and its free chain.
#include "script/string_handles.h"

#include "platform/memory.h"

void StringHandle_Grow() {
    uint32_t old = g_Script.values.stringHandles.capacity;
    uint32_t capacity = old ? old * 2 : 256;
    CL_RESIZE(g_Script.values.stringHandles.records, capacity * sizeof(RValueString*));
    CL_RESIZE(g_Script.values.stringHandles.freeNext, capacity * sizeof(uint32_t));
    // Handle 0 is never handed out; new entries chain lowest first.
    uint32_t first = old ? old : 1;
    for (uint32_t h = first; h < capacity; h++) {
        g_Script.values.stringHandles.records[h] = nullptr;
        g_Script.values.stringHandles.freeNext[h] = h + 1 < capacity ? h + 1 : g_Script.values.stringHandles.freeHead;
    }
    if (!old) g_Script.values.stringHandles.records[0] = nullptr;
    g_Script.values.stringHandles.freeHead = first;
    g_Script.values.stringHandles.capacity = capacity;
}
