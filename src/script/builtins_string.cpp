// String built-ins: they count, index and edit by character (1-based positions), except the three byte
// built-ins. Every walk over a text stops at its terminator, whatever a lead byte promises.
#include <algorithm>
#include <cstring>
#include <string>

#include <utf8proc.h>

#include "platform/crt.h"
#include "platform/memory.h"
#include "script/builtin_in_place.h"
#include "script/builtins.h"
#include "script/builtins_internal.h"
#include "script/runtime_error.h"
#include "script/text_positions.h"
#include "script/utf8.h"

namespace {

// Results a string built-in may build from script numbers and texts; anything longer is refused.
constexpr int64_t kMaxResultBytes = int64_t(256) << 20;

// Characters are 16-bit code points here; a mapping that leaves that range keeps the character.
constexpr utf8proc_int32_t kMaxCodePoint = 0xFFFF;

// Moves past up to n characters, stopping at the terminator.
const char* SkipChars(const char* p, int64_t n) {
    for (; n > 0 && *p; n--) UTF8_DecodeChar(&p);
    return p;
}

// The next m characters at p equal those of sub (m = the characters of sub).
bool MatchesAt(const char* p, const char* sub, int32_t m) { return UTF8_CompareN(p, sub, m) == 0; }

void SetText(RValue& result, const std::string& text) { Result_String(result, text.c_str()); }

// The text of [begin, end), one block for its record and text (an empty text or one ASCII character shared).
void SetBytes(RValue& result, const char* begin, const char* end) {
    RValueString* record = TextPositions_Piece(begin, static_cast<size_t>(end - begin));
    Result_Release(result);
    result.val.int64 = 0;
    result.val.string = record;
    result.flags = 0;
    result.kind = VALUE_STRING;
}

// Calls visit(start, end) for every (or the first) non-overlapping match of a non-empty sub, left to right;
// gives the end of the text.
template <typename Visit>
const char* ForEachMatch(const char* text, const char* sub, bool all, Visit visit) {
    int32_t m = UTF8_Length(sub);
    const char* p = text;
    while (*p) {
        if (!MatchesAt(p, sub, m)) {
            UTF8_DecodeChar(&p);
            continue;
        }
        const char* after = SkipChars(p, m);
        visit(p, after);
        p = after;
        if (!all) break;
    }
    return p + strlen(p);
}

// The replacement engine; the inserted text is never searched. The size is known before anything is
// built: false when it would pass the limit.
bool ReplaceText(std::string& out, const char* text, const char* sub, const char* with, bool all) {
    int64_t withBytes = static_cast<int64_t>(strlen(with));
    int64_t total = static_cast<int64_t>(strlen(text));
    ForEachMatch(text, sub, all, [&](const char* at, const char* after) { total += withBytes - (after - at); });
    if (total > kMaxResultBytes) return false;
    out.clear();
    out.reserve(static_cast<size_t>(total));
    const char* copied = text;
    const char* end = ForEachMatch(text, sub, all, [&](const char* at, const char* after) {
        out.append(copied, static_cast<size_t>(at - copied));
        out.append(with, static_cast<size_t>(withBytes));
        copied = after;
    });
    out.append(copied, static_cast<size_t>(end - copied));
    return true;
}

void TooLong(const char* name) {
    char message[128];
    Crt_Snprintf(message, sizeof message, "%s : resulting string is too long", name);
    Code_RuntimeError(message, false);
}
}  // namespace

char* String_Repeat(const char* text, int64_t count, const char* who) {
    const size_t length = strlen(text);
    if (count <= 0 || length == 0) return KXStrDup("");
    if (static_cast<uint64_t>(count) > static_cast<uint64_t>(kMaxResultBytes) / length) {
        TooLong(who);
        return KXStrDup("");
    }
    const size_t total = length * static_cast<size_t>(count);
    auto* out = static_cast<char*>(CL_ALLOC(total + 1));
    for (size_t at = 0; at < total; at += length) memcpy(out + at, text, length);
    out[total] = 0;
    return out;
}

namespace {

// Case mapping by Unicode's simple one-to-one mappings: one 16-bit character never becomes two.
template <typename Map>
void MapCase(RValue& result, const char* text, Map map) {
    std::string out;
    out.reserve(strlen(text));
    while (*text) {
        utf8proc_int32_t c = UTF8_DecodeChar(&text);
        utf8proc_int32_t mapped = map(c);
        if (mapped >= 0 && mapped <= kMaxCodePoint) c = mapped;
        char bytes[3];
        char* end = bytes;
        UTF8_EncodeChar(&end, static_cast<uint32_t>(c));
        out.append(bytes, static_cast<size_t>(end - bytes));
    }
    SetText(result, out);
}

// Keeps the ASCII characters that pass the test, as single bytes; everything else is dropped.
template <typename Test>
void Filter(RValue& result, const char* text, Test keep) {
    std::string out;
    while (*text) {
        uint16_t c = UTF8_DecodeChar(&text);
        if (c < 0x80 && keep(static_cast<char>(c))) out.push_back(static_cast<char>(c));
    }
    SetText(result, out);
}

bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

void RValueString_InitBuffer(RValueString* record, int32_t n) {
    if (n < 0) n = 0;
    RValueString_FreeText(record);
    record->text = KXAllocText(static_cast<size_t>(n));
    record->text[0] = 0;
    record->text[n] = 0;
    record->length = n <= 0x3FFFFFFF ? static_cast<uint32_t>(n) : 0u;
    record->refCount = 1;
}

// ---- conversions and measures ----

CL_BUILTIN(F_Chr) {
    uint32_t code = static_cast<uint32_t>(Arg_Int32(argc, args, 0));
    int32_t signedCode = static_cast<int32_t>(code);
    unsigned char bytes[4] = {};
    if (signedCode <= 0x7F) {
        bytes[0] = static_cast<unsigned char>(code & 0x7F);
    } else if (signedCode <= 0x7FF) {
        bytes[0] = static_cast<unsigned char>(0xC0 | ((code >> 6) & 0x1F));
        bytes[1] = static_cast<unsigned char>(0x80 | (code & 0x3F));
    } else {
        // Always three bytes, even when the low 16 bits alone would fit in fewer.
        bytes[0] = static_cast<unsigned char>(0xE0 | ((code >> 12) & 0x0F));
        bytes[1] = static_cast<unsigned char>(0x80 | ((code >> 6) & 0x3F));
        bytes[2] = static_cast<unsigned char>(0x80 | (code & 0x3F));
    }
    Result_String(result, reinterpret_cast<const char*>(bytes));
}

// One raw byte, not encoded: the result may well be malformed UTF-8.
CL_BUILTIN(F_AnsiChar) {
    char bytes[2] = {static_cast<char>(Arg_Int32(argc, args, 0) & 0xFF), 0};
    Result_String(result, bytes);
}

CL_BUILTIN(F_Ord) {
    const char* text = Arg_String(argc, args, 0);
    Result_Real(result, *text ? UTF8_DecodeChar(&text) : 0);
}

CL_BUILTIN(F_StringLength) { Result_Real(result, UTF8_Length(Arg_String(argc, args, 0))); }

CL_BUILTIN(F_StringByteLength) { Result_Real(result, static_cast<double>(strlen(Arg_String(argc, args, 0)))); }

// Fixed-point text right-aligned in total + decimals characters. Width and decimals are held to 200 so
// the text stays small (a negative width aligns left, as a "%-Nf" format does).
CL_BUILTIN(F_StringFormat) {
    if (argc >= 1 && RValue_Kind(Arg_Value(argc, args, 0)) == VALUE_STRING) {
        Result_Copy(result, Arg_Value(argc, args, 0));
        return;
    }
    double value = Arg_Real(argc, args, 0);
    int64_t total = Arg_Int32(argc, args, 1);
    int64_t decimals = Arg_Int32(argc, args, 2);
    int32_t width = static_cast<int32_t>(std::clamp<int64_t>(total + decimals, -200, 200));
    int32_t digits = static_cast<int32_t>(std::clamp<int64_t>(decimals, 0, 200));
    char text[1024];  // 309 digits of the largest double, the point, 200 decimals
    Crt_Snprintf(text, sizeof text, "%*.*f", width, digits, value);
    Result_String(result, text);
}

// ---- search and indexed access ----

// The four below find positions through text_positions.h: a text read over and over by position is not walked
// from its start at every call.

CL_BUILTIN(F_StringPos) {
    const char* sub = Arg_String(argc, args, 0);
    const char* text = Arg_String(argc, args, 1);
    Result_Real(result, TextPositions_Find(Arg_Value(argc, args, 1), text, sub) + 1);
}

CL_BUILTIN(F_StringCharAt) {
    const char* text = Arg_String(argc, args, 0);
    int32_t index = std::max(Arg_Int32(argc, args, 1), 1);
    const char* p = TextPositions_At(Arg_Value(argc, args, 0), text, index - 1);
    SetBytes(result, p, p + (*p ? UTF8_SequenceBytes(reinterpret_cast<const unsigned char*>(p)) : 0));
}

CL_BUILTIN(F_StringOrdAt) {
    const char* text = Arg_String(argc, args, 0);
    int32_t index = std::max(Arg_Int32(argc, args, 1), 1);
    const char* p = TextPositions_At(Arg_Value(argc, args, 0), text, index - 1);
    Result_Real(result, *p ? UTF8_DecodeChar(&p) : -1);
}

// The in-place forms (function_table.h) of the four above and of string_length: a text argument that is a string
// value and whole-number positions, answered where they lie as the routines answer them; the text's reference let
// go as the call's release of its arguments lets it go. Other kinds are the routines' to read or refuse.
namespace {

// Argument k when it is a string value (its text, "" for none, as Arg_String reads it), else false.
inline bool InPlaceText(const uint8_t* sp, int k, RValue* value, const char** text) {
    if (InPlace_Kind(sp, k) != VALUE_STRING) return false;
    *value = InPlace_Value(sp, k);
    const char* held = value->val.string ? value->val.string->text : nullptr;
    *text = held ? held : "";
    return true;
}

inline RValue TextResult(RValueString* record) {
    RValue out;
    out.val.int64 = 0;
    out.val.string = record;
    out.flags = 0;
    out.kind = VALUE_STRING;
    return out;
}

inline const char* PastCharacter(const char* p) {
    return p + (*p ? UTF8_SequenceBytes(reinterpret_cast<const unsigned char*>(p)) : 0);
}

}  // namespace

uint8_t* StringLength_InPlace(uint8_t* sp, int32_t n) {
    RValue value;
    const char* text;
    if (n != 1 || !InPlaceText(sp, 0, &value, &text)) return nullptr;
    const RValue out = InPlace_RealValue(UTF8_Length(text));
    RValue_Free(&value);
    return InPlace_Put(sp, out);
}

uint8_t* StringPos_InPlace(uint8_t* sp, int32_t n) {
    RValue subValue, value;
    const char *sub, *text;
    if (n != 2 || !InPlaceText(sp, 0, &subValue, &sub) || !InPlaceText(sp, 1, &value, &text)) return nullptr;
    const RValue out = InPlace_RealValue(TextPositions_Find(&value, text, sub) + 1);
    RValue_Free(&subValue);
    RValue_Free(&value);
    return InPlace_Put(sp + 16, out);
}

// The character at a whole position of a text (the first for positions below 1), made into the result by `make`
// from its first byte.
template <typename Make>
uint8_t* CharacterAt_InPlace(uint8_t* sp, int32_t n, Make make) {
    RValue value;
    const char* text;
    int32_t index;
    if (n != 2 || !InPlace_Whole(sp, 1, &index) || !InPlaceText(sp, 0, &value, &text)) return nullptr;
    const RValue out = make(TextPositions_At(&value, text, std::max(index, 1) - 1));
    RValue_Free(&value);
    return InPlace_Put(sp + 16, out);
}

uint8_t* StringCharAt_InPlace(uint8_t* sp, int32_t n) {
    return CharacterAt_InPlace(sp, n, [](const char* p) {
        return TextResult(TextPositions_Piece(p, static_cast<size_t>(PastCharacter(p) - p)));
    });
}

uint8_t* StringOrdAt_InPlace(uint8_t* sp, int32_t n) {
    return CharacterAt_InPlace(sp, n, [](const char* p) { return InPlace_RealValue(*p ? UTF8_DecodeChar(&p) : -1); });
}

uint8_t* StringCopy_InPlace(uint8_t* sp, int32_t n) {
    RValue value;
    const char* text;
    int32_t index, count;
    if (n != 3 || !InPlace_Whole(sp, 1, &index) || !InPlace_Whole(sp, 2, &count) || !InPlaceText(sp, 0, &value, &text))
        return nullptr;
    index = std::max(index, 1);
    count = std::max(count, 0);
    const char* begin = TextPositions_At(&value, text, index - 1);
    // A piece of ASCII characters ends count bytes on; any other is found as the routine finds it.
    const auto* piece = reinterpret_cast<const unsigned char*>(begin);
    const char* end = strnlen(begin, static_cast<size_t>(count)) == static_cast<size_t>(count) &&
                              UTF8_AsciiBytes(piece, static_cast<size_t>(count))
                          ? begin + count
                          : TextPositions_At(&value, text, int64_t(index) - 1 + count);
    const RValue out = TextResult(TextPositions_Piece(begin, static_cast<size_t>(end - begin)));
    RValue_Free(&value);
    return InPlace_Put(sp + 32, out);
}

CL_BUILTIN(F_StringByteAt) {
    const char* text = Arg_String(argc, args, 0);
    int64_t length = static_cast<int64_t>(strlen(text));
    if (length == 0) return;
    int64_t index = std::clamp<int64_t>(Arg_Int32(argc, args, 1), 1, length);
    Result_Real(result, static_cast<int8_t>(text[index - 1]));
}

CL_BUILTIN(F_StringSetByteAt) {
    const char* text = Arg_String(argc, args, 0);
    int32_t index = Arg_Int32(argc, args, 1);
    int32_t byte = Arg_Int32(argc, args, 2);
    std::string copy = text;
    if (index < 1 || static_cast<size_t>(index) > copy.size()) {
        Code_RuntimeError("string_set_byte_at : index beyond end of string", false);
    } else {
        copy[static_cast<size_t>(index) - 1] = static_cast<char>(byte & 0xFF);  // a 0 ends the text there
    }
    SetText(result, copy);
}

CL_BUILTIN(F_StringCopy) {
    const char* text = Arg_String(argc, args, 0);
    int32_t index = std::max(Arg_Int32(argc, args, 1), 1);
    int32_t count = std::max(Arg_Int32(argc, args, 2), 0);
    RValue* value = Arg_Value(argc, args, 0);
    const char* begin = TextPositions_At(value, text, index - 1);
    SetBytes(result, begin, TextPositions_At(value, text, int64_t(index) - 1 + count));
}

// Overlapping matches count: each search restarts one character after the last match's start.
CL_BUILTIN(F_StringCount) {
    const char* sub = Arg_String(argc, args, 0);
    const char* text = Arg_String(argc, args, 1);
    int32_t m = UTF8_Length(sub);
    int32_t count = 0;
    for (const char* p = text; *p; UTF8_DecodeChar(&p))
        if (MatchesAt(p, sub, m)) count++;
    Result_Real(result, count);
}

// ---- editing ----

CL_BUILTIN(F_StringInsert) {
    const char* sub = Arg_String(argc, args, 0);
    const char* text = Arg_String(argc, args, 1);
    int32_t index = std::max(Arg_Int32(argc, args, 2), 1);
    const char* at = SkipChars(text, index - 1);
    std::string out(text, static_cast<size_t>(at - text));
    out += sub;
    out += at;
    SetText(result, out);
}

CL_BUILTIN(F_StringDelete) {
    const char* text = Arg_String(argc, args, 0);
    int32_t index = Arg_Int32(argc, args, 1);
    int32_t count = Arg_Int32(argc, args, 2);
    int32_t characters = UTF8_Length(text);
    int64_t first = static_cast<int64_t>(index) - 1;
    if (first < 0 || first >= characters || count <= 0) {
        Result_String(result, text);
        return;
    }
    const char* from = SkipChars(text, first);
    const char* to = SkipChars(from, count);
    std::string out(text, static_cast<size_t>(from - text));
    out += to;
    SetText(result, out);
}

CL_BUILTIN(F_StringRepeat) {
    char* out = String_Repeat(Arg_String(argc, args, 0), Arg_Int32(argc, args, 1), "string_repeat");
    RValue_MakeStringAdopting(&result, out);
}

static void Replace(RValue& result, int32_t argc, RValue* args, bool all, const char* name) {
    const char* text = Arg_String(argc, args, 0);
    const char* sub = Arg_String(argc, args, 1);
    const char* with = Arg_String(argc, args, 2);
    if (!*sub) {
        Result_String(result, text);
        return;
    }
    std::string out;
    if (!ReplaceText(out, text, sub, with, all)) {
        TooLong(name);
        Result_String(result, text);
        return;
    }
    SetText(result, out);
}

CL_BUILTIN(F_StringReplace) { Replace(result, argc, args, false, "string_replace"); }
CL_BUILTIN(F_StringReplaceAll) { Replace(result, argc, args, true, "string_replace_all"); }

CL_BUILTIN(F_StringLower) { MapCase(result, Arg_String(argc, args, 0), utf8proc_tolower); }
// utf8proc gives the capital sharp s for ß, which Unicode's simple mapping leaves alone.
CL_BUILTIN(F_StringUpper) {
    MapCase(result, Arg_String(argc, args, 0), [](utf8proc_int32_t c) { return c == 0xDF ? c : utf8proc_toupper(c); });
}

CL_BUILTIN(F_StringLetters) { Filter(result, Arg_String(argc, args, 0), IsLetter); }
CL_BUILTIN(F_StringDigits) { Filter(result, Arg_String(argc, args, 0), IsDigit); }
CL_BUILTIN(F_StringLettersDigits) {
    Filter(result, Arg_String(argc, args, 0), [](char c) { return IsLetter(c) || IsDigit(c); });
}
