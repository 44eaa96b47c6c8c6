// Values: string records, and the store, copy and release rules of every kind.
#include "script/value.h"

#include <cstring>
#include <new>

#include "platform/memory.h"
#include "script/array.h"

char* KXStrDupLength(const char* text, int32_t* length) {
    if (!text) {
        if (length) *length = 0;
        return nullptr;
    }
    size_t n = strlen(text);
    if (length) *length = static_cast<int32_t>(n);
    char* copy = static_cast<char*>(CL_ALLOC(n + 1));
    memcpy(copy, text, n + 1);
    return copy;
}

char* KXStrDup(const char* text) { return KXStrDupLength(text, nullptr); }

namespace {
// The length field's width: longer texts record no length.
uint32_t RecordedLength(size_t n) { return n <= 0x3FFFFFFFu ? static_cast<uint32_t>(n) : 0u; }
}  // namespace

RValueString::RValueString(const char* source) : text(nullptr), refCount(1), length(0), textInBlock(0), indexed(0) {
    int32_t n = 0;
    text = KXStrDupLength(source, &n);
    length = RecordedLength(static_cast<size_t>(n));
}

RValueString::RValueString(const char* first, size_t firstLength, const char* second, size_t secondLength)
    : text(nullptr), refCount(1), length(0), textInBlock(0), indexed(0) {
    if (!first && !second) return;
    const size_t n = firstLength + secondLength;
    text = static_cast<char*>(CL_ALLOC(n + 1));
    if (firstLength) memcpy(text, first, firstLength);
    if (secondLength) memcpy(text + firstLength, second, secondLength);
    text[n] = 0;
    length = RecordedLength(n);
}

RValueString::~RValueString() { RValueString_FreeText(this); }

void* RValueString::operator new(size_t size) { return CL_ALLOC(size); }
void RValueString::operator delete(void* block) { CL_FREE(block); }

RValueString* RValueString_Join(const char* first, size_t firstLength, const char* second, size_t secondLength) {
    const size_t n = firstLength + secondLength;
    void* block = CL_ALLOC(sizeof(RValueString) + n + 1);
    auto* record = ::new (block) RValueString(nullptr);
    char* text = reinterpret_cast<char*>(record + 1);
    if (firstLength) memcpy(text, first, firstLength);
    if (secondLength) memcpy(text + firstLength, second, secondLength);
    text[n] = 0;
    record->text = text;
    record->length = RecordedLength(n);
    record->textInBlock = 1;
    return record;
}

RValueString* RValueString_Append(RValueString* record, size_t length, const char* tail, size_t tailLength) {
    const size_t n = length + tailLength;
    record->indexed = 0;
    if (n <= record->length) {
        // room in the block already
        if (tailLength) memcpy(record->text + length, tail, tailLength);
        record->text[n] = 0;
        return record;
    }
    auto* grown = static_cast<RValueString*>(CL_REALLOC_UNCLEARED(record, sizeof(RValueString) + n + 1));
    char* text = reinterpret_cast<char*>(grown + 1);
    if (tailLength) memcpy(text + length, tail, tailLength);
    text[n] = 0;
    grown->text = text;
    grown->length = RecordedLength(n);
    return grown;
}

namespace {
// n bytes from `from` to `to` (blocks apart): short runs as moves of one width that may overlap, which read and
// write only the n bytes.
inline void CopyBytes(char* to, const char* from, size_t n) {
    if (n >= 8 && n <= 16) {
        uint64_t a, b;
        memcpy(&a, from, 8);
        memcpy(&b, from + n - 8, 8);
        memcpy(to, &a, 8);
        memcpy(to + n - 8, &b, 8);
    } else if (n >= 4 && n < 8) {
        uint32_t a, b;
        memcpy(&a, from, 4);
        memcpy(&b, from + n - 4, 4);
        memcpy(to, &a, 4);
        memcpy(to + n - 4, &b, 4);
    } else if (n > 16) {
        memcpy(to, from, n);
    } else if (n > 0) {
        // one to three bytes: the first, the middle and the last
        to[0] = from[0];
        to[n / 2] = from[n / 2];
        to[n - 1] = from[n - 1];
    }
}

// The pieces one after another at text (total bytes, then a NUL); with firstInPlace the first one lies there
// already.
void WritePieces(char* text, const RValueTextPiece* pieces, int32_t count, size_t total, bool firstInPlace) {
    size_t at = firstInPlace ? pieces[0].length : 0;
    for (int32_t i = firstInPlace ? 1 : 0; i < count; i++) {
        CopyBytes(text + at, pieces[i].text, pieces[i].length);
        at += pieces[i].length;
    }
    text[total] = 0;
}

// The bytes of a block for a record whose text (n bytes, then its NUL) lies in it: a whole pool slot where one
// holds it, else whole 16 bytes, with half as much again where it grows (a text joined onto itself, over and over).
size_t JoinedBlockSize(size_t n, bool growing) {
    size_t block = sizeof(RValueString) + n + 1;
    if (block <= 32) return 32;
    if (block <= 64) return 64;
    if (block <= 128) return 128;
    if (growing) block += block / 2;
    return (block + 15) & ~size_t(15);
}

// A new record (refCount 1) in a block of `size` bytes with room for its text there, the text not written yet.
RValueString* JoinedRecord(size_t size) {
    auto* record = ::new (CL_ALLOC(size)) RValueString(nullptr);
    record->text = reinterpret_cast<char*>(record + 1);
    record->length = RecordedLength(size - sizeof(RValueString) - 1);
    record->textInBlock = 1;
    return record;
}
}  // namespace

RValueString* RValueString_JoinPieces(const RValueTextPiece* pieces, int32_t count, size_t total) {
    RValueString* record = JoinedRecord(JoinedBlockSize(total, false));
    WritePieces(record->text, pieces, count, total, false);
    return record;
}

RValueString* RValueString_Refill(RValueString* record, const RValueTextPiece* pieces, int32_t count, size_t total) {
    const bool own = count > 0 && pieces[0].text == record->text;
    if (total <= record->length) {
        record->indexed = 0;
        WritePieces(record->text, pieces, count, total, own);
        return record;
    }
    RValueString* grown = JoinedRecord(JoinedBlockSize(total, own));
    WritePieces(grown->text, pieces, count, total, false);
    CL_FREE(record);
    return grown;
}

void RValueString_FreeText(RValueString* record) {
    if (!record->textInBlock) CL_FREE(record->text);
    record->text = nullptr;
    record->length = 0;
    record->textInBlock = 0;
    record->indexed = 0;
}

void RValueString_AddRef(RValueString* record) {
    if (record) record->refCount++;
}

void RValueString_Release(RValueString* record) {
    if (--record->refCount <= 0) delete record;
}

RValueString* RValueString_ReleaseNull(RValueString* record) {
    if (record) RValueString_Release(record);
    return nullptr;
}

const char* RValue_GetCString(const RValue* value) {
    if (RValue_Kind(value) != VALUE_STRING || !value->val.string) return nullptr;
    return value->val.string->text;
}

// Drops a string or array reference; the payload pointer becomes null. Owned pointers are left alone.
static void ReleaseShared(RValue* value) {
    switch (RValue_Kind(value)) {
    case VALUE_STRING: value->val.string = RValueString_ReleaseNull(value->val.string); break;
    case VALUE_ARRAY:
        if (value->val.array) Array_Release(value);
        break;
    default: break;
    }
}

void RValue_FreeHeld(RValue* value) {
    uint32_t kind = RValue_Kind(value);
    if (kind == VALUE_PTR) {
        if ((value->flags & RVALUE_FLAG_OWNED) && value->val.owned) {
            COwnedObject* object = value->val.owned;
            value->val.owned = nullptr;
            delete object;
        }
        return;
    }
    ReleaseShared(value);
}

RValue RValue_TakeCopy(const RValue* source) {
    RValue taken;
    taken.val.int64 = 0;
    taken.flags = source->flags;
    taken.kind = source->kind;
    switch (RValue_Kind(source)) {
    case VALUE_REAL:
    case VALUE_BOOL:
    case VALUE_INT64:
    case VALUE_PTR:
    case VALUE_OBJECT:
    case VALUE_ITERATOR: taken.val.int64 = source->val.int64; break;
    case VALUE_INT32: taken.val.int64 = static_cast<int64_t>(static_cast<uint32_t>(source->val.int32)); break;
    case VALUE_STRING:
        taken.val.string = source->val.string;
        RValueString_AddRef(taken.val.string);
        break;
    case VALUE_ARRAY:
        taken.val.array = source->val.array;
        if (taken.val.array) taken.val.array->refCount++;
        break;
    default: break;  // no payload
    }
    return taken;
}

void RValue_PutCopy(RValue* destination, const RValue& taken) {
    *destination = taken;
    if (RValue_Kind(&taken) == VALUE_ARRAY && taken.val.array && !taken.val.array->owner)
        taken.val.array->owner = destination;
}

void RValue_Copy(RValue* destination, const RValue* source) {
    if (destination == source) return;
    RValue taken = RValue_TakeCopy(source);
    ReleaseShared(destination);
    RValue_PutCopy(destination, taken);
}

void RValue_CopyNew(RValue* destination, const RValue* source) {
    if (destination == source) return;
    RValue_PutCopy(destination, RValue_TakeCopy(source));
}

bool RValue_SetString(RValue* value, const char* text) {
    // Copy first: text may belong to the value being released.
    RValueString* record = new RValueString(text);
    RValue_Free(value);
    RValue_SetUndefined(value);
    value->val.string = record;
    value->kind = VALUE_STRING;
    return true;
}

RValue* RValue_MakeString(RValue* value, const char* text) {
    value->val.int64 = 0;
    value->val.string = new RValueString(text);
    value->kind = VALUE_STRING;
    return value;
}

RValueString* RValueString_Adopting(char* text) {
    auto* record = new RValueString(nullptr);
    record->text = text;
    record->length = text ? RecordedLength(strlen(text)) : 0u;
    return record;
}

RValue* RValue_MakeStringAdopting(RValue* value, char* text) {
    value->val.int64 = 0;
    value->val.string = RValueString_Adopting(text);
    value->kind = VALUE_STRING;
    return value;
}

void RValue_SetStringFromRecord(RValue* value, const RValueString* record) {
    RValue_SetString(value, record ? record->text : nullptr);
}
