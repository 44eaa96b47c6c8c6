/*
 * Implements the String constructor, the own-property lookup of String objects and the methods of
 * String.prototype. Text is held as UTF-8, while scripts count in UTF-16 units, so the methods
 * that take or return positions expand the text to units, work there and encode the outcome again.
 * Trimming, case mapping, splitting and replacing work on the UTF-8 text directly. Most methods
 * begin by converting their receiver through Str_Receiver and return at once when that reports
 * failure, leaving the result alone. The table at the end is what JS_InitString installs on the
 * prototype.
 */
#include "script/argument_helpers.h"
#include "script/js_string.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include <utf8proc.h>

#include <algorithm>
#include <vector>

#include "platform/crt.h"
#include "script/js_object.h"
#include "script/js_setup.h"

namespace {

// One character of a UTF-8 text: its code point and the bytes it takes (never past the terminator).
uint32_t Str_Decode(const char* text, size_t* length) {
    // The lead byte alone decides how many bytes follow. The bytes E2 82 AC give 2, then 0x82,
    // then 0x20AC, with a length of 3. Following bytes are not checked, and a stray continuation
    // byte counts as a character of its own value. At the terminator the length is still 1, so
    // callers must test for the end before decoding.
    const unsigned char c = static_cast<unsigned char>(text[0]);
    int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
    uint32_t code = extra == 3 ? (c & 0x07) : extra == 2 ? (c & 0x0F) : extra == 1 ? (c & 0x1F) : c;
    size_t used = 1;
    for (int i = 0; i < extra && text[used] != '\0'; ++i, ++used) code = (code << 6) | (text[used] & 0x3F);
    *length = used;
    return code;
}

// Appends one code point as one to four bytes; 0x1F600 becomes F0 9F 98 80. Surrogate halves are
// not refused but take the three-byte form, which Str_Decode reads back, so a lone half survives a
// round trip. Values from 0x200000 up add nothing, and Str_Decode can't produce them.
void Str_Encode(std::string* out, uint32_t c) {
    if (c < 0x80) {
        out->push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out->push_back(static_cast<char>(0xC0 | (c >> 6)));
        out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out->push_back(static_cast<char>(0xE0 | (c >> 12)));
        out->push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x200000) {
        out->push_back(static_cast<char>(0xF0 | (c >> 18)));
        out->push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out->push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

}  // namespace

// Code points above 0xFFFF need a surrogate pair and count twice: "a" followed by U+1F600 is 5
// bytes but 3 units. The count must agree with Str_ToUnits, since JS_String_Construct creates
// index names from it and JS_String_GetOwnProperty looks those names up in the units. A null text
// is accepted.
int32_t JS_String_Utf16Length(const char* text) {
    int32_t units = 0;
    for (const char* p = text ? text : ""; *p;) {
        size_t length;
        units += Str_Decode(p, &length) > 0xFFFF ? 2 : 1;
        p += length;
    }
    return units;
}

CL_BUILTIN(JS_String_Call) {
    if (argc < 1 || JS_IsUnset(Arg_Value(argc, args, 0))) {
        Result_String(result, "");
        return;
    }
    RValue text;
    JS_SetUnset(&text);
    // Only a value that has no primitive form raises the TypeError here. Otherwise the converted
    // text is moved into the result, which then owns it, so there is no release on that path.
    if (JS_ToString(&text, Arg_Value(argc, args, 0)) == JS_NO_PRIMITIVE) {
        JS_Release(&text);
        JS_ThrowTypeError("NoMessage");
        return;
    }
    Result_Release(result);
    result = text;
}

CL_BUILTIN(JS_String_Construct) {
    std::string text;
    if (argc >= 1) {
        RValue value;
        JS_SetUnset(&value);
        const int32_t code = JS_ToString(&value, Arg_Value(argc, args, 0));
        // The conversion ran script code that left an exception pending. It must reach the caller
        // as it is, so nothing else is thrown and the result isn't touched.
        if (code == JS_PENDING) {
            JS_Release(&value);
            return;
        }
        if (code == JS_NO_PRIMITIVE) {
            JS_Release(&value);
            JS_ThrowTypeError("Could not convert argument to a string in new String");
            return;
        }
        const char* s = RValue_GetCString(&value);
        // Copied into the local string before the value is released, because the pointer belongs
        // to the value.
        text = s ? s : "";
        JS_Release(&value);
    }
    KXObjectBase* object = JS_NewObjectWithPrototype(g_Script.js.stringPrototype, "String");
    // From here on the object's own properties are looked up by JS_String_GetOwnProperty, which
    // works out single characters on demand.
    object->AddPointer("[[GetOwnProperty]]", reinterpret_cast<void*>(&JS_String_GetOwnProperty), 0);
    object->AddText("[[PrimitiveValue]]", text.c_str(), 0);
    const int32_t units = JS_String_Utf16Length(text.c_str());
    RValue undefined;
    RValue_SetUndefined(&undefined);
    // Each unit gets an index name holding undefined, so the indices exist as own properties. The
    // characters aren't stored: the lookup routine takes an undefined value as the sign to compute
    // the character from "[[PrimitiveValue]]".
    for (int32_t i = 0; i < units; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "%d", i);
        object->AddValue(name, &undefined, static_cast<int32_t>(kJsAttrAll));
    }
    object->AddReal("length", units, 0);
    Result_Release(result);
    JS_MakeObjectValue(&result, object);
}

CL_BUILTIN(JS_String_FromCharCode) {
    std::string text;
    uint32_t pendingHigh = 0;
    for (int32_t i = 0; i < argc; ++i) {
        RValue number;
        JS_SetUnset(&number);
        JS_ToNumber(&number, Arg_Value(argc, args, i));
        const double x = RValue_Kind(&number) == VALUE_REAL ? number.val.real : 0;
        JS_Release(&number);
        // Wraps the number to 16 bits. Adding 65536 after the remainder makes negative numbers
        // positive before the mask: -1 becomes 65535, and 65601 becomes 65, the letter A. NaN and
        // the infinities give 0.
        const uint32_t unit = std::isfinite(x) ? static_cast<uint32_t>(static_cast<int64_t>(std::fmod(std::trunc(x), 65536.0) + 65536.0)) & 0xFFFF : 0;
        // The text is passed on as a terminated string, so a unit 0 can't be held in it and ends
        // the result. A high surrogate still waiting at that point is lost too.
        if (unit == 0) break;
        if (pendingHigh != 0) {
            if (unit >= 0xDC00 && unit <= 0xDFFF) {
                // Joins the two halves: 0xD83D and 0xDE00 give 0x10000 + 0xF400 + 0x200, which is
                // 0x1F600.
                Str_Encode(&text, 0x10000 + ((pendingHigh - 0xD800) << 10) + (unit - 0xDC00));
                pendingHigh = 0;
                continue;
            }
            pendingHigh = 0;  // a high surrogate without its low half is dropped
        }
        // A high surrogate waits for the next argument. When it is the last one there is nothing
        // to wait for, and it is written as a lone half.
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < argc) {
            pendingHigh = unit;
            continue;
        }
        Str_Encode(&text, unit);
    }
    Result_String(result, text.c_str());
}

// Serves both toString and valueOf. It reads the stored primitive and doesn't convert the receiver
// with JS_ToString, because that conversion can itself call toString and would end up here again.
// Receivers of another class are refused with a TypeError.
CL_BUILTIN(JS_String_ValueOf) {
    KXObjectBase* object = JS_SelfObject(self);
    if (object == nullptr || std::strcmp(JS_GetClass(object), "String") != 0) {
        JS_ThrowTypeError("NoMessage");
        return;
    }
    RValue value;
    JS_GetOwnProperty(object, &value, "[[PrimitiveValue]]");
    const char* s = RValue_Kind(&value) == VALUE_STRING ? RValue_GetCString(&value) : "";
    Result_String(result, s ? s : "");
    JS_Release(&value);
}

namespace {

using Units = std::vector<uint16_t>;

Units Str_ToUnits(const std::string& text) {
    Units units;
    for (const char* p = text.c_str(); *p;) {
        size_t length;
        const uint32_t c = Str_Decode(p, &length);
        p += length;
        if (c > 0xFFFF) {
            // Splits a code point into its pair: 0x1F600 less 0x10000 is 0xF600, whose upper ten
            // bits give D83D and lower ten bits DE00. The low half needs no subtraction, as
            // 0x10000 has no bits there.
            units.push_back(static_cast<uint16_t>(0xD800 | (((c - 0x10000) >> 10) & 0x3FF)));
            units.push_back(static_cast<uint16_t>(0xDC00 | (c & 0x3FF)));
        } else {
            units.push_back(static_cast<uint16_t>(c));
        }
    }
    return units;
}

// Units from..from+count to UTF-8: pairs combine, a high surrogate before a non-low unit is dropped, lone
// halves are written by themselves. A unit 0 ends the text.
std::string Str_FromUnits(const Units& units, size_t from, size_t count) {
    std::string out;
    // The end is cut to the units available, so a count reaching past the text is harmless. The
    // start may equal the size, which yields no units.
    const size_t end = std::min(units.size(), from + count);
    for (size_t i = from; i < end; ++i) {
        const uint32_t u = units[i];
        if (u == 0) break;
        // The test uses the end of the range, not of the text. A range that cuts a pair in two
        // therefore keeps the high half as a lone unit and doesn't look at the unit beyond.
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < end) {
            const uint32_t next = units[i + 1];
            if (next >= 0xDC00 && next <= 0xDFFF) {
                Str_Encode(&out, 0x10000 + ((u - 0xD800) << 10) + (next - 0xDC00));
                ++i;
            }
            continue;
        }
        Str_Encode(&out, u);
    }
    return out;
}

// JS_ToString of a value into text; the conversion's code.
int32_t Str_Text(const RValue* value, std::string* out) {
    RValue text;
    JS_SetUnset(&text);
    const int32_t code = JS_ToString(&text, value);
    const char* s = RValue_GetCString(&text);
    *out = s ? s : "";
    JS_Release(&text);
    return code;
}

// The receiver text of a method: this converted to text. A failed conversion throws when asked to.
bool Str_Receiver(CInstance* self, std::string* out, bool throwOnFailure) {
    RValue thisValue;
    JS_MakeObjectValue(&thisValue, JS_SelfObject(self));
    const int32_t code = Str_Text(&thisValue, out);
    if (code == JS_NO_PRIMITIVE && throwOnFailure) {
        JS_ThrowTypeError("NoMessage");
        return false;
    }
    return code != JS_PENDING;
}

int32_t Str_Position(const RValue* value) { return Crt_DoubleToInt32(JS_ToInteger(value)); }

// An argument passed explicitly as undefined counts as missing, so slice(1, undefined) runs to the
// end just like slice(1).
bool Str_IsMissing(int32_t argc, RValue* args, int32_t i) {
    return i >= argc || RValue_Kind(Arg_Value(argc, args, i)) == VALUE_UNDEFINED;
}

int64_t Str_Clamp(int64_t v, int64_t lo, int64_t hi) { return v < lo ? lo : v > hi ? hi : v; }

bool Str_MatchAt(const Units& s, const Units& t, size_t k) {
    // The length test has to come first, since std::equal reads as many units as the search text
    // holds. An empty search text matches at every position up to and including the end.
    if (k + t.size() > s.size()) return false;
    return std::equal(t.begin(), t.end(), s.begin() + static_cast<std::ptrdiff_t>(k));
}

}  // namespace

void JS_String_GetOwnProperty(KXObjectBase* object, RValue* out, const char* name) {
    // The plain object lookup is called directly, because this routine is itself the object's
    // "[[GetOwnProperty]]". A property found with a real value is final; only an absent or
    // undefined one goes on to the index handling.
    JS_Object_GetOwnProperty(object, out, name);
    if (!JS_IsUnset(out) && RValue_Kind(out) != VALUE_UNDEFINED) return;
    JS_Release(out);
    JS_SetUnset(out);
    double index = 0;
    if (name == nullptr || !JS_IsIndexName(name, false, &index)) return;
    char canonical[32];
    // Only the usual spelling of a number names a character. "01" parses as 1, prints back as "1"
    // and so differs, and the property is reported as unset.
    std::snprintf(canonical, sizeof canonical, "%.0f", index);
    if (std::strcmp(canonical, name) != 0) return;
    RValue primitive;
    JS_Object_GetOwnProperty(object, &primitive, "[[PrimitiveValue]]");
    const char* text = RValue_Kind(&primitive) == VALUE_STRING ? RValue_GetCString(&primitive) : "";
    // The whole text is expanded for every character read, so the cost of one index grows with the
    // length of the text.
    const Units units = Str_ToUnits(text ? text : "");
    JS_Release(&primitive);
    if (index >= static_cast<double>(units.size())) {
        RValue_SetUndefined(out);
        return;
    }
    // One unit is taken, not one code point, so an index that falls on half of a surrogate pair
    // returns that half alone.
    const std::string one = Str_FromUnits(units, static_cast<size_t>(index), 1);
    RValue_SetUndefined(out);
    RValue_MakeString(out, one.c_str());
    out->flags = RVALUE_FLAG_ENUMERABLE;
}

namespace {
// A position outside the text gives 0, the same answer as a unit of value 0. JS_String_CharAt
// relies on this to add no character.
uint32_t Str_UnitAt(const Units& units, int64_t pos) {
    return pos < 0 || pos >= static_cast<int64_t>(units.size()) ? 0 : units[static_cast<size_t>(pos)];
}
}  // namespace

CL_BUILTIN(JS_String_CharAt) {
    std::string text;
    if (!Str_Receiver(self, &text, true)) return;
    const Units units = Str_ToUnits(text);
    const uint32_t u = Str_UnitAt(units, Str_Position(Arg_Value(argc, args, 0)));
    std::string out;
    if (u != 0) Str_Encode(&out, u);
    Result_String(result, out.c_str());
}

CL_BUILTIN(JS_String_CharCodeAt) {
    std::string text;
    if (!Str_Receiver(self, &text, true)) return;
    Result_Real(result, Str_UnitAt(Str_ToUnits(text), Str_Position(Arg_Value(argc, args, 0))));
}

CL_BUILTIN(JS_String_Concat) {
    std::string text;
    if (!Str_Receiver(self, &text, false)) return;
    for (int32_t i = 0; i < argc; ++i) {
        std::string piece;
        // Arguments are converted from left to right. The first one that leaves an exception
        // pending stops the work, and the pieces gathered so far are discarded.
        if (Str_Text(Arg_Value(argc, args, i), &piece) == JS_PENDING) return;
        text += piece;
    }
    Result_String(result, text.c_str());
}

CL_BUILTIN(JS_String_IndexOf) {
    std::string text, search;
    if (!Str_Receiver(self, &text, false)) return;
    if (Str_Text(Arg_Value(argc, args, 0), &search) == JS_PENDING) return;
    const Units s = Str_ToUnits(text), t = Str_ToUnits(search);
    // The start is brought into the text, so a negative one means 0 and one past the end means the
    // length. An empty search text then matches at the start itself: looking for it in "abc" from
    // 10 gives 3.
    const int64_t start = Str_Clamp(argc >= 2 ? Str_Position(Arg_Value(argc, args, 1)) : 0, 0, static_cast<int64_t>(s.size()));
    for (int64_t k = start; k + static_cast<int64_t>(t.size()) <= static_cast<int64_t>(s.size()); ++k)
        if (Str_MatchAt(s, t, static_cast<size_t>(k))) {
            Result_Real(result, static_cast<double>(k));
            return;
        }
    Result_Real(result, -1);
}

CL_BUILTIN(JS_String_LastIndexOf) {
    std::string text, search;
    if (!Str_Receiver(self, &text, false)) return;
    if (Str_Text(Arg_Value(argc, args, 0), &search) == JS_PENDING) return;
    const Units s = Str_ToUnits(text), t = Str_ToUnits(search);
    // Set in advance, so that both the early return and a search that runs out leave -1.
    Result_Real(result, -1);
    if (t.size() > s.size()) return;
    int64_t start = argc >= 2 ? Str_Position(Arg_Value(argc, args, 1)) : static_cast<int64_t>(s.size());
    // The last possible match starts at the text's length less the search length; the size test
    // above keeps that difference from wrapping below zero. For "abc" in "abcabc" the start 6
    // becomes 3, which matches, while a given start of 2 walks down to 0.
    start = Str_Clamp(start, 0, static_cast<int64_t>(s.size() - t.size()));
    for (int64_t k = start; k >= 0; --k)
        if (Str_MatchAt(s, t, static_cast<size_t>(k))) {
            Result_Real(result, static_cast<double>(k));
            return;
        }
}

CL_BUILTIN(JS_String_LocaleCompare) {
    std::string text, that;
    if (!Str_Receiver(self, &text, false)) return;
    if (Str_Text(Arg_Value(argc, args, 0), &that) == JS_PENDING) return;
    // No locale is involved: byte order in UTF-8 is code point order, so "B" sorts before "a".
    // Only the sign of strcmp is defined, hence the reduction to -1, 0 or 1 below.
    const int c = std::strcmp(text.c_str(), that.c_str());  // unsigned bytes, shorter prefix first
    Result_Real(result, c < 0 ? -1 : c > 0 ? 1 : 0);
}

CL_BUILTIN(JS_String_Slice) {
    std::string text;
    if (!Str_Receiver(self, &text, false)) return;
    const Units units = Str_ToUnits(text);
    const int64_t n = static_cast<int64_t>(units.size());
    // Negative positions count from the end and stop at 0, the others stop at the length. For
    // "hello", slice(-3, -1) becomes 2 to 4 and gives "ll". An end before the start gives a count
    // of 0, not a swap as in substring.
    auto relative = [n](int64_t v) { return v < 0 ? std::max<int64_t>(n + v, 0) : std::min(v, n); };
    const int64_t from = relative(Str_Position(Arg_Value(argc, args, 0)));
    const int64_t to = Str_IsMissing(argc, args, 1) ? n : relative(Str_Position(Arg_Value(argc, args, 1)));
    const std::string out = Str_FromUnits(units, static_cast<size_t>(from), static_cast<size_t>(std::max<int64_t>(to - from, 0)));
    Result_String(result, out.c_str());
}

CL_BUILTIN(JS_String_Substring) {
    std::string text;
    if (!Str_Receiver(self, &text, false)) return;
    const Units units = Str_ToUnits(text);
    const int64_t n = static_cast<int64_t>(units.size());
    int64_t from = Str_Clamp(Str_Position(Arg_Value(argc, args, 0)), 0, n);
    int64_t to = Str_IsMissing(argc, args, 1) ? n : Str_Clamp(Str_Position(Arg_Value(argc, args, 1)), 0, n);
    // Reversed positions are exchanged after clamping, so substring(4, 1) of "hello" takes 1 to 4
    // and gives "ell". Negative positions have already become 0 rather than counting from the end.
    if (from > to) std::swap(from, to);
    const std::string out = Str_FromUnits(units, static_cast<size_t>(from), static_cast<size_t>(to - from));
    Result_String(result, out.c_str());
}

namespace {
void Str_MapCase(RValue& result, CInstance* self, bool upper) {
    std::string text;
    if (!Str_Receiver(self, &text, false)) return;
    std::string out;
    for (const char* p = text.c_str(); *p;) {
        size_t length;
        const uint32_t c = Str_Decode(p, &length);
        p += length;
        const utf8proc_int32_t code = static_cast<utf8proc_int32_t>(c);
        // Lone surrogate halves and values beyond Unicode are not valid for utf8proc and are
        // copied unchanged. The mapping is one code point to one, so the number of characters
        // stays the same, though their byte lengths may differ.
        const bool valid = utf8proc_codepoint_valid(code);
        Str_Encode(&out, valid ? static_cast<uint32_t>(upper ? utf8proc_toupper(code) : utf8proc_tolower(code)) : c);
    }
    Result_String(result, out.c_str());
}

bool Str_IsTrimSpace(uint32_t c) {
    return c == 9 || c == 10 || c == 12 || c == 13 || c == 32 || c == 0xA0 || c == 0x2028 || c == 0x2029;
}
}  // namespace

CL_BUILTIN(JS_String_ToLowerCase) { Str_MapCase(result, self, false); }
CL_BUILTIN(JS_String_ToUpperCase) { Str_MapCase(result, self, true); }

CL_BUILTIN(JS_String_Trim) {
    std::string text;
    if (!Str_Receiver(self, &text, false)) return;
    // One forward pass finds both ends: begin stays at the first character that isn't space, end
    // moves past each later one. For "  a b " they become 2 and 5, giving "a b". Both are byte
    // offsets at character borders, so no character is cut.
    size_t begin = std::string::npos, end = 0;
    for (size_t at = 0; at < text.size();) {
        size_t length;
        const uint32_t c = Str_Decode(text.c_str() + at, &length);
        if (!Str_IsTrimSpace(c)) {
            if (begin == std::string::npos) begin = at;
            end = at + length;
        }
        at += length;
    }
    Result_String(result, begin == std::string::npos ? "" : text.substr(begin, end - begin).c_str());
}

CL_BUILTIN(JS_String_Split) {
    std::string text;
    if (!Str_Receiver(self, &text, true)) return;
    RValue arrayValue;
    RValue_SetUndefined(&arrayValue);
    KXObjectBase* storage = nullptr;
    {
        KXObjectBase* array = JS_NewArray(0);
        storage = JS_ArrayStorage(array);
        JS_MakeObjectValue(&arrayValue, array);
    }
    uint64_t limit = UINT64_MAX;
    if (argc >= 2) {
        RValue l;
        JS_SetUnset(&l);
        JS_ToUint32(&l, Arg_Value(argc, args, 1));
        limit = static_cast<uint64_t>(KXGetReal(&l, 0));
        JS_Release(&l);
    }
    std::string separator;
    if (argc >= 1) {
        const int32_t code = Str_Text(Arg_Value(argc, args, 0), &separator);
        if (code == JS_PENDING) return;
        if (code == JS_NO_PRIMITIVE) {
            JS_ThrowTypeError("NoMessage");
            return;
        }
    }
    // Puts the piece in the next free place of the array; the local value is released afterwards.
    auto append = [&](const std::string& piece) {
        RValue v;
        RValue_SetUndefined(&v);
        RValue_MakeString(&v, piece.c_str());
        JS_ArrayStorage_Put(storage, storage->slotCount, &v);
        JS_Release(&v);
    };
    if (limit == 0) {
    } else if (argc < 1) {
        append(text);
    } else if (text.empty()) {
        // Splitting an empty text with a non-empty separator gives an array holding that text;
        // with an empty separator the array stays empty.
        if (!separator.empty()) append(text);
    } else {
        size_t p = 0, q = 0;
        const size_t size = text.size();
        uint64_t stored = 0;
        bool done = false;
        while (q != size && !done) {
            const bool match = q + separator.size() <= size && text.compare(q, separator.size(), separator) == 0;
            const size_t e = q + separator.size();
            // A match ending where the piece began can only come from an empty separator, and
            // stepping on keeps the loop from standing still. That way "abc" falls into "a", "b"
            // and "c", the last one added after the loop.
            if (!match || e == p) {
                ++q;
                continue;
            }
            append(text.substr(p, q - p));
            // Reaching the limit also suppresses the remainder: "a,b,c" with a limit of 2 gives
            // "a" and "b" only.
            if (++stored >= limit) done = true;
            p = q = e;
        }
        if (!done) append(text.substr(p));
    }
    Result_Release(result);
    result = arrayValue;
}

CL_BUILTIN(JS_String_Replace) {
    std::string text, search;
    if (!Str_Receiver(self, &text, true)) return;
    const int32_t code = Str_Text(Arg_Value(argc, args, 0), &search);
    if (code == JS_PENDING) return;
    if (code == JS_NO_PRIMITIVE) {
        JS_ThrowTypeError("NoMessage");
        return;
    }
    // Only the first occurrence is replaced. When there is none, the replacement is neither called
    // nor converted, so it has no side effects.
    const size_t at = text.find(search);
    if (at == std::string::npos) {
        Result_String(result, text.c_str());
        return;
    }
    const std::string before = text.substr(0, at), after = text.substr(at + search.size());
    std::string replacement;
    const RValue* replaceValue = Arg_Value(argc, args, 1);
    if (JS_IsCallable(replaceValue)) {
        RValue argv[3];
        RValue_SetUndefined(&argv[0]);
        RValue_MakeString(&argv[0], search.c_str());
        RValue_InitReal(&argv[1], static_cast<double>(at));
        argv[1].flags = 0;
        RValue_SetUndefined(&argv[2]);
        RValue_MakeString(&argv[2], text.c_str());
        RValue out;
        RValue_SetUndefined(&out);
        // The function receives the matched text, the position and the whole text. The two strings
        // are released right after the call, whatever its outcome; the number holds nothing to
        // release.
        const int32_t called = JS_Call(JS_SelfObject(self), &out, replaceValue->val.object, 3, argv);
        JS_Release(&argv[0]);
        JS_Release(&argv[2]);
        if (called == JS_PENDING) {
            JS_Release(&out);
            return;
        }
        // The returned text is used literally. The $ patterns below apply only to a replacement
        // that isn't a function.
        Str_Text(&out, &replacement);
        JS_Release(&out);
    } else {
        std::string pattern;
        if (Str_Text(replaceValue, &pattern) == JS_NO_PRIMITIVE) {
            JS_ThrowTypeError("NoMessage");
            return;
        }
        for (size_t i = 0; i < pattern.size(); ++i) {
            // A $ at the very end has no partner and is kept. Inserted text goes to a separate
            // string and isn't scanned again, so a $ that comes from the search or the source text
            // has no effect.
            if (pattern[i] != '$' || i + 1 >= pattern.size()) {
                replacement += pattern[i];
                continue;
            }
            const char next = pattern[i + 1];
            if (next == '$') replacement += '$';
            else if (next == '&') replacement += search;
            else if (next == '`') replacement += before;
            else if (next == '\'') replacement += after;
            else {
                // Any other pair is kept as written, so "$1" stays "$1". As for the known ones,
                // replacing "b" in "abc" by "[$&$$]" gives "a[b$]c".
                replacement += '$';
                replacement += next;
            }
            ++i;
        }
    }
    Result_String(result, (before + replacement + after).c_str());
}

// The rows bound to JS_Unimplemented throw when called. Keep the size equal to the number of rows:
// with too few, the spare entries would have null names and routines, and JS_InitString would pass
// them on to JS_AddMethod.
const JsStaticEntry kJsStringPrototypeMembers[19] = {
    {"toString", JS_String_ValueOf, 0},       {"valueOf", JS_String_ValueOf, 0},
    {"charAt", JS_String_CharAt, 1},          {"charCodeAt", JS_String_CharCodeAt, 1},
    {"concat", JS_String_Concat, 1},          {"indexOf", JS_String_IndexOf, 1},
    {"lastIndexOf", JS_String_LastIndexOf, 1}, {"localeCompare", JS_String_LocaleCompare, 1},
    {"match", JS_Unimplemented, 1},           {"replace", JS_String_Replace, 1},
    {"search", JS_Unimplemented, 1},          {"slice", JS_String_Slice, 2},
    {"split", JS_String_Split, 2},            {"substring", JS_String_Substring, 2},
    {"toLowerCase", JS_String_ToLowerCase, 0}, {"toLocaleLowerCase", JS_Unimplemented, 0},
    {"toUpperCase", JS_String_ToUpperCase, 0}, {"toLocaleUpperCase", JS_Unimplemented, 0},
    {"trim", JS_String_Trim, 0},
};
