// The script argument variables (argument0..15, argument, argument_count, argument_relative) and
// script_execute. The interpreter owns the running script's argument frame; these only read and
// write it.
#include <utility>

#include "script/array.h"
#include "script/builtin_variables.h"
#include "script/instance.h"
#include "script/js_object.h"
#include "script/runtime_error.h"
#include "script/script.h"
#include "script/vm.h"
#include "world/variables.h"
#include "world/variables_convert.h"

using namespace variables;

namespace {

constexpr int32_t kFrameSlots = 16;

bool GV_ArgumentRelative(CInstance*, int32_t, RValue* out) {
    return GetReal(out, g_Script.code.argumentRelative ? 1.0 : 0.0);
}

bool GV_ArgumentCount(CInstance*, int32_t, RValue* out) { return GetReal(out, g_Script.vm.VMArgCount); }

// argument[i]: only the passed values can be read.
bool GV_Argument(CInstance*, int32_t arrayIndex, RValue* out) {
    RValue_Free(out);
    RValue_SetUndefined(out);
    if (arrayIndex < 0 || arrayIndex >= g_Script.vm.VMArgCount) {
        Code_RuntimeError("illegal access of argument, argument is not provided to script", true);
        return true;
    }
    RValue_CopyNew(out, &g_Script.vm.VMArgs[arrayIndex]);
    return true;
}

// A frame holds exactly the passed values, so a slot past them cannot take an assignment.
bool SV_Argument(CInstance*, int32_t arrayIndex, RValue* value) {
    int32_t slot = arrayIndex < 0 || arrayIndex >= kFrameSlots ? 0 : arrayIndex;
    if (slot >= g_Script.vm.VMArgCount) return false;
    VM_ArgumentAssigned();
    RValue_Copy(&g_Script.vm.VMArgs[slot], value);
    return true;
}

// argumentN: undefined past the passed values; with an index, that element of argument N.
template <int32_t N>
bool GetArgumentN(CInstance*, int32_t arrayIndex, RValue* out) {
    RValue_Free(out);
    RValue_SetUndefined(out);
    if (N >= g_Script.vm.VMArgCount) return true;
    if (arrayIndex == ARRAY_NO_INDEX) {
        RValue_CopyNew(out, &g_Script.vm.VMArgs[N]);
        return true;
    }
    Array_GetElement(out, &g_Script.vm.VMArgs[N], arrayIndex);
    return true;
}

template <int32_t N>
bool SetArgumentN(CInstance*, int32_t arrayIndex, RValue* value) {
    if (N >= g_Script.vm.VMArgCount) return false;
    VM_ArgumentAssigned();
    return Array_SetElement(&g_Script.vm.VMArgs[N], value, arrayIndex);
}

template <int32_t... N>
void AddNumberedArguments(std::integer_sequence<int32_t, N...>) {
    static const char* const kNames[] = {"argument0",  "argument1",  "argument2",  "argument3",
                                         "argument4",  "argument5",  "argument6",  "argument7",
                                         "argument8",  "argument9",  "argument10", "argument11",
                                         "argument12", "argument13", "argument14", "argument15"};
    (Variable_BuiltIn_Add(kNames[N], GetArgumentN<N>, SetArgumentN<N>), ...);
}

}  // namespace

void Variable_BuiltIn_AddArgumentVars() {
    Variable_BuiltIn_Add("argument_relative", GV_ArgumentRelative, nullptr);
    Variable_BuiltIn_Add("argument", GV_Argument, SV_Argument);
    AddNumberedArguments(std::make_integer_sequence<int32_t, kFrameSlots>());
    Variable_BuiltIn_Add("argument_count", GV_ArgumentCount, nullptr);
}

CL_BUILTIN(F_ScriptExecute) {
    // With the object layer on, a function value is called with the calling instance as its receiver.
    if (g_Script.objects.objectLayerOn && argc > 0 && JS_IsObjectValue(&args[0]) &&
        JS_IsFunctionObject(args[0].val.object)) {
        JS_CallValue(self, &result, &args[0], argc - 1, args + 1);
        return;
    }
    int32_t index = Arg_Int32(argc, args, 0);
    if (!Script_Exists(index)) {
        Code_RuntimeError("Trying to execute non-existing script.", false);
        return;
    }
    // At most 15 values follow the script index; the rest are dropped.
    int32_t count = argc < kFrameSlots ? argc : kFrameSlots;
    RValue frame[kFrameSlots];
    for (RValue& slot : frame) RValue_SetUndefined(&slot);
    for (int32_t i = 1; i < count; i++) RValue_CopyNew(&frame[i - 1], Arg_Value(argc, args, i));
    RValue scriptResult;
    RValue_SetUndefined(&scriptResult);
    // Script_Call makes the frame current, restores the caller's afterwards and releases the values.
    Script_Call(index, self, other, count > 0 ? count - 1 : 0, &scriptResult, frame);
    Result_Release(result);
    result = scriptResult;
    for (RValue& slot : frame) {
        RValue_Free(&slot);
        RValue_SetUndefined(&slot);
    }
}
