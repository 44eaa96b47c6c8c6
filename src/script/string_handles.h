// Handles of string records held by value-stack entries: compiled code gives a string entry 4 bytes, so
// the entry holds a 32-bit handle into this table rather than the record's address.
#pragma once
#include <cstdint>

#include "script/value.h"

// Handle 0 stands for a string entry without a record (no text).
constexpr uint32_t STRING_HANDLE_NONE = 0;

struct StringHandleTable {
    RValueString** records;  // index = handle; free entries chain through freeNext
    uint32_t* freeNext;
    uint32_t capacity;
    uint32_t freeHead;  // 0 when no entry is free
    uint32_t used;
};
extern StringHandleTable g_StringHandles;

void StringHandle_Grow();

// A handle for a record; the handle takes over the reference the caller held. Null gives handle 0.
inline uint32_t StringHandle_Add(RValueString* record) {
    if (!record) return STRING_HANDLE_NONE;
    if (g_StringHandles.freeHead == 0) StringHandle_Grow();
    uint32_t h = g_StringHandles.freeHead;
    g_StringHandles.freeHead = g_StringHandles.freeNext[h];
    g_StringHandles.records[h] = record;
    g_StringHandles.used++;
    return h;
}

// The record of a handle (null for handle 0); the handle keeps its reference.
inline RValueString* StringHandle_Get(uint32_t handle) {
    return handle < g_StringHandles.capacity ? g_StringHandles.records[handle] : nullptr;
}

// Gives up the handle and hands its reference to the caller.
inline RValueString* StringHandle_Take(uint32_t handle) {
    if (handle == STRING_HANDLE_NONE || handle >= g_StringHandles.capacity) return nullptr;
    RValueString* record = g_StringHandles.records[handle];
    if (!record) return nullptr;  // already given up: never hand out a reference twice
    g_StringHandles.records[handle] = nullptr;
    g_StringHandles.freeNext[handle] = g_StringHandles.freeHead;
    g_StringHandles.freeHead = handle;
    g_StringHandles.used--;
    return record;
}

// Gives up the handle and drops its reference.
inline void StringHandle_Release(uint32_t handle) {
    if (RValueString* record = StringHandle_Take(handle)) RValueString_Release(record);
}

// Live handles (tests and leak checks).
inline uint32_t StringHandle_Count() { return g_StringHandles.used; }
