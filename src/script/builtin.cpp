// The shared result writers, the missing-argument value and the table registration of the built-ins.
#include "script/builtin.h"

#include "platform/memory.h"

void Result_OwnedText(RValue& result, char* text) {
    RValue_SetString(&result, text);
    CL_FREE(text);
}

void Result_Copy(RValue& result, const RValue* value) {
    if (!value) {
        Result_Undefined(result);
        return;
    }
    if (&result == value) return;
    // Taken before the release: the value may live inside what the result holds.
    RValue taken = RValue_TakeCopy(value);
    RValue_Free(&result);
    taken.flags &= ~RVALUE_FLAG_OWNED;
    RValue_PutCopy(&result, taken);
}

RValue* Arg_Value(int32_t argc, RValue* args, int32_t i) {
    if (i < argc) return &args[i];
    static RValue s_missing;
    RValue_SetUndefined(&s_missing);
    return &s_missing;
}

void Builtin_Register(const BuiltinEntry* table, size_t count) {
    for (size_t i = 0; i < count; ++i) Code_Function_Add(table[i].name, table[i].routine, table[i].argCount, table[i].flags);
}
