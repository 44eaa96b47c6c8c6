// Handles of string records held by value-stack entries: compiled code gives a string entry 4 bytes, so
// the entry holds a 32-bit handle into this table rather than the record's address.
//
// Entries of 8 bytes may sit on 4-byte boundaries of the stack and are read with memcpy.
#pragma once
#include <cstdint>
#include <cstring>

#include "script/value.h"
#include "script/script_state.h"

// Handle 0 stands for a string entry without a record (no text).
constexpr uint32_t STRING_HANDLE_NONE = 0;

void StringHandle_Grow();
// Drops every handle's reference and frees the table (shut-down).
void StringHandle_FreeTable();

// A handle for a record; the handle takes over the reference the caller held. Null gives handle 0.
inline uint32_t StringHandle_Add(RValueString* record) {
    StringHandleTable& handles = g_Script.values.stringHandles;
    if (!record) return STRING_HANDLE_NONE;
    if (handles.freeHead == 0) StringHandle_Grow();
    uint32_t h = handles.freeHead;
    handles.freeHead = handles.freeNext[h];
    handles.records[h] = record;
    handles.used++;
    return h;
}

// The record of a handle (null for handle 0); the handle keeps its reference.
inline RValueString* StringHandle_Get(uint32_t handle) {
    return handle < g_Script.values.stringHandles.capacity ? g_Script.values.stringHandles.records[handle] : nullptr;
}

// Gives up the handle and hands its reference to the caller.
inline RValueString* StringHandle_Take(uint32_t handle) {
    StringHandleTable& handles = g_Script.values.stringHandles;
    if (handle == STRING_HANDLE_NONE || handle >= handles.capacity) return nullptr;
    RValueString* record = handles.records[handle];
    if (!record) return nullptr;  // already given up: never hand out a reference twice
    handles.records[handle] = nullptr;
    handles.freeNext[handle] = handles.freeHead;
    handles.freeHead = handle;
    handles.used--;
    return record;
}

// Gives up the handle and drops its reference.
inline void StringHandle_Release(uint32_t handle) {
    if (RValueString* record = StringHandle_Take(handle)) RValueString_Release(record);
}

// A handle to the shared record of string-table entry `index` (one more reference to it); handle 0 when the
// entry has no text. Texts are never changed in place, so every push of a constant can share one record.
// (The record itself, that reference taken by the caller: null when the entry has no text.) It is checked against
// the table's text on every push: a game loaded since may hold another text there.
RValueString* StringHandle_ConstantMade(int32_t index);  // a record made anew for the entry's text
inline RValueString* StringHandle_ConstantRecord(int32_t index) {
    const ConstantStringRecords& constants = g_Script.values.constantStrings;
    const char* text = Script_StringText(index);
    RValueString* kept = text && index < constants.capacity ? constants.records[index] : nullptr;
    if (!kept || !kept->text || strcmp(kept->text, text) != 0) [[unlikely]] return StringHandle_ConstantMade(index);
    kept->refCount++;
    return kept;
}
inline uint32_t StringHandle_Constant(int32_t index) { return StringHandle_Add(StringHandle_ConstantRecord(index)); }
// Drops the shared records of the string-table entries (with the tables, at reset and shut-down).
void StringHandle_FreeConstants();

// Live handles (tests and leak checks).
inline uint32_t StringHandle_Count() { return g_Script.values.stringHandles.used; }
