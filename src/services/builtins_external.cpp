// The external built-ins: argument checks of the definitions and the hand-over of calls to the
// native-call layer.
#include <cstdint>
#include <cstring>

#include "platform/crt.h"
#include "script/runtime_error.h"
#include "script/value.h"
#include "services/builtins_external.h"
#include "services/external_call.h"

namespace {

constexpr int32_t kTypeString = 1;

constexpr int32_t kAllReal = -1;

// External_Define with kinds from the type arguments at args[first] .. args[first + count - 1]
// (every kind real for kAllReal).
void Define(RValue& result, int32_t argc, RValue* args, int32_t convention, int32_t count, int32_t first,
            int32_t resultType) {
    int32_t kinds[kExternalMaxArguments] = {};
    for (int32_t i = 0; i < count && first != kAllReal; ++i) {
        kinds[i] = Arg_Int32(argc, args, first + i) == kTypeString ? EXTERNAL_STRING : EXTERNAL_REAL;
    }
    int32_t id = External_Define(Arg_StringOrNull(argc, args, 0), Arg_StringOrNull(argc, args, 1), convention, count,
                                 kinds, resultType == kTypeString);
    Result_Real(result, id);
}

// external_define0 .. 4: dll, name, the types, the result type.
void DefineWithTypes(RValue& result, int32_t argc, RValue* args, int32_t count) {
    Define(result, argc, args, 0, count, 2, Arg_Int32(argc, args, 2 + count));
}

// external_define5 .. 8: dll, name, the result type; every argument a real.
void DefineAllReal(RValue& result, int32_t argc, RValue* args, int32_t count) {
    Define(result, argc, args, 0, count, kAllReal, Arg_Int32(argc, args, 2));
}

// external_call0 .. 8: the id, then count values; values the call did not give are real 0.
void CallWithCount(RValue& result, int32_t argc, RValue* args, int32_t count) {
    RValue values[kExternalMaxArguments];
    memset(values, 0, sizeof values);
    for (int32_t i = 0; i < count && i + 1 < argc; ++i) values[i] = *Arg_Value(argc, args, i + 1);  // read, never kept
    External_Call(Arg_Int32(argc, args, 0), count, values, &result);
}

}  // namespace

CL_BUILTIN(F_ExternalDefine) {
    int64_t count = argc >= 5 ? Arg_Int32(argc, args, 4) : -1;
    if (argc < 5 || count + 5 != argc) {
        Code_RuntimeError("Wrong number of arguments to external_define()", false);
        return;
    }
    if (count > kExternalMaxArguments) {
        Code_RuntimeError("DLL functions can have at most 16 arguments", false);
        return;
    }
    if (count > kExternalMaxStringCallArguments) {
        for (int32_t i = 0; i < count; ++i) {
            if (Arg_Int32(argc, args, 5 + i) != 0) {
                Code_RuntimeError("DLL functions with more than 4 arguments cannot have string arguments", false);
                return;
            }
        }
    }
    Define(result, argc, args, Arg_Int32(argc, args, 2), static_cast<int32_t>(count), 5,
           Arg_Int32(argc, args, 3));
}

// external_define0 .. 8 and external_call0 .. 8 differ only by their argument count.
template <int32_t N>
CL_BUILTIN(F_ExternalDefineN) {
    if constexpr (N <= 4) DefineWithTypes(result, argc, args, N);
    else DefineAllReal(result, argc, args, N);
}

template <int32_t N>
CL_BUILTIN(F_ExternalCallN) {
    CallWithCount(result, argc, args, N);
}

#define CL_EXTERNAL_FIXED(n)                                                                        \
    template CL_BUILTIN(F_ExternalDefineN<n>);                                                   \
    template CL_BUILTIN(F_ExternalCallN<n>);
CL_EXTERNAL_FIXED(0)
CL_EXTERNAL_FIXED(1)
CL_EXTERNAL_FIXED(2)
CL_EXTERNAL_FIXED(3)
CL_EXTERNAL_FIXED(4)
CL_EXTERNAL_FIXED(5)
CL_EXTERNAL_FIXED(6)
CL_EXTERNAL_FIXED(7)
CL_EXTERNAL_FIXED(8)
#undef CL_EXTERNAL_FIXED

CL_BUILTIN(F_ExternalCall) {
    // More values than a function can take would overrun the block: refused before any copy.
    if (argc < 1 || argc - 1 > kExternalMaxArguments) return;
    int32_t id = Crt_RoundToInt32(Arg_Real(argc, args, 0));
    RValue values[kExternalMaxArguments];
    memset(values, 0, sizeof values);
    for (int32_t i = 1; i < argc; ++i) values[i - 1] = *Arg_Value(argc, args, i);  // read, never kept
    RValue answer;
    RValue_SetUndefined(&answer);
    RValue_InitReal(&answer, 0.0);
    External_Call(id, argc - 1, values, &answer);
    Result_Copy(result, &answer);
    RValue_Free(&answer);
}

CL_BUILTIN(F_ExternalFree) {
    if (const char* library = Arg_StringOrNull(argc, args, 0)) External_Free(library);
}
