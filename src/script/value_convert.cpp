// Conversion, comparison, hashing, text, debug print and the saved form of values.
#include "script/value_convert.h"

#include <charconv>
#include <cstdarg>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/crt.h"
#include "platform/digest.h"
#include "platform/little_endian.h"
#include "platform/memory.h"
#include "script/array.h"
#include "script/object_text.h"
#include "script/runtime_error.h"

// ---- conversions ----

static void WrongKind() { KXError("%s argument incorrect type", CurrentBuiltin_Name()); }

// Parses strings as decimal text and takes a VALUE_PTR by its integer payload. A kind with no case
// here reports an error through WrongKind, and the return after it gives the caller 0.0 if control
// comes back.
double RValue_ToReal(const RValue* value) {
    switch (RValue_Kind(value)) {
    case VALUE_REAL: return value->val.real;
    case VALUE_STRING: return Crt_Atof(RValue_GetCString(value));
    case VALUE_PTR: return static_cast<double>(value->val.int64);
    case VALUE_INT32: return static_cast<double>(value->val.int32);
    case VALUE_INT64: {
        double d = static_cast<double>(value->val.int64);
        // A double holds every integer exactly only up to 2^53, so the value is converted back and
        // compared. 9007199254740992 survives the trip, while 9007199254740993 comes back as
        // 9007199254740992 and raises the error.
        if (Crt_DoubleToInt64(d) != value->val.int64)
            KXError("%s conversion results in loss of data", CurrentBuiltin_Name());
        return d;
    }
    default: WrongKind(); return 0.0;
    }
}

void* RValue_ToPointer(const RValue* value) {
    int64_t bits;
    switch (RValue_Kind(value)) {
    case VALUE_REAL: bits = Crt_DoubleToInt64(value->val.real); break;
    // Strings are read in base 16 here but in base 10 by RValue_ToInt64, so the text "10" becomes
    // address 16 in one and the number 10 in the other.
    case VALUE_STRING: bits = Crt_StrToInt64(RValue_GetCString(value), nullptr, 16); break;
    case VALUE_PTR:
    case VALUE_INT64: bits = value->val.int64; break;
    case VALUE_INT32: bits = value->val.int32; break;
    default: WrongKind(); return nullptr;
    }
    return reinterpret_cast<void*>(static_cast<uintptr_t>(bits));
}

int64_t RValue_ToInt64(const RValue* value) {
    switch (RValue_Kind(value)) {
    case VALUE_REAL: return Crt_DoubleToInt64(value->val.real);
    case VALUE_STRING: return Crt_StrToInt64(RValue_GetCString(value), nullptr, 10);
    case VALUE_PTR:
    case VALUE_INT64: return value->val.int64;
    case VALUE_INT32: return value->val.int32;
    default: WrongKind(); return 0;
    }
}

// ---- equality and hashing ----

bool RValue_Equal(const RValue* a, const RValue* b) {
    // No conversion happens between kinds, so an int32 1 and a real 1.0 are different keys. Past
    // this test both payloads can be read through the same union member.
    if (RValue_Kind(a) != RValue_Kind(b)) return false;
    switch (RValue_Kind(a)) {
    // A NaN on either side makes the comparison false, so a NaN does not even equal itself.
    case VALUE_REAL: return std::fabs(a->val.real - b->val.real) <= g_Script.values.Math_Epsilon;
    case VALUE_STRING: {
        if (a->val.string == b->val.string) return true;
        // A null string record equals only another null one. A record whose text is null is
        // treated as the empty string, so it does equal a record holding "".
        if (!a->val.string || !b->val.string) return false;
        const char* ta = a->val.string->text;
        const char* tb = b->val.string->text;
        return strcmp(ta ? ta : "", tb ? tb : "") == 0;
    }
    case VALUE_ARRAY:
        if (a->val.array == b->val.array) return true;
        // Elements are not compared. Two records are equal when they share the same row block,
        // which includes two records whose row pointers are both null.
        return a->val.array && b->val.array && a->val.array->rows == b->val.array->rows;
    case VALUE_UNDEFINED: return true;
    case VALUE_PTR:
    case VALUE_OBJECT:
    case VALUE_INT64: return a->val.int64 == b->val.int64;
    case VALUE_INT32: return a->val.int32 == b->val.int32;
    default: return false;
    }
}

// Folds the high half of an address into the low half so that both affect the hash: 0x100000010
// gives 0x10 ^ 0x1 = 0x11. The widening to 64 bits keeps the shift by 32 defined where pointers
// are narrower.
static int32_t FoldAddress(const void* p) {
    uint64_t bits = reinterpret_cast<uintptr_t>(p);
    return static_cast<int32_t>(static_cast<uint32_t>(bits ^ (bits >> 32)));
}

// Must stay in step with RValue_Equal, because CVariableList compares hashes before it compares
// keys. Each case therefore hashes what equality looks at: the text of a string, the row pointer
// of an array, the payload of a pointer.
int32_t RValue_Hash(const RValue* value) {
    switch (RValue_Kind(value)) {
    case VALUE_REAL: return Crt_DoubleToInt32(value->val.real);
    case VALUE_STRING: {
        if (!value->val.string) return 0;
        const char* text = value->val.string->text;
        return static_cast<int32_t>(CRC32_String(text ? text : ""));
    }
    // A null record and a record without rows both hash to 0. The hash follows the address of the
    // row block, so it changes when an array used as a key gets a new block.
    case VALUE_ARRAY: return value->val.array ? FoldAddress(value->val.array->rows) : 0;
    case VALUE_UNDEFINED: return 0;
    case VALUE_PTR:
    case VALUE_OBJECT:
    case VALUE_ACCESSOR:
    case VALUE_ITERATOR: return FoldAddress(value->val.pointer);
    // Takes the low 32 bits of the payload. For an int32 that is the number itself, which is also
    // the hash that variable lists give their id nodes.
    default: return static_cast<int32_t>(static_cast<uint32_t>(value->val.int64));
    }
}

// ---- text ----

void TextBuffer_Append(TextBuffer* buffer, const char* text) {
    size_t length = text ? strlen(text) : 0;
    // The used length is kept as an offset because resizing may move the block and leave the old
    // cursor dangling. For the same reason the appended text must not point into this buffer.
    size_t used = buffer->base ? static_cast<size_t>(buffer->cursor - buffer->base) : 0;
    size_t needed = used + length + 1;
    if (needed > buffer->capacity) {
        // Doubling keeps repeated appends cheap, and needed + 1 covers the first append and long
        // texts. From a zeroed buffer, "abc" needs 4 and gets 5 bytes; adding "de" then needs 6
        // and gets 10.
        size_t grown = buffer->capacity * 2;
        buffer->capacity = grown > needed + 1 ? grown : needed + 1;
        CL_RESIZE(buffer->base, buffer->capacity);
    }
    buffer->cursor = buffer->base + used;
    if (length) memcpy(buffer->cursor, text, length);
    buffer->cursor += length;
    *buffer->cursor = 0;
}

void TextBuffer_Free(TextBuffer* buffer) {
    CL_FREE(buffer->base);
    *buffer = TextBuffer{};
}

// Conversion numbers: every entry of RValue_ToString takes the next one (0 is skipped, so a new record's
// mark of 0 is never inside a conversion); a record is visited in this top-level conversion when its
// mark lies between the conversion's first number and the current one, counted modulo 2^32 so that
// wrapping around cannot make old marks look current.

bool ValueText_Visit(uint32_t* mark) {
    // Both differences are unsigned. With first 10 and current 14, mark 12 gives 2 <= 4 and counts
    // as visited, while mark 9 wraps to 4294967295 and does not. If the range itself wraps, say
    // from 4294967294 to 3, mark 0 would fall inside it, hence the separate test for 0.
    if (*mark - g_Script.values.firstNumber <= g_Script.values.conversionNumber - g_Script.values.firstNumber && *mark != 0) return true;
    *mark = g_Script.values.conversionNumber;
    return false;
}

static void AppendReal(TextBuffer* buffer, double v) {
    // Large enough for "%.2f" of the largest double, which has 309 digits before the point.
    char text[400];
    if (std::isnan(v)) {
        TextBuffer_Append(buffer, "NaN");
        return;
    }
    int64_t whole = Crt_DoubleToInt64(v);
    // Whole numbers print without decimals and others with two: 3.0 gives "3", 2.5 gives "2.50"
    // and 0.001 gives "0.00". Negative zero compares equal to 0 and prints "0". std::to_chars
    // writes no terminator, so the NUL is stored at the end pointer it returns.
    if (static_cast<double>(whole) == v) {
        *std::to_chars(text, text + sizeof text, whole).ptr = 0;
    } else {
        Crt_Snprintf(text, sizeof text, "%.2f", v);
    }
    TextBuffer_Append(buffer, text);
}

// One row holding 1 and 2 comes out as "{ { 1,2 },  }"; the comma after the last row is part of
// the format.
static void AppendArray(TextBuffer* buffer, const RValueArray* record) {
    TextBuffer_Append(buffer, "{ ");
    // The mark stays set after the array is finished, so an array that appears twice side by side,
    // not just inside itself, shows its rows the first time and "{  }" after that.
    if (record && !ValueText_Visit(&const_cast<RValueArray*>(record)->visitMark)) {
        for (int32_t r = 0; r < record->rowCount; r++) {
            const RValueArrayRow& row = record->rows[r];
            TextBuffer_Append(buffer, "{ ");
            for (int32_t i = 0; i < row.length; i++) {
                if (i > 0) TextBuffer_Append(buffer, ",");
                RValue_ToString(buffer, &row.values[i]);
            }
            TextBuffer_Append(buffer, " }, ");
        }
    }
    TextBuffer_Append(buffer, " }");
}

void RValue_ToString(TextBuffer* buffer, const RValue* value) {
    if (++g_Script.values.conversionNumber == 0) g_Script.values.conversionNumber = 1;
    // Only the outermost call sets the start of the visited range. Nested calls made for array
    // elements keep it, so marks set higher up stay current.
    if (g_Script.values.conversionDepth == 0) g_Script.values.firstNumber = g_Script.values.conversionNumber;
    g_Script.values.conversionDepth++;
    char text[32];
    switch (RValue_Kind(value)) {
    case VALUE_REAL: AppendReal(buffer, value->val.real); break;
    case VALUE_BOOL: TextBuffer_Append(buffer, value->val.real == 0.0 ? "0" : "1"); break;
    case VALUE_STRING: TextBuffer_Append(buffer, RValue_GetCString(value)); break;
    case VALUE_ARRAY: AppendArray(buffer, value->val.array); break;
    case VALUE_PTR:
        Crt_Snprintf(text, sizeof text, "%p", value->val.pointer);
        TextBuffer_Append(buffer, text);
        break;
    case VALUE_INT32:
    case VALUE_INT64: {
        int64_t v = RValue_Kind(value) == VALUE_INT32 ? value->val.int32 : value->val.int64;
        *std::to_chars(text, text + sizeof text, v).ptr = 0;
        TextBuffer_Append(buffer, text);
        break;
    }
    case VALUE_UNDEFINED: TextBuffer_Append(buffer, "undefined"); break;
    case VALUE_OBJECT:
        if (!value->val.object) TextBuffer_Append(buffer, "null");
        else ObjectText_Append(buffer, value->val.object);
        break;
    default: break;
    }
    // Every case has to leave through break to get here. A return inside the switch would leave
    // the depth above 0, and later top-level conversions would keep an old first number.
    g_Script.values.conversionDepth--;
}

// ---- debug print ----

constexpr int32_t kPrintLimit = 30;

static void PrintText(tagIConsole* console, const char* format, ...) CL_PRINTF(2, 3);
static void PrintText(tagIConsole* console, const char* format, ...) {
    // Formatted here so that numbers come out in the "C" locale whatever the console does.
    char text[512];
    va_list args;
    va_start(args, format);
    Crt_Vsnprintf(text, sizeof text, format, args);
    va_end(args);
    console->Output("%s", text);
}

void RValue_Print(tagIConsole* console, const RValue* value) {
    switch (value->kind) {
    case VALUE_REAL: {
        double v = value->val.real;
        int32_t rounded = Crt_RoundToInt32(v);
        // Whole numbers within int32 print as integers, others with six decimals: 5.0 gives "5",
        // 2.5 gives "2.500000", and 3000000000.0 cannot match an int32 and gives
        // "3000000000.000000".
        if (static_cast<double>(rounded) == v) PrintText(console, "%d", rounded);
        else PrintText(console, "%f", v);
        break;
    }
    case VALUE_STRING: {
        // The text itself may be longer than any fixed buffer.
        const char* text = RValue_GetCString(value);
        console->Output("\"%s\"", text ? text : "(null)");
        break;
    }
    case VALUE_ARRAY: {
        console->Output("{ ");
        const RValueArray* record = value->val.array;
        if (record) {
            // The limit applies to rows and to the elements of each row separately. A row of 31
            // elements prints 30 of them and then " ... ".
            int32_t rows = record->rowCount < kPrintLimit ? record->rowCount : kPrintLimit;
            for (int32_t r = 0; r < rows; r++) {
                const RValueArrayRow& row = record->rows[r];
                console->Output("{ ");
                int32_t count = row.length < kPrintLimit ? row.length : kPrintLimit;
                for (int32_t i = 0; i < count; i++) {
                    if (i > 0) console->Output(" ,");
                    RValue_Print(console, &row.values[i]);
                }
                if (row.length > kPrintLimit) console->Output(" ... ");
                console->Output("},  ");
            }
            if (record->rowCount > kPrintLimit) console->Output(" ... ");
        }
        console->Output(" }");
        break;
    }
    case VALUE_PTR: PrintText(console, "%p", value->val.pointer); break;
    case VALUE_INT32: PrintText(console, "%d", value->val.int32); break;
    case VALUE_INT64: PrintText(console, "%lld", static_cast<long long>(value->val.int64)); break;
    case VALUE_BOOL: console->Output(value->val.real != 0.0 ? "true" : "false"); break;
    case VALUE_UNDEFINED: console->Output("undefined"); break;
    case VALUE_UNSET: console->Output("unset"); break;
    default: break;
    }
}

// ---- saved form ----

namespace {

// Deeper nesting than this is not written or read: the reader's recursion stays bounded whatever the
// data says.
constexpr int32_t kMaxSavedDepth = 1000;

// Shifting the bytes out makes the output little-endian on any host: 0x01020304 is written as 04
// 03 02 01.
void PutU32(IByteSink* sink, uint32_t v) {
    uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
    sink->WriteBytes(b, 4);
}

void PutU64(IByteSink* sink, uint64_t v) {
    uint8_t b[8];
    for (int i = 0; i < 8; i++) b[i] = uint8_t(v >> (8 * i));
    sink->WriteBytes(b, 8);
}

void PutF64(IByteSink* sink, double d) {
    uint64_t bits;
    memcpy(&bits, &d, 8);
    PutU64(sink, bits);
}

// State of one RValue_Serialise call. Only the first depth entries of path are meaningful, so the
// rest can stay uninitialised.
struct Writer {
    IByteSink* sink;
    const RValueArray* path[kMaxSavedDepth];  // arrays being written, outermost first
    int32_t depth;
};

void WriteValue(Writer& w, const RValue* value) {
    // The whole kind word is stored, and ReadValue puts it back unchanged, masking it only to
    // choose the payload.
    PutU32(w.sink, value->kind);
    switch (RValue_Kind(value)) {
    case VALUE_REAL:
    case VALUE_BOOL: PutF64(w.sink, value->val.real); break;
    case VALUE_INT32: PutU32(w.sink, static_cast<uint32_t>(value->val.int32)); break;
    case VALUE_INT64: PutU64(w.sink, static_cast<uint64_t>(value->val.int64)); break;
    case VALUE_STRING: {
        const char* text = RValue_GetCString(value);
        if (!text) text = "";
        w.sink->WriteBytes(text, strlen(text) + 1);
        break;
    }
    case VALUE_ARRAY: {
        const RValueArray* record = value->val.array;
        bool repeated = false;
        // Only the arrays currently open around this one are searched. An array shared by two
        // neighbours is thus written in full twice and loads as two separate arrays, while one
        // inside itself is cut off with a row count of 0.
        for (int32_t i = 0; i < w.depth && record; i++) repeated |= w.path[i] == record;
        if (!record || repeated || w.depth >= kMaxSavedDepth) {
            PutU32(w.sink, 0);
            break;
        }
        w.path[w.depth++] = record;
        PutU32(w.sink, static_cast<uint32_t>(record->rowCount));
        for (int32_t r = 0; r < record->rowCount; r++) {
            const RValueArrayRow& row = record->rows[r];
            PutU32(w.sink, static_cast<uint32_t>(row.length));
            for (int32_t i = 0; i < row.length; i++) WriteValue(w, &row.values[i]);
        }
        // Pops the record so that a later sibling holding the same array is not taken for a cycle.
        w.depth--;
        break;
    }
    default: break;
    }
}

// A short read counts as failure, which is how truncated data is noticed by all the readers below.
bool GetBytes(IByteSource* source, void* data, size_t size) { return source->ReadBytes(data, size) == size; }

bool GetU32(IByteSource* source, uint32_t* v) {
    uint8_t b[4];
    if (!GetBytes(source, b, 4)) return false;
    *v = LE_ReadU32(b);
    return true;
}

bool GetS32(IByteSource* source, int32_t* v) {
    uint32_t u;
    if (!GetU32(source, &u)) return false;
    *v = static_cast<int32_t>(u);
    return true;
}

bool GetU64(IByteSource* source, uint64_t* v) {
    uint8_t b[8];
    if (!GetBytes(source, b, 8)) return false;
    *v = 0;
    for (int i = 0; i < 8; i++) *v |= uint64_t(b[i]) << (8 * i);
    return true;
}

bool GetText(IByteSource* source, std::string* text) {
    text->clear();
    // Strings carry no length, so bytes are taken one at a time; a larger read could swallow the
    // start of the next value.
    for (char c;;) {
        if (!GetBytes(source, &c, 1)) return false;
        if (c == 0) return true;
        *text += c;
    }
}

bool ReadValue(IByteSource* source, RValue* value, int32_t depth);

// Moves elements read into a fresh memory-manager block. Nested arrays read here are owned by their
// element alone, so ownership follows the element to its final place.
RValue* PlaceElements(std::vector<RValue>& elements) {
    if (elements.empty()) return nullptr;
    auto* values = static_cast<RValue*>(CL_ALLOC(sizeof(RValue) * elements.size()));
    memcpy(static_cast<void*>(values), elements.data(), sizeof(RValue) * elements.size());
    // The copy gave the elements new addresses, so each nested array has to be told which element
    // owns it now.
    for (size_t i = 0; i < elements.size(); i++)
        if (RValue_Kind(&values[i]) == VALUE_ARRAY && values[i].val.array) values[i].val.array->owner = &values[i];
    // The originals are dropped without RValue_Free because the bitwise copies have taken over
    // what they hold.
    elements.clear();
    return values;
}

// Rows and elements are gathered as they arrive, so counts in damaged data cost no more memory than
// the data that is really there.
bool ReadArray(IByteSource* source, RValue* value, int32_t depth) {
    int32_t rowCount;
    if (depth >= kMaxSavedDepth || !GetS32(source, &rowCount) || rowCount < 0) return false;
    RValueArray* record = Array_Create(value);
    // The record is attached before its contents are read, so after a failure the caller can
    // release everything read so far by freeing the value.
    value->val.array = record;
    std::vector<RValueArrayRow> rows;
    std::vector<RValue> elements;
    bool ok = true;
    for (int32_t r = 0; ok && r < rowCount; r++) {
        int32_t length;
        ok = GetS32(source, &length) && length >= 0;
        for (int32_t i = 0; ok && i < length; i++) {
            RValue element;
            RValue_SetUndefined(&element);
            ok = ReadValue(source, &element, depth + 1);
            // The vector takes a bitwise copy and the local is not freed, so ownership moves
            // along. An element that failed may be half read and is freed here instead.
            if (ok) elements.push_back(element);
            else RValue_Free(&element);
        }
        if (!ok) break;
        rows.push_back({length, 0, PlaceElements(elements)});
    }
    if (!ok) {
        // Elements of the unfinished row were never placed in a block, so nothing else would
        // release them.
        for (RValue& e : elements) RValue_Free(&e);
    }
    // Runs after a failure too: completed rows must hang on the record, or freeing the value would
    // miss their blocks.
    if (!rows.empty()) {
        record->rows = static_cast<RValueArrayRow*>(CL_ALLOC(sizeof(RValueArrayRow) * rows.size()));
        memcpy(static_cast<void*>(record->rows), rows.data(), sizeof(RValueArrayRow) * rows.size());
        record->rowCount = static_cast<int32_t>(rows.size());
    }
    return ok;
}

bool ReadValue(IByteSource* source, RValue* value, int32_t depth) {
    uint32_t kind;
    if (!GetU32(source, &kind)) return false;
    RValue_Free(value);
    // Clears the old payload before the new kind is set, so a read that fails midway leaves a null
    // pointer rather than a stale one under the new kind.
    value->val.int64 = 0;
    value->kind = kind;
    switch (kind & RVALUE_KIND_MASK) {
    case VALUE_REAL:
    case VALUE_BOOL: {
        uint64_t bits;
        if (!GetU64(source, &bits)) return false;
        memcpy(&value->val.real, &bits, 8);
        return true;
    }
    case VALUE_INT32: {
        int32_t v;
        if (!GetS32(source, &v)) return false;
        // Going through uint32_t keeps the upper half of the payload zero: -1 is stored as
        // 0x00000000FFFFFFFF.
        value->val.int64 = static_cast<uint32_t>(v);
        return true;
    }
    case VALUE_INT64: {
        uint64_t v;
        if (!GetU64(source, &v)) return false;
        value->val.int64 = static_cast<int64_t>(v);
        return true;
    }
    case VALUE_STRING: {
        std::string text;
        if (!GetText(source, &text)) return false;
        value->val.string = new RValueString(text.c_str());
        return true;
    }
    case VALUE_ARRAY: return ReadArray(source, value, depth);
    // Kinds without a saved payload, such as pointers and objects, come back with their kind and a
    // zero payload.
    default: return true;
    }
}

}  // namespace

void RValue_Serialise(const RValue* value, IByteSink* sink) {
    Writer w;
    w.sink = sink;
    w.depth = 0;
    WriteValue(w, value);
}

bool RValue_Deserialise(RValue* value, IByteSource* source) {
    if (ReadValue(source, value, 0)) return true;
    // The flags are copied out first so that they survive the reset whatever the next two calls do
    // to them.
    uint32_t flags = value->flags;
    RValue_Free(value);
    RValue_SetUndefined(value);
    value->flags = flags;
    return false;
}
