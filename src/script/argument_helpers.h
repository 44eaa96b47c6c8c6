// The script layer's own value readers behind the Arg_* argument readers of script/builtin.h. Built-in
// routines read their arguments only through Arg_*, which never read past the count a call gave; these
// read slot `index` as it is, and the script layer also uses them to convert single values.
#pragma once
#include <cstdint>

struct RValue;

// Argument helpers: argument `index` of `args` as the routine wants it. A kind a helper does not take is a
// fatal runtime error naming the running built-in and the argument (1-based); the helper then gives its
// default (0, false, -1 or null). Reals and bools that are NaN or infinite read as 0 where a number is
// wanted; strings and objects go through the object layer's number conversion.
double KXGetReal(const RValue* args, int32_t index);
float KXGetFloat(const RValue* args, int32_t index);
int32_t KXGetInt32(const RValue* args, int32_t index);
uint32_t KXGetUint32(const RValue* args, int32_t index);
int64_t KXGetInt64(const RValue* args, int32_t index);
bool KXGetBool(const RValue* args, int32_t index);
// A real truncated to int32, an int32 or int64's low word (sign-extended), or a pointer's full value.
intptr_t KXGetPtrOrInt(const RValue* args, int32_t index);
void* KXGetPtr(const RValue* args, int32_t index);
// The text of a string argument (null for a string without a record); an object gives null without an
// error. The text lives as long as the argument.
const char* KXGetString(const RValue* args, int32_t index);
