// Operand access shared by the arithmetic, conversion and comparison handlers: where the two operands
// lie, their classes, their numbers and texts, and how the result replaces them.
#pragma once
#include <cmath>

#include "platform/crt.h"
#include "script/string_handles.h"
#include "script/vm_handlers.h"

constexpr uint32_t CLASS_BAD = 0xF;  // refused: the pair is not computed

// The entry at `entry` of data type `type`, as one operand.
struct VMOperand {
    uint8_t* entry;
    uint32_t type;   // data type of the entry
    uint32_t cls;    // operand class (CLASS_*), CLASS_BAD when refused
    uint32_t kind;   // the value's kind for variable entries
};

inline uint32_t VM_ClassOfKind(uint32_t kind) {
    switch (kind) {
    case VALUE_REAL:
    case VALUE_BOOL:
        return CLASS_D;
    case VALUE_STRING:
        return CLASS_S;
    case VALUE_INT32:
        return CLASS_I;
    case VALUE_INT64:
        return CLASS_L;
    default:
        return CLASS_BAD;
    }
}

inline double VM_OperandDouble(const VMOperand& o) {
    switch (o.cls) {
    case CLASS_D:
        return VM_Load<double>(o.entry);
    case CLASS_F:
        return static_cast<double>(VM_Load<float>(o.entry));
    case CLASS_I:
    case CLASS_B:
        return static_cast<double>(VM_Load<int32_t>(o.entry));
    case CLASS_L:
        return static_cast<double>(VM_Load<int64_t>(o.entry));
    default:
        return 0.0;
    }
}
inline int32_t VM_OperandInt32(const VMOperand& o) { return VM_Load<int32_t>(o.entry); }
inline int64_t VM_OperandInt64(const VMOperand& o) {
    switch (o.cls) {
    case CLASS_I:
    case CLASS_B:
        return VM_Load<int32_t>(o.entry);
    case CLASS_L:
        return VM_Load<int64_t>(o.entry);
    case CLASS_D:
    case CLASS_F:
        return Crt_DoubleToInt64(VM_OperandDouble(o));
    default:
        return 0;
    }
}
// The string record of a string operand (null for no text); the entry keeps its reference.
inline RValueString* VM_OperandRecord(const VMOperand& o) {
    if (o.type == VM_TYPE_VARIABLE) return VM_Load<RValueString*>(o.entry);
    return StringHandle_Get(VM_Load<uint32_t>(o.entry));
}
inline const char* VM_OperandText(const VMOperand& o) {
    RValueString* r = VM_OperandRecord(o);
    return r && r->text ? r->text : "";
}

// Drops whatever reference the operand's entry holds (string handles, string and array values).
inline void VM_ReleaseOperand(const VMOperand& o) {
    if (o.type == VM_TYPE_STRING) {
        StringHandle_Release(VM_Load<uint32_t>(o.entry));
    } else if (o.type == VM_TYPE_VARIABLE) {
        // Only texts, arrays and pointers hold anything to release: numbers skip the call.
        uint32_t kind = VM_EntryKind(o.entry);
        if (kind == VALUE_STRING || kind == VALUE_ARRAY || kind == VALUE_PTR) {
            RValue v = VM_LoadValue(o.entry);
            RValue_Free(&v);
        }
    }
}

// The order of two texts as comparisons give it: bytes compared unsigned, a missing text counting as empty,
// except that a missing text against a non-empty one leaves the left side the greater. -1, 0 or 1.
inline int VM_TextOrder(const char* left, const char* right) {
    if (left && right) {
        if (left == right) return 0;
    } else if (!left != !right) {
        const char* present = left ? left : right;
        if (*present) return 1;
    }
    // Short texts, and the first bytes of longer ones, need no call.
    const auto* a = reinterpret_cast<const unsigned char*>(left ? left : "");
    const auto* b = reinterpret_cast<const unsigned char*>(right ? right : "");
    for (int i = 0; i < 16; i++) {
        if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
        if (!a[i]) return 0;
    }
    const int c = strcmp(reinterpret_cast<const char*>(a + 16), reinterpret_cast<const char*>(b + 16));
    return c < 0 ? -1 : c > 0 ? 1 : 0;
}

// The text of a kind a standard handler refuses.
inline const char* VM_RefusedKindText(uint32_t kind) {
    switch (kind) {
    case VALUE_ARRAY:
        return "illegal array use";
    case VALUE_PTR:
        return "illegal pointer use";
    case VALUE_UNDEFINED:
        return "undefined value";
    default:
        return "Malformed variable";
    }
}

// ---- Numbers of the common classes, for the shortcuts ---------------------------------------------------
// A shortcut takes a pair only when both operands are numbers of the classes the arithmetic and comparison
// routines compute directly: double, int32 and int64 entries, and variables holding a real, a bool, an int32
// or an int64. Everything else (texts, floats, typed bools, arrays, undefined, errors) goes to the general
// routines.

// The class of a numeric variable kind (a bool reads as its real), CLASS_BAD for others.
inline uint32_t VM_NumberClassOfKind(uint32_t kind) {
    constexpr uint32_t B = CLASS_BAD;
    static constexpr uint8_t kClass[16] = {CLASS_D, B, B, B, B, B, B, CLASS_I, B, B, CLASS_L, B, B, CLASS_D, B, B};
    static_assert(VALUE_REAL == 0 && VALUE_INT32 == 7 && VALUE_INT64 == 10 && VALUE_BOOL == 13, "the table's kinds");
    return kind < 16 ? kClass[kind] : B;
}

// The class of a numeric operand at `entry` of data type `type`, CLASS_BAD when it is not one.
inline uint32_t VM_NumberClass(const uint8_t* entry, uint32_t type) {
    if (type == VM_TYPE_VARIABLE) return VM_NumberClassOfKind(VM_EntryKind(entry));
    return type == VM_TYPE_DOUBLE || type == VM_TYPE_INT32 || type == VM_TYPE_INT64 ? type : CLASS_BAD;
}
// A numeric operand's number read as a real, and as an int64 (a real truncated as the general routines do).
inline double VM_NumberDouble(const uint8_t* entry, uint32_t cls) {
    return cls == CLASS_D   ? VM_Load<double>(entry)
           : cls == CLASS_I ? static_cast<double>(VM_Load<int32_t>(entry))
                            : static_cast<double>(VM_Load<int64_t>(entry));
}
inline int64_t VM_NumberInt64(const uint8_t* entry, uint32_t cls) {
    return cls == CLASS_D   ? Crt_DoubleToInt64(VM_Load<double>(entry))
           : cls == CLASS_I ? static_cast<int64_t>(VM_Load<int32_t>(entry))
                            : VM_Load<int64_t>(entry);
}

// The difference left - right of two numeric operands as a comparison tests it (within the epsilon).
inline double VM_NumberDifference(const uint8_t* left, uint32_t lc, const uint8_t* right, uint32_t rc) {
    if (lc == CLASS_D || rc == CLASS_D) {
        if (lc == CLASS_D && rc == CLASS_D) return VM_Load<double>(left) - VM_Load<double>(right);
        return VM_NumberDouble(left, lc) - VM_NumberDouble(right, rc);
    }
    if (lc == CLASS_I && rc == CLASS_I)
        return static_cast<double>(static_cast<int64_t>(VM_Load<int32_t>(left)) - VM_Load<int32_t>(right));
    const int64_t a = VM_NumberInt64(left, lc), b = VM_NumberInt64(right, rc);
    int64_t d;
    if (!__builtin_sub_overflow(a, b, &d)) [[likely]] return static_cast<double>(d);
    // The exact difference of int64 operands so far apart that it wraps in 64 bits.
    return static_cast<double>(static_cast<__int128>(a) - b);
}

// The numeric pair of a two-operand instruction: both entries, their classes and the end of the pair.
struct VMNumberPair {
    uint8_t* right;
    uint8_t* left;
    uint8_t* end;  // past both operands
    uint32_t rc, lc;
};
// Reads the pair of `word` at sp; false unless both are numeric.
inline bool VM_ReadNumberPair(uint32_t word, uint8_t* sp, VMNumberPair* p) {
    const uint32_t rt = VM_Type1(word), lt = VM_Type2(word);
    p->right = sp;
    p->left = sp + VM_StackEntrySize(rt);
    p->end = p->left + VM_StackEntrySize(lt);
    p->rc = VM_NumberClass(p->right, rt);
    p->lc = VM_NumberClass(p->left, lt);
    return p->rc != CLASS_BAD && p->lc != CLASS_BAD;
}

// ---- Rules the handlers and the loop's shortcuts share --------------------------------------------------
// Each rule is written once here: a shortcut in the loop and the handler it falls back to give the same
// result because they run the same routine.

// The value a pop stores, read from its entry at sp by the pop's value type, and the end of the entry: a
// double, int32 or int64 as a real, a bool as a bool, a text's handle given up to the value, a value as it
// lies; false in *ok for a type that carries no value.
[[gnu::always_inline]] inline uint8_t* VM_ReadPopValue(uint32_t type, uint8_t* sp, RValue* value, bool* ok) {
    *ok = true;
    value->flags = 0;
    value->val.int64 = 0;
    switch (type) {
    case VM_TYPE_DOUBLE:
        value->val.real = VM_Load<double>(sp);
        value->kind = VALUE_REAL;
        return sp + 8;
    case VM_TYPE_INT32:
        value->val.real = VM_Load<int32_t>(sp);
        value->kind = VALUE_REAL;
        return sp + 4;
    case VM_TYPE_INT64:
        value->val.real = static_cast<double>(VM_Load<int64_t>(sp));
        value->kind = VALUE_REAL;
        return sp + 8;
    case VM_TYPE_BOOL:
        value->val.real = VM_Load<int32_t>(sp) != 0 ? 1.0 : 0.0;
        value->kind = VALUE_BOOL;
        return sp + 4;
    case VM_TYPE_STRING:
        value->val.string = StringHandle_Take(VM_Load<uint32_t>(sp));
        value->kind = VALUE_STRING;
        return sp + 4;
    case VM_TYPE_VARIABLE:
        *value = VM_LoadValue(sp);
        return sp + 16;
    default:
        *ok = false;
        return sp;
    }
}

// The test of comparison kind 1..6 (less, at most, equal, not equal, at least, greater) on the difference
// d of its operands, equal within e.
inline bool VM_TestDifference(uint32_t comparison, double d, double e) {
    switch (comparison) {
    case 1: return d < -e;
    case 2: return d <= e;
    case 3: return -e <= d && d <= e;
    case 4: return d < -e || d > e;
    case 5: return d >= -e;
    default: return d > e;
    }
}

// The difference of a comparison's two numbers at sp and, as the result, the end of the pair; null unless
// both are numbers (see VM_ReadNumberPair). A real variable against an int32, a double or a real variable
// is read directly.
[[gnu::always_inline]] inline uint8_t* VM_CompareNumbers(uint32_t word, uint8_t* sp, double* d) {
    const uint32_t types = (word >> 16) & 0xFF;
    if (types == 0x52 || types == 0x50 || types == 0x55) {
        const int32_t size = types == 0x52 ? 4 : types == 0x50 ? 8 : 16;
        if ((types != 0x55 || VM_EntryKind(sp) == VALUE_REAL) && VM_EntryKind(sp + size) == VALUE_REAL) {
            const double right = types == 0x52 ? static_cast<double>(VM_Load<int32_t>(sp)) : VM_Load<double>(sp);
            *d = VM_Load<double>(sp + size) - right;
            return sp + size + 16;
        }
    }
    VMNumberPair p;
    if (!VM_ReadNumberPair(word, sp, &p)) return nullptr;
    *d = VM_NumberDifference(p.left, p.lc, p.right, p.rc);
    return p.end;
}

// The join of two texts (text constants or variables holding texts), both released, where the pair was: a
// text value when either was a variable, else a text constant's handle. Null for other pairs.
inline uint8_t* VM_JoinTexts(uint32_t word, uint8_t* sp) {
    const uint32_t rt = VM_Type1(word), lt = VM_Type2(word);
    if (rt != VM_TYPE_STRING && (rt != VM_TYPE_VARIABLE || VM_EntryKind(sp) != VALUE_STRING)) return nullptr;
    uint8_t* leftEntry = sp + VM_StackEntrySize(rt);
    if (lt != VM_TYPE_STRING && (lt != VM_TYPE_VARIABLE || VM_EntryKind(leftEntry) != VALUE_STRING)) return nullptr;
    const VMOperand right{sp, rt, CLASS_S, VALUE_STRING}, left{leftEntry, lt, CLASS_S, VALUE_STRING};
    const char* a = VM_OperandText(left);
    const char* b = VM_OperandText(right);
    if (lt == VM_TYPE_VARIABLE) {
        // A text joined just before (the left half of a longer join) that nothing else holds grows in place.
        RValueString* held = VM_Load<RValueString*>(leftEntry);
        if (held && held->refCount == 1 && held->textInBlock && held->text) {
            held = RValueString_Append(held, strlen(a), b, strlen(b));
            VM_ReleaseOperand(right);
            VM_Store(leftEntry, held);
            return leftEntry;
        }
    }
    RValueString* joined = RValueString_Join(a, strlen(a), b, strlen(b));
    VM_ReleaseOperand(right);
    VM_ReleaseOperand(left);
    uint8_t* end = leftEntry + VM_StackEntrySize(lt);
    if (rt == VM_TYPE_VARIABLE || lt == VM_TYPE_VARIABLE) {
        VM_Store<int64_t>(end - 16, 0);
        VM_Store(end - 16, joined);
        VM_Store<uint32_t>(end - 4, VALUE_STRING);
        return end - 16;
    }
    VM_Store(end - 4, StringHandle_Add(joined));
    return end - 4;
}

// A comparison (kinds 1..6) of two texts (text constants or variables holding texts), its result an int32
// where the pair was, both released: gives where, or null for other comparisons and other pairs. Two variables,
// a text and a number (a real, bool, int32 or int64 held whole), are no comparable pair: only "not equal" holds.
inline uint8_t* VM_SetTexts(uint32_t word, uint8_t* sp) {
    const uint32_t comparison = VM_SubOp(word), rt = VM_Type1(word), lt = VM_Type2(word);
    if (comparison < 1 || comparison > 6) return nullptr;
    if (rt == VM_TYPE_VARIABLE && lt == VM_TYPE_VARIABLE) {
        const auto number = [](uint32_t kind) {
            return kind == VALUE_REAL || kind == VALUE_BOOL || kind == VALUE_INT32 || kind == VALUE_INT64;
        };
        const uint32_t rk = VM_EntryKind(sp), lk = VM_EntryKind(sp + 16);
        if ((rk == VALUE_STRING && number(lk)) || (lk == VALUE_STRING && number(rk))) {
            RValue text = VM_LoadValue(rk == VALUE_STRING ? sp : sp + 16);
            RValue_Free(&text);
            VM_Store<int32_t>(sp + 28, comparison == 4 ? 1 : 0);
            return sp + 28;
        }
    }
    if (rt != VM_TYPE_STRING && (rt != VM_TYPE_VARIABLE || VM_EntryKind(sp) != VALUE_STRING)) return nullptr;
    const VMOperand right{sp, rt, CLASS_S, VALUE_STRING};
    uint8_t* leftEntry = sp + VM_StackEntrySize(rt);
    if (lt != VM_TYPE_STRING && (lt != VM_TYPE_VARIABLE || VM_EntryKind(leftEntry) != VALUE_STRING)) return nullptr;
    const VMOperand left{leftEntry, lt, CLASS_S, VALUE_STRING};
    const RValueString* a = VM_OperandRecord(left);
    const RValueString* b = VM_OperandRecord(right);
    const bool result = VM_TestDifference(comparison, VM_TextOrder(a ? a->text : nullptr, b ? b->text : nullptr), 0.0);
    VM_ReleaseOperand(right);
    VM_ReleaseOperand(left);
    uint8_t* end = leftEntry + VM_StackEntrySize(lt);
    VM_Store<int32_t>(end - 4, result ? 1 : 0);
    return end - 4;
}

// A comparison (kinds 1..6) of two numbers, its result an int32 where the pair was: gives where, or null for
// other comparisons and other pairs.
inline uint8_t* VM_SetNumbers(uint32_t word, uint8_t* sp) {
    const uint32_t comparison = VM_SubOp(word);
    double d;
    uint8_t* end = comparison >= 1 && comparison <= 6 ? VM_CompareNumbers(word, sp, &d) : nullptr;
    if (!end) return nullptr;
    VM_Store<int32_t>(end - 4, VM_TestDifference(comparison, d, g_Script.values.Math_Epsilon) ? 1 : 0);
    return end - 4;
}

// The common real cases of add, subtract and multiply: two double entries, or a real variable on the left
// and a real variable, a double, an int32 or an int64 entry on the right. Gives where the result went, or
// null for any other pair.
template <typename Op>
inline uint8_t* VM_RealArith(uint32_t word, uint8_t* sp, Op op) {
    const uint32_t types = (word >> 16) & 0xFF;
    if (types == 0x55) {
        if (VM_EntryKind(sp) != VALUE_REAL || VM_EntryKind(sp + 16) != VALUE_REAL) return nullptr;
        VM_Store(sp + 16, op(VM_Load<double>(sp + 16), VM_Load<double>(sp)));
        return sp + 16;
    }
    if (types == 0x00) {  // two double entries
        VM_Store(sp + 8, op(VM_Load<double>(sp + 8), VM_Load<double>(sp)));
        return sp + 8;
    }
    if (types == 0x52 || types == 0x50 || types == 0x53) {
        const int32_t size = types == 0x52 ? 4 : 8;
        if (VM_EntryKind(sp + size) != VALUE_REAL) return nullptr;
        const double right = types == 0x52   ? static_cast<double>(VM_Load<int32_t>(sp))
                             : types == 0x53 ? static_cast<double>(VM_Load<int64_t>(sp))
                                             : VM_Load<double>(sp);
        VM_Store(sp + size, op(VM_Load<double>(sp + size), right));
        return sp + size;
    }
    return nullptr;
}
inline double VM_AddReals(double a, double b) { return a + b; }
inline double VM_SubReals(double a, double b) { return a - b; }
inline double VM_MulReals(double a, double b) { return a * b; }

// Integer quotient and remainder that do not trap: the one overflowing case wraps.
inline int32_t VM_Div32(int32_t a, int32_t b) { return b == -1 ? static_cast<int32_t>(0u - static_cast<uint32_t>(a)) : a / b; }
inline int32_t VM_Rem32(int32_t a, int32_t b) { return b == -1 ? 0 : a % b; }

// The remainder of x by y (|y| at least the divisor floor) as fmod gives it, for operands that are not both
// whole numbers of int32 range with a divisor other than 0 and -1 (VM_RealMod takes those): whole operands
// within 2^53 take an integer remainder, the rest fmod's.
double VM_RealModWide(double x, double y);

// Both whole numbers of int32 range, the divisor neither 0 nor -1 (whose remainder is 0 but whose quotient
// would overflow): their integers, for one 32-bit divide. A NaN, an infinity or a number out of range
// converts to INT32_MIN, which then differs from it.
[[gnu::always_inline]] inline bool VM_WholeModPair(double x, double y, int32_t* xi, int32_t* yi) {
    *xi = Crt_DoubleToInt32(x);
    *yi = Crt_DoubleToInt32(y);
    return static_cast<double>(*xi) == x && static_cast<double>(*yi) == y && static_cast<uint32_t>(*yi) + 1u > 1u;
}

// The remainder of x by y (|y| at least the divisor floor) as fmod gives it. Whole operands take an integer
// remainder, which is exact as fmod is; a zero remainder keeps the sign of x, as fmod's does (-0 for -4 mod 2
// and for -0 mod 3).
[[gnu::always_inline]] inline double VM_RealMod(double x, double y) {
    int32_t xi, yi;
    if (VM_WholeModPair(x, y, &xi, &yi)) [[likely]] return std::copysign(static_cast<double>(xi % yi), x);
    return VM_RealModWide(x, y);
}

// The real cases of mod and div, decided before the general class pair: a real variable or a double on the
// left and a real variable, a double or an int32 entry on the right. `op` gives false for a divisor the
// general routine refuses, and this gives null then, as for any other pair.
template <typename Op>
inline uint8_t* VM_RealDivision(uint32_t word, uint8_t* sp, Op op) {
    uint32_t types = (word >> 16) & 0xFF;
    int32_t size;
    double right;
    switch (types) {
    case 0x55:
        if (VM_EntryKind(sp) != VALUE_REAL) return nullptr;
        size = 16;
        right = VM_Load<double>(sp);
        break;
    case 0x52:
        size = 4;
        right = static_cast<double>(VM_Load<int32_t>(sp));
        break;
    case 0x50:
    case 0x00:
        size = 8;
        right = VM_Load<double>(sp);
        break;
    default:
        return nullptr;
    }
    if ((types & 0xF0) == 0x50 && VM_EntryKind(sp + size) != VALUE_REAL) return nullptr;
    double out;
    if (!op(VM_Load<double>(sp + size), right, &out)) return nullptr;
    VM_Store(sp + size, out);
    return sp + size;
}

// The result of a numeric pair where the general routine would place it: a value when either operand was
// one (a real keeps the bool kind when the variable examined last, the left one if both, holds a bool),
// else a typed entry of the result's width.
inline bool VM_LastVariableIsBool(uint32_t word, const VMNumberPair& p) {
    if (VM_Type2(word) == VM_TYPE_VARIABLE) return VM_EntryKind(p.left) == VALUE_BOOL;
    return VM_Type1(word) == VM_TYPE_VARIABLE && VM_EntryKind(p.right) == VALUE_BOOL;
}
inline bool VM_AnyVariable(uint32_t word) { return VM_Type1(word) == VM_TYPE_VARIABLE || VM_Type2(word) == VM_TYPE_VARIABLE; }
inline uint8_t* VM_PlaceReal(uint32_t word, const VMNumberPair& p, double d) {
    if (VM_AnyVariable(word)) {
        VM_StoreReal(p.end - 16, d, VM_LastVariableIsBool(word, p) ? VALUE_BOOL : VALUE_REAL);
        return p.end - 16;
    }
    VM_Store(p.end - 8, d);
    return p.end - 8;
}
inline uint8_t* VM_PlaceInt32(uint32_t word, const VMNumberPair& p, int32_t v) {
    if (VM_AnyVariable(word)) {
        VM_StoreInt64Value(p.end - 16, static_cast<int64_t>(static_cast<uint32_t>(v)), VALUE_INT32);
        return p.end - 16;
    }
    VM_Store(p.end - 4, v);
    return p.end - 4;
}
inline uint8_t* VM_PlaceInt64(uint32_t word, const VMNumberPair& p, int64_t v) {
    if (VM_AnyVariable(word)) {
        VM_StoreInt64Value(p.end - 16, v, VALUE_INT64);
        return p.end - 16;
    }
    VM_Store(p.end - 8, v);
    return p.end - 8;
}

// Add, subtract or multiply any numeric pair (see VM_ReadNumberPair): a real when either is one, else int32
// when both are, else int64, wrapping. Null for other pairs.
template <typename OpD, typename OpL>
inline uint8_t* VM_NumberArith(uint32_t word, uint8_t* sp, OpD opd, OpL opl) {
    VMNumberPair p;
    if (!VM_ReadNumberPair(word, sp, &p)) return nullptr;
    if (p.lc == CLASS_D || p.rc == CLASS_D)
        return VM_PlaceReal(word, p, opd(VM_NumberDouble(p.left, p.lc), VM_NumberDouble(p.right, p.rc)));
    if (p.lc == CLASS_I && p.rc == CLASS_I)
        return VM_PlaceInt32(word, p, static_cast<int32_t>(static_cast<uint32_t>(opl(VM_Load<int32_t>(p.left), VM_Load<int32_t>(p.right)))));
    return VM_PlaceInt64(word, p, opl(VM_NumberInt64(p.left, p.lc), VM_NumberInt64(p.right, p.rc)));
}

// And, or or xor of any numeric pair (see VM_ReadNumberPair), by the handler slot of the instruction: the
// integers of both (a real truncated to 64 bits), a real when either is one, else int32 when both are, else
// int64; and of two typed bools. Null for other pairs.
inline int64_t VM_BitOp(uint32_t slot, int64_t x, int64_t y) {
    return slot == (VM_OP_AND & 0x1F) ? (x & y) : slot == (VM_OP_OR & 0x1F) ? (x | y) : (x ^ y);
}
[[gnu::always_inline]] inline uint8_t* VM_NumberBitwise(uint32_t word, uint8_t* sp, uint32_t slot) {
    const uint32_t types = (word >> 16) & 0xFF;
    if (types == 0x52 && VM_EntryKind(sp + 4) == VALUE_REAL) [[likely]] {
        // A real variable and an int32 constant (x & 255, say): a real.
        VM_StoreReal(sp + 4, static_cast<double>(VM_BitOp(slot, Crt_DoubleToInt64(VM_Load<double>(sp + 4)), VM_Load<int32_t>(sp))));
        return sp + 4;
    }
    if (types == 0x53 && VM_EntryKind(sp + 8) == VALUE_REAL) {
        // A real variable and an int64 constant (x & 0xFFFFFFFFFF, say): a real.
        VM_StoreReal(sp + 8, static_cast<double>(VM_BitOp(slot, Crt_DoubleToInt64(VM_Load<double>(sp + 8)), VM_Load<int64_t>(sp))));
        return sp + 8;
    }
    if (types == 0x52 && VM_EntryKind(sp + 4) == VALUE_INT32) {
        // An int32 variable and an int32 constant: an int32.
        VM_StoreInt64Value(sp + 4, static_cast<uint32_t>(VM_BitOp(slot, VM_Load<int32_t>(sp + 4), VM_Load<int32_t>(sp))), VALUE_INT32);
        return sp + 4;
    }
    if (types == 0x55) {
        // Two variables of one number kind: that kind (a real truncated to 64 bits).
        const uint32_t kl = VM_EntryKind(sp + 16), kr = VM_EntryKind(sp);
        if (kl == VALUE_REAL && kr == VALUE_REAL) {
            VM_StoreReal(sp + 16, static_cast<double>(VM_BitOp(slot, Crt_DoubleToInt64(VM_Load<double>(sp + 16)),
                                                               Crt_DoubleToInt64(VM_Load<double>(sp)))));
            return sp + 16;
        }
        if (kl == VALUE_INT32 && kr == VALUE_INT32) {
            VM_StoreInt64Value(sp + 16, static_cast<uint32_t>(VM_BitOp(slot, VM_Load<int32_t>(sp + 16), VM_Load<int32_t>(sp))), VALUE_INT32);
            return sp + 16;
        }
    }
    if (types == 0x44) {
        // Two typed bools: a bool of their truths (and and or take only 1 as true).
        const int32_t x = VM_Load<int32_t>(sp + 4), y = VM_Load<int32_t>(sp);
        const bool v = slot == (VM_OP_AND & 0x1F)  ? (x == 1 && y == 1)
                       : slot == (VM_OP_OR & 0x1F) ? (x == 1 || y == 1)
                                                   : ((x != 0) != (y != 0));
        VM_Store<int32_t>(sp + 4, v ? 1 : 0);
        return sp + 4;
    }
    VMNumberPair p;
    if (!VM_ReadNumberPair(word, sp, &p)) return nullptr;
    const int64_t v = VM_BitOp(slot, VM_NumberInt64(p.left, p.lc), VM_NumberInt64(p.right, p.rc));
    if (p.lc == CLASS_D || p.rc == CLASS_D) return VM_PlaceReal(word, p, static_cast<double>(v));
    if (p.lc == CLASS_I && p.rc == CLASS_I) return VM_PlaceInt32(word, p, static_cast<int32_t>(v));
    return VM_PlaceInt64(word, p, v);
}

// x shifted by c (0..255) bits within 64: left, or right arithmetic or logical; 64 or more leaves no bits (or
// only the sign's).
[[gnu::always_inline]] inline int64_t VM_Shift64(int64_t x, uint32_t c, bool left, bool logical) {
    if (left) return c >= 64 ? 0 : static_cast<int64_t>(static_cast<uint64_t>(x) << c);
    if (logical) return c >= 64 ? 0 : static_cast<int64_t>(static_cast<uint64_t>(x) >> c);
    return c >= 64 ? (x < 0 ? -1 : 0) : x >> c;
}

// A shift of any numeric pair (`left` for shl; shr is arithmetic unless the instruction's bit 15 asks for a
// logical one): an int32 shifted within 32 bits by a count taken mod 32, anything else within 64 bits (a count
// of 64 or more leaves no bits); a real when either is one. Null for other pairs.
inline uint8_t* VM_NumberShift(uint32_t word, uint8_t* sp, bool left) {
    if (((word >> 16) & 0xFF) == 0x52 && VM_EntryKind(sp + 4) == VALUE_REAL) [[likely]] {
        // A real variable shifted by an int32 constant: within 64 bits, a real.
        const bool logical = !left && (word & 0x8000u);
        const int64_t v = VM_Shift64(Crt_DoubleToInt64(VM_Load<double>(sp + 4)),
                                     static_cast<uint32_t>(VM_Load<int32_t>(sp)) & 0xFF, left, logical);
        VM_StoreReal(sp + 4, logical ? static_cast<double>(static_cast<uint64_t>(v)) : static_cast<double>(v));
        return sp + 4;
    }
    if (((word >> 16) & 0xFF) == 0x52 && VM_EntryKind(sp + 4) == VALUE_INT32) {
        // An int32 variable shifted by an int32 constant: within 32 bits, the count taken mod 32.
        const uint32_t x = static_cast<uint32_t>(VM_Load<int32_t>(sp + 4)), c = static_cast<uint32_t>(VM_Load<int32_t>(sp)) & 31;
        const uint32_t v = left ? x << c : (word & 0x8000u) ? x >> c : static_cast<uint32_t>(static_cast<int32_t>(x) >> c);
        VM_StoreInt64Value(sp + 4, v, VALUE_INT32);
        return sp + 4;
    }
    VMNumberPair p;
    if (!VM_ReadNumberPair(word, sp, &p)) return nullptr;
    const bool logical = !left && (word & 0x8000u);
    const int64_t count = VM_NumberInt64(p.right, p.rc);
    if (p.lc == CLASS_I && (p.rc == CLASS_I || p.rc == CLASS_D)) {
        const int32_t x = VM_Load<int32_t>(p.left);
        const uint32_t c = static_cast<uint32_t>(count) & 31;
        const int32_t v = left      ? static_cast<int32_t>(static_cast<uint32_t>(x) << c)
                          : logical ? static_cast<int32_t>(static_cast<uint32_t>(x) >> c)
                                    : x >> c;
        if (p.rc == CLASS_I) return VM_PlaceInt32(word, p, v);
        return VM_PlaceReal(word, p, logical ? static_cast<double>(static_cast<uint32_t>(v)) : static_cast<double>(v));
    }
    const int64_t v = VM_Shift64(VM_NumberInt64(p.left, p.lc), static_cast<uint32_t>(count) & 0xFF, left, logical);
    if (p.lc == CLASS_D || p.rc == CLASS_D)
        return VM_PlaceReal(word, p, logical ? static_cast<double>(static_cast<uint64_t>(v)) : static_cast<double>(v));
    return VM_PlaceInt64(word, p, v);
}

// The bitwise not of a number in place: a typed bool's truth flipped, an integer's bits, a real's int64
// bits as a real. Null for other operands (texts, arrays), which the handler reports.
inline uint8_t* VM_NotNumber(uint32_t word, uint8_t* sp) {
    switch (VM_Type1(word)) {
    case VM_TYPE_DOUBLE:
        VM_Store(sp, static_cast<double>(~Crt_DoubleToInt64(VM_Load<double>(sp))));
        return sp;
    case VM_TYPE_INT32:
        VM_Store(sp, ~VM_Load<int32_t>(sp));
        return sp;
    case VM_TYPE_INT64:
        VM_Store(sp, ~VM_Load<int64_t>(sp));
        return sp;
    case VM_TYPE_BOOL:
        VM_Store<int32_t>(sp, VM_Load<int32_t>(sp) == 0 ? 1 : 0);
        return sp;
    case VM_TYPE_VARIABLE:
        switch (VM_EntryKind(sp)) {
        case VALUE_REAL:
        case VALUE_BOOL:
            VM_Store(sp, static_cast<double>(~Crt_DoubleToInt64(VM_Load<double>(sp))));
            return sp;
        case VALUE_INT32:
            VM_Store<int64_t>(sp, static_cast<uint32_t>(~VM_Load<int32_t>(sp)));
            return sp;
        case VALUE_INT64:
            VM_Store(sp, ~VM_Load<int64_t>(sp));
            return sp;
        default:
            return nullptr;
        }
    default:
        return nullptr;
    }
}

// The wrapping 64-bit sum, difference and product the integer cases take.
inline int64_t VM_Add64(int64_t a, int64_t b) { return static_cast<int64_t>(static_cast<uint64_t>(a) + static_cast<uint64_t>(b)); }
inline int64_t VM_Sub64(int64_t a, int64_t b) { return static_cast<int64_t>(static_cast<uint64_t>(a) - static_cast<uint64_t>(b)); }
inline int64_t VM_Mul64(int64_t a, int64_t b) { return static_cast<int64_t>(static_cast<uint64_t>(a) * static_cast<uint64_t>(b)); }
// Integer quotient and remainder that do not trap: the one overflowing case wraps.
inline int64_t VM_Div64(int64_t a, int64_t b) { return b == -1 ? VM_Sub64(0, a) : a / b; }
inline int64_t VM_Rem64(int64_t a, int64_t b) { return b == -1 ? 0 : a % b; }

// The negation of a number in place: a real's (or a bool's) sign flipped, an integer wrapping. Null for other
// operands (texts, arrays), which the handler reports.
inline uint8_t* VM_NegNumber(uint32_t word, uint8_t* sp) {
    switch (VM_Type1(word)) {
    case VM_TYPE_DOUBLE: VM_Store(sp, -VM_Load<double>(sp)); return sp;
    case VM_TYPE_FLOAT: VM_Store(sp, -VM_Load<float>(sp)); return sp;
    case VM_TYPE_INT32:
    case VM_TYPE_BOOL: VM_Store(sp, static_cast<int32_t>(0u - static_cast<uint32_t>(VM_Load<int32_t>(sp)))); return sp;
    case VM_TYPE_INT64: VM_Store(sp, VM_Sub64(0, VM_Load<int64_t>(sp))); return sp;
    case VM_TYPE_VARIABLE:
        switch (VM_EntryKind(sp)) {
        case VALUE_REAL:
        case VALUE_BOOL: VM_Store(sp, -VM_Load<double>(sp)); return sp;
        case VALUE_INT32: VM_Store<int64_t>(sp, static_cast<uint32_t>(0u - static_cast<uint32_t>(VM_Load<int32_t>(sp)))); return sp;
        case VALUE_INT64: VM_Store(sp, VM_Sub64(0, VM_Load<int64_t>(sp))); return sp;
        default: return nullptr;
        }
    default: return nullptr;
    }
}

// A real divisor mod refuses: one whose size is below the floor (a NaN is not, and gives a NaN).
inline bool VM_ModDivisorRefused(double y) { return std::fabs(y) < 1e-10; }

// The rule of mod for VM_RealDivision: a divisor below the floor is refused. (The body is forced inline where a
// case computes it itself; VM_ModOfReals is also handed on as a function.)
[[gnu::always_inline]] inline bool VM_ModOfRealsInline(double x, double y, double* out) {
    int32_t xi, yi;
    if (VM_WholeModPair(x, y, &xi, &yi)) [[likely]] {  // (a whole divisor other than 0 is never refused)
        *out = std::copysign(static_cast<double>(xi % yi), x);
        return true;
    }
    if (VM_ModDivisorRefused(y)) return false;
    *out = VM_RealModWide(x, y);
    return true;
}
inline bool VM_ModOfReals(double x, double y, double* out) { return VM_ModOfRealsInline(x, y, out); }
// A number's truth, of a numeric operand of class `cls`: a real above one half, an integer above zero.
inline bool VM_NumberTruth(const uint8_t* entry, uint32_t cls) {
    return cls == CLASS_D ? VM_Load<double>(entry) > 0.5
           : cls == CLASS_I ? VM_Load<int32_t>(entry) > 0
                            : VM_Load<int64_t>(entry) > 0;
}
// ... and its int32: a real truncated, an integer's low half.
inline int32_t VM_NumberInt32(const uint8_t* entry, uint32_t cls) {
    return cls == CLASS_D ? Crt_DoubleToInt32(VM_Load<double>(entry)) : VM_Load<int32_t>(entry);
}

// ---- The division family on numeric pairs -------------------------------------------------------------

// The integer cases of the division family for a numeric pair (op32 for two int32s, else op64); null for a
// zero divisor, which the general routine reports.
inline uint8_t* VM_NumberIntegral(uint32_t word, const VMNumberPair& p, int32_t (*op32)(int32_t, int32_t),
                                  int64_t (*op64)(int64_t, int64_t)) {
    if (p.lc == CLASS_I && p.rc == CLASS_I) {
        const int32_t r = VM_Load<int32_t>(p.right);
        return r == 0 ? nullptr : VM_PlaceInt32(word, p, op32(VM_Load<int32_t>(p.left), r));
    }
    const int64_t r = VM_NumberInt64(p.right, p.rc);
    return r == 0 ? nullptr : VM_PlaceInt64(word, p, op64(VM_NumberInt64(p.left, p.lc), r));
}

// Division of any numeric pair: a real quotient when either is a real. Null for other pairs.
inline uint8_t* VM_NumberDiv(uint32_t word, uint8_t* sp) {
    VMNumberPair p;
    if (!VM_ReadNumberPair(word, sp, &p)) return nullptr;
    if (p.lc == CLASS_D || p.rc == CLASS_D)
        return VM_PlaceReal(word, p, VM_NumberDouble(p.left, p.lc) / VM_NumberDouble(p.right, p.rc));
    return VM_NumberIntegral(word, p, VM_Div32, VM_Div64);
}
inline bool VM_QuotientOfReals(double x, double y, double* out) {
    int64_t divisor = Crt_DoubleToInt64(y);
    if (divisor == 0) return false;
    *out = static_cast<double>(VM_Div64(Crt_DoubleToInt64(x), divisor));
    return true;
}

// The integer quotient of any numeric pair: a real when either is one (an int32 left divides by the
// divisor truncated to 32 bits). Null for other pairs and for a zero divisor.
inline uint8_t* VM_NumberQuotient(uint32_t word, uint8_t* sp) {
    VMNumberPair p;
    if (!VM_ReadNumberPair(word, sp, &p)) return nullptr;
    if (p.lc == CLASS_I && p.rc == CLASS_D) {
        const int32_t r = Crt_DoubleToInt32(VM_Load<double>(p.right));
        return r == 0 ? nullptr : VM_PlaceReal(word, p, static_cast<double>(VM_Div32(VM_Load<int32_t>(p.left), r)));
    }
    if (p.lc == CLASS_D || p.rc == CLASS_D) {
        const int64_t r = VM_NumberInt64(p.right, p.rc);
        return r == 0 ? nullptr : VM_PlaceReal(word, p, static_cast<double>(VM_Div64(VM_NumberInt64(p.left, p.lc), r)));
    }
    return VM_NumberIntegral(word, p, VM_Div32, VM_Div64);
}

// The remainder of any numeric pair: fmod's when either is a real (a divisor below the floor is refused).
// Null for other pairs and refused divisors.
inline uint8_t* VM_NumberRemainder(uint32_t word, uint8_t* sp) {
    VMNumberPair p;
    if (!VM_ReadNumberPair(word, sp, &p)) return nullptr;
    if (p.lc == CLASS_D || p.rc == CLASS_D) {
        const double r = VM_NumberDouble(p.right, p.rc);
        if (VM_ModDivisorRefused(r)) return nullptr;
        return VM_PlaceReal(word, p, VM_RealMod(VM_NumberDouble(p.left, p.lc), r));
    }
    return VM_NumberIntegral(word, p, VM_Rem32, VM_Rem64);
}

// Two reals added, subtracted or multiplied, by the opcode of the instruction that does it.
inline double VM_RealOp(uint32_t opcode, double a, double b) {
    return opcode == VM_OP_ADD ? a + b : opcode == VM_OP_SUB ? a - b : a * b;
}

// A real with an int32 (`opcode` names the operation, with the int32 the right operand), as the handlers
// compute a real variable with an int32 entry: a real; false where the handler reports the divisor.
[[gnu::always_inline]] inline bool VM_RealWithInt(uint32_t opcode, double a, int32_t k, double* out) {
    // The commonest four are tested first: a jump through the table below costs more than a test or two.
    if (opcode == VM_OP_ADD) {
        *out = a + static_cast<double>(k);
        return true;
    }
    if (opcode == VM_OP_SUB) {
        *out = a - static_cast<double>(k);
        return true;
    }
    if (opcode == VM_OP_MUL) {
        *out = a * static_cast<double>(k);
        return true;
    }
    if (opcode == VM_OP_AND) {
        *out = static_cast<double>(Crt_DoubleToInt64(a) & k);
        return true;
    }
    switch (opcode) {
    case VM_OP_ADD:
    case VM_OP_SUB:
    case VM_OP_MUL:
        *out = VM_RealOp(opcode, a, static_cast<double>(k));
        return true;
    case VM_OP_AND:
    case VM_OP_OR:
    case VM_OP_XOR:
        *out = static_cast<double>(VM_BitOp(opcode & 0x1F, Crt_DoubleToInt64(a), k));
        return true;
    case VM_OP_SHL:
    case VM_OP_SHR:
        *out = static_cast<double>(VM_Shift64(Crt_DoubleToInt64(a), static_cast<uint32_t>(k) & 0xFF, opcode == VM_OP_SHL, false));
        return true;
    case VM_OP_DIV:
        *out = a / static_cast<double>(k);
        return true;
    case VM_OP_REM:
        return VM_QuotientOfReals(a, static_cast<double>(k), out);
    case VM_OP_MOD:
        return VM_ModOfRealsInline(a, static_cast<double>(k), out);
    default:
        return false;
    }
}

// An int64 with an int32 (`opcode` names the operation, with the int32 the right operand), as the handlers
// compute an int64 variable with an int32 entry: an int64, wrapping; false where the handler reports the divisor.
[[gnu::always_inline]] inline bool VM_Int64WithInt(uint32_t opcode, int64_t a, int32_t k, int64_t* out) {
    // The commonest three first, as for a real.
    if (opcode == VM_OP_ADD) {
        *out = VM_Add64(a, k);
        return true;
    }
    if (opcode == VM_OP_SUB) {
        *out = VM_Sub64(a, k);
        return true;
    }
    if (opcode == VM_OP_AND) {
        *out = a & k;
        return true;
    }
    switch (opcode) {
    case VM_OP_ADD: *out = VM_Add64(a, k); return true;
    case VM_OP_SUB: *out = VM_Sub64(a, k); return true;
    case VM_OP_MUL: *out = VM_Mul64(a, k); return true;
    case VM_OP_AND:
    case VM_OP_OR:
    case VM_OP_XOR: *out = VM_BitOp(opcode & 0x1F, a, k); return true;
    case VM_OP_SHL:
    case VM_OP_SHR: *out = VM_Shift64(a, static_cast<uint32_t>(k) & 0xFF, opcode == VM_OP_SHL, false); return true;
    case VM_OP_DIV:
    case VM_OP_REM:
        if (k == 0) return false;
        *out = VM_Div64(a, k);
        return true;
    case VM_OP_MOD:
        if (k == 0) return false;
        *out = VM_Rem64(a, k);
        return true;
    default:
        return false;
    }
}
