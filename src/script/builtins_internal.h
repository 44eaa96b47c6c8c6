// What the plain built-in families share: the routine signature, argument reads that never go past the
// count a call gave, and the routines one family's file defines for another's registration list.
#pragma once
#include <cstdint>

#include "script/function_table.h"
#include "script/value.h"

class CInstance;

// The signature of every built-in routine (the table's BuiltinRoutine); not every routine reads every
// parameter.
#define CL_BUILTIN(name)                                                                                  \
    void name([[maybe_unused]] RValue& result, [[maybe_unused]] CInstance* self,                          \
              [[maybe_unused]] CInstance* other, [[maybe_unused]] int32_t argc, [[maybe_unused]] RValue* args)

// Argument i through the argument helpers, when the call gave it: a missing number reads as 0, a missing
// text as the empty text and a missing value as undefined. Texts are never null: a string without a record
// and an object read as "".
inline double Arg_Real(int32_t argc, const RValue* args, int32_t i) { return i < argc ? KXGetReal(args, i) : 0.0; }
inline float Arg_Float(int32_t argc, const RValue* args, int32_t i) { return i < argc ? KXGetFloat(args, i) : 0.0f; }
inline int32_t Arg_Int32(int32_t argc, const RValue* args, int32_t i) { return i < argc ? KXGetInt32(args, i) : 0; }
inline int64_t Arg_Int64(int32_t argc, const RValue* args, int32_t i) { return i < argc ? KXGetInt64(args, i) : 0; }
inline const char* Arg_String(int32_t argc, const RValue* args, int32_t i) {
    const char* text = i < argc ? KXGetString(args, i) : nullptr;
    return text ? text : "";
}
// The argument value itself, or an undefined value that the routine may read (not keep) for a missing one.
RValue* Arg_Value(int32_t argc, RValue* args, int32_t i);

// Type tests and arrays.
CL_BUILTIN(F_IsBool);
CL_BUILTIN(F_IsReal);
CL_BUILTIN(F_IsString);
CL_BUILTIN(F_IsArray);
CL_BUILTIN(F_IsUndefined);
CL_BUILTIN(F_IsInt32);
CL_BUILTIN(F_IsInt64);
CL_BUILTIN(F_IsPtr);
CL_BUILTIN(F_IsVec3);
CL_BUILTIN(F_IsVec4);
CL_BUILTIN(F_IsMatrix);
CL_BUILTIN(F_ArrayLength1D);
CL_BUILTIN(F_ArrayLength2D);
CL_BUILTIN(F_ArrayHeight2D);
CL_BUILTIN(F_ArrayGet);
CL_BUILTIN(F_ArraySet);
CL_BUILTIN(F_ArraySetPre);
CL_BUILTIN(F_ArraySetPost);
CL_BUILTIN(F_ArrayGet2D);
CL_BUILTIN(F_ArraySet2D);
CL_BUILTIN(F_ArraySet2DPre);
CL_BUILTIN(F_ArraySet2DPost);

// Strings.
CL_BUILTIN(F_StringFormat);
CL_BUILTIN(F_Chr);
CL_BUILTIN(F_AnsiChar);
CL_BUILTIN(F_Ord);
CL_BUILTIN(F_StringLength);
CL_BUILTIN(F_StringPos);
CL_BUILTIN(F_StringCopy);
CL_BUILTIN(F_StringCharAt);
CL_BUILTIN(F_StringOrdAt);
CL_BUILTIN(F_StringByteLength);
CL_BUILTIN(F_StringByteAt);
CL_BUILTIN(F_StringSetByteAt);
CL_BUILTIN(F_StringDelete);
CL_BUILTIN(F_StringInsert);
CL_BUILTIN(F_StringLower);
CL_BUILTIN(F_StringUpper);
CL_BUILTIN(F_StringRepeat);
CL_BUILTIN(F_StringLetters);
CL_BUILTIN(F_StringDigits);
CL_BUILTIN(F_StringLettersDigits);
CL_BUILTIN(F_StringReplace);
CL_BUILTIN(F_StringReplaceAll);
CL_BUILTIN(F_StringCount);
