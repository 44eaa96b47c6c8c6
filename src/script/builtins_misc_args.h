// Argument reads of the miscellaneous built-ins that never go past the count a call gave: a missing
// number reads as 0, a missing text as null and a missing value as undefined.
#pragma once
#include <cstdint>

#include "script/function_table.h"
#include "script/value.h"

inline int32_t MiscArg_Int32(int32_t argc, const RValue* args, int32_t i) {
    return i < argc ? KXGetInt32(args, i) : 0;
}
inline double MiscArg_Real(int32_t argc, const RValue* args, int32_t i) {
    return i < argc ? KXGetReal(args, i) : 0.0;
}
inline bool MiscArg_Bool(int32_t argc, const RValue* args, int32_t i) { return i < argc && KXGetBool(args, i); }
inline const char* MiscArg_String(int32_t argc, const RValue* args, int32_t i) {
    return i < argc ? KXGetString(args, i) : nullptr;
}
// The argument, or `missing` (made undefined) when the call did not give it.
inline RValue* MiscArg_Value(int32_t argc, RValue* args, int32_t i, RValue* missing) {
    if (i < argc) return &args[i];
    RValue_SetUndefined(missing);
    return missing;
}
