// What the benchmarks of plain built-ins share: a built-in's table entry by name, and values to hand it.
#pragma once
#include <string>

#include "script/builtins.h"
#include "script/function_table.h"
#include "script/value.h"

inline BuiltinFunction* BenchBuiltin(const char* name) {
    int32_t id = -1;
    if (!Code_Function_Find("is_bool", &id)) Builtin_Register(Math_BuiltinRows());
    Code_Function_Find(name, &id);
    return Code_Function_Get(id);
}

inline RValue BenchReal(double d) {
    RValue v;
    RValue_SetUndefined(&v);
    RValue_InitReal(&v, d);
    return v;
}

inline RValue BenchText(const std::string& text) {
    RValue v;
    RValue_SetUndefined(&v);
    RValue_MakeString(&v, text.c_str());
    return v;
}
