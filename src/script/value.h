// The script runtime's one value type: a 16-byte tagged record whose strings and arrays are shared,
// reference-counted records. Creation, copy and release of values.
#pragma once
#include <bit>
#include <cstddef>
#include <cstdint>

struct RValueString;
struct RValueArray;
class KXObjectBase;

// Kind numbers: only the low 24 bits of the kind word count (containers keep marks in the top bits).
enum RValueKind : uint32_t {
    VALUE_REAL = 0,
    VALUE_STRING = 1,
    VALUE_ARRAY = 2,
    VALUE_PTR = 3,
    VALUE_VEC3 = 4,  // reserved: named only by the type tests
    VALUE_UNDEFINED = 5,
    VALUE_OBJECT = 6,
    VALUE_INT32 = 7,
    VALUE_VEC4 = 8,    // reserved
    VALUE_MATRIX = 9,  // reserved
    VALUE_INT64 = 10,
    VALUE_ACCESSOR = 11,
    VALUE_NULL = 12,
    VALUE_BOOL = 13,
    VALUE_ITERATOR = 14,
    VALUE_UNSET = 0x00FFFFFF,  // never assigned: lookups treat it as absent
};
constexpr uint32_t RVALUE_KIND_MASK = 0x00FFFFFF;

// Flag bits: the object layer's property attributes, and ownership of a pointer value's object.
constexpr uint32_t RVALUE_FLAG_ENUMERABLE = 1;
constexpr uint32_t RVALUE_FLAG_CONFIGURABLE = 2;
constexpr uint32_t RVALUE_FLAG_WRITABLE = 4;
constexpr uint32_t RVALUE_FLAG_OWNED = 8;

// An object that a pointer value with RVALUE_FLAG_OWNED owns: releasing the value deletes it.
class COwnedObject {
public:
    virtual ~COwnedObject() = default;
};

// Payload by kind. int32 sits in the first four bytes with the other four zero; pointer, object,
// accessor and iterator payloads use all eight bytes.
union RValuePayload {
    double real;  // real, bool (0.0 false, anything else true)
    int32_t int32;
    int64_t int64;
    void* pointer;
    RValueString* string;
    RValueArray* array;
    KXObjectBase* object;
    COwnedObject* owned;
};

struct RValue {
    RValuePayload val;
    uint32_t flags;
    uint32_t kind;
};
static_assert(sizeof(RValue) == 16 && offsetof(RValue, flags) == 8 && offsetof(RValue, kind) == 12,
              "RValue is an 8-byte payload, a flags word and a kind word");
static_assert(std::endian::native == std::endian::little, "int32 payloads live in the first four bytes");

// The string record: its text and the record itself are memory-manager blocks (a record is one small pool
// slot, made and freed with every string the interpreter computes). A joined text (RValueString_Join) lives
// in the record's own block, just after it: one block to make and free.
struct RValueString {
    char* text;        // NUL-terminated UTF-8, may be null
    int32_t refCount;  // values holding the record
    // For a record whose text lies in its block: bytes of text the block has room for (the NUL after them), which
    // a join may fill in place. For others: bytes of text when the record was made. Not kept up to date with the
    // text.
    uint32_t length : 30;
    uint32_t textInBlock : 1;  // text lies in the record's own block (freed with it)
    // The table of text positions (text_positions.h) holds an entry made for the present text: set by that
    // table alone, cleared by every change of the text.
    uint32_t indexed : 1;

    explicit RValueString(const char* source);  // copies source; refCount 1
    // The text of first followed by second (their lengths given); both null give a null text.
    RValueString(const char* first, size_t firstLength, const char* second, size_t secondLength);
    ~RValueString();
    RValueString(const RValueString&) = delete;
    RValueString& operator=(const RValueString&) = delete;
    static void* operator new(size_t size);
    static void operator delete(void* block);
};

// A new record (refCount 1) holding first (firstLength bytes) followed by second, in one block.
RValueString* RValueString_Join(const char* first, size_t firstLength, const char* second, size_t secondLength);
// A joined record (text in its block) that only the caller's value holds, its text (length bytes) followed by
// tail: written in place where the block has room for it, else the block grows in place where its slot has
// room, else moves. Gives the record where it now lies.
RValueString* RValueString_Append(RValueString* record, size_t length, const char* tail, size_t tailLength);
// A piece of a text being joined: its bytes (no NUL needed) and their count.
struct RValueTextPiece {
    const char* text;
    size_t length;
};
// A new record (refCount 1) holding the pieces one after another (total bytes in all), in one block.
RValueString* RValueString_JoinPieces(const RValueTextPiece* pieces, int32_t count, size_t total);
// A joined record (text in its block) that only the caller's value holds, its text replaced by the pieces one
// after another (total bytes in all): written in place where its block has room, else into a new block (with
// room to grow) that takes the record's place. Gives the record where it now lies. The first piece may be the
// record's own text, whose bytes stay where they are; no other piece may lie in the record's block.
RValueString* RValueString_Refill(RValueString* record, const RValueTextPiece* pieces, int32_t count, size_t total);
// A new record (refCount 1) that takes text (a memory-manager block holding a NUL within it, or null) as its
// own: no copy is made, and the text is freed with the record.
RValueString* RValueString_Adopting(char* text);
// Frees a record's text unless it lies in the record's own block; the record then holds no text.
void RValueString_FreeText(RValueString* record);

// New memory-manager copies of a text; null gives null (and length 0).
char* KXStrDup(const char* text);
char* KXStrDupLength(const char* text, int32_t* length);

void RValueString_AddRef(RValueString* record);  // null-safe
void RValueString_Release(RValueString* record);  // frees text and record at zero
RValueString* RValueString_ReleaseNull(RValueString* record);  // the same for null; always gives null

inline uint32_t RValue_Kind(const RValue* value) { return value->kind & RVALUE_KIND_MASK; }

// The text of a string value; null for a string without a record and for every other kind.
const char* RValue_GetCString(const RValue* value);

// Releases what the payload owns: a string or array reference, or an owned pointer's object. Kind and
// flags stay; the released payload pointer becomes null.
void RValue_FreeHeld(RValue* value);  // a text, an array or a pointer
inline void RValue_Free(RValue* value) {
    if (RValue_Kind(value) - VALUE_STRING <= VALUE_PTR - VALUE_STRING) RValue_FreeHeld(value);
}
// Assignment: releases the destination's string or array reference (an owned pointer is not deleted),
// then copies flags, kind and payload (strings and arrays shared). Safe when the source lives inside
// the destination's array.
void RValue_Copy(RValue* destination, const RValue* source);
// The same copy into a value that holds nothing yet (nothing is released).
void RValue_CopyNew(RValue* destination, const RValue* source);
// The two halves of a copy, for writers that must change the destination between them: the payload the
// copy rule gives with one more reference taken on a shared record (which keeps a source living inside
// the destination alive), then its store into a released destination (an array without an owner
// becoming the destination's).
RValue RValue_TakeCopy(const RValue* source);
void RValue_PutCopy(RValue* destination, const RValue& taken);
// Release, then a string value with a new record holding a copy of text (null text: a record without
// text). Flags become 0. Always succeeds.
bool RValue_SetString(RValue* value, const char* text);
// The same for a value that holds nothing yet; flags are left alone. Returns the value.
RValue* RValue_MakeString(RValue* value, const char* text);
// The same for a value that holds nothing yet, its record taking text (a memory-manager block holding a
// NUL within it) as its own: no copy is made, and the text is freed with the record.
RValue* RValue_MakeStringAdopting(RValue* value, char* text);
// Release, then a string value with its own copy of the record's text.
void RValue_SetStringFromRecord(RValue* value, const RValueString* record);

// Clears a value to undefined (payload 0, flags 0) without releasing anything.
inline void RValue_SetUndefined(RValue* v) {
    v->val.int64 = 0;
    v->flags = 0;
    v->kind = VALUE_UNDEFINED;
}

// Writers of the plain kinds into a value that holds nothing (callers release first where needed);
// flags are left alone.
inline void RValue_InitReal(RValue* v, double d) {
    v->val.real = d;
    v->kind = VALUE_REAL;
}
inline void RValue_InitBool(RValue* v, bool b) {
    v->val.real = b ? 1.0 : 0.0;
    v->kind = VALUE_BOOL;
}
inline void RValue_InitInt32(RValue* v, int32_t i) {
    v->val.int64 = static_cast<int64_t>(static_cast<uint32_t>(i));  // upper bytes zero
    v->kind = VALUE_INT32;
}
inline void RValue_InitInt64(RValue* v, int64_t i) {
    v->val.int64 = i;
    v->kind = VALUE_INT64;
}
inline void RValue_InitPointer(RValue* v, void* p) {
    v->val.pointer = p;
    v->kind = VALUE_PTR;
}
inline void RValue_InitObject(RValue* v, KXObjectBase* o) {
    v->val.object = o;
    v->kind = VALUE_OBJECT;
}
