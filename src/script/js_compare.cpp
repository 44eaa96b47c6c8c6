// Equality and ordering of the object layer: ===, == with its conversion paths, and <.
#include <cmath>
#include <cstring>

#include "script/js_object.h"

namespace {

// JS_AbstractEquals compares these three kinds with each other as doubles. Bool is left out
// because it goes through a conversion step of its own there.
bool IsNumberKind(uint32_t kind) { return kind == VALUE_REAL || kind == VALUE_INT32 || kind == VALUE_INT64; }

// Writes the number field alone; the kind and flags of out stay as the caller left them.
void SetOut(RValue* out, double d) {
    out->val.real = d;
}

// Code points of UTF-8 text, one per call (a damaged byte reads as itself).
uint32_t NextCode(const unsigned char*& p) {
    uint32_t b = *p;
    if (b < 0x80) return p++, b;
    int32_t extra = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : b >= 0xC0 ? 1 : 0;
    // The shift drops the length bits of the lead byte: for C3 A9 the mask is 0x1F, which leaves
    // 3, and the next byte makes it 3 * 64 + 0x29 = 0xE9.
    uint32_t code = b & (0x3Fu >> extra);
    const unsigned char* q = p + 1;
    for (int32_t i = 0; i < extra; i++, q++) {
        // The terminating zero is no continuation byte either, so a character cut off at the end
        // of the text stops here and the cursor never passes the terminator.
        if ((*q & 0xC0) != 0x80) return p++, b;
        code = (code << 6) | (*q & 0x3Fu);
    }
    if (extra == 0) return p++, b;
    p = q;
    return code;
}

}  // namespace

// Kinds must match before values are looked at, so nothing is converted. NaN is unequal to itself
// through the plain double comparison, and objects are equal by identity, not content.
bool JS_StrictEquals(const RValue* x, const RValue* y) {
    uint32_t kind = RValue_Kind(x);
    if (kind != RValue_Kind(y)) return false;
    switch (kind) {
        case VALUE_UNDEFINED:
        case VALUE_NULL:
            return true;
        case VALUE_REAL:
            return x->val.real == y->val.real;
        case VALUE_INT32:
            return x->val.int32 == y->val.int32;
        case VALUE_INT64:
            return x->val.int64 == y->val.int64;
        case VALUE_BOOL:
            // A bool lives in the real field and any non-zero value is true, so stored 1 and 2 are
            // equal.
            return (x->val.real != 0.0) == (y->val.real != 0.0);
        case VALUE_STRING: {
            const char* a = RValue_GetCString(x);
            const char* b = RValue_GetCString(y);
            return strcmp(a ? a : "", b ? b : "") == 0;
        }
        case VALUE_OBJECT:
            return x->val.object == y->val.object;
        default:
            return false;
    }
}

// The answer goes to out as 1 or 0, and the return value tells whether there is one: JS_PENDING
// passes on an exception already raised by a conversion, JS_NO_PRIMITIVE follows a TypeError
// thrown here.
int32_t JS_AbstractEquals(RValue* out, const RValue* x, const RValue* y) {
    uint32_t kx = RValue_Kind(x), ky = RValue_Kind(y);
    if (kx == ky) {
        SetOut(out, JS_StrictEquals(x, y) ? 1.0 : 0.0);
        return JS_DONE;
    }
    // Each conversion step makes one side a number or a primitive; the repeated comparison runs on
    // the converted copy.
    auto convertNumber = [&](const RValue* side, bool left) -> int32_t {
        RValue number;
        RValue_SetUndefined(&number);
        int32_t code = JS_ToNumber(&number, side);
        if (code == JS_PENDING) return JS_PENDING;
        if (code != JS_DONE) {
            JS_ThrowTypeError(left ? "Failed to convert left-hand-side of == to a number."
                                   : "Failed to convert right-hand-side of == to a number.");
            return JS_NO_PRIMITIVE;
        }
        // The converted side is now a real, so each further round has less left to convert and the
        // recursion ends.
        return left ? JS_AbstractEquals(out, &number, y) : JS_AbstractEquals(out, x, &number);
    };
    auto convertPrimitive = [&](const RValue* side, bool left) -> int32_t {
        RValue primitive;
        int32_t code = F_JS_ToPrimitive(&primitive, side, VALUE_REAL);
        if (code == JS_PENDING) return JS_PENDING;
        if (code != JS_DONE) {
            JS_ThrowTypeError(left ? "Failed to convert left-hand-side of == to a primitive."
                                   : "Failed to convert right-hand-side of == to a primitive.");
            return JS_NO_PRIMITIVE;
        }
        int32_t answer = left ? JS_AbstractEquals(out, &primitive, y) : JS_AbstractEquals(out, x, &primitive);
        // The primitive may be a string owned by this step, so it is released, but only after the
        // nested comparison has read it.
        JS_Release(&primitive);
        return answer;
    };
    if (IsNumberKind(kx) && IsNumberKind(ky)) {
        RValue a, b;
        JS_ToNumber(&a, x);
        JS_ToNumber(&b, y);
        SetOut(out, a.val.real == b.val.real ? 1.0 : 0.0);
        return JS_DONE;
    }
    if (IsNumberKind(kx) && ky == VALUE_STRING) return convertNumber(y, false);
    if (kx == VALUE_STRING && IsNumberKind(ky)) return convertNumber(x, true);
    if ((kx == VALUE_UNDEFINED && ky == VALUE_NULL) || (kx == VALUE_NULL && ky == VALUE_UNDEFINED)) {
        SetOut(out, 1.0);
        return JS_DONE;
    }
    // A bool becomes a number before strings and objects are considered: true == "1" turns into 1
    // == "1", then 1 == 1.
    if (kx == VALUE_BOOL) return convertNumber(x, true);
    if (ky == VALUE_BOOL) return convertNumber(y, false);
    if ((IsNumberKind(kx) || kx == VALUE_STRING) && ky == VALUE_OBJECT) return convertPrimitive(y, false);
    if (kx == VALUE_OBJECT && (IsNumberKind(ky) || ky == VALUE_STRING)) return convertPrimitive(x, true);
    // Pairs without a conversion rule are unequal; null == 0 ends here, since null equals only
    // null and undefined.
    SetOut(out, 0.0);
    return JS_DONE;
}

// Answers x < y as 1 or 0, or undefined when either side is NaN, so a caller can tell "not less"
// from "not comparable".
int32_t JS_AbstractRelationalCompare(RValue* out, const RValue* x, const RValue* y, bool leftFirst) {
    RValue px, py;
    RValue_SetUndefined(&px);
    RValue_SetUndefined(&py);
    // leftFirst changes only which side's valueOf or toString runs first, which scripts can
    // observe. The targets are swapped along with the sides, so px still belongs to x.
    const RValue* sides[2] = {leftFirst ? x : y, leftFirst ? y : x};
    RValue* targets[2] = {leftFirst ? &px : &py, leftFirst ? &py : &px};
    for (int32_t i = 0; i < 2; i++) {
        int32_t code = F_JS_ToPrimitive(targets[i], sides[i], VALUE_REAL);
        if (code != JS_DONE) {
            // Both start as undefined, so releasing them is valid whichever of the two conversions
            // failed.
            JS_Release(&px);
            JS_Release(&py);
            if (code == JS_PENDING) return JS_PENDING;
            JS_ThrowTypeError("Comparison failed to convert left argument to primitive value.");
            return JS_NO_PRIMITIVE;
        }
    }
    out->flags = 0;
    if (RValue_Kind(&px) == VALUE_STRING && RValue_Kind(&py) == VALUE_STRING) {
        const char* a = RValue_GetCString(&px);
        const char* b = RValue_GetCString(&py);
        a = a ? a : "";
        b = b ? b : "";
        size_t la = strlen(a), lb = strlen(b);
        double answer;
        // When b is a prefix of a, or equal to it, a is not less: "abc" < "ab" gives 0. The
        // mirrored test after it gives 1 for "ab" < "abc".
        if (strncmp(a, b, lb) == 0) answer = 0.0;
        else if (strncmp(a, b, la) == 0) answer = 1.0;
        else {
            auto* p = reinterpret_cast<const unsigned char*>(a);
            auto* q = reinterpret_cast<const unsigned char*>(b);
            answer = 0.0;
            while (*p && *q) {
                uint32_t c = NextCode(p), d = NextCode(q);
                if (c != d) {
                    answer = c < d ? 1.0 : 0.0;
                    break;
                }
            }
        }
        JS_Release(&px);
        JS_Release(&py);
        out->val.real = answer;
        out->kind = VALUE_REAL;
        return JS_DONE;
    }
    RValue nx, ny;
    RValue_SetUndefined(&nx);
    RValue_SetUndefined(&ny);
    int32_t code = JS_ToNumber(&nx, &px);
    // The second conversion is skipped after a failure, so the code of the first one is what gets
    // returned.
    if (code == JS_DONE) code = JS_ToNumber(&ny, &py);
    JS_Release(&px);
    JS_Release(&py);
    if (code != JS_DONE) return code;
    double a = nx.val.real, b = ny.val.real;
    if (std::isnan(a) || std::isnan(b)) {
        RValue_SetUndefined(out);
        return JS_DONE;
    }
    out->kind = VALUE_REAL;
    out->val.real = a < b ? 1.0 : 0.0;
    return JS_DONE;
}
