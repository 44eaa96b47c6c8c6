// Arithmetic, bitwise, negation and conversion instructions in the scripting language's own semantics:
// typed entries are read raw, variables classed by kind, and each handler dispatches on the class pair.
#include <cmath>
#include <cstdarg>
#include <cstdio>

#include "platform/memory.h"
#include "script/builtins.h"
#include "script/js_object.h"
#include "script/vm_operands.h"

namespace {

// Where each handler's refusals are reported: the prefix after the handler's name per operand side.
struct ArithRules {
    // Handler name printed in front of the per-operand messages that Classify builds; the pair
    // message in pairError is complete text and does not use it.
    const char* name;
    const char* rightKind;      // variable of a refused kind on the right
    const char* leftKind;       // ... on the left
    // A non-null prefix makes Classify refuse the string. With null the operand keeps CLASS_S, and
    // the handler itself must then deal with strings or end in Refuse.
    const char* rightStrVar;    // string variable on the right; null: strings are operands
    const char* leftStrVar;
    const char* rightStrEntry;  // string entry on the right
    const char* leftStrEntry;
    const char* pairError;
    bool bareKindTexts;  // the multiplication's messages carry no name
};

// All four string prefixes are null, so strings get through Classify and AddGeneral can join them.
constexpr ArithRules kAdd{"DoAdd", ":1:", ":2:", nullptr, nullptr, nullptr, nullptr, "DoAdd :: Execution Error", false};
constexpr ArithRules kSub{"DoSub", ":1:", ":2:", "::", "::", "::", "::", "DoSub:: Execution Error", false};
// The kind prefixes may be null only because bareKindTexts is true; Classify would otherwise hand
// a null pointer to a %s.
constexpr ArithRules kMul{"DoMul", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, "DoMul :: Execution Error", true};
constexpr ArithRules kDiv{"DoDiv", ":1:", ":2:", ":1:", "::", "::", "::", "DoDiv :: Execution Error", false};
constexpr ArithRules kRem{"DoRem", ":1:", ":2:", ":1:", "::", "::", "::", "DoRem :: Execution Error", false};
constexpr ArithRules kMod{"DoMod", ":1:", ":2:", ":1:", "::", "::", "::", "DoMod :: Execution Error", false};
constexpr ArithRules kAnd{"DoAnd", ":1:", ":2:", ":1:", ":2:", "::", "::", "DoAnd :: Execution Error", false};
constexpr ArithRules kOr{"DoOr", ":1:", ":2:", ":1:", ":2:", "::", ":2:", "DoOr :: Execution Error", false};
constexpr ArithRules kXor{"DoXor", ":1:", ":2:", ":1:", ":2:", ":1:", ":2:", "DoXor :: Execution Error", false};
constexpr ArithRules kShl{"DoShl", "::", ":2:", "::", ":2:", "::", ":2:", "DoShl :: Execution Error", false};
constexpr ArithRules kShr{"DoShr", ":1:", ":2:", ":1:", ":2:", ":1:", ":2:", "DoShr :: Execution Error", false};

constexpr const char* kStringText = "Execution Engine - Cannot operate on string type";

struct Binary {
    VMOperand right, left;
    // The result is written to finish exactly here, whatever its size, so the address Place
    // returns is the stack pointer with both operands popped and one result pushed.
    uint8_t* end;  // the stack pointer past both operands
    // One variable operand is enough to make the result a 16-byte variable entry; otherwise it is
    // a bare typed value of 4 or 8 bytes.
    bool anyVar;
    bool boolKind;  // the variable operand examined last holds a bool
};

// Settles the class the arithmetic will dispatch on. A refusal is reported here and leaves
// CLASS_BAD behind, which matches no pair in the handlers, so a refused operand ends in Refuse and
// its value is not used.
void Classify(VMOperand& o, bool right, const ArithRules& rules, VMExecContext* context) {
    if (o.type == VM_TYPE_VARIABLE) {
        o.kind = VM_EntryKind(o.entry);
        o.cls = VM_ClassOfKind(o.kind);
        if (o.cls == CLASS_BAD) {
            if (rules.bareKindTexts) {
                // An array is named as such only on the right; on the left it gets the general
                // "malformed" text.
                const char* text = o.kind == VALUE_PTR        ? "illegal pointer use"
                                   : o.kind == VALUE_UNDEFINED ? "undefined value"
                                   : right && o.kind == VALUE_ARRAY ? "illegal array use"
                                                                   : "Variable is malformed";
                VMError(context, "%s", text);
            } else {
                VMError(context, "%s %s %s", rules.name, right ? rules.rightKind : rules.leftKind,
                        VM_RefusedKindText(o.kind));
            }
            return;
        }
        const char* strPrefix = right ? rules.rightStrVar : rules.leftStrVar;
        if (o.cls == CLASS_S && strPrefix) {
            VMError(context, "%s %s %s", rules.name, strPrefix, kStringText);
            // Without this reset the operand would still be CLASS_S and could match a string case
            // in the caller after having been refused.
            o.cls = CLASS_BAD;
        }
        return;
    }
    // A typed entry's type number is used directly as its class, so the CLASS_ and VM_TYPE_
    // numberings must agree up to VM_TYPE_STRING. Anything above that is refused without a message
    // here and is reported by the handler's pairError.
    o.cls = o.type <= VM_TYPE_STRING ? o.type : CLASS_BAD;
    const char* strPrefix = right ? rules.rightStrEntry : rules.leftStrEntry;
    if (o.cls == CLASS_S && strPrefix) {
        VMError(context, "%s %s %s", rules.name, strPrefix, kStringText);
        o.cls = CLASS_BAD;
    }
}

// The right operand is on top of the stack at sp, and the left one follows at the higher address.
// With an int32 on the right (4 bytes) and a double on the left (8 bytes), the left entry is at sp
// + 4 and end is sp + 12.
Binary ReadBinary(uint32_t word, uint8_t* sp, const ArithRules& rules, VMExecContext* context) {
    Binary b;
    b.right = {sp, VM_Type1(word), CLASS_BAD, 0};
    uint8_t* leftEntry = sp + VM_StackEntrySize(b.right.type);
    b.left = {leftEntry, VM_Type2(word), CLASS_BAD, 0};
    b.end = leftEntry + VM_StackEntrySize(b.left.type);
    b.anyVar = b.right.type == VM_TYPE_VARIABLE || b.left.type == VM_TYPE_VARIABLE;
    // The right side goes first, so when both operands are bad its message comes first.
    Classify(b.right, true, rules, context);
    Classify(b.left, false, rules, context);
    // The left operand decides if it is a variable, otherwise the right one. The type is tested
    // again below because with two typed operands neither has a meaningful kind.
    const VMOperand& last = b.left.type == VM_TYPE_VARIABLE ? b.left : b.right;
    b.boolKind = last.type == VM_TYPE_VARIABLE && last.kind == VALUE_BOOL;
    return b;
}

enum ResultType { RT_REAL, RT_INT32, RT_INT64, RT_BOOL, RT_STRING, RT_NONE };
// Carries a computed value from the handler to Place. Integers and bools share l, and a
// default-constructed Result is RT_NONE, which Place turns into a zero.
struct Result {
    ResultType type = RT_NONE;
    double d = 0.0;
    int64_t l = 0;
    RValueString* s = nullptr;
};
Result Real(double d) { Result r; r.type = RT_REAL; r.d = d; return r; }
Result Int32(int32_t i) { Result r; r.type = RT_INT32; r.l = i; return r; }
Result Int64(int64_t i) { Result r; r.type = RT_INT64; r.l = i; return r; }
Result Bool(bool v) { Result r; r.type = RT_BOOL; r.l = v ? 1 : 0; return r; }
Result String(RValueString* s) { Result r; r.type = RT_STRING; r.s = s; return r; }

// Releases both operands and writes the result where the left operand ended; gives its address.
uint8_t* Place(const Binary& b, const Result& r) {
    // The destination overlaps the operand entries, so they must be released while still intact.
    // For the same reason the caller has to finish computing the Result, including any text taken
    // from the operands, before it calls Place.
    VM_ReleaseOperand(b.right);
    VM_ReleaseOperand(b.left);
    if (b.anyVar) {
        uint8_t* dst = b.end - 16;
        switch (r.type) {
        case RT_REAL:
            // A real result takes over the bool kind of the variable examined last; only the tag
            // changes, the number is stored as computed.
            VM_StoreReal(dst, r.d, b.boolKind ? VALUE_BOOL : VALUE_REAL);
            break;
        case RT_INT32:
            // The value goes through uint32_t so the upper half of the 8-byte field is zero: -1 is
            // stored as 0x00000000FFFFFFFF, not as eight 0xFF bytes.
            VM_StoreInt64Value(dst, static_cast<int64_t>(static_cast<uint32_t>(r.l)), VALUE_INT32);
            break;
        case RT_INT64:
            VM_StoreInt64Value(dst, r.l, VALUE_INT64);
            break;
        case RT_BOOL:
            VM_StoreReal(dst, r.l ? 1.0 : 0.0, VALUE_BOOL);
            break;
        case RT_STRING:
            // All eight value bytes are cleared first, so no stale bytes of an operand remain
            // beside the pointer where pointers are only 4 bytes wide.
            VM_Store<int64_t>(dst, 0);
            VM_Store(dst, r.s);
            VM_Store<uint32_t>(dst + 12, VALUE_STRING);
            break;
        case RT_NONE:
            // The pair was refused: a plain real 0 keeps the slot a value.
            VM_StoreReal(dst, 0.0);
            break;
        }
        return dst;
    }
    switch (r.type) {
    case RT_REAL:
        VM_Store(b.end - 8, r.d);
        return b.end - 8;
    case RT_INT64:
        VM_Store(b.end - 8, r.l);
        return b.end - 8;
    case RT_INT32:
    case RT_BOOL:
        // Typed bools have the same 4-byte form as int32, holding 0 or 1.
        VM_Store(b.end - 4, static_cast<int32_t>(r.l));
        return b.end - 4;
    case RT_STRING:
        // A typed string entry is a 4-byte handle, unlike a variable, which holds the record
        // pointer itself.
        VM_Store(b.end - 4, StringHandle_Add(r.s));
        return b.end - 4;
    case RT_NONE:
        break;
    }
    // A refused typed pair: zeros in the size the wider operand had.
    int32_t size = VM_StackEntrySize(b.left.type) > 4 || VM_StackEntrySize(b.right.type) > 4 ? 8 : 4;
    // An int32 paired with a double leaves eight zero bytes and an int32 paired with a bool leaves
    // four, so the slot reads as 0 either way.
    memset(b.end - size, 0, static_cast<size_t>(size));
    return b.end - size;
}

// Reports the pair, then still pops both operands and pushes a zero. Code that runs on after the
// error therefore finds the stack at the depth a successful operation would have left.
uint8_t* Refuse(const Binary& b, const ArithRules& rules, VMExecContext* context) {
    VMError(context, "%s", rules.pairError);
    return Place(b, Result());
}

enum NumPair { NP_DOUBLE, NP_INT32, NP_INT64, NP_OTHER };
bool IsNumeric(uint32_t c) { return c == CLASS_D || c == CLASS_I || c == CLASS_L; }
// Picks the arithmetic for a pair of classes: a double on either side wins, two int32 stay 32-bit,
// and any other mix of integers widens to 64 bits, as with int32 and int64. Bool, float, string
// and refused classes give NP_OTHER.
NumPair Numeric(const Binary& b) {
    uint32_t l = b.left.cls, r = b.right.cls;
    if (!IsNumeric(l) || !IsNumeric(r)) return NP_OTHER;
    if (l == CLASS_D || r == CLASS_D) return NP_DOUBLE;
    if (l == CLASS_I && r == CLASS_I) return NP_INT32;
    return NP_INT64;
}

// Keeps the low 32 bits, so 2147483647 + 1, computed in 64 bits as 2147483648, becomes
// -2147483648.
int32_t Wrap32(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(v)); }
// Integer quotient and remainder that do not trap: the one overflowing case wraps.

// The integer cases of the division family; null when the divisor is zero, which the caller reports.
uint8_t* PlaceIntegral(const Binary& b, NumPair pair, int32_t (*op32)(int32_t, int32_t),
                       int64_t (*op64)(int64_t, int64_t)) {
    // Expects NP_INT32 or NP_INT64 only. On a zero divisor nothing has been released or written
    // yet, so the caller can still pass the same Binary to DivideByZero.
    if (pair == NP_INT32) {
        int32_t r = VM_OperandInt32(b.right);
        return r == 0 ? nullptr : Place(b, Int32(op32(VM_OperandInt32(b.left), r)));
    }
    int64_t r = VM_OperandInt64(b.right);
    return r == 0 ? nullptr : Place(b, Int64(op64(VM_OperandInt64(b.left), r)));
}

// Like Refuse, but with the text given by the caller: both operands are released and a zero takes
// their place.
uint8_t* DivideByZero(const Binary& b, const char* text, VMExecContext* context) {
    VMError(context, "%s", text);
    return Place(b, Result());
}

RValueString* Concat(const char* a, const char* b) {
    // A null text counts as empty and strlen is never called on it; two nulls skip the join
    // altogether.
    if (!a && !b) return new RValueString(nullptr, 0, nullptr, 0);
    return RValueString_Join(a, a ? strlen(a) : 0, b, b ? strlen(b) : 0);
}

}  // namespace

// ---- Addition, subtraction, multiplication, division ---------------------------------------------------



namespace {
// Handles the pairs the fast paths in DoAdd declined. Two strings are joined, while a string with
// a number is refused, since nothing here converts one to the other.
uint8_t* AddGeneral(uint32_t word, uint8_t* sp, VMExecContext* context) {
    Binary b = ReadBinary(word, sp, kAdd, context);
    switch (Numeric(b)) {
    case NP_DOUBLE:
        return Place(b, Real(VM_OperandDouble(b.left) + VM_OperandDouble(b.right)));
    case NP_INT32:
        // The left operand is widened before the addition, so the sum cannot overflow as a signed
        // 32-bit value; Wrap32 then cuts it back.
        return Place(b, Int32(Wrap32(static_cast<int64_t>(VM_OperandInt32(b.left)) + VM_OperandInt32(b.right))));
    case NP_INT64:
        return Place(b, Int64(VM_Add64(VM_OperandInt64(b.left), VM_OperandInt64(b.right))));
    case NP_OTHER:
        break;
    }
    if (b.left.cls == CLASS_S && b.right.cls == CLASS_S)
        return Place(b, String(Concat(VM_OperandText(b.left), VM_OperandText(b.right))));
    return Refuse(b, kAdd, context);
}
}  // namespace

// The attempts run from the most specific to the most general. A fast path answers null when the
// pair is not its own, and must then have left the stack as it was, because the next attempt
// decodes the same word and sp again.
uint8_t* DoAdd(uint32_t word, uint8_t* sp, const uint8_t*, VMExecContext* context) {
    if (JS_VMObjectSelector(word)) return JS_VMBinary(VM_OP_ADD & 0x1F, word, sp);
    if (uint8_t* fast = VM_RealArith(word, sp, VM_AddReals)) return fast;
    if (uint8_t* fast = VM_NumberArith(word, sp, [](double a, double b) { return a + b; }, VM_Add64)) return fast;
    if (uint8_t* joined = VM_JoinTexts(word, sp)) return joined;
    return AddGeneral(word, sp, context);
}

namespace {
// Subtracts the right operand, on top of the stack, from the left one beneath it. The kSub
// prefixes refuse strings on both sides, so there is no string case and whatever is not a numeric
// pair ends in Refuse.
uint8_t* SubGeneral(uint32_t word, uint8_t* sp, VMExecContext* context) {
    Binary b = ReadBinary(word, sp, kSub, context);
    switch (Numeric(b)) {
    case NP_DOUBLE:
        return Place(b, Real(VM_OperandDouble(b.left) - VM_OperandDouble(b.right)));
    case NP_INT32:
        return Place(b, Int32(Wrap32(static_cast<int64_t>(VM_OperandInt32(b.left)) - VM_OperandInt32(b.right))));
    case NP_INT64:
        return Place(b, Int64(VM_Sub64(VM_OperandInt64(b.left), VM_OperandInt64(b.right))));
    case NP_OTHER:
        break;
    }
    return Refuse(b, kSub, context);
}
}  // namespace

uint8_t* DoSub(uint32_t word, uint8_t* sp, const uint8_t*, VMExecContext* context) {
    // The selector alone is not enough here, unlike in DoAdd: the sub-op must also be 1, and with
    // any other value the word is handled as ordinary arithmetic.
    if (JS_VMObjectSelector(word) && VM_SubOp(word) == 1) return JS_VMBinary(VM_OP_SUB & 0x1F, word, sp);
    if (uint8_t* fast = VM_RealArith(word, sp, VM_SubReals)) return fast;
    if (uint8_t* fast = VM_NumberArith(word, sp, [](double a, double b) { return a - b; }, VM_Sub64)) return fast;
    return SubGeneral(word, sp, context);
}

namespace {
uint8_t* MulGeneral(uint32_t word, uint8_t* sp, VMExecContext* context) {
    Binary b = ReadBinary(word, sp, kMul, context);
    switch (Numeric(b)) {
    case NP_DOUBLE:
        return Place(b, Real(VM_OperandDouble(b.left) * VM_OperandDouble(b.right)));
    // The product of two int32 values always fits in 64 bits, so only the final cut can wrap:
    // 65536 * 65536 is 4294967296, whose low 32 bits are 0.
    case NP_INT32:
        return Place(b, Int32(Wrap32(static_cast<int64_t>(VM_OperandInt32(b.left)) * VM_OperandInt32(b.right))));
    case NP_INT64:
        return Place(b, Int64(VM_Mul64(VM_OperandInt64(b.left), VM_OperandInt64(b.right))));
    case NP_OTHER:
        break;
    }
    // Repeating a string works in one order only, count on the left and string on the right. The
    // reverse order and an int64 count are refused.
    if (b.right.cls == CLASS_S && (b.left.cls == CLASS_D || b.left.cls == CLASS_I)) {
        int64_t n = b.left.cls == CLASS_I ? VM_OperandInt32(b.left) : Crt_DoubleToInt64(VM_OperandDouble(b.left));
        // The repeated text is built before Place runs, because it is read from the right operand
        // that Place releases.
        return Place(b, String(RValueString_Adopting(String_Repeat(VM_OperandText(b.right), n, "DoMul"))));
    }
    return Refuse(b, kMul, context);
}
}  // namespace

uint8_t* DoMul(uint32_t word, uint8_t* sp, const uint8_t*, VMExecContext* context) {
    if (JS_VMObjectSelector(word) && VM_SubOp(word) == 1) return JS_VMBinary(VM_OP_MUL & 0x1F, word, sp);
    if (uint8_t* fast = VM_RealArith(word, sp, VM_MulReals)) return fast;
    if (uint8_t* fast = VM_NumberArith(word, sp, [](double a, double b) { return a * b; }, VM_Mul64)) return fast;
    return MulGeneral(word, sp, context);
}

namespace {
// Only the integer pairs are checked for a zero divisor. A real division by zero follows
// floating-point rules and gives an infinity or NaN instead of an error; 7 / 2 gives 3 for
// integers and 3.5 as soon as one side is a double.
uint8_t* DivGeneral(uint32_t word, uint8_t* sp, VMExecContext* context) {
    Binary b = ReadBinary(word, sp, kDiv, context);
    NumPair pair = Numeric(b);
    switch (pair) {
    case NP_DOUBLE:
        return Place(b, Real(VM_OperandDouble(b.left) / VM_OperandDouble(b.right)));
    case NP_INT32:
    case NP_INT64:
        if (uint8_t* out = PlaceIntegral(b, pair, VM_Div32, VM_Div64)) return out;
        break;
    case NP_OTHER:
        return Refuse(b, kDiv, context);
    }
    return DivideByZero(b, "DoDiv :: Divide by zero", context);
}
}  // namespace


uint8_t* DoDiv(uint32_t word, uint8_t* sp, const uint8_t*, VMExecContext* context) {
    if (JS_VMObjectSelector(word) && VM_SubOp(word) == 1) return JS_VMBinary(VM_OP_DIV & 0x1F, word, sp);
    if (uint8_t* fast = VM_NumberDiv(word, sp)) return fast;
    return DivGeneral(word, sp, context);
}

// ---- Integer quotient and remainder -------------------------------------------------------------------


namespace {
// Yields the integer quotient, not the remainder, which is ModGeneral's job. With a double on
// either side the division is still done on integers and only the result is stored as a real.
uint8_t* RemGeneral(uint32_t word, uint8_t* sp, VMExecContext* context) {
    Binary b = ReadBinary(word, sp, kRem, context);
    NumPair pair = Numeric(b);
    switch (pair) {
    case NP_DOUBLE: {
        if (b.left.cls == CLASS_I) {  // (i, d): 32-bit division by the truncated divisor
            int32_t r = Crt_DoubleToInt32(VM_OperandDouble(b.right));
            // The test comes after the conversion, so a divisor of 0.5 becomes 0 and is reported
            // as a division by zero. With 7 and 2.9 the divisor is 2 and the result 3.0.
            if (r == 0) break;
            return Place(b, Real(static_cast<double>(VM_Div32(VM_OperandInt32(b.left), r))));
        }
        // The remaining pairs with a double divide in 64 bits, and again it is the converted
        // divisor that must not be zero.
        int64_t r = VM_OperandInt64(b.right);
        if (r == 0) break;
        return Place(b, Real(static_cast<double>(VM_Div64(VM_OperandInt64(b.left), r))));
    }
    case NP_INT32:
    case NP_INT64:
        if (uint8_t* out = PlaceIntegral(b, pair, VM_Div32, VM_Div64)) return out;
        break;
    case NP_OTHER:
        return Refuse(b, kRem, context);
    }
    return DivideByZero(b, "DoRem :: Divide by zero", context);
}
}  // namespace

// Tests no object selector, unlike the other binary handlers here, so each operand pair goes
// through the two fast paths and then RemGeneral.
uint8_t* DoRem(uint32_t word, uint8_t* sp, const uint8_t*, VMExecContext* context) {
    if (uint8_t* fast = VM_RealDivision(word, sp, VM_QuotientOfReals)) return fast;
    if (uint8_t* fast = VM_NumberQuotient(word, sp)) return fast;
    return RemGeneral(word, sp, context);
}

// Gives the result of fmod, but uses an integer remainder when both operands are whole numbers of
// at most 2^53 in size, the range in which a double holds every integer exactly. The range test
// also keeps infinities and NaN away from the casts, which would be undefined for them.
double VM_RealModWide(double x, double y) {
    constexpr double kExact = 9007199254740992.0;
    if (std::fabs(x) <= kExact && std::fabs(y) <= kExact) {  // NaN fails the test
        const int64_t xi = static_cast<int64_t>(x), yi = static_cast<int64_t>(y);
        // Casting back and comparing proves there is no fraction. A zero divisor must not reach
        // the integer %, so it goes to fmod, which returns NaN. The sign is copied from x because
        // an integer 0 has none: -4 and 2 give -0.0 as fmod does, and -7 and 3 give -1.0.
        if (static_cast<double>(xi) == x && static_cast<double>(yi) == y && yi != 0)
            return std::copysign(static_cast<double>(yi == -1 ? 0 : xi % yi), x);
    }
    return std::fmod(x, y);
}

namespace {
uint8_t* ModGeneral(uint32_t word, uint8_t* sp, VMExecContext* context) {
    Binary b = ReadBinary(word, sp, kMod, context);
    NumPair pair = Numeric(b);
    switch (pair) {
    case NP_DOUBLE: {
        double r = VM_OperandDouble(b.right);
        // Real divisors are judged by this helper rather than by a plain comparison with zero, but
        // a refused one ends in the same report as an integer zero.
        if (VM_ModDivisorRefused(r)) break;
        return Place(b, Real(VM_RealMod(VM_OperandDouble(b.left), r)));
    }
    case NP_INT32:
    case NP_INT64:
        if (uint8_t* out = PlaceIntegral(b, pair, VM_Rem32, VM_Rem64)) return out;
        break;
    case NP_OTHER:
        return Refuse(b, kMod, context);
    }
    return DivideByZero(b, "DoMod :: Divide by zero", context);
}
}  // namespace

uint8_t* DoMod(uint32_t word, uint8_t* sp, const uint8_t*, VMExecContext* context) {
    if (JS_VMObjectSelector(word) && VM_SubOp(word) == 1) return JS_VMBinary(VM_OP_MOD & 0x1F, word, sp);
    if (uint8_t* fast = VM_RealDivision(word, sp, VM_ModOfReals)) return fast;
    if (uint8_t* fast = VM_NumberRemainder(word, sp)) return fast;
    return ModGeneral(word, sp, context);
}

// ---- Bitwise ------------------------------------------------------------------------------------------

namespace {
enum BitOp { BIT_AND, BIT_OR, BIT_XOR };

// Shared by the three operators; op selects the calculation and rules the messages, so callers
// must pass a matching pair.
uint8_t* Bitwise(uint32_t word, uint8_t* sp, VMExecContext* context, BitOp op, const ArithRules& rules) {
    Binary b = ReadBinary(word, sp, rules, context);
    auto apply = [op](int64_t x, int64_t y) { return op == BIT_AND ? (x & y) : op == BIT_OR ? (x | y) : (x ^ y); };
    uint32_t lc = b.left.cls, rc = b.right.cls;
    switch (Numeric(b)) {
    case NP_DOUBLE:
        // Reals are converted to 64-bit integers, combined and converted back, so 6.0 & 3 gives
        // 2.0. A result beyond 2^53 may be rounded on the way back.
        return Place(b, Real(static_cast<double>(apply(VM_OperandInt64(b.left), VM_OperandInt64(b.right)))));
    case NP_INT32:
        // Sign extension to 64 bits does not affect the low half, so cutting the result gives the
        // same bits as a 32-bit operation.
        return Place(b, Int32(Wrap32(apply(VM_OperandInt32(b.left), VM_OperandInt32(b.right)))));
    case NP_INT64:
        return Place(b, Int64(apply(VM_OperandInt64(b.left), VM_OperandInt64(b.right))));
    case NP_OTHER:
        break;
    }
    if (lc == CLASS_B && rc == CLASS_B) {
        int32_t x = VM_OperandInt32(b.left), y = VM_OperandInt32(b.right);
        // And and or count only the value 1 as true, while xor counts any non-zero value.
        bool v = op == BIT_AND ? (x == 1 && y == 1) : op == BIT_OR ? (x == 1 || y == 1) : ((x != 0) != (y != 0));
        return Place(b, Bool(v));
    }
    // A bool mixes only with a real, and only for and and or; a bool with an integer, or any such
    // mix under xor, is refused.
    if (op != BIT_XOR && ((lc == CLASS_B && rc == CLASS_D) || (lc == CLASS_D && rc == CLASS_B))) {
        const VMOperand& boolean = lc == CLASS_B ? b.left : b.right;
        const VMOperand& real = lc == CLASS_B ? b.right : b.left;
        int64_t x = VM_OperandInt32(boolean);
        // Or reduces the bool to exactly 0 or 1 before combining, while and uses the stored
        // integer. For example, true | 4.0 gives 5.0 and true & 3.0 gives 1.0. The operands may
        // swap places here because both operators are symmetric.
        if (op == BIT_OR) x = x == 1 ? 1 : 0;
        return Place(b, Real(static_cast<double>(apply(x, VM_OperandInt64(real)))));
    }
    return Refuse(b, rules, context);
}

uint8_t* Shift(uint32_t word, uint8_t* sp, VMExecContext* context, bool left, const ArithRules& rules) {
    Binary b = ReadBinary(word, sp, rules, context);
    uint32_t lc = b.left.cls, rc = b.right.cls;
    if (!IsNumeric(lc) || !IsNumeric(rc)) return Refuse(b, rules, context);
    // Bit 0x8000 of the instruction word asks for a zero-filling right shift; left shifts ignore
    // it.
    bool logical = !left && (word & 0x8000u);
    int64_t count = VM_OperandInt64(b.right);
    // The shift is 32 bits wide only for an int32 on the left with an int32 or real count. An
    // int64 count moves even an int32 value to the 64-bit path below.
    if (lc == CLASS_I && (rc == CLASS_I || rc == CLASS_D)) {
        int32_t x = VM_OperandInt32(b.left);
        // Only the low five bits of the count are used, so shifting by 33 shifts by 1.
        uint32_t c = static_cast<uint32_t>(count) & 31;
        int32_t v = left      ? static_cast<int32_t>(static_cast<uint32_t>(x) << c)
                    : logical ? static_cast<int32_t>(static_cast<uint32_t>(x) >> c)
                              : x >> c;
        if (rc == CLASS_I) return Place(b, Int32(v));
        // A real count makes the result real. A logical shift is read as unsigned first: -1
        // shifted by 0.0 gives 4294967295.0, while the arithmetic shift gives -1.0.
        return Place(b, Real(logical ? static_cast<double>(static_cast<uint32_t>(v)) : static_cast<double>(v)));
    }
    int64_t x = VM_OperandInt64(b.left);
    // The count keeps its low eight bits instead of wrapping at 64, so 64 to 255 shift every bit
    // out and 256 shifts by nothing.
    uint32_t c = static_cast<uint32_t>(count) & 0xFF;
    int64_t v;
    // Counts of 64 and more need their own answer because C++ leaves such shifts undefined: 0 for
    // left and logical shifts, and the sign fill, -1 or 0, for arithmetic ones.
    if (left) v = c >= 64 ? 0 : static_cast<int64_t>(static_cast<uint64_t>(x) << c);
    else if (logical) v = c >= 64 ? 0 : static_cast<int64_t>(static_cast<uint64_t>(x) >> c);
    else v = c >= 64 ? (x < 0 ? -1 : 0) : x >> c;
    if (lc == CLASS_D || rc == CLASS_D)
        return Place(b, Real(logical ? static_cast<double>(static_cast<uint64_t>(v)) : static_cast<double>(v)));
    return Place(b, Int64(v));
}
}  // namespace

uint8_t* DoAnd(uint32_t word, uint8_t* sp, const uint8_t*, VMExecContext* context) {
    if (JS_VMObjectSelector(word)) return JS_VMBinary(VM_OP_AND & 0x1F, word, sp);
    // The helper serves all three operators and tells them apart by the opcode's low five bits, so
    // this number has to agree with the BitOp passed below.
    if (uint8_t* fast = VM_NumberBitwise(word, sp, VM_OP_AND & 0x1F)) return fast;
    return Bitwise(word, sp, context, BIT_AND, kAnd);
}
uint8_t* DoOr(uint32_t word, uint8_t* sp, const uint8_t*, VMExecContext* context) {
    if (JS_VMObjectSelector(word)) return JS_VMBinary(VM_OP_OR & 0x1F, word, sp);
    if (uint8_t* fast = VM_NumberBitwise(word, sp, VM_OP_OR & 0x1F)) return fast;
    return Bitwise(word, sp, context, BIT_OR, kOr);
}
uint8_t* DoXor(uint32_t word, uint8_t* sp, const uint8_t*, VMExecContext* context) {
    if (JS_VMObjectSelector(word)) return JS_VMBinary(VM_OP_XOR & 0x1F, word, sp);
    if (uint8_t* fast = VM_NumberBitwise(word, sp, VM_OP_XOR & 0x1F)) return fast;
    return Bitwise(word, sp, context, BIT_XOR, kXor);
}
uint8_t* DoShl(uint32_t word, uint8_t* sp, const uint8_t*, VMExecContext* context) {
    if (JS_VMObjectSelector(word)) return JS_VMBinary(VM_OP_SHL & 0x1F, word, sp);
    // The direction flag here and the one passed to Shift must stay the same, or fast and general
    // paths would shift opposite ways.
    if (uint8_t* fast = VM_NumberShift(word, sp, true)) return fast;
    return Shift(word, sp, context, true, kShl);
}
uint8_t* DoShr(uint32_t word, uint8_t* sp, const uint8_t*, VMExecContext* context) {
    if (JS_VMObjectSelector(word)) return JS_VMBinary(VM_OP_SHR & 0x1F, word, sp);
    if (uint8_t* fast = VM_NumberShift(word, sp, false)) return fast;
    return Shift(word, sp, context, false, kShr);
}

// Runs the general path straight from the opcode in the top byte of the word, without the
// object-layer test or the fast paths.
uint8_t* VM_GeneralArith(uint32_t word, uint8_t* sp, VMExecContext* context) {
    switch (word >> 24) {
    case VM_OP_ADD: return AddGeneral(word, sp, context);
    case VM_OP_SUB: return SubGeneral(word, sp, context);
    case VM_OP_MUL: return MulGeneral(word, sp, context);
    case VM_OP_DIV: return DivGeneral(word, sp, context);
    case VM_OP_REM: return RemGeneral(word, sp, context);
    case VM_OP_MOD: return ModGeneral(word, sp, context);
    case VM_OP_AND: return Bitwise(word, sp, context, BIT_AND, kAnd);
    case VM_OP_OR: return Bitwise(word, sp, context, BIT_OR, kOr);
    case VM_OP_XOR: return Bitwise(word, sp, context, BIT_XOR, kXor);
    case VM_OP_SHL: return Shift(word, sp, context, true, kShl);
    case VM_OP_SHR: return Shift(word, sp, context, false, kShr);
    // Other opcodes go to their table handler by their low five bits. It receives a null third
    // argument, which the handlers in this file leave unnamed and unused.
    default: return VMHandlerTable[(word >> 24) & 0x1F](word, sp, nullptr, context);
    }
}

// ---- Negation and not ---------------------------------------------------------------------------------

uint8_t* DoNeg(uint32_t word, uint8_t* sp, const uint8_t*, VMExecContext* context) {
    if (JS_VMObjectSelector(word) && VM_SubOp(word) <= 2) return JS_VMUnary(VM_OP_NEG & 0x1F, word, sp);
    if (uint8_t* negated = VM_NegNumber(word, sp)) return negated;
    // What arrives here could not be negated. Variables and strings are reported, other types pass
    // silently, and in each case the entry stays on the stack unchanged.
    if (VM_Type1(word) == VM_TYPE_VARIABLE) {
        const uint32_t kind = VM_EntryKind(sp);
        VMError(context, "DoNeg :1: %s", kind == VALUE_STRING ? kStringText : VM_RefusedKindText(kind));
    } else if (VM_Type1(word) == VM_TYPE_STRING) {
        VMError(context, "DoNeg :: %s", kStringText);
    }
    return sp;
}

uint8_t* DoNot(uint32_t word, uint8_t* sp, const uint8_t*, VMExecContext* context) {
    if (JS_VMObjectSelector(word) && VM_SubOp(word) <= 2) return JS_VMUnary(VM_OP_NOT & 0x1F, word, sp);
    if (uint8_t* done = VM_NotNumber(word, sp)) return done;
    switch (VM_Type1(word)) {
    case VM_TYPE_FLOAT:
        // The complement is taken on a 32-bit integer and written back in the same slot, so 5.0
        // becomes -6.0.
        VM_Store(sp, static_cast<float>(~Crt_DoubleToInt32(static_cast<double>(VM_Load<float>(sp)))));
        break;
    case VM_TYPE_VARIABLE:
        switch (VM_EntryKind(sp)) {
        case VALUE_STRING:
            VMError(context, "DoNot :: %s", kStringText);
            break;
        case VALUE_ARRAY:
            VMError(context, "DoNot :: illegal array use");
            break;
        default:
            VMError(context, "DoNot :: Malformed variable");
            break;
        }
        break;
    case VM_TYPE_STRING:
        VMError(context, "DoNot :: %s", kStringText);
        break;
    default:
        break;
    }
    return sp;
}

// ---- Conversion ---------------------------------------------------------------------------------------

namespace {
// Declared separately so that the format-checking attribute sits on a declaration rather than on
// the definition.
RValueString* NumberText(const char* format, ...) CL_PRINTF(1, 2);
RValueString* NumberText(const char* format, ...) {
    // Large enough for the formats used here: the longest %lld output is 20 characters, and %g
    // stays shorter.
    char text[64];
    va_list args;
    va_start(args, format);
    Crt_Vsnprintf(text, sizeof text, format, args);
    va_end(args);
    return new RValueString(text);
}
}  // namespace

uint8_t* DoConv(uint32_t word, uint8_t* sp, const uint8_t*, VMExecContext* context) {
    if (JS_VMObjectSelector(word) && (VM_SubOp(word) & 3) != 0) return JS_VMUnary(VM_OP_CONV & 0x1F, word, sp);
    uint32_t from = VM_Type1(word), to = VM_Type2(word);
    VMOperand o{sp, from, CLASS_BAD, 0};
    if (from == VM_TYPE_VARIABLE) {
        o.kind = VM_EntryKind(sp);
        switch (o.kind) {
        case VALUE_UNDEFINED:
        case VALUE_NULL:
            // Undefined and null are converted by the bool rules, using the integer at the start
            // of the entry.
            o.cls = CLASS_B;
            break;
        case VALUE_UNSET:
            // The object layer raises it as a ReferenceError a script may catch; the entry stays.
            if (g_Script.objects.objectLayerOn) JS_ThrowReferenceError("DoConv :1: Could not find variable");
            else VMError(context, "DoConv :1: Could not find variable");
            return sp;
        case VALUE_ARRAY:
        case VALUE_PTR:
            VMError(context, "DoConv :1: %s", VM_RefusedKindText(o.kind));
            return sp;
        default:
            o.cls = VM_ClassOfKind(o.kind);
            if (o.cls == CLASS_BAD) {
                VMError(context, "DoConv :1: Malformed variable");
                return sp;
            }
        }
    } else if (from <= VM_TYPE_STRING) {
        o.cls = from;
    }
    int32_t toSize = VM_StackEntrySize(to);
    if (o.cls == CLASS_BAD || to > VM_TYPE_STRING) {
        VMError(context, "DoConv :: Execution Error");
        return sp;
    }
    // Source and result end at the same address, so entries above keep their place. An int32
    // turned into a variable starts at sp - 12, and a variable turned into an int32 at sp + 12.
    // The two areas overlap, which is why the source is read completely before anything is stored.
    uint8_t* dst = sp + VM_StackEntrySize(from) - toSize;

    // Numbers first; a string source is read (and, unless it moves on, released) before the write.
    double d = 0.0;
    int64_t l = 0;
    bool b = false;
    const char* text = nullptr;
    switch (o.cls) {
    case CLASS_D:
    case CLASS_F:
        d = VM_OperandDouble(o);
        break;
    case CLASS_I:
        // The integer is kept beside its double form so that integer targets need no detour
        // through a double, which would round an int64 such as 9007199254740993.
        l = VM_OperandInt32(o);
        d = static_cast<double>(l);
        break;
    case CLASS_L:
        l = VM_Load<int64_t>(sp);
        d = static_cast<double>(l);
        break;
    case CLASS_B:
        b = VM_Load<int32_t>(sp) != 0;
        break;
    case CLASS_S:
        text = VM_OperandText(o);
        break;
    }

    if (o.cls == CLASS_S) {
        if (to == VM_TYPE_STRING || to == VM_TYPE_VARIABLE) {
            // The record moves to the new entry without copying its text. VM_ReleaseOperand must
            // not run on this path, since the destination goes on using the record.
            RValueString* record = from == VM_TYPE_VARIABLE ? VM_Load<RValueString*>(sp)
                                                            : StringHandle_Take(VM_Load<uint32_t>(sp));
            if (to == VM_TYPE_STRING) {
                VM_Store(dst, StringHandle_Add(record));
            } else {
                VM_Store<int64_t>(dst, 0);
                VM_Store(dst, record);
                VM_Store<uint32_t>(dst + 12, VALUE_STRING);
            }
            return dst;
        }
        switch (to) {
        case VM_TYPE_DOUBLE: d = Crt_Atof(text); break;
        case VM_TYPE_FLOAT: d = static_cast<double>(static_cast<float>(Crt_Atof(text))); break;
        case VM_TYPE_INT32:
        case VM_TYPE_INT64: l = Crt_Atoi(text); break;
        // Only the exact text "true" counts; "True" and "1" both give false.
        case VM_TYPE_BOOL: b = strcmp(text, "true") == 0; break;
        }
        // Has to come after parsing, which reads the record's text, and before the store, which
        // may overwrite the entry that leads to the record.
        VM_ReleaseOperand(o);
        switch (to) {
        case VM_TYPE_DOUBLE: VM_Store(dst, d); break;
        case VM_TYPE_FLOAT: VM_Store(dst, static_cast<float>(d)); break;
        case VM_TYPE_INT32: VM_Store(dst, static_cast<int32_t>(l)); break;
        case VM_TYPE_INT64: VM_Store(dst, l); break;
        case VM_TYPE_BOOL: VM_Store<int32_t>(dst, b ? 1 : 0); break;
        }
        return dst;
    }

    switch (to) {
    case VM_TYPE_DOUBLE:
        VM_Store(dst, o.cls == CLASS_B ? (b ? 1.0 : 0.0) : d);
        break;
    case VM_TYPE_FLOAT:
        // A float stays a float by direct copy, without passing through double.
        if (o.cls == CLASS_F) VM_Store(dst, VM_Load<float>(sp));
        else VM_Store(dst, o.cls == CLASS_B ? (b ? 1.0f : 0.0f) : static_cast<float>(d));
        break;
    case VM_TYPE_INT32: {
        // An int64 keeps its low 32 bits, so 4294967297 becomes 1; only real sources use the
        // double conversion.
        int32_t v = o.cls == CLASS_B ? (b ? 1 : 0)
                    : (o.cls == CLASS_I || o.cls == CLASS_L) ? static_cast<int32_t>(static_cast<uint32_t>(l))
                                                             : Crt_DoubleToInt32(d);
        VM_Store(dst, v);
        break;
    }
    case VM_TYPE_INT64: {
        int64_t v = o.cls == CLASS_B ? (b ? 1 : 0) : (o.cls == CLASS_I || o.cls == CLASS_L) ? l : Crt_DoubleToInt64(d);
        VM_Store(dst, v);
        break;
    }
    case VM_TYPE_BOOL: {
        // Integers are true only above zero, so -1 is false. Reals must exceed 0.5, so 0.5 itself
        // is false and 0.6 is true.
        bool v = o.cls == CLASS_B ? b : (o.cls == CLASS_I || o.cls == CLASS_L) ? l > 0 : d > 0.5;
        VM_Store<int32_t>(dst, v ? 1 : 0);
        break;
    }
    case VM_TYPE_VARIABLE:
        // Numbers enter a variable as reals whatever their source type, so an int64 beyond 2^53
        // may lose its low digits.
        if (o.cls == CLASS_B) VM_StoreReal(dst, b ? 1.0 : 0.0, VALUE_BOOL);
        else VM_StoreReal(dst, d);
        break;
    case VM_TYPE_STRING: {
        RValueString* record;
        switch (o.cls) {
        case CLASS_I: record = NumberText("%d", static_cast<int32_t>(l)); break;
        case CLASS_L: record = NumberText("%lld", static_cast<long long>(l)); break;
        case CLASS_B: record = new RValueString(b ? "true" : "false"); break;
        // With %g a real keeps six significant digits: 1234567.0 becomes "1.23457e+06".
        default: record = NumberText("%g", d); break;
        }
        VM_Store(dst, StringHandle_Add(record));
        break;
    }
    }
    return dst;
}
