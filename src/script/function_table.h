// The built-in function table and the numbering by which compiled code calls functions. Built-in routines
// read their arguments through the Arg_* readers of script/builtin.h.
#pragma once
#include <cstdint>
#include "script/script_state.h"

struct RValue;
class CInstance;

// Every built-in: the result holds real 0 on entry; the arguments stay the caller's.
using BuiltinRoutine = void (*)(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);

constexpr int32_t kBuiltinNameSize = 64;  // a name of at most 63 bytes and its NUL

struct BuiltinFunction {
    char name[kBuiltinNameSize];
    BuiltinRoutine routine;
    int32_t argCount;  // -1: any number
    uint8_t flag;      // stored by the registering family, read by nothing
};

// Callee numbering of compiled code.
constexpr int32_t kFunctionIdScriptBase = 100000;
constexpr int32_t kFunctionIdScriptExecute = 499999;
constexpr int32_t kFunctionIdExtensionBase = 500000;

// Appends an entry (growing the table by 500 entries when full) and returns the new count. Names are
// not checked for duplicates: a lookup finds the first. A name longer than 63 bytes is cut there.
int32_t Code_Function_Add(const char* name, BuiltinRoutine routine, int32_t argCount, uint8_t flag = 0);
// Replaces the routine of the first entry of that name; nothing when there is none.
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
