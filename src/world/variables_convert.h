// The value conventions every built-in variable accessor follows: getters store reals or strings,
// numeric setters take a real and round or narrow it for their field.
#pragma once
#include <cmath>
#include <cstdint>

#include "platform/crt.h"
#include "script/value.h"

namespace variables {

// Releases what out held and stores a real.
inline bool GetReal(RValue* out, double value) {
    RValue_Free(out);
    out->flags = 0;
    RValue_InitReal(out, value);
    return true;
}

inline bool GetString(RValue* out, const char* text) {
    RValue_Free(out);
    out->flags = 0;
    RValue_MakeString(out, text ? text : "");
    return true;
}

// The assigned value as a real. Reals, booleans and integers give their number; the other kinds
// (texts, arrays, pointers, undefined) hold no number, and the assignment fails.
inline bool SetterReal(const RValue* value, double* out) {
    switch (RValue_Kind(value)) {
    case VALUE_REAL:
    case VALUE_BOOL:
        *out = value->val.real;
        return true;
    case VALUE_INT32:
        *out = value->val.int32;
        return true;
    case VALUE_INT64:
        *out = static_cast<double>(value->val.int64);
        return true;
    default:
        return false;
    }
}

// Nearest integer, halves to the even neighbour.
inline int32_t Round(double value) { return Crt_RoundToInt32(value); }
// Narrowed to single precision first, then rounded.
inline int32_t RoundFloat(double value) { return Crt_RoundToInt32(static_cast<float>(value)); }
// Flags of the room and game: set when the value rounds to 1 or more.
inline bool RoundedFlag(double value) { return std::nearbyint(value) > 0.5; }

}  // namespace variables
