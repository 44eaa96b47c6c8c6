// What the ds built-in files share: the routine signature, result writers and argument readings.
#pragma once
#include <cstdint>

#include "data/ds_value.h"
#include "platform/crt.h"
#include "platform/memory.h"
#include "script/function_table.h"
#include "script/value.h"

#define DS_BUILTIN(name) \
    static void name([[maybe_unused]] RValue& result, CInstance*, CInstance*, [[maybe_unused]] int32_t argc, \
                     [[maybe_unused]] RValue* args)

// Every ds built-in is registered with flag 1.
inline void DsBuiltin_Add(const char* name, BuiltinRoutine routine, int32_t argCount) {
    Code_Function_Add(name, routine, argCount, 1);
}

inline void DsResult_Real(RValue& result, double value) {
    DsValue_ReleaseToZero(&result);
    result.val.real = value;
}
inline void DsResult_Undefined(RValue& result) { DsValue_Release(&result); }
// A copy of a stored value with its kind word as stored; undefined for none.
inline void DsResult_Copy(RValue& result, const RValue* stored) {
    if (stored) {
        DsValue_Store(&result, stored);
    } else {
        DsResult_Undefined(result);
    }
}
// The same with the entry marks cleared (list and map lookups).
inline void DsResult_CopyUnmarked(RValue& result, const RValue* stored) {
    if (stored) {
        DsValue_CopyUnmarked(&result, stored);
    } else {
        DsResult_Undefined(result);
    }
}
// A string result of a text form; the text block is freed.
inline void DsResult_Text(RValue& result, char* text) {
    RValue_SetString(&result, text);
    CL_FREE(text);
}

// An id taken from the argument's payload as a real rounded to the nearest integer, without a kind check.
inline int32_t DsArg_RoundedId(const RValue* args, int32_t index) { return Crt_RoundToInt32(args[index].val.real); }
// The legacy flag of the read built-ins: exactly three arguments and the third above 0 as an int32.
inline bool DsArg_Legacy(int32_t argc, const RValue* args) { return argc == 3 && KXGetInt32(args, 2) > 0; }

// Family registrations, called in order by Function_Data_Structures_Init.
void DsBuiltins_RegisterStack();
void DsBuiltins_RegisterQueue();
void DsBuiltins_RegisterList();
void DsBuiltins_RegisterMap();
void DsBuiltins_RegisterPriority();
void DsBuiltins_RegisterGrid();
