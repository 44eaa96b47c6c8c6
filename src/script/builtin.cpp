// The shared result writers, the missing-argument value and the table registration of the built-ins.
#include "script/builtin.h"

#include <cfloat>
#include <cmath>

#include "platform/memory.h"
#include "script/argument_helpers.h"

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

double Arg_Real(int32_t argc, const RValue* args, int32_t i) { return i < argc ? KXGetReal(args, i) : 0.0; }
float Arg_Float(int32_t argc, const RValue* args, int32_t i) { return i < argc ? KXGetFloat(args, i) : 0.0f; }
int32_t Arg_Int32(int32_t argc, const RValue* args, int32_t i) { return i < argc ? KXGetInt32(args, i) : 0; }
int64_t Arg_Int64(int32_t argc, const RValue* args, int32_t i) { return i < argc ? KXGetInt64(args, i) : 0; }
uint32_t Arg_Uint32(int32_t argc, const RValue* args, int32_t i) { return i < argc ? KXGetUint32(args, i) : 0u; }
bool Arg_Bool(int32_t argc, const RValue* args, int32_t i) { return i < argc && KXGetBool(args, i); }
intptr_t Arg_PtrOrInt(int32_t argc, const RValue* args, int32_t i) { return i < argc ? KXGetPtrOrInt(args, i) : 0; }
void* Arg_Ptr(int32_t argc, const RValue* args, int32_t i) { return i < argc ? KXGetPtr(args, i) : nullptr; }
const char* Arg_StringOrNull(int32_t argc, const RValue* args, int32_t i) {
    return i < argc ? KXGetString(args, i) : nullptr;
}

RValue* Arg_Missing() {
    static RValue s_missing;
    RValue_SetUndefined(&s_missing);
    return &s_missing;
}

void Builtin_Register(const BuiltinEntry* table, size_t count) {
    for (size_t i = 0; i < count; ++i) Code_Function_Add(table[i].name, table[i].routine, table[i].argCount, table[i].flags);
}

double Arg_Number(int32_t argc, const RValue* args, int32_t i) {
    if (i >= argc || !args) return 0.0;
    const RValue& arg = args[i];
    switch (RValue_Kind(&arg)) {
        case VALUE_REAL:
        case VALUE_BOOL: return arg.val.real;
        case VALUE_INT32: return static_cast<double>(arg.val.int32);
        case VALUE_INT64: return static_cast<double>(arg.val.int64);
        default: return 0.0;
    }
}

float Arg_NumberFloat(int32_t argc, const RValue* args, int32_t i) {
    const double v = Arg_Number(argc, args, i);
    if (v > FLT_MAX) return INFINITY;
    if (v < -FLT_MAX) return -INFINITY;
    return static_cast<float>(v);
}
