// The string-handle table: growth of the record array and its free chain.
#include "script/string_handles.h"

#include <algorithm>
#include <cstring>

#include "platform/memory.h"
#include "script/script_state.h"

// Manages two growing arrays of counted string records, one indexed by handle and one by
// string-table index; a filled entry in either owns one reference. StringHandle_Add grows the
// handle table when its free chain is empty: the first growth chains 1 to 255, the next 256 to
// 511.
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
    // With capacity and free head at 0, a later StringHandle_Add starts the table afresh.
    handles = {nullptr, nullptr, 0, 0, 0};
}

RValueString* StringHandle_ConstantMade(int32_t index) {
    const char* text = Script_StringText(index);
    if (!text) return nullptr;
    ConstantStringRecords& constants = g_Script.values.constantStrings;
    if (index >= constants.capacity) {
        // At least doubles, or reaches the index if that is further: index 200 with capacity 64
        // gives 201.
        int32_t capacity = std::max({index + 1, constants.capacity * 2, 64});
        CL_RESIZE(constants.records, static_cast<size_t>(capacity) * sizeof(RValueString*));  // zero-filled
        constants.capacity = capacity;
    }
    RValueString*& kept = constants.records[index];
    // Drops the table's reference only; handles still holding the old text keep it alive.
    if (kept) RValueString_Release(kept);
    kept = new RValueString(text);
    // One reference stays with the table, the second goes to the caller.
    kept->refCount++;
    return kept;
}

void StringHandle_FreeConstants() {
    ConstantStringRecords& constants = g_Script.values.constantStrings;
    for (int32_t i = 0; i < constants.capacity; i++) {
        if (constants.records[i]) RValueString_Release(constants.records[i]);
    }
    CL_FREE(constants.records);
    // Capacity 0 makes the next lookup miss and build its record anew.
    constants = {nullptr, 0};
}
