// Conversions of the object layer: to boolean, number, string, primitive and object, and the integer
// conversions, with the result codes that tell a failed conversion from a pending exception.
#include <bit>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <utf8proc.h>

#include "platform/console.h"
#include "script/js_math.h"
#include "script/js_object.h"
#include "script/js_string.h"
#include "script/vm.h"

namespace {

// The bits of the global "NaN": every bit below the sign set.
constexpr uint64_t kGlobalNaNBits = 0x7FFFFFFFFFFFFFFFull;

// Shortest digits that read back to the same double, laid out as number-to-text conversion lays them:
// plain digits up to 21 places before the point, "0.000ddd" down to 1e-7, else exponent form.
const char* DefaultNumberFormatter(double value, char* buffer, int32_t size) {
    // Tries one significant digit, then two and so on until the text reads back exactly; 17 digits
    // are enough for every double, so the loop always ends with a faithful text. 0.1 is settled at
    // the first try as "1e-01".
    char scientific[40];
    for (int32_t precision = 1; precision <= 17; precision++) {
        snprintf(scientific, sizeof scientific, "%.*e", precision - 1, value);
        if (strtod(scientific, nullptr) == value) break;
    }
    // scientific: [-]d[.ddd]e[+-]xx
    const char* p = scientific;
    bool negative = *p == '-';
    if (negative) p++;
    char digits[24];
    int32_t k = 0;
    for (; *p && *p != 'e'; p++) {
        if (*p >= '0' && *p <= '9' && k < 20) digits[k++] = *p;
    }
    while (k > 1 && digits[k - 1] == '0') k--;
    // n is the place of the decimal point counted from the first digit. 1234.5 gives "1.2345e+03",
    // hence digits 12345, k = 5 and n = 4, and the point goes after the fourth digit.
    int32_t n = (*p == 'e' ? atoi(p + 1) : 0) + 1;
    char out[64];
    int32_t o = 0;
    if (negative) out[o++] = '-';
    // A whole number: zeros fill the places between the last digit and the point. 1e20 has n = 21
    // and is written out in full, while 1e21 has n = 22 and goes to the exponent form.
    if (k <= n && n <= 21) {
        for (int32_t i = 0; i < k; i++) out[o++] = digits[i];
        for (int32_t i = k; i < n; i++) out[o++] = '0';
    } else if (0 < n && n <= 21) {
        for (int32_t i = 0; i < n; i++) out[o++] = digits[i];
        out[o++] = '.';
        for (int32_t i = n; i < k; i++) out[o++] = digits[i];
    } else if (-6 < n && n <= 0) {
        // For 0.00001 n is -4, so four zeros stand between the point and the digit. 1e-6 still
        // comes here with n = -5; 1e-7 has n = -6 and takes the exponent form.
        out[o++] = '0';
        out[o++] = '.';
        for (int32_t i = 0; i < -n; i++) out[o++] = '0';
        for (int32_t i = 0; i < k; i++) out[o++] = digits[i];
    } else {
        out[o++] = digits[0];
        if (k > 1) {
            out[o++] = '.';
            for (int32_t i = 1; i < k; i++) out[o++] = digits[i];
        }
        // The exponent is n - 1 because one digit stands before the point. It is printed with its
        // sign and without padding, so 1.5e-7 reads "1.5e-7" and not "1.5e-07".
        o += snprintf(out + o, sizeof out - static_cast<size_t>(o), "e%c%d", n - 1 < 0 ? '-' : '+', n - 1 < 0 ? 1 - n : n - 1);
    }
    out[o] = 0;
    snprintf(buffer, static_cast<size_t>(size), "%s", out);
    return buffer;
}

// Decodes one UTF-8 character (a damaged byte reads as itself); advances the cursor.
uint32_t DecodeChar(const char*& p) {
    auto b = static_cast<uint8_t>(*p);
    if (b < 0x80) {
        p++;
        return b;
    }
    int32_t extra = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : b >= 0xC0 ? 1 : 0;
    // The lead byte keeps 3, 4 or 5 payload bits depending on the length, and each following byte
    // adds six. E2 80 A8 gives 2, then 0x80, then 0x2028, the line separator that IsWhite accepts.
    uint32_t code = extra == 3 ? (b & 0x07u) : extra == 2 ? (b & 0x0Fu) : (b & 0x1Fu);
    const char* q = p + 1;
    for (int32_t i = 0; i < extra; i++) {
        auto c = static_cast<uint8_t>(*q);
        // On damage only the lead byte is consumed, so the bytes after it are decoded afresh. The
        // terminating zero fails this test too, which keeps the cursor inside the text.
        if ((c & 0xC0) != 0x80) {
            p++;
            return b;
        }
        code = (code << 6) | (c & 0x3Fu);
        q++;
    }
    if (extra == 0) {
        p++;
        return b;
    }
    p = q;
    return code;
}

// Blanks around a number: the ASCII and Latin-1 blanks, the line separator, and above U+00A0 every
// character of the classes spacing mark, space, line and paragraph separator, control, format,
// surrogate and private use.
bool IsWhite(uint32_t c) {
    switch (c) {
        case 0x20: case 0x09: case 0x0A: case 0x0D: case 0x0B: case 0x0C: case 0xA0: case 0x2028:
            return true;
        default:
            break;
    }
    // Whatever the switch did not accept up to U+00A0 is not blank, which keeps the other ASCII
    // control characters out although their class would match below. A four-byte form can also
    // spell values past the last code point, and these never reach the lookup.
    if (c <= 0xA0 || c > 0x10FFFF) return false;
    const utf8proc_category_t category = utf8proc_category(static_cast<utf8proc_int32_t>(c));
    // The range test relies on the order of the library's category constants, where the separators
    // are followed by control, format, surrogate and private use. The byte order mark U+FEFF is a
    // format character and so counts as blank.
    return category == UTF8PROC_CATEGORY_MC || (category >= UTF8PROC_CATEGORY_ZS && category <= UTF8PROC_CATEGORY_CO);
}

const char* SkipWhite(const char* p) {
    while (*p) {
        // A copy of the cursor does the decoding, so p stays on the first character that is not
        // blank.
        const char* q = p;
        if (!IsWhite(DecodeChar(q))) break;
        p = q;
    }
    return p;
}

// The -1 for any other character, the terminating zero included, is what ends the digit loop in
// JS_StringToNumber.
int32_t HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// strtod limited to the decimal grammar (no hexadecimal floats, no "inf" or "nan" words), for a number that
// starts with a sign, a digit or a point.
double DecimalPrefix(const char* p, const char** end) {
    // The grammar is checked by hand first and strtod then sees exactly the accepted characters,
    // so its wider syntax cannot get in. The caller learns from end where the number stopped; end
    // equal to p means there was none.
    const char* q = p;
    if (*q == '+' || *q == '-') q++;
    bool digits = false;
    while (*q >= '0' && *q <= '9') q++, digits = true;
    if (*q == '.') {
        q++;
        while (*q >= '0' && *q <= '9') q++, digits = true;
    }
    // At least one digit is needed on either side of the point: "5." and ".5" are numbers, while
    // "." and "+" are not.
    if (!digits) {
        *end = p;
        return 0.0;
    }
    if (*q == 'e' || *q == 'E') {
        // The exponent is taken only if a digit follows. In "1e+" the number ends after the 1 and
        // the rest is left for the caller to judge.
        const char* r = q + 1;
        if (*r == '+' || *r == '-') r++;
        if (*r >= '0' && *r <= '9') {
            while (*r >= '0' && *r <= '9') r++;
            q = r;
        }
    }
    size_t length = static_cast<size_t>(q - p);
    // Usual lengths fit the local buffer, with one byte kept for the terminator; from 128
    // characters on the copy is on the heap and is freed after the conversion.
    char local[128];
    char* copy = length < sizeof local ? local : static_cast<char*>(malloc(length + 1));
    memcpy(copy, p, length);
    copy[length] = 0;
    double value = strtod(copy, nullptr);
    if (copy != local) free(copy);
    *end = q;
    return value;
}

void SetString(RValue* out, const char* text) {
    RValue_SetUndefined(out);
    RValue_MakeString(out, text);
}

}  // namespace

// Can be replaced to change how numbers are printed. JS_NumberToText handles NaN, the infinities
// and zero itself, so through it a formatter gets only finite non-zero values.
const char* (*g_JsNumberFormatter)(double value, char* buffer, int32_t size) = DefaultNumberFormatter;

// The whole text must be one number with optional blanks around it. Null, empty and all-blank text
// give 0, and anything left over gives NaN.
double JS_StringToNumber(const char* text) {
    if (!text) return 0.0;
    const char* p = SkipWhite(text);
    if (!*p) return 0.0;
    double value;
    const char* end = p;
    // Must come before the decimal branch, which would read the 0 and stop at the x. No sign is
    // accepted in front of the prefix.
    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
        const char* q = p + 2;
        if (HexDigit(*q) < 0) return std::nan("");
        // Accumulated as a double, so long digit runs lose precision instead of wrapping. "0xFF"
        // gives 15, then 15 * 16 + 15 = 255.
        value = 0.0;
        while (HexDigit(*q) >= 0) value = value * 16.0 + HexDigit(*q++);
        end = q;
    } else if (strncmp(p, "Infinity", 8) == 0) {
        value = INFINITY;
        end = p + 8;
    } else if (strncmp(p, "-Infinity", 9) == 0) {
        value = -INFINITY;
        end = p + 9;
    } else if (strncmp(p, "+Infinity", 9) == 0) {
        value = INFINITY;
        end = p + 9;
    } else {
        // A signed number is decimal like an unsigned one: "-0x10" and "-inf" are not numbers.
        value = DecimalPrefix(p, &end);
        if (end == p) return std::nan("");
    }
    // "12 " is 12, but "12px" and "Infinityx" keep a character after the blanks and become NaN.
    end = SkipWhite(end);
    return *end ? std::nan("") : value;
}

// Callers must use the returned pointer, not the buffer: the special values come back as literals
// and leave the buffer unwritten.
const char* JS_NumberToText(double value, char* buffer, int32_t size) {
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value > 0 ? "Infinity" : "-Infinity";
    // Negative zero compares equal to zero, so it prints as "0" without its sign.
    if (value == 0.0) return "0";
    return g_JsNumberFormatter(value, buffer, size);
}

bool JS_ToBoolean(const RValue* value) {
    switch (RValue_Kind(value)) {
        case VALUE_REAL:
            // Both zeros and NaN are false; every other number is true.
            return !(value->val.real == 0.0) && !std::isnan(value->val.real);
        case VALUE_INT32:
            return value->val.int32 != 0;
        case VALUE_INT64:
            return value->val.int64 != 0;
        case VALUE_BOOL:
            return value->val.real != 0.0;
        case VALUE_STRING: {
            const char* text = RValue_GetCString(value);
            // Only the length matters, so "0" and "false" are true.
            return text && *text;
        }
        case VALUE_OBJECT:
            return true;
        case VALUE_UNDEFINED:
        case VALUE_NULL:
            return false;
        default:
            KXError("unhandled type (%d) for JS_ToBoolean", static_cast<int>(RValue_Kind(value)));
            return false;
    }
}

// A failed object conversion returns its code without writing out, and a kind outside the cases
// returns JS_DONE with out unchanged. Callers therefore preset out to the value they want in that
// event.
int32_t JS_ToNumber(RValue* out, const RValue* value) {
    double d;
    switch (RValue_Kind(value)) {
        case VALUE_REAL:
        case VALUE_BOOL:
            d = value->val.real;
            if (RValue_Kind(value) == VALUE_BOOL) d = d != 0.0 ? 1.0 : 0.0;
            break;
        case VALUE_INT32:
            d = value->val.int32;
            break;
        case VALUE_INT64:
            // Int64 values beyond 2^53 are rounded to the nearest double here.
            d = static_cast<double>(value->val.int64);
            break;
        case VALUE_NULL:
            d = 0.0;
            break;
        case VALUE_UNDEFINED:
            d = std::bit_cast<double>(kGlobalNaNBits);
            break;
        case VALUE_STRING:
            d = JS_StringToNumber(RValue_GetCString(value));
            break;
        case VALUE_OBJECT: {
            RValue primitive;
            int32_t code = F_JS_ToPrimitive(&primitive, value, VALUE_REAL);
            if (code != JS_DONE) return code;
            // The primitive is no object, so this nested call goes no deeper. It may be a string
            // that must be released once its number has been read.
            code = JS_ToNumber(out, &primitive);
            JS_Release(&primitive);
            return code;
        }
        default:
            return JS_DONE;
    }
    out->val.real = d;
    out->flags = 0;
    out->kind = VALUE_REAL;
    return JS_DONE;
}

int32_t JS_ToString(RValue* out, const RValue* value) {
    char buffer[64];
    switch (RValue_Kind(value)) {
        case VALUE_REAL:
            SetString(out, JS_NumberToText(value->val.real, buffer, sizeof buffer));
            return JS_DONE;
        case VALUE_INT32:
            SetString(out, JS_NumberToText(value->val.int32, buffer, sizeof buffer));
            return JS_DONE;
        case VALUE_INT64:
            SetString(out, JS_NumberToText(static_cast<double>(value->val.int64), buffer, sizeof buffer));
            return JS_DONE;
        case VALUE_STRING:
            RValue_SetUndefined(out);
            RValue_CopyNew(out, value);
            // The copy is a fresh value, so flags that belonged to the source are not carried
            // along.
            out->flags = 0;
            return JS_DONE;
        case VALUE_BOOL:
            SetString(out, value->val.real != 0.0 ? "true" : "false");
            return JS_DONE;
        case VALUE_UNDEFINED:
            SetString(out, "undefined");
            return JS_DONE;
        case VALUE_NULL:
            SetString(out, "null");
            return JS_DONE;
        case VALUE_OBJECT: {
            RValue primitive;
            int32_t code = F_JS_ToPrimitive(&primitive, value, VALUE_STRING);
            if (code != JS_DONE) {
                // Even on failure out holds a valid string, so callers have to look at the
                // returned code to tell this from a real empty text.
                SetString(out, "");
                return code;
            }
            code = JS_ToString(out, &primitive);
            JS_Release(&primitive);
            return code;
        }
        default:
            SetString(out, "[[unknown]]");
            return JS_DONE;
    }
}

// On JS_DONE the caller owns out and releases it. out is made undefined up front, so after a
// failure it holds nothing of the value.
int32_t F_JS_ToPrimitive(RValue* out, const RValue* value, int32_t hint) {
    RValue_SetUndefined(out);
    if (JS_IsPrimitive(value)) {
        RValue_CopyNew(out, value);
        return JS_DONE;
    }
    if (RValue_Kind(value) == VALUE_OBJECT && value->val.object)
        return JS_Object_DefaultValue(value->val.object, out, hint);
    KXError("unhandled type for F_JS_ToPrimitive");
    return JS_NO_PRIMITIVE;
}

// Calls valueOf and toString in the order the hint asks for and takes the first primitive answer.
// Without a string or number hint only Date objects start with toString, so adding to a date works
// on its text.
int32_t JS_Object_DefaultValue(KXObjectBase* object, RValue* out, int32_t hint) {
    bool stringFirst;
    if (hint == VALUE_STRING) stringFirst = true;
    else if (hint == VALUE_REAL || hint == VALUE_INT32 || hint == VALUE_INT64) stringFirst = false;
    else stringFirst = strcmp(JS_GetClass(object), "Date") == 0;
    const char* order[2] = {stringFirst ? "toString" : "valueOf", stringFirst ? "valueOf" : "toString"};
    RValue_SetUndefined(out);
    for (const char* name : order) {
        RValue method;
        JS_Get(object, &method, name);
        if (JS_IsCallable(&method)) {
            RValue answer;
            RValue_SetUndefined(&answer);
            int32_t code = JS_Call(object, &answer, method.val.object, 0, nullptr);
            // The method is held until the call returns, because the script it runs might drop the
            // property it came from.
            JS_Release(&method);
            // A pending exception stops the search at once; trying the second method would run
            // script code on top of it.
            if (code == JS_PENDING) {
                JS_Release(&answer);
                return JS_PENDING;
            }
            // Ownership moves to out, so answer is not released on this path. An object as the
            // answer is dropped instead and the other method gets its turn.
            if (JS_IsPrimitive(&answer)) {
                *out = answer;
                return JS_DONE;
            }
            JS_Release(&answer);
        } else {
            JS_Release(&method);
        }
    }
    // Neither method was callable with a primitive answer. No exception is raised here; the caller
    // decides what to throw.
    return JS_NO_PRIMITIVE;
}

int32_t F_JS_ToObject(RValue* out, const RValue* value) {
    RValue_SetUndefined(out);
    switch (RValue_Kind(value)) {
        case VALUE_OBJECT:
            // An object is passed through as itself, so changes made through the result reach the
            // original.
            JS_MakeObjectValue(out, value->val.object);
            return JS_DONE;
        case VALUE_UNDEFINED:
        case VALUE_NULL:
            // Undefined and null have no object form. The code only reports this, with out left
            // undefined.
            return JS_NO_PRIMITIVE;
        case VALUE_BOOL:
            JS_MakeObjectValue(out, JS_NewBoolean(value->val.real != 0.0));
            return JS_DONE;
        case VALUE_REAL:
        case VALUE_INT32:
        case VALUE_INT64:
        case VALUE_STRING: {
            // The wrappers are what "new Number" and "new String" make of the value: a String object
            // measures its text in UTF-16 units and answers its index properties.
            RValue argument = *value;
            RValue made;
            RValue_SetUndefined(&made);
            if (RValue_Kind(value) == VALUE_STRING) JS_String_Construct(made, nullptr, nullptr, 1, &argument);
            else JS_Number_Construct(made, nullptr, nullptr, 1, &argument);
            *out = made;
            return JS_DONE;
        }
        default:
            KXError("unhandled type (%d) for F_JS_ToObject", static_cast<int>(RValue_Kind(value)));
            return JS_NO_PRIMITIVE;
    }
}

// The value wraps modulo 2^32 into the signed range and is stored as a real, not as an int32. NaN
// and the infinities become 0.
int32_t JS_ToInt32(RValue* out, const RValue* value) {
    RValue number;
    RValue_SetUndefined(&number);
    int32_t code = JS_ToNumber(&number, value);
    if (code != JS_DONE) return code;
    double d = number.val.real;
    double r = 0.0;
    if (std::isfinite(d) && d != 0.0) {
        // fmod keeps the sign of its first operand, so negatives are lifted by 2^32 before the
        // upper half is folded down. 3000000000 becomes -1294967296, and -1 becomes 4294967295 and
        // then -1 again.
        double t = std::fmod(std::trunc(d), 4294967296.0);
        if (t < 0) t += 4294967296.0;
        r = t >= 2147483648.0 ? t - 4294967296.0 : t;
    }
    out->val.real = r;
    out->flags = 0;
    out->kind = VALUE_REAL;
    return JS_DONE;
}

int32_t JS_ToUint32(RValue* out, const RValue* value) {
    RValue number;
    RValue_SetUndefined(&number);
    int32_t code = JS_ToNumber(&number, value);
    if (code != JS_DONE) return code;
    double d = number.val.real;
    double r = 0.0;
    if (std::isfinite(d) && d != 0.0) {
        // Same wrap as in JS_ToInt32 without the final fold: -1 gives 4294967295, and 4294967297.5
        // gives 1.
        r = std::fmod(std::trunc(d), 4294967296.0);
        if (r < 0) r += 4294967296.0;
    }
    out->val.real = r;
    out->flags = 0;
    out->kind = VALUE_REAL;
    return JS_DONE;
}

// Has no way to report failure: an object that does not convert gives 0, just like NaN does.
double JS_ToInteger(const RValue* value) {
    RValue number;
    RValue_SetUndefined(&number);
    number.val.real = std::nan("");
    if (JS_ToNumber(&number, value) != JS_DONE || RValue_Kind(&number) != VALUE_REAL) return 0.0;
    double d = number.val.real;
    if (std::isnan(d)) return 0.0;
    // Infinities are kept for callers that clamp, and negative zero keeps its sign.
    if (std::isinf(d) || d == 0.0) return d;
    return std::trunc(d);
}

CL_BUILTIN(JS_IsNaNBuiltin) {
    RValue undefined, number;
    RValue_SetUndefined(&undefined);
    RValue_SetUndefined(&number);
    // Preset for a conversion that writes nothing, so such an argument counts as NaN. A call
    // without arguments converts undefined and also answers true.
    number.val.real = std::nan("");
    JS_ToNumber(&number, argc > 0 ? Arg_Value(argc, args, 0) : &undefined);
    Result_Bool(result, std::isnan(number.val.real));
}

CL_BUILTIN(JS_IsFiniteBuiltin) {
    RValue undefined, number;
    RValue_SetUndefined(&undefined);
    RValue_SetUndefined(&number);
    // With the same preset as in JS_IsNaNBuiltin, an argument that does not convert is reported as
    // not finite.
    number.val.real = std::nan("");
    JS_ToNumber(&number, argc > 0 ? Arg_Value(argc, args, 0) : &undefined);
    Result_Bool(result, std::isfinite(number.val.real));
}

// Looks at the first argument only and screens its kind before F_JS_ToObject, so an unknown kind
// is reported under this function's own message.
int32_t JS_ToObjectBuiltin(RValue* out, CInstance*, CInstance*, int32_t argc, const RValue* value) {
    if (argc < 1 || !value) {
        RValue_SetUndefined(out);
        return JS_NO_PRIMITIVE;
    }
    switch (RValue_Kind(value)) {
        case VALUE_OBJECT:
        case VALUE_UNDEFINED:
        case VALUE_NULL:
        case VALUE_BOOL:
        case VALUE_REAL:
        case VALUE_INT32:
        case VALUE_INT64:
        case VALUE_STRING:
            return F_JS_ToObject(out, value);
        default:
            RValue_SetUndefined(out);
            KXError("Calling ToObject on an unhandled type %d", static_cast<int>(RValue_Kind(value)));
            return JS_NO_PRIMITIVE;
    }
}

// Only an object gets through, as itself; for all other kinds the result is JS_NO_PRIMITIVE with
// out undefined.
int32_t JS_ToObjectNoWrappers(RValue* out, const RValue* value) {
    RValue_SetUndefined(out);
    switch (RValue_Kind(value)) {
        case VALUE_OBJECT:
            JS_MakeObjectValue(out, value->val.object);
            return JS_DONE;
        case VALUE_UNDEFINED:
        case VALUE_NULL:
            return JS_NO_PRIMITIVE;
        case VALUE_REAL:
        case VALUE_INT32:
        case VALUE_INT64:
            DebugConsole->Output("should be converting this to a Boolean or Number but they don't exist yet\n");
            return JS_NO_PRIMITIVE;
        case VALUE_STRING:
            DebugConsole->Output("should be converting this to a String but they don't exist yet\n");
            return JS_NO_PRIMITIVE;
        default:
            KXError("unhandled type for F_JS_ToObject");
            return JS_NO_PRIMITIVE;
    }
}
