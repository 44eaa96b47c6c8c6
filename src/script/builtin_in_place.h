// The arguments of a built-in's in-place form (script/function_table.h) read where they lie on the
// interpreter's stack, 16 bytes each on a 4-byte boundary (so copied out, never referenced), and the result
// written in their place.
#pragma once
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "platform/crt.h"
#include "script/value.h"

// Argument k's kind (the kind word's kind bits) and its payload as a real, or the whole value.
inline uint32_t InPlace_Kind(const uint8_t* sp, int k) {
    uint32_t kind;
    memcpy(&kind, sp + 16 * k + offsetof(RValue, kind), sizeof kind);
    return kind & RVALUE_KIND_MASK;
}
inline double InPlace_Real(const uint8_t* sp, int k) {
    double real;
    memcpy(&real, sp + 16 * k, sizeof real);
    return real;
}
inline RValue InPlace_Value(const uint8_t* sp, int k) {
    RValue value;
    memcpy(static_cast<void*>(&value), sp + 16 * k, sizeof value);
    return value;
}

// Argument k as Arg_Int32 reads a real or an int32 (a real that is not finite reads 0); false for the other
// kinds, which the routine reads.
inline bool InPlace_Whole(const uint8_t* sp, int k, int32_t* out) {
    const uint32_t kind = InPlace_Kind(sp, k);
    if (kind == VALUE_REAL) [[likely]] {
        const double real = InPlace_Real(sp, k);
        const int32_t whole = Crt_DoubleToInt32(real);
        *out = whole != INT32_MIN || std::isfinite(real) ? whole : 0;
        return true;
    }
    if (kind != VALUE_INT32) return false;
    memcpy(out, sp + 16 * k, sizeof *out);
    return true;
}

// A real result (flags 0), and the result written at `at`, which the form returns.
inline RValue InPlace_RealValue(double value) {
    RValue out;
    out.val.real = value;
    out.flags = 0;
    out.kind = VALUE_REAL;
    return out;
}
inline uint8_t* InPlace_Put(uint8_t* at, const RValue& value) {
    memcpy(at, &value, sizeof value);
    return at;
}
