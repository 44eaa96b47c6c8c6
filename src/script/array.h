// Script arrays: two-dimensional, grown on write, shared between values with copy-on-write decided by
// the record's owner.
//
// Rows grow without zero-filling (ReAllocUncleared): an element is cleared when the row's length first covers
// it, and a row remembers its block's capacity so that an append within it costs no lookup in the memory
// manager.
#pragma once
#include <cstdint>

#include "script/value.h"
#include "script/script_state.h"

// Element positions travel as one packed int32: row * ARRAY_INDEX_STRIDE + column.
constexpr int32_t ARRAY_INDEX_STRIDE = 32000;
// The packed index that names the whole value rather than an element.
constexpr int32_t ARRAY_NO_INDEX = INT32_MIN;

inline int32_t Array_PackIndex(int32_t row, int32_t column) {
    return static_cast<int32_t>(static_cast<uint32_t>(row) * uint32_t(ARRAY_INDEX_STRIDE) + static_cast<uint32_t>(column));
}

struct RValueArrayRow {
    int32_t length;    // elements
    int32_t capacity;  // elements the block holds, when known (0: ask the memory manager)
    RValue* values;    // memory-manager block; null for an empty row
};

struct RValueArray {
    int32_t refCount;       // values holding the record
    RValueArrayRow* rows;   // rowCount rows (memory-manager block), null when there are none
    RValue* owner;          // the value that may write in place, or null
    uint32_t visitMark;     // cycle guard of text conversion
    int32_t rowCount;
};

// A new record: count 1, no rows, the given owner.
RValueArray* Array_Create(RValue* owner);
// Drops the value's reference (and ownership); frees the record with its elements at zero. The value's
// payload pointer becomes null.
void Array_Release(RValue* value);
// A one-level copy (strings and nested arrays shared) owned by newOwner; null gives null.
RValueArray* Array_Copy(const RValueArray* record, RValue* newOwner);

// Reads the element at a packed index (or the whole value for ARRAY_NO_INDEX) into out. Outside the array:
// false, out real 0 (its old content left alone: pass an empty value) and ArrayIndexError filled.
// A packed index into a value that is not an array is a fatal runtime error.
bool Array_GetElement(RValue* out, RValue* arrayValue, int32_t index);
// Writes source at a packed index (the value becoming an array, or taking a private copy of a shared
// record first), or assigns the whole value for ARRAY_NO_INDEX. False when nothing was written
// (negative row or column; ArrayIndexError filled).
bool Array_SetElement(RValue* arrayValue, const RValue* source, int32_t index);
// The element write after the copy-on-write decision: grows the array as needed.
bool Array_WriteElement(RValue* arrayValue, const RValue* source, int32_t index);
// The write preparation and growth of Array_SetElement, giving the element's address (null for a
// negative row or column).
RValue* Array_GetElementForWrite(RValue* arrayValue, int32_t index);
// The address of an existing element, or null.
RValue* Array_GetElementPointer(RValue* value, int32_t index);
// Frees the large row blocks freed arrays left for reuse (at shut-down, or to hand the memory back).
void Array_FreeKeptBlocks();
// Copy into a value that holds nothing, with an array copied (one level) instead of shared. Flags are
// not copied; only real, string, array, pointer, int32 and int64 carry a payload.
void RValue_CopyDeep(RValue* destination, const RValue* source);
