// Script arrays: records, copy-on-write, element reads and writes, growth.
#include "script/array.h"

#include <cstring>

#include "platform/memory.h"
#include "script/runtime_error.h"

RValueArray* Array_Create(RValue* owner) {
    auto* record = static_cast<RValueArray*>(CL_CALLOC(sizeof(RValueArray)));
    record->refCount = 1;
    record->owner = owner;
    return record;
}

// Texts, arrays and pointers hold something to let go; numbers and the rest hold nothing.
static bool ReleasesElement(const RValue* v) { return RValue_Kind(v) - VALUE_STRING <= VALUE_PTR - VALUE_STRING; }

// ---- large row blocks kept for reuse ----
// A script that fills a big array, drops it and fills another (each step, each run) would otherwise hand
// the row blocks back to the heap, which returns their pages to the system and faults them in again on
// the next fill. A few freed blocks of at least kKeptBlockBytes stay here for the next row that grows
// that far.
namespace {
constexpr size_t kKeptBlockBytes = 64 * 1024;
constexpr int kKeptBlockCount = 8;
struct KeptBlocks {
    void* blocks[kKeptBlockCount] = {};
    int count = 0;
};
KeptBlocks s_kept;

void FreeRowBlock(RValue* values) {
    if (values && s_kept.count < kKeptBlockCount && MemoryManager::GetSize(values) >= kKeptBlockBytes) {
        s_kept.blocks[s_kept.count++] = values;
        return;
    }
    CL_FREE(values);
}

// A kept block of at least `bytes`, or null.
RValue* TakeRowBlock(size_t bytes) {
    for (int i = 0; i < s_kept.count; i++) {
        if (MemoryManager::GetSize(s_kept.blocks[i]) < bytes) continue;
        void* block = s_kept.blocks[i];
        s_kept.blocks[i] = s_kept.blocks[--s_kept.count];
        s_kept.blocks[s_kept.count] = nullptr;
        return static_cast<RValue*>(block);
    }
    return nullptr;
}
}  // namespace

void Array_FreeKeptBlocks() {
    for (int i = 0; i < s_kept.count; i++) CL_FREE(s_kept.blocks[i]);
    s_kept = KeptBlocks{};
}

void Array_Release(RValue* value) {
    RValueArray* record = value->val.array;
    value->val.array = nullptr;
    if (!record) return;
    record->refCount--;
    if (record->owner == value) record->owner = nullptr;
    if (record->refCount > 0) return;
    for (int32_t r = 0; r < record->rowCount; r++) {
        RValueArrayRow& row = record->rows[r];
        for (int32_t i = 0; i < row.length; i++) {
            if (ReleasesElement(&row.values[i])) RValue_Free(&row.values[i]);
            RValue_SetUndefined(&row.values[i]);
        }
        FreeRowBlock(row.values);
        row.values = nullptr;
        row.capacity = 0;
    }
    CL_FREE(record->rows);
    CL_FREE(record);
}

RValueArray* Array_Copy(const RValueArray* record, RValue* newOwner) {
    if (!record) return nullptr;
    RValueArray* copy = Array_Create(newOwner);
    if (record->rowCount <= 0) return copy;
    copy->rows = static_cast<RValueArrayRow*>(CL_CALLOC(sizeof(RValueArrayRow) * size_t(record->rowCount)));
    copy->rowCount = record->rowCount;
    for (int32_t r = 0; r < record->rowCount; r++) {
        const RValueArrayRow& from = record->rows[r];
        if (from.length <= 0) continue;
        RValueArrayRow& to = copy->rows[r];
        to.values = static_cast<RValue*>(CL_CALLOC(sizeof(RValue) * size_t(from.length)));
        to.length = from.length;
        for (int32_t i = 0; i < from.length; i++) RValue_CopyNew(&to.values[i], &from.values[i]);
    }
    return copy;
}

// ---- growth ----

// Elements a block can hold: what the memory manager records (the asked size of a header block, the slot
// size of a pool slot). Small blocks double and larger ones grow by half again, so that filling a row one
// element at a time costs amortised constant time with few moves while it is short.
// Growth leaves the slack uncleared: an element is zeroed (reads as unset) when the length first covers it.
static size_t BlockCapacity(const void* block, size_t itemSize, int32_t used) {
    if (!block) return 0;
    size_t known = MemoryManager::GetSize(block) / itemSize;
    return known > size_t(used) ? known : size_t(used);
}

constexpr int32_t kDoublingElements = 64;  // rows shorter than this double when they grow

static size_t GrownCapacity(int32_t used, int32_t needed) {
    size_t grown = used < kDoublingElements ? size_t(used) * 2 : size_t(used) + size_t(used) / 2;
    return grown > size_t(needed) ? grown : size_t(needed);
}

static void GrowRows(RValueArray* record, int32_t rowCount) {
    if (size_t(rowCount) > BlockCapacity(record->rows, sizeof(RValueArrayRow), record->rowCount))
        record->rows = static_cast<RValueArrayRow*>(
            CL_REALLOC_UNCLEARED(record->rows, GrownCapacity(record->rowCount, rowCount) * sizeof(RValueArrayRow)));
    memset(&record->rows[record->rowCount], 0, sizeof(RValueArrayRow) * size_t(rowCount - record->rowCount));
    record->rowCount = rowCount;
}

static void GrowRow(RValueArrayRow* row, int32_t length) {
    const size_t capacity = row->capacity > 0 ? size_t(row->capacity) : BlockCapacity(row->values, sizeof(RValue), row->length);
    if (size_t(length) > capacity) {
        uintptr_t oldBase = reinterpret_cast<uintptr_t>(row->values);
        const size_t bytes = GrownCapacity(row->length, length) * sizeof(RValue);
        if (RValue* kept = bytes >= kKeptBlockBytes ? TakeRowBlock(bytes) : nullptr) {
            if (row->length > 0) memcpy(static_cast<void*>(kept), row->values, sizeof(RValue) * size_t(row->length));
            CL_FREE(row->values);
            row->values = kept;
        } else {
            row->values = static_cast<RValue*>(CL_REALLOC_UNCLEARED(row->values, bytes));
        }
        const size_t grown = BlockCapacity(row->values, sizeof(RValue), length);
        row->capacity = grown <= size_t(INT32_MAX) ? static_cast<int32_t>(grown) : 0;
        // Nested arrays owned by an element must follow the element to its new address, or a later value
        // at the old address could pass for their owner.
        if (reinterpret_cast<uintptr_t>(row->values) != oldBase) {
            for (int32_t i = 0; i < row->length; i++) {
                RValue* element = &row->values[i];
                if (RValue_Kind(element) != VALUE_ARRAY || !element->val.array) continue;
                if (reinterpret_cast<uintptr_t>(element->val.array->owner) == oldBase + size_t(i) * sizeof(RValue))
                    element->val.array->owner = element;
            }
        }
    }
    memset(&row->values[row->length], 0, sizeof(RValue) * size_t(length - row->length));
    row->length = length;
}

static void FillIndexError(const RValueArray* record, int32_t row, int32_t column) {
    g_Script.values.ArrayIndexError.failed = 1;
    g_Script.values.ArrayIndexError.row = row;
    g_Script.values.ArrayIndexError.column = column;
    g_Script.values.ArrayIndexError.rowCount = record ? record->rowCount : 0;
    g_Script.values.ArrayIndexError.rowLength = (record && row >= 0 && row < record->rowCount) ? record->rows[row].length : -1;
}

// The element at a packed index of an array value with a record, grown into existence; null (and the
// error filled) for a negative row or column.
static RValue* GrowToElement(RValue* arrayValue, int32_t index) {
    RValueArray* record = arrayValue->val.array;
    int32_t row = index / ARRAY_INDEX_STRIDE;
    int32_t column = index % ARRAY_INDEX_STRIDE;
    if (row < 0 || column < 0) {
        FillIndexError(record, row, column);
        return nullptr;
    }
    if (row >= record->rowCount) GrowRows(record, row + 1);
    RValueArrayRow* r = &record->rows[row];
    if (column >= r->length) GrowRow(r, column + 1);
    return &r->values[column];
}

// Makes the value an array with a record it may write in place. `held` names a record the caller holds
// one extra reference to (the source it is about to write), which must not count as a sharer.
static void PrepareForWrite(RValue* arrayValue, const RValueArray* held) {
    if (RValue_Kind(arrayValue) != VALUE_ARRAY) {
        RValue_Free(arrayValue);
        arrayValue->val.int64 = 0;
        arrayValue->kind = VALUE_ARRAY;
    }
    RValueArray* record = arrayValue->val.array;
    if (!record) {
        arrayValue->val.array = Array_Create(arrayValue);
        return;
    }
    int32_t sharers = record->refCount - (record == held ? 1 : 0);
    if (record->owner != arrayValue && sharers != 1) {
        arrayValue->val.array = Array_Copy(record, arrayValue);
        record->refCount--;  // the other holders keep it
        return;
    }
    if (!record->owner) record->owner = arrayValue;
}

// ---- the copy kept of a source while its destination changes ----

// A source may live in the value being written or inside its array: the reference RValue_TakeCopy takes
// before any change keeps it alive; it goes to the element, or is dropped when nothing is written.
static const RValueArray* HeldRecord(const RValue& held) {
    return RValue_Kind(&held) == VALUE_ARRAY ? held.val.array : nullptr;
}

static void DropHeld(RValue& held) {
    uint32_t kind = RValue_Kind(&held);
    if (kind == VALUE_STRING) RValueString_ReleaseNull(held.val.string);
    else if (kind == VALUE_ARRAY) Array_Release(&held);
}

// Release the element (owned pointer included), then store the held copy into it.
static bool StoreHeld(RValue* element, const RValue* source, RValue& held) {
    if (element == source) {  // writing an element onto itself
        DropHeld(held);
        return true;
    }
    RValue_Free(element);
    RValue_SetUndefined(element);
    RValue_PutCopy(element, held);
    return true;
}

// ---- reads and writes ----

bool Array_GetElement(RValue* out, RValue* arrayValue, int32_t index) {
    if (RValue_Kind(arrayValue) != VALUE_ARRAY) {
        if (index != ARRAY_NO_INDEX) KXError("trying to index a variable which is not an array");
        RValue_Copy(out, arrayValue);
        return true;
    }
    RValueArray* record = arrayValue->val.array;
    if (record && !record->owner) record->owner = arrayValue;
    if (index == ARRAY_NO_INDEX) {
        RValue_Copy(out, arrayValue);
        return true;
    }
    int32_t row = index / ARRAY_INDEX_STRIDE;
    int32_t column = index % ARRAY_INDEX_STRIDE;
    if (record && row >= 0 && column >= 0 && row < record->rowCount && column < record->rows[row].length) {
        RValue_Copy(out, &record->rows[row].values[column]);
        return true;
    }
    FillIndexError(record, row, column);
    out->val.real = 0.0;
    out->kind = VALUE_REAL;
    return false;
}

bool Array_SetElement(RValue* arrayValue, const RValue* source, int32_t index) {
    if (index == ARRAY_NO_INDEX && RValue_Kind(source) == VALUE_ARRAY && source->val.array &&
        !source->val.array->owner)
        source->val.array->owner = const_cast<RValue*>(source);
    RValue held = RValue_TakeCopy(source);
    if (index == ARRAY_NO_INDEX) return StoreHeld(arrayValue, source, held);
    PrepareForWrite(arrayValue, HeldRecord(held));
    RValue* element = GrowToElement(arrayValue, index);
    if (!element) {
        DropHeld(held);
        return false;
    }
    return StoreHeld(element, source, held);
}

bool Array_WriteElement(RValue* arrayValue, const RValue* source, int32_t index) {
    RValue held = RValue_TakeCopy(source);
    if (RValue_Kind(arrayValue) != VALUE_ARRAY || !arrayValue->val.array) PrepareForWrite(arrayValue, HeldRecord(held));
    RValue* element = GrowToElement(arrayValue, index);
    if (!element) {
        DropHeld(held);
        return false;
    }
    return StoreHeld(element, source, held);
}

RValue* Array_GetElementForWrite(RValue* arrayValue, int32_t index) {
    PrepareForWrite(arrayValue, nullptr);
    return GrowToElement(arrayValue, index);
}

RValue* Array_GetElementPointer(RValue* value, int32_t index) {
    if (RValue_Kind(value) != VALUE_ARRAY || !value->val.array) return nullptr;
    RValueArray* record = value->val.array;
    int32_t row = index / ARRAY_INDEX_STRIDE;
    int32_t column = index % ARRAY_INDEX_STRIDE;
    if (row < 0 || column < 0 || row >= record->rowCount || column >= record->rows[row].length) return nullptr;
    return &record->rows[row].values[column];
}

void RValue_CopyDeep(RValue* destination, const RValue* source) {
    destination->kind = source->kind;
    destination->val.int64 = 0;
    switch (RValue_Kind(source)) {
    case VALUE_REAL:
    case VALUE_PTR:
    case VALUE_INT64: destination->val.int64 = source->val.int64; break;
    case VALUE_INT32: destination->val.int64 = static_cast<uint32_t>(source->val.int32); break;
    case VALUE_STRING:
        destination->val.string = source->val.string;
        RValueString_AddRef(destination->val.string);
        break;
    case VALUE_ARRAY: destination->val.array = Array_Copy(source->val.array, destination); break;
    default: break;
    }
}
