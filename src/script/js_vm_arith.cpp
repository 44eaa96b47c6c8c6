// The object layer's semantics of the arithmetic, bitwise and conversion instructions (a non-zero
// selector in bits 8-11): operands read as values and converted by the layer's rules.
#include <cmath>
#include <cstdint>
#include <cstring>

#include "script/js_object.h"
#include "script/vm.h"

namespace {

// Error texts for one binary operator. The two unset texts go into a ReferenceError when an
// operand's variable doesn't exist, the two convert texts into a TypeError when an operand has no
// numeric value.
struct Messages {
    const char* unsetLeft;
    const char* unsetRight;
    const char* convertLeft;
    const char* convertRight;
};

// Reads a value to a number (integer conversions by kind); false after throwing the message.
bool Number(const RValue* v, int32_t how, const char* message, double* out) {
    RValue n;
    RValue_SetUndefined(&n);
    int32_t code = how == 0 ? JS_ToNumber(&n, v) : how == 1 ? JS_ToInt32(&n, v) : JS_ToUint32(&n, v);
    if (code != JS_DONE) {
        // JS_PENDING means the conversion itself already left an exception, which must not be
        // replaced by the generic message.
        if (code != JS_PENDING) JS_ThrowTypeError(message);
        return false;
    }
    *out = n.val.real;
    return true;
}

// Pushes a real as a full 16-byte value below end and returns the new stack pointer; the stack
// grows towards lower addresses.
uint8_t* PlaceReal(uint8_t* end, double d) {
    uint8_t* at = end - 16;
    RValue r;
    r.val.real = d;
    r.flags = 0;
    r.kind = VALUE_REAL;
    VM_StoreValue(at, r);
    return at;
}

// Pushes a bool as a bare 4-byte integer, not a 16-byte value, so the next instruction has to pop
// it as that type.
uint8_t* PlaceBool(uint8_t* end, bool b) {
    VM_Store<int32_t>(end - 4, b ? 1 : 0);
    return end - 4;
}

double Int32Of(double d) { return static_cast<double>(static_cast<int32_t>(static_cast<int64_t>(d))); }

}  // namespace

// Runs one two-operand instruction and returns the new stack pointer. On failure both operands are
// still popped, nothing is pushed and an exception is left pending, so the caller must check for
// one before it relies on a result.
uint8_t* JS_VMBinary(uint32_t opcode, uint32_t word, uint8_t* sp) {
    RValue right, left;
    // Flags are cleared first so that they hold a defined value even if a pop leaves the field
    // alone.
    right.flags = left.flags = 0;
    // The right operand was pushed last, so it comes off first with the word's first type; the
    // left one follows with the second type. end is the stack pointer with both gone.
    uint8_t* leftEntry = VM_PopTypedValue(&right, VM_Type1(word), sp);
    uint8_t* end = VM_PopTypedValue(&left, VM_Type2(word), leftEntry);
    uint32_t selector = VM_SubOp(word);
    uint8_t* result = end;
    // Every return after the pops goes through here, because the popped operands belong to this
    // function and must be freed on success and on error alike.
    auto finish = [&](uint8_t* at) {
        RValue_Free(&right);
        RValue_Free(&left);
        return at;
    };
    bool leftUnset = JS_IsUnset(&left), rightUnset = JS_IsUnset(&right);
    double a = 0, b = 0;
    switch (opcode) {
        case VM_OP_ADD & 0x1F: {
            // Selector 1 is the addition that may join strings; any other selector adds numbers
            // only. With it 1 + "2" gives "12", without it 3.
            if (selector == 1) {
                if (leftUnset || rightUnset) {
                    JS_ThrowReferenceError(leftUnset ? "could not find variable before '+' operator"
                                                     : "could not find variable after '+' operator");
                    return finish(result);
                }
                RValue pl, pr;
                // The left operand is converted before the right, an order scripts can observe
                // because the conversion of an object may run their code. An exception thrown
                // there is kept; the TypeError is only for a failure that left none.
                if (F_JS_ToPrimitive(&pl, &left, VALUE_UNDEFINED) != JS_DONE) {
                    if (!JS_ExceptionPending()) JS_ThrowTypeError("Could not convert left-hand-side of add operator to a primitive");
                    JS_Release(&pl);
                    return finish(result);
                }
                if (F_JS_ToPrimitive(&pr, &right, VALUE_UNDEFINED) != JS_DONE) {
                    if (!JS_ExceptionPending()) JS_ThrowTypeError("Could not convert right-hand-side of add operator to a primitive");
                    JS_Release(&pl);
                    JS_Release(&pr);
                    return finish(result);
                }
                // One string among the primitives is enough to make this a join. The test must
                // follow ToPrimitive, since an object can turn into a string there.
                if (RValue_Kind(&pl) == VALUE_STRING || RValue_Kind(&pr) == VALUE_STRING) {
                    RValue sl, sr;
                    JS_ToString(&sl, &pl);
                    JS_ToString(&sr, &pr);
                    const char* x = RValue_GetCString(&sl);
                    const char* y = RValue_GetCString(&sr);
                    x = x ? x : "";
                    y = y ? y : "";
                    size_t lx = strlen(x), ly = strlen(y);
                    char* joined = static_cast<char*>(malloc(lx + ly + 1));
                    memcpy(joined, x, lx);
                    // ly + 1 also copies the terminating zero.
                    memcpy(joined + lx, y, ly + 1);
                    RValue text;
                    RValue_SetUndefined(&text);
                    RValue_MakeString(&text, joined);
                    free(joined);
                    JS_Release(&sl);
                    JS_Release(&sr);
                    JS_Release(&pl);
                    JS_Release(&pr);
                    result = end - 16;
                    // The stack entry takes over the text's reference, so text isn't released here
                    // as the temporaries are.
                    VM_StoreValue(result, text);
                    return finish(result);
                }
                // The && stops after a failed left conversion, so the right one can't run with an
                // exception already pending.
                bool ok = Number(&pl, 0, "Could not convert left-hand-side of add operator to a number", &a) &&
                          Number(&pr, 0, "Could not convert right-hand-side of add operator to a number", &b);
                JS_Release(&pl);
                JS_Release(&pr);
                return finish(ok ? PlaceReal(end, a + b) : result);
            }
            if (leftUnset || rightUnset) {
                JS_ThrowReferenceError(leftUnset ? "could not find variable before '+'" : "could not find variable after '+'");
                return finish(result);
            }
            bool ok = Number(&left, 0, "Could not convert left-hand-side of add operator to a number # 2", &a) &&
                      Number(&right, 0, "Could not convert right-hand-side of add operator to a number # 2", &b);
            return finish(ok ? PlaceReal(end, a + b) : result);
        }
        default:
            break;
    }
    // The numeric operators share one shape: unset tests, two conversions, one result.
    Messages m{};
    // Conversion modes for Number; 0 stays in place for '-', '*', '/' and '%', which work on full
    // doubles.
    int32_t leftHow = 0, rightHow = 0;
    switch (opcode) {
        case VM_OP_SUB & 0x1F:
            m = {"could not find variable before '-'", "could not find variable after '-'",
                 "Could not convert left-hand-side of subtraction operator to a number",
                 "Could not convert right-hand-side of subtraction operator to a number"};
            break;
        case VM_OP_MUL & 0x1F:
        case VM_OP_DIV & 0x1F: {
            const char* unset = opcode == (VM_OP_MUL & 0x1F) ? "could not find lhs variable on multiply" : "could not find lhs variable on div";
            m = {unset, unset, "Could not convert left-hand-side of '*' operator to a number",
                 "Could not convert right-hand-side of '*' operator to a number"};
            break;
        }
        case VM_OP_MOD & 0x1F:
            m = {"could not find lhs variable on mod", "could not find lhs variable on mod",
                 "Could not convert left-hand-side of '%' operator to a number",
                 "Could not convert right-hand-side of '%' operator to a number"};
            break;
        case VM_OP_AND & 0x1F:
            m = {"could not find variable before '&'", "could not find variable after '&'",
                 "DoAdd - could not convert lhs expr to a number", "DoAdd - could not convert rhs expr to a number"};
            leftHow = rightHow = 1;
            break;
        case VM_OP_OR & 0x1F:
            m = {"could not find variable before '|'", "could not find variable after '|'",
                 "DoOr - could not convert lhs expr to a number", "DoOr - could not convert rhs expr to a number"};
            leftHow = rightHow = 1;
            break;
        case VM_OP_XOR & 0x1F:
            m = {"could not find variable before '^'", "could not find variable after '^'",
                 "DoXor - could not convert lhs expr to a number", "DoXor - could not convert rhs expr to a number"};
            leftHow = rightHow = 1;
            break;
        case VM_OP_SHL & 0x1F:
            m = {"could not find variable before '<<'", "could not find variable after '<<'",
                 "DoOr - could not convert lhs expr to a number", "DoOr - could not convert rhs expr to a number"};
            leftHow = rightHow = 1;
            break;
        // Right shift: bit 15 of the word selects the logical form, which reads its left operand
        // as unsigned. The count is read as unsigned in both forms.
        default: {  // shr
            bool logical = (word & 0x8000u) != 0;
            m = {"could not find variable before '>>'", "could not find variable after '>>'",
                 logical ? "DoOr - could not convert lhs expr to a number #1" : "DoOr - could not convert lhs expr to a number #2",
                 logical ? "DoOr - could not convert rhs expr to a number #1" : "DoOr - could not convert rhs expr to a number #2"};
            leftHow = logical ? 2 : 1;
            rightHow = 2;
            break;
        }
    }
    // When both operands are unset, the left one is reported.
    if (leftUnset || rightUnset) {
        JS_ThrowReferenceError(leftUnset ? m.unsetLeft : m.unsetRight);
        return finish(result);
    }
    if (!Number(&left, leftHow, m.convertLeft, &a) || !Number(&right, rightHow, m.convertRight, &b)) return finish(result);
    double r;
    // Going through int64 lets a value above the int32 range wrap: 4294967295.0 becomes -1.
    auto i32 = [](double d) { return static_cast<int32_t>(static_cast<int64_t>(d)); };
    switch (opcode) {
        case VM_OP_SUB & 0x1F: r = a - b; break;
        case VM_OP_MUL & 0x1F: r = a * b; break;
        // Division by zero raises no error: 1 / 0 gives infinity and 0 / 0 NaN.
        case VM_OP_DIV & 0x1F: r = a / b; break;
        // fmod keeps the sign of the dividend, as script's % does: -5 % 3 is -2.
        case VM_OP_MOD & 0x1F: r = std::fmod(a, b); break;
        case VM_OP_AND & 0x1F: r = i32(a) & i32(b); break;
        case VM_OP_OR & 0x1F: r = i32(a) | i32(b); break;
        case VM_OP_XOR & 0x1F: r = i32(a) ^ i32(b); break;
        case VM_OP_SHL & 0x1F:
            // Shifting as unsigned keeps bits moved into the sign position well defined. The count
            // is taken modulo 32, so 1 << 33 is 2.
            r = static_cast<int32_t>(static_cast<uint32_t>(i32(a)) << (static_cast<uint32_t>(b) & 31u));
            break;
        default:
            // With a left operand of -1 and a count of 28, the logical form shifts 4294967295 and
            // gives 15, while the arithmetic form keeps the sign and gives -1.
            if (word & 0x8000u) r = static_cast<double>(static_cast<uint32_t>(a) >> (static_cast<uint32_t>(b) & 31u));
            else r = i32(a) >> (static_cast<uint32_t>(b) & 31u);
            break;
    }
    (void)Int32Of;
    return finish(PlaceReal(end, r));
}

// Runs negation, the two nots and the conversions on one popped operand. As in JS_VMBinary, an
// error leaves the operand popped, nothing pushed and an exception pending. The size of the pushed
// result depends on the selector: 4 bytes for a bool, 16 for a number.
uint8_t* JS_VMUnary(uint32_t opcode, uint32_t word, uint8_t* sp) {
    RValue v;
    v.flags = 0;
    uint8_t* end = VM_PopTypedValue(&v, VM_Type1(word), sp);
    uint32_t selector = VM_SubOp(word);
    uint8_t* result = end;
    bool unset = JS_IsUnset(&v);
    double d = 0;
    if (opcode == (VM_OP_NEG & 0x1F)) {
        if (unset) JS_ThrowReferenceError(selector == 1 ? "could not find lhs variable in unary-" : "could not find lhs variable in unary - #2");
        else if (Number(&v, 0, "Unary - could not convert expr to a number", &d)) {
            // Only selector 1 flips the sign; other selectors push the converted number unchanged.
            if (selector == 1) {
                d = -d;
                // Negating may flip the sign bit of a NaN, so each NaN is replaced by one fixed
                // bit pattern with the sign clear.
                if (std::isnan(d)) {
                    uint64_t bits = 0x7FFFFFFFFFFFFFFFull;
                    memcpy(&d, &bits, sizeof d);
                }
            }
            result = PlaceReal(end, d);
        }
    } else if (opcode == (VM_OP_NOT & 0x1F)) {
        // Selector 1 is the logical not, which pushes a bool. Otherwise it is the bitwise not on
        // an int32, pushed as a real: ~5 gives -6.
        if (selector == 1) {
            if (unset) JS_ThrowReferenceError("could not find lhs variable in logical not");
            else result = PlaceBool(end, !JS_ToBoolean(&v));
        } else {
            if (unset) JS_ThrowReferenceError("could not find lhs variable in binary not");
            else if (Number(&v, 1, "Unary ~ could not convert expr to a number", &d))
                result = PlaceReal(end, ~static_cast<int32_t>(static_cast<int64_t>(d)));
        }
    } else {  // conv
        if (unset) JS_ThrowReferenceError("could not find lhs variable on conv");
        else if (selector & 1) result = PlaceBool(end, JS_ToBoolean(&v));
        else if (Number(&v, 0, "DoConv - could not convert expr to a number", &d)) result = PlaceReal(end, d);
    }
    RValue_Free(&v);
    return result;
}
