// The built-in function table and the numbering by which compiled code calls functions. Built-in routines
// read their arguments through the Arg_* readers of script/builtin.h.
#pragma once
#include <cstdint>
#include "script/script_state.h"

struct RValue;
class CInstance;

// Every built-in: the result holds real 0 on entry; the arguments stay the caller's.
using BuiltinRoutine = void (*)(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
// A built-in's in-place form, which the interpreter tries before the routine: given the stack at the call's n
// arguments (the first on top, 16 bytes each, on a 4-byte boundary), it carries out the common case where they lie
// and returns the stack pointer with the result in place of the last argument, the arguments released. Null, with
// nothing changed, leaves the call to the routine: the form never reports an error nor runs code. It is tried
// with whatever count the call gives, so it reads nothing before it has checked n.
using BuiltinInPlace = uint8_t* (*)(uint8_t* sp, int32_t n);

constexpr int32_t kBuiltinNameSize = 64;  // a name of at most 63 bytes and its NUL

struct BuiltinFunction {
    char name[kBuiltinNameSize];
    BuiltinRoutine routine;
    int32_t argCount;  // -1: any number
    uint8_t flag;      // stored by the registering family, read by nothing
    BuiltinInPlace inPlace;  // null for none; a replaced routine drops it
};

// Callee numbering of compiled code.
constexpr int32_t kFunctionIdScriptBase = 100000;
constexpr int32_t kFunctionIdScriptExecute = 499999;
constexpr int32_t kFunctionIdExtensionBase = 500000;

// Appends an entry (growing the table by 500 entries when full) and returns the new count. Names are
// not checked for duplicates: a lookup finds the first. A name longer than 63 bytes is cut there.
int32_t Code_Function_Add(const char* name, BuiltinRoutine routine, int32_t argCount, uint8_t flag = 0,
                          BuiltinInPlace inPlace = nullptr);
// Replaces the routine of the first entry of that name (its in-place form dropped); nothing when there is none.
void Code_Function_Replace(const char* name, BuiltinRoutine routine);
// Resolves a name: a script, an extension function, "script_execute", then a built-in, the first match
// winning. False and -1 for a null, empty or unknown name.
bool Code_Function_Find(const char* name, int32_t* id);
// Fills the outputs for a built-in index and leaves them untouched for any other.
void Code_Function_GetInfo(int32_t index, const char** name, BuiltinRoutine* routine, int32_t* argCount);
// The argument count of a function id: -1 for scripts and variadic built-ins, -100 for a missing one.
int32_t Code_Function_ArgCount(int32_t id);
// Entry of a built-in index, null outside the table.
inline BuiltinFunction* Code_Function_Get(int32_t index) {
    return index >= 0 && index < g_Script.builtins.count ? &g_Script.builtins.functions[index] : nullptr;
}
int32_t Code_Function_Count();
int32_t Code_Function_Capacity();
// Frees the table (shut-down); the built-in families register again at the next load.
void Code_Function_Clear();
