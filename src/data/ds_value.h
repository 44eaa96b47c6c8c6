// What every ds container shares: storing and dropping values, the container precision and the value
// comparison, the entry marks of nested lists and maps, the binary value record and the hex texts.
#pragma once
#include <cstddef>
#include <cstdint>

#include "script/value.h"

class CStream;

// Marks in the top bits of a stored value's kind word: the entry is a real naming a nested container
// that the entry owns. Honoured only when the low 16 bits of the kind word are 0.
constexpr uint32_t kDsMarkMap = 0x80000000u;
constexpr uint32_t kDsMarkList = 0x40000000u;
constexpr uint32_t kDsMarkBits = 0xFF000000u;  // what lookups strip from the values they hand out

// First int32 of every binary container text.
enum DsStreamId : int32_t {
    DS_STREAM_STACK = 101,
    DS_STREAM_QUEUE = 201,
    DS_STREAM_LIST = 301,
    DS_STREAM_PRIORITY = 501,
    DS_STREAM_GRID = 601,
};

// Precision of every container comparison; ds_set_precision stores the magnitude of its argument.
constexpr double kDsDefaultPrecision = 0.00000001;

// Most slots one container storage may hold: the byte size stays below the memory manager's 2 GiB
// limit, and counts, indices and capacities stay far from int32 overflow.
constexpr int64_t kDsMaxSlots = (int64_t(1) << 27) - 64;

// 0 when equal under the precision, else -1 or 1; pairs of unrelated kinds give 1.
int Value_Compare(const RValue* a, const RValue* b, double precision);

// ---- storing values ----

// A slot's value becomes a copy of the source (strings and arrays shared). A container never owns the
// object of a pointer value, so the copy drops the owned flag.
// Marked cold: callers' loops then keep their own values in registers around the rare call.
[[gnu::cold]] void DsValue_StoreShared(RValue* slot, const RValue* source);
// Kinds whose payload copies as plain bits, and kinds a slot holds a shared record by.
constexpr uint32_t kDsPlainKinds = (1u << VALUE_REAL) | (1u << VALUE_BOOL) | (1u << VALUE_INT64) | (1u << VALUE_PTR);
constexpr uint32_t kDsSharedKinds = (1u << VALUE_STRING) | (1u << VALUE_ARRAY);
inline bool DsKind_In(uint32_t kind, uint32_t set) {
    if (set & 1u << VALUE_REAL && __builtin_expect(kind == VALUE_REAL, 1)) return true;  // the usual kind by one test
    return kind < 32 && ((set >> kind) & 1);
}

inline void DsValue_Store(RValue* slot, const RValue* source) {
    // Plain kinds over a slot that holds no shared record copy as they are (a slot onto itself too: it
    // only loses the owned flag, as the full copy does).
    const uint32_t kind = source->kind, flags = source->flags;
    if (DsKind_In(kind & RVALUE_KIND_MASK, kDsPlainKinds | 1u << VALUE_INT32) &&
        !DsKind_In(slot->kind & RVALUE_KIND_MASK, kDsSharedKinds)) [[likely]] {
        // Field by field: a value written just before by narrower stores forwards to these loads. An int32 keeps
        // nothing above its 32 bits, as every copy leaves it.
        slot->val.int64 = (kind & RVALUE_KIND_MASK) == VALUE_INT32 ? static_cast<int64_t>(static_cast<uint32_t>(source->val.int32))
                                                                   : source->val.int64;
        slot->flags = flags & ~RVALUE_FLAG_OWNED;
        slot->kind = kind;
        return;
    }
    DsValue_StoreShared(slot, source);
}
// Releases what the slot holds; the slot becomes undefined.
inline void DsValue_Release(RValue* slot) {
    const uint32_t kind = slot->kind & RVALUE_KIND_MASK;
    if (kind == VALUE_STRING || kind == VALUE_ARRAY || kind == VALUE_PTR) RValue_Free(slot);
    RValue_SetUndefined(slot);
}
// Releases what the slot holds; the slot becomes the real 0.
void DsValue_ReleaseToZero(RValue* slot);
// Copy into a result: releases it, copies the stored value and clears the mark bits.
void DsValue_CopyUnmarked(RValue* result, const RValue* stored);

// Bitwise moves of stored values (no copy, no release). An array that a moved value owns learns the
// value's new address, so a later value at the old address never passes for its owner.
void DsValue_Move(RValue* destination, RValue* source, int64_t count);  // ranges may overlap
void DsValue_Swap(RValue* a, RValue* b);
// After a value was copied bitwise from oldAddress (which no longer holds it): an array it owned
// learns its new address.
void DsValue_FollowMove(RValue* value, const RValue* oldAddress);
// Storage of count slots grown or cut to newCount slots: values kept (and their arrays' owner fixed),
// new slots the real 0 (zero bytes). Values past newCount must have been released by the caller.
// newCount 0 frees the storage. More than kDsMaxSlots ends the process as out of memory.
void DsSlots_Resize(RValue*& slots, int64_t count, int64_t newCount);
// Makes the storage hold at least `needed` slots (allocated is its size in slots). It at least doubles,
// so growing a container one step at a time costs amortised constant time; the slots it adds are the
// real 0.
void DsSlots_Reserve(RValue*& slots, int32_t& allocated, int64_t needed);
// The same growth keeping only the first `kept` slots; the slots after them are left unwritten.
void DsSlots_ReserveUnfilled(RValue*& slots, int32_t& allocated, int64_t kept, int64_t needed);
// Releases count slots and frees the storage.
void DsSlots_Free(RValue*& slots, int64_t count);

// ---- binary value records ----

// Appends the record of one value: kind word, then by the whole kind word a real (0), a string (1)
// or the rows of an array (2); every other kind word alone. An array met again inside itself, or
// nested past kDsMaxArrayDepth, is written without rows.
void Value_WriteToStream(CStream* stream, const RValue* value);

constexpr int32_t kDsMaxArrayDepth = 1000;

// Most records one text may make, array rows counted: 1,024 and 4 for each byte of the text. Every record
// and row of a whole text takes at least 4 of its bytes; the rest of the allowance lets a short text read
// zeros (the real 0) for records it lacks. Counts of nested arrays draw on the same allowance as the
// container's own, so what a text makes, in time and memory, grows only with its length.
constexpr int64_t kDsBaseRecords = 1024;
constexpr int64_t kDsRecordsPerByte = 4;

// Bounded little-endian reader over decoded text bytes. Reads at or past the end give zeros and do not
// advance; a partial field takes the bytes left, zero-padded.
struct DsReader {
    const uint8_t* data;
    int64_t size;
    int64_t position;
    int64_t recordsLeft;  // of the text's allowance

    // A reader at the start of size bytes, with the whole allowance of a text of that size.
    static DsReader Over(const uint8_t* data, int64_t size) {
        return DsReader{data, size, 0, kDsBaseRecords + kDsRecordsPerByte * size};
    }
    int64_t Remaining() const { return position < size ? size - position : 0; }
    int32_t ReadInt32();
    double ReadReal();
    // True when count records (or rows) may be made: count is not negative and fits what is left of the
    // allowance, which it then uses up.
    bool Claim(int64_t count);
};

// Reads one record over the value (released first); fields past the end of the text read as zeros.
// False for a damaged record: a negative row count or length, one beyond the text's allowance (see
// Claim), or arrays nested past kDsMaxArrayDepth; the value then holds what was read so far and stays
// valid.
bool Value_ReadFromStream(RValue* value, DsReader* reader, bool legacy);

// count records from the slots.
void DsRecords_Write(CStream* stream, const RValue* slots, int64_t count);
// A new storage of count slots filled with records read (the real 0 for those past the end of the text).
// False for a damaged text (a count refused by Claim, or a damaged record): nothing is kept and slots
// stays null.
bool DsRecords_Read(DsReader* reader, RValue*& slots, int64_t count, bool legacy);

// ---- texts of the binary forms ----

// Upper-case hex text of the stream's bytes before its position, in a new memory-manager block
// (the empty text for none). The caller frees it.
char* DsText_FromStream(CStream* stream);
// Decodes a hex text into the stream (position 0) and sets the reader over its bytes.
void DsText_ToStream(const char* text, CStream* stream, DsReader* reader);

// ---- hex fields of the map text ----

// Two upper-case digits per byte of text (none for a null text); returns the new output end.
char* Hex_WriteString(char* out, const char* text);
// The 8 payload bytes as one big-endian number, written most significant byte first while the rest
// is not zero: 0 to 16 digits. Returns the new output end.
char* Hex_WriteReal(char* out, const RValue* value);
// Decodes the digit pairs up to the next ':', ',' or end into a new memory-manager text; the cursor
// moves past the decoded pairs.
char* Hex_ReadString(const char** cursor);
// Decodes up to 8 bytes, most significant first, from the field at the cursor; the cursor is left on
// the delimiter (digits beyond 16 are skipped, a lone last digit is the high nibble of its byte).
double Hex_ReadReal(const char** cursor);

// ---- nested containers ----

// Destroys the nested container a marked value names (map mark first), emptying its pool slot. Names
// of free slots, of containers being cleared and of indices outside the pool are skipped, so every
// container is destroyed at most once and a container that reaches itself through marks is safe.
void Ds_DestroyMarkedEntry(const RValue* value);
// Whether a value carries a mark that Ds_DestroyMarkedEntry honours.
inline bool Ds_HasLiveMark(const RValue* value) {
    return (value->kind & 0xFFFFu) == 0 && (value->kind & (kDsMarkMap | kDsMarkList)) != 0;
}
