// The string-handle table: growth of the record array and its free chain.
#include "script/string_handles.h"

#include "platform/memory.h"

StringHandleTable g_StringHandles;

void StringHandle_Grow() {
    uint32_t old = g_StringHandles.capacity;
    uint32_t capacity = old ? old * 2 : 256;
    CL_RESIZE(g_StringHandles.records, capacity * sizeof(RValueString*));
    CL_RESIZE(g_StringHandles.freeNext, capacity * sizeof(uint32_t));
    // Handle 0 is never handed out; new entries chain lowest first.
    uint32_t first = old ? old : 1;
    for (uint32_t h = first; h < capacity; h++) {
        g_StringHandles.records[h] = nullptr;
        g_StringHandles.freeNext[h] = h + 1 < capacity ? h + 1 : g_StringHandles.freeHead;
    }
    if (!old) g_StringHandles.records[0] = nullptr;
    g_StringHandles.freeHead = first;
    g_StringHandles.capacity = capacity;
}
