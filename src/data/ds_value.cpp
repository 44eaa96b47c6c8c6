// Container element values: comparison, storing and moving, value records and the hex texts.
#include "data/ds_value.h"

#include <cmath>
#include <cstring>

#include "platform/crt.h"
#include "platform/little_endian.h"
#include "platform/memory.h"
#include "platform/stream.h"
#include "script/array.h"

// ---- comparison ----

static int SignOfDifference(float d, double precision) {
    // The test is strict: with a precision of 0.5, a difference of -0.5 is not equal and gives -1.
    if (precision > std::fabs(static_cast<double>(d))) return 0;
    return d < 0 ? -1 : 1;  // not-a-number counts as positive
}

template <typename T>
static int ByNumber(T a, T b) {
    return a < b ? -1 : (a > b ? 1 : 0);
}

static int64_t WholeNumber(const RValue* v) {
    // An int32 must be read through its own member, as the upper half of the payload is not part
    // of it.
    return RValue_Kind(v) == VALUE_INT32 ? int64_t(v->val.int32) : v->val.int64;
}

// Gives 0 for equal, -1 for a lower and 1 for a higher. Only pairs made of reals, bools and int32s
// can use the precision; every other pair is compared exactly. A result of 1 can also mean that
// the two cannot be ordered.
int Value_Compare(const RValue* a, const RValue* b, double precision) {
    const uint32_t ka = RValue_Kind(a), kb = RValue_Kind(b);
    const bool aReal = ka == VALUE_REAL || ka == VALUE_BOOL;
    const bool bReal = kb == VALUE_REAL || kb == VALUE_BOOL;
    const bool aWhole = ka == VALUE_INT32 || ka == VALUE_INT64;
    const bool bWhole = kb == VALUE_INT32 || kb == VALUE_INT64;

    if (aReal && bReal) {
        // Both sides are rounded to float before subtracting, so 16777216 and 16777217 differ by 0
        // here. A bool keeps its payload as a real and takes part like one.
        const float d = static_cast<float>(a->val.real) - static_cast<float>(b->val.real);
        return SignOfDifference(d, precision);
    }
    if (ka == VALUE_INT32 && kb == VALUE_REAL) {
        // Only the int32 is rounded to float first; the real keeps full precision until the
        // difference is narrowed.
        const double fa = static_cast<float>(a->val.int32);
        return SignOfDifference(static_cast<float>(fa - b->val.real), precision);
    }
    if (ka == VALUE_REAL && kb == VALUE_INT32) {
        const double fb = static_cast<float>(b->val.int32);
        return SignOfDifference(static_cast<float>(a->val.real - fb), precision);
    }
    if (aWhole && bWhole) return ByNumber(WholeNumber(a), WholeNumber(b));
    if (ka == VALUE_BOOL && kb == VALUE_INT32) return ByNumber(Crt_DoubleToInt32(a->val.real), b->val.int32);
    if (ka == VALUE_INT32 && kb == VALUE_BOOL) return ByNumber(a->val.int32, Crt_DoubleToInt32(b->val.real));
    // The real or bool is converted to int64 and the precision is left out.
    if (aReal && kb == VALUE_INT64) return ByNumber(Crt_DoubleToInt64(a->val.real), b->val.int64);
    if (ka == VALUE_INT64 && bReal) return ByNumber(a->val.int64, Crt_DoubleToInt64(b->val.real));
    // This holds in both directions: a string against an undefined gives 1, and so does the
    // reverse. Only a result of 0 means the same whichever way round the call is made.
    if (ka != kb) return 1;
    switch (ka) {
    case VALUE_UNDEFINED: return 0;
    case VALUE_PTR: {
        const uintptr_t pa = reinterpret_cast<uintptr_t>(a->val.pointer);
        const uintptr_t pb = reinterpret_cast<uintptr_t>(b->val.pointer);
        // The order is reversed compared with numbers: the lower address counts as the higher
        // value.
        return pa == pb ? 0 : (pa < pb ? 1 : -1);
    }
    case VALUE_STRING: {
        const char* ta = RValue_GetCString(a);
        const char* tb = RValue_GetCString(b);
        // A null text equals nothing, not even another null text.
        if (!ta || !tb) return 1;
        const int r = strcmp(ta, tb);  // strcmp orders by unsigned bytes
        return r < 0 ? -1 : (r > 0 ? 1 : 0);
    }
    // Arrays end here, so an array does not equal even itself and a search by value cannot find
    // one.
    default: return 1;
    }
}

// ---- storing and moving ----

void DsValue_StoreShared(RValue* slot, const RValue* source) {
    RValue_Copy(slot, source);
    slot->flags &= ~RVALUE_FLAG_OWNED;
}

void DsValue_ReleaseToZero(RValue* slot) {
    // The free must come first, while kind and payload still say what the slot holds.
    RValue_Free(slot);
    slot->val.int64 = 0;
    slot->flags = 0;
    slot->kind = VALUE_REAL;
}

void DsValue_CopyUnmarked(RValue* result, const RValue* stored) {
    if (result == stored) return;
    // The copy is taken before the result is freed, so it does not depend on anything that the
    // free lets go. The mark bits sit in the kind word and are cleared on the copy; the stored
    // value keeps them.
    RValue taken = RValue_TakeCopy(stored);
    RValue_Free(result);
    taken.flags &= ~RVALUE_FLAG_OWNED;
    taken.kind &= ~kDsMarkBits;
    RValue_PutCopy(result, taken);
}

// An array remembers the address of the slot that owns it. Only an owner equal to the old address
// is changed, so an array merely shared by this value keeps its true owner.
static void FollowOwner(RValue* value, const RValue* from, RValue* to) {
    if (RValue_Kind(value) == VALUE_ARRAY && value->val.array && value->val.array->owner == from)
        value->val.array->owner = to;
}

// For a value that already stands at its new place; the old address is compared and never read
// through.
void DsValue_FollowMove(RValue* value, const RValue* oldAddress) { FollowOwner(value, oldAddress, value); }

// Moves slots bitwise, without copying or releasing what they hold. The destination must hold
// nothing that still needs releasing, and source slots outside the destination must be overwritten
// afterwards, not released, as RemoveAt of the priority queue does.
void DsValue_Move(RValue* destination, RValue* source, int64_t count) {
    if (count <= 0 || destination == source) return;
    // Owners are re-pointed before the bytes move, in the order that never lets a new address be
    // mistaken for a not yet visited old one.
    if (destination > source) {
        // Say slots 0 and 1 move up by one and share an array owned by slot 0. From the back, slot
        // 1 finds no match and slot 0 sets the owner to 1, which is right. From the front, the
        // owner would become 1 and then, at slot 1, be taken for an old address and become 2.
        for (int64_t i = count - 1; i >= 0; i--) FollowOwner(&source[i], &source[i], &destination[i]);
    } else {
        for (int64_t i = 0; i < count; i++) FollowOwner(&source[i], &source[i], &destination[i]);
    }
    // memmove, since the two ranges may overlap.
    memmove(static_cast<void*>(destination), source, static_cast<size_t>(count) * sizeof(RValue));
}

void DsValue_Swap(RValue* a, RValue* b) {
    if (a == b) return;
    RValueArray* ra = RValue_Kind(a) == VALUE_ARRAY ? a->val.array : nullptr;
    RValueArray* rb = RValue_Kind(b) == VALUE_ARRAY ? b->val.array : nullptr;
    // Ownership is settled for both before anything changes. If both hold one array owned by a,
    // testing after the first update would find b as owner and turn it back to a.
    const bool aOwns = ra && ra->owner == a;
    const bool bOwns = rb && rb->owner == b;
    RValue t = *a;
    *a = *b;
    *b = t;
    if (aOwns) ra->owner = b;
    if (bOwns) rb->owner = a;
}

// After count slots were copied bitwise from `from` to `to`: arrays they own learn the new address.
// Blocks of four whose kinds all lack bit 1 (which every array kind word has) hold no array: the usual
// case, passed over with one test.
static void FollowOwners(RValue* to, const RValue* from, int64_t count) {
    static_assert(VALUE_ARRAY & 2, "the block test relies on bit 1 of the array kind");
    int64_t i = 0;
    for (; i + 4 <= count; i += 4) {
        const RValue* s = &to[i];
        // Other kinds may have bit 1 as well, so this test only rules blocks out and each slot's
        // kind is still checked below.
        const bool anyArray = ((s[0].kind | s[1].kind | s[2].kind | s[3].kind) & 2) != 0;
        if (!anyArray) continue;
        for (int64_t k = i; k < i + 4; k++) {
            if (RValue_Kind(&to[k]) == VALUE_ARRAY) FollowOwner(&to[k], &from[k], &to[k]);
        }
    }
    // The up to three slots after the last full block: for a count of 10, slots 8 and 9.
    for (; i < count; i++) {
        if (RValue_Kind(&to[i]) == VALUE_ARRAY) FollowOwner(&to[i], &from[i], &to[i]);
    }
}

// New storage of newCount slots holding the first `keep` old ones (their arrays' owner fixed); the old
// storage is freed. The rest is zero bytes when fill is set, else unwritten.
static void MoveSlots(RValue*& slots, int64_t keep, int64_t newCount, bool fill) {
    if (newCount > kDsMaxSlots) MemoryManager::OutOfMemory(newCount * int64_t(sizeof(RValue)));
    auto* fresh = static_cast<RValue*>(CL_ALLOC(static_cast<size_t>(newCount) * sizeof(RValue)));
    // Without old storage nothing can be kept, and the fill below then starts at slot 0.
    if (!slots) keep = 0;
    if (keep > 0) {
        // The bytes carry the contents over, so the old storage is freed as plain memory without
        // releasing its slots.
        memcpy(static_cast<void*>(fresh), slots, static_cast<size_t>(keep) * sizeof(RValue));
        FollowOwners(fresh, slots, keep);
    }
    if (fill) memset(static_cast<void*>(fresh + keep), 0, static_cast<size_t>(newCount - keep) * sizeof(RValue));
    CL_FREE(slots);
    slots = fresh;
}

void DsSlots_Resize(RValue*& slots, int64_t count, int64_t newCount) {
    // Frees the array alone. Here, and when shrinking, slots that are dropped are not released, so
    // a caller must have released them.
    if (newCount <= 0) {
        CL_FREE(slots);
        slots = nullptr;
        return;
    }
    MoveSlots(slots, count < newCount ? count : newCount, newCount, true);
}

// Geometric: at least doubles, and past the limit only what is needed (and refused there).
static int64_t GrownSize(int32_t allocated, int64_t needed) {
    // With 16 allocated, a need of 17 gives 32 and a need of 100 gives 100. If doubling would pass
    // kDsMaxSlots, the size falls back to the need itself, and MoveSlots refuses that when it is
    // also too large.
    int64_t grown = int64_t(allocated) * 2;
    if (grown < needed) grown = needed;
    if (grown > kDsMaxSlots) grown = needed;
    return grown;
}

void DsSlots_Reserve(RValue*& slots, int32_t& allocated, int64_t needed) {
    if (needed <= allocated) return;
    const int64_t grown = GrownSize(allocated, needed);
    // All allocated slots are carried over, not just those in use, and the new ones are zeroed so
    // that they can be stored to or freed like the rest.
    DsSlots_Resize(slots, allocated, grown);
    allocated = static_cast<int32_t>(grown);
}

void DsSlots_ReserveUnfilled(RValue*& slots, int32_t& allocated, int64_t kept, int64_t needed) {
    if (needed <= allocated) return;
    const int64_t grown = GrownSize(allocated, needed);
    // Only the first kept slots survive, and the ones after them are unwritten: they must be
    // initialised before anything reads, stores over or releases them.
    MoveSlots(slots, kept, grown, false);
    allocated = static_cast<int32_t>(grown);
}

void DsSlots_Free(RValue*& slots, int64_t count) {
    if (slots) {
        for (int64_t i = 0; i < count; i++) {
            const uint32_t kind = RValue_Kind(&slots[i]);
            // Every slot up to count must be initialised, since its kind decides this. The other
            // kinds are dropped with the storage.
            if (kind == VALUE_STRING || kind == VALUE_ARRAY || kind == VALUE_PTR) RValue_Free(&slots[i]);
        }
    }
    CL_FREE(slots);
    // Nulling the caller's pointer lets a second call find no slots to release, as when a
    // destructor clears an already cleared container.
    slots = nullptr;
}

// ---- records ----

namespace {

struct RecordWriter {
    CStream* stream;
    const RValueArray* path[kDsMaxArrayDepth];  // arrays being written, outermost first
    int32_t depth;
};

void WriteRecord(RecordWriter& w, const RValue* value) {
    CStream* s = w.stream;
    s->WriteInteger(static_cast<int32_t>(value->kind));
    // The whole kind word is tested, as in ReadRecord, so both agree on which kinds have a payload
    // after the word. For the rest the word stands alone and ReadRecord gives a zero payload.
    switch (value->kind) {
    case VALUE_REAL: s->WriteReal(value->val.real); break;
    case VALUE_STRING: s->WriteString(RValue_GetCString(value)); break;
    case VALUE_ARRAY: {
        const RValueArray* record = value->val.array;
        bool repeated = false;
        // Only arrays now being written count as repeats. An array that contains itself is cut off
        // with zero rows, while one that appears twice side by side is written twice.
        for (int32_t i = 0; i < w.depth && record; i++) repeated |= w.path[i] == record;
        if (!record || repeated || w.depth >= kDsMaxArrayDepth) {
            s->WriteInteger(0);
            break;
        }
        w.path[w.depth++] = record;
        // One row holding 1 and "a" becomes the array kind, 1 row, length 2 and then the two
        // records.
        s->WriteInteger(record->rowCount);
        for (int32_t r = 0; r < record->rowCount; r++) {
            const RValueArrayRow& row = record->rows[r];
            s->WriteInteger(row.length);
            for (int32_t i = 0; i < row.length; i++) WriteRecord(w, &row.values[i]);
        }
        // Taken off the path again so that a sibling may hold the same array.
        w.depth--;
        break;
    }
    default: break;
    }
}

// Kinds whose all-zero payload is a usable value; other kind words read back as undefined.
bool ZeroPayloadIsValue(uint32_t kind) {
    // Only the masked bits are judged, though ReadRecord keeps the whole word with its other bits.
    switch (kind & RVALUE_KIND_MASK) {
    case VALUE_REAL:
    case VALUE_STRING:
    case VALUE_ARRAY:
    case VALUE_PTR:
    case VALUE_UNDEFINED:
    case VALUE_INT32:
    case VALUE_INT64:
    case VALUE_NULL:
    case VALUE_BOOL: return true;
    default: return false;
    }
}

void ReadText(RValue* value, DsReader* r) {
    int32_t length = r->ReadInt32();
    int64_t n = length < 0 ? 0 : length;
    // The length in the text is not relied on: a length of 100 with 5 bytes left reads those 5 and
    // leaves the reader at the end.
    if (n > r->Remaining()) n = r->Remaining();
    char* text = static_cast<char*>(CL_ALLOC(static_cast<size_t>(n) + 1));
    if (n > 0) memcpy(text, r->data + r->position, static_cast<size_t>(n));
    text[n] = '\0';
    r->position += n;
    RValue_MakeString(value, text);
    CL_FREE(text);
}

// Declared ahead because records and arrays read each other.
bool ReadRecord(RValue* value, DsReader* r, int32_t depth);

bool ReadArray(RValue* value, DsReader* r, int32_t depth) {
    const int32_t rowCount = r->ReadInt32();
    // Rows and, further down, elements are claimed before memory is allocated for them, so a huge
    // count is refused. The depth limit bounds the recursion.
    if (depth >= kDsMaxArrayDepth || !r->Claim(rowCount)) return false;
    RValueArray* record = Array_Create(value);
    // Attached to the value before any row is read, so that after a failure releasing the value
    // also reaches the part already built.
    value->val.array = record;
    if (rowCount == 0) return true;
    // Zeroed rows have length 0 and no values, which is how rows not reached after a failure stay.
    record->rows = static_cast<RValueArrayRow*>(CL_CALLOC(size_t(rowCount) * sizeof(RValueArrayRow)));
    record->rowCount = rowCount;
    for (int32_t i = 0; i < rowCount; i++) {
        const int32_t length = r->ReadInt32();
        if (!r->Claim(length)) return false;
        RValueArrayRow& row = record->rows[i];
        if (length == 0) continue;
        row.values = static_cast<RValue*>(CL_CALLOC(size_t(length) * sizeof(RValue)));
        // The length is set before the elements are read. Those not reached are still zero bytes,
        // so the row can be released at any point.
        row.length = length;
        for (int32_t j = 0; j < length; j++) {
            if (!ReadRecord(&row.values[j], r, depth + 1)) return false;
        }
    }
    return true;
}

bool ReadRecord(RValue* value, DsReader* r, int32_t depth) {
    const uint32_t kind = static_cast<uint32_t>(r->ReadInt32());
    // The value is complete before its payload is read, so a failure further down leaves something
    // that can be released.
    value->val.int64 = 0;
    value->flags = 0;
    value->kind = ZeroPayloadIsValue(kind) ? kind : VALUE_UNDEFINED;
    switch (kind) {
    case VALUE_REAL: value->val.real = r->ReadReal(); return true;
    case VALUE_STRING: ReadText(value, r); return true;
    case VALUE_ARRAY: return ReadArray(value, r, depth);
    default: return true;
    }
}

}  // namespace

void Value_WriteToStream(CStream* stream, const RValue* value) {
    // CL_ALLOC leaves the memory unset. Setting depth to 0 is enough, as path entries are read
    // only below the depth.
    auto* w = static_cast<RecordWriter*>(CL_ALLOC(sizeof(RecordWriter)));
    w->stream = stream;
    w->depth = 0;
    WriteRecord(*w, value);
    CL_FREE(w);
}

bool Value_ReadFromStream(RValue* value, DsReader* reader, bool legacy) {
    // The value must be initialised already; DsRecords_Read meets this with slots zeroed by
    // DsSlots_Resize.
    DsValue_Release(value);
    if (legacy) {
        // Both reads are still needed to step over their 12 bytes. An old record gives a string
        // whatever its kind word says.
        reader->ReadInt32();  // kind word and real of the old form are not used
        reader->ReadReal();
        ReadText(value, reader);
        return true;
    }
    return ReadRecord(value, reader, 0);
}

void DsRecords_Write(CStream* stream, const RValue* slots, int64_t count) {
    for (int64_t i = 0; i < count; i++) Value_WriteToStream(stream, &slots[i]);
}

// Whatever slots pointed to is forgotten, not freed, so pass a null pointer. A count of 0 succeeds
// with null slots, and a failure leaves them null too.
bool DsRecords_Read(DsReader* reader, RValue*& slots, int64_t count, bool legacy) {
    slots = nullptr;
    if (!reader->Claim(count)) return false;
    DsSlots_Resize(slots, 0, count);
    for (int64_t i = 0; i < count; i++) {
        if (!Value_ReadFromStream(&slots[i], reader, legacy)) {
            // All count slots can be freed, as those not yet read are still zeroed.
            DsSlots_Free(slots, count);
            return false;
        }
    }
    return true;
}

// Past the end the missing bytes count as 0: with only the bytes 05 01 left the result is 261. No
// failure is reported, so callers must check the values they get.
int32_t DsReader::ReadInt32() {
    uint8_t b[4] = {0, 0, 0, 0};
    const int64_t n = Remaining() < 4 ? Remaining() : 4;
    if (n > 0) memcpy(b, data + position, static_cast<size_t>(n));
    position += n;
    return LE_ReadI32(b);
}

double DsReader::ReadReal() {
    uint8_t b[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    const int64_t n = Remaining() < 8 ? Remaining() : 8;
    if (n > 0) memcpy(b, data + position, static_cast<size_t>(n));
    position += n;
    return LE_ReadF64(b);
}

// One budget serves the whole text, nested arrays included: with 10 left, a claim of 4 leaves 6
// and a following claim of 7 is refused without changing it.
bool DsReader::Claim(int64_t count) {
    if (count < 0 || count > recordsLeft) return false;
    recordsLeft -= count;
    return true;
}

// ---- texts ----

char* DsText_FromStream(CStream* stream) {
    char* text = nullptr;
    stream->ConvertToHex(&text);
    // An empty stream may give no text, so a one-byte empty string stands in and the caller has
    // something to free in either case.
    if (!text) {
        text = static_cast<char*>(CL_ALLOC(1));
        text[0] = '\0';
    }
    return text;
}

// The reader points into the stream's buffer, so the stream must outlive it and stay unchanged
// while it reads.
void DsText_ToStream(const char* text, CStream* stream, DsReader* reader) {
    stream->ConvertFromHex(text);
    *reader = DsReader::Over(stream->GetBuffer(), stream->GetBuffer() ? stream->GetSize() : 0);
}

static const char kHexDigits[] = "0123456789ABCDEF";

// Two digits per byte, so "Az" gives 417A. No terminator is written: the caller continues at the
// returned position and must have room for it all.
char* Hex_WriteString(char* out, const char* text) {
    if (!text) return out;
    for (const auto* p = reinterpret_cast<const uint8_t*>(text); *p; p++) {
        *out++ = kHexDigits[*p >> 4];
        *out++ = kHexDigits[*p & 15];
    }
    return out;
}

static uint64_t PayloadBits(const RValue* value) {
    // An int32 payload owns only its low four bytes.
    if (RValue_Kind(value) == VALUE_INT32) return static_cast<uint32_t>(value->val.int32);
    return static_cast<uint64_t>(value->val.int64);
}

char* Hex_WriteReal(char* out, const RValue* value) {
    // Bytes go out from the top and stop once the rest is zero, so 1.0 gives 3FF0 and 0.0 gives
    // nothing. At most 16 digits are written.
    for (uint64_t bits = PayloadBits(value); bits != 0; bits <<= 8) {
        const auto top = static_cast<uint8_t>(bits >> 56);
        *out++ = kHexDigits[top >> 4];
        *out++ = kHexDigits[top & 15];
    }
    return out;
}

static bool IsFieldEnd(char c) { return c == '\0' || c == ',' || c == ':'; }

static uint8_t HexDigitValue(char c) {
    // Meant for the digits in kHexDigits: A is 65 and gives 10, while 7 is 55 and gives 7.
    const int v = static_cast<unsigned char>(c) >= 'A' ? c - 55 : c - 48;
    return static_cast<uint8_t>(v);
}

// Decodes up to the next comma, colon or end: for 417A and a comma it returns Az and leaves the
// cursor on the comma. A last digit without a partner is not consumed. The caller frees the text.
char* Hex_ReadString(const char** cursor) {
    const char* p = *cursor;
    size_t n = 0;
    while (!IsFieldEnd(p[n])) n++;
    const size_t pairs = n / 2;
    char* text = static_cast<char*>(CL_ALLOC(pairs + 1));
    for (size_t i = 0; i < pairs; i++)
        text[i] = static_cast<char>(static_cast<uint8_t>(HexDigitValue(p[2 * i]) << 4) + HexDigitValue(p[2 * i + 1]));
    text[pairs] = '\0';
    *cursor = p + 2 * pairs;
    return text;
}

double Hex_ReadReal(const char** cursor) {
    const char* p = *cursor;
    uint64_t bits = 0;
    int byteIndex = 0;
    while (!IsFieldEnd(*p)) {
        uint8_t byte = static_cast<uint8_t>(HexDigitValue(*p) << 4);
        if (IsFieldEnd(p[1])) {
            // A single last digit is the high half of its byte, so 3FF reads as 3F F0, which is
            // 1.0.
            p += 1;
        } else {
            byte = static_cast<uint8_t>(byte + HexDigitValue(p[1]));
            p += 2;
        }
        // The first byte is the topmost, so bytes left out at the end are zero and an empty field
        // gives 0.0. Bytes after the eighth are passed over without effect, so the cursor still
        // reaches the field's end.
        if (byteIndex < 8) bits |= uint64_t(byte) << (56 - 8 * byteIndex);
        byteIndex++;
    }
    *cursor = p;
    double d;
    memcpy(&d, &bits, sizeof d);
    return d;
}
