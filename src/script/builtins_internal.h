// The routines one plain family's file defines for another's registration table.
#pragma once
#include <cstdint>

#include "script/builtin.h"

// Type tests and arrays.
CL_BUILTIN(F_IsBool);
// The macro that heads the definitions also supplies the parameter list here, so a change to that
// list reaches declaration and body together.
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
uint8_t* F_ArrayGetInPlace(uint8_t* sp, int32_t n);  // its in-place form (function_table.h)
CL_BUILTIN(F_ArraySet);
CL_BUILTIN(F_ArraySetPre);
CL_BUILTIN(F_ArraySetPost);
CL_BUILTIN(F_ArrayGet2D);
CL_BUILTIN(F_ArraySet2D);
CL_BUILTIN(F_ArraySet2DPre);
CL_BUILTIN(F_ArraySet2DPost);

// Numbers.
CL_BUILTIN(F_Int64);

// Strings.
CL_BUILTIN(F_StringFormat);
// The definitions must stay outside any unnamed namespace; otherwise they would be separate
// functions and the table using these names would not link.
CL_BUILTIN(F_Chr);
CL_BUILTIN(F_AnsiChar);
CL_BUILTIN(F_Ord);
CL_BUILTIN(F_StringLength);
CL_BUILTIN(F_StringPos);
CL_BUILTIN(F_StringCopy);
CL_BUILTIN(F_StringCharAt);
CL_BUILTIN(F_StringOrdAt);
// Their in-place forms and string_length's (function_table.h).
uint8_t* StringLength_InPlace(uint8_t* sp, int32_t n);
// Takes a byte pointer and a count and returns a byte pointer, unlike the CL_BUILTIN routines,
// which write to result. The two forms are therefore not interchangeable, and a change in what
// F_StringPos answers has to be made in both.
uint8_t* StringPos_InPlace(uint8_t* sp, int32_t n);
uint8_t* StringCopy_InPlace(uint8_t* sp, int32_t n);
uint8_t* StringCharAt_InPlace(uint8_t* sp, int32_t n);
uint8_t* StringOrdAt_InPlace(uint8_t* sp, int32_t n);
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
