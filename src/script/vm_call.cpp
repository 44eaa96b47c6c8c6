// Calls: built-in routines and extension functions run inside the handler with their arguments in place;
// a script call lays a frame below its arguments and switches the context to the callee's code.
#include <cstring>
#include <vector>

#include "platform/console.h"
#include "script/argument_helpers.h"
#include "script/code.h"
#include "script/function_table.h"
#include "script/js_object.h"
#include "script/js_setup.h"
#include "script/variable_list.h"
#include "script/object.h"
#include "script/script.h"
#include "script/vm_frame.h"
#include "script/vm_handlers.h"


namespace {

// Code that passes a fixed-count built-in fewer arguments than it takes (only a damaged or hand-made
// file does) must not let the routine read past them: it gets the arguments given followed by
// undefined values. The routine leaves its arguments to the caller, so the copies are shallow.
void CallWithMissingArguments(BuiltinFunction* entry, RValue& result, VMExecContext* context, int32_t n,
                              RValue* args) {
    std::vector<RValue> padded(static_cast<size_t>(entry->argCount));
    if (n > 0) memcpy(padded.data(), args, sizeof(RValue) * static_cast<size_t>(n));
    for (size_t i = static_cast<size_t>(n); i < padded.size(); i++) RValue_SetUndefined(&padded[i]);
    entry->routine(result, context->self, context->other, n, padded.data());
}

// Where a call's result goes: the slot of its last argument, or a new slot when it had none.
inline uint8_t* ResultSlot(uint8_t* args, int32_t n) { return args + 16 * (n - 1); }

}  // namespace

uint8_t* VM_CallScript(CScript* script, int32_t n, uint8_t* argBytes, VMExecContext* context, KXObjectBase* locals,
                       KXObjectBase* argumentsObject) {
    if (!script) {
        VMError(context, "call to non-existent script\n");
        return argBytes;
    }
    CCode* code = script->GetCode();
    if (!code || !code->bytecode) {
        int32_t shift;
        RValue* args = VM_AlignArguments(argBytes, n, &shift);
        VM_ReleaseValues(args, n);
        uint8_t* slot = ResultSlot(argBytes, n);
        RValue zero{};
        VM_StoreValue(slot, zero);
        return slot;
    }
    if (context->callDepth >= VM_MAX_CALL_DEPTH) {
        int32_t shift;
        VM_ReleaseValues(VM_AlignArguments(argBytes, n, &shift), n);
        return VM_StackOverflow(ResultSlot(argBytes, n), context);
    }
    if (g_Script.vm.trace) DebugConsole->Output("script call = %s\n", script->GetName() ? script->GetName() : "");
    return VM_PushScriptFrame(code, n, argBytes, context, locals, argumentsObject);
}

uint8_t* VM_PopFrame(VMExecContext* context) { return VM_PopScriptFrame(context); }

void VM_ArgumentAssigned() {
    if (VMExecContext* context = g_Script.vm.VMCurrentContext; context && context->frame) context->frame->argsPlain = 0;
}

namespace {

// The own routine pointer of a function object's internal property, null when absent or not a pointer.
void* OwnPointer(KXObjectBase* object, const char* name) {
    if (!object->properties) return nullptr;
    VariableNode* node = object->properties->FindByName(name);
    return node && RValue_Kind(&node->value) == VALUE_PTR ? node->value.val.pointer : nullptr;
}

// The this value of a call of a function value as an object; false (after the error) when it has none.
bool CallThis(VMExecContext* context, const RValue& thisValue, RValue* temporary, KXObjectBase** thisObject) {
    RValue_SetUndefined(temporary);
    uint32_t kind = RValue_Kind(&thisValue);
    if (kind == VALUE_OBJECT || kind == VALUE_PTR) {
        *thisObject = static_cast<KXObjectBase*>(thisValue.val.pointer);
        return true;
    }
    if (F_JS_ToObject(temporary, &thisValue) != JS_DONE) {
        VMError(context, "could not convert rvalue of kind=%d to object", static_cast<int>(kind));
        return false;
    }
    *thisObject = temporary->val.object;
    return true;
}

}  // namespace

// A call of a function value: the function on top, the this value below it, then the arguments.
uint8_t* DoCallValue(int32_t n, uint8_t* sp, VMExecContext* context) {
    RValue function = VM_LoadValue(sp);
    uint32_t kind = RValue_Kind(&function);
    if (kind != VALUE_OBJECT || !function.val.object) {
        if (kind == VALUE_UNSET) JS_ThrowReferenceError("Invalid callv target");
        else JS_ThrowTypeError("Invalid callv target #2");
        return sp + 16;
    }
    KXObjectBase* callee = function.val.object;
    RValue thisValue = VM_LoadValue(sp + 16);
    uint8_t* argBytes = sp + 32;
    if (void* script = OwnPointer(callee, "[[Call_Script]]")) {
        KXObjectBase* locals = VM_CreateLocals(g_Script.variables.localVariableMax);
        if (callee->properties) {
            VariableNode* scope = callee->properties->FindByName("[[Scope]]");
            if (scope && RValue_Kind(&scope->value) == VALUE_OBJECT) locals->outerScope = scope->value.val.object;
        }
        RValue temporary;
        KXObjectBase* thisObject = nullptr;
        if (!CallThis(context, thisValue, &temporary, &thisObject)) return sp;
        int32_t shift;
        RValue* args = VM_AlignArguments(argBytes, n, &shift);
        KXObjectBase* argumentsObject = JS_CreateArgumentsObject(callee, n, args);
        if (shift) memmove(argBytes, args, static_cast<size_t>(16 * n));  // VM_CallScript aligns them itself
        uint8_t* next = VM_CallScript(static_cast<CScript*>(script), n, argBytes, context, locals, argumentsObject);
        context->self = reinterpret_cast<CInstance*>(thisObject);
        JS_Release(&temporary);
        return next;
    }
    void* routine = OwnPointer(callee, "[[Call_Cpp]]");
    if (!routine) {
        JS_ThrowTypeError("Invalid callv target #1");
        return sp + 16;
    }
    RValue temporary;
    KXObjectBase* thisObject = nullptr;
    if (!CallThis(context, thisValue, &temporary, &thisObject)) return sp;
    RValue result;
    RValue_SetUndefined(&result);
    int32_t shift;
    RValue* args = VM_AlignArguments(argBytes, n, &shift);
    JS_CallNative(reinterpret_cast<BuiltinRoutine>(routine), callee, result, reinterpret_cast<CInstance*>(thisObject),
                  context->other, n, args);
    g_Script.vm.VMCurrentContext = context;
    JS_Release(&temporary);
    if (g_Script.js.exceptionPending) {
        JS_Release(&result);
        VM_ReleaseValues(args, n);
        return sp;
    }
    VM_ReleaseValues(args, n);
    if (RValue_Kind(&result) == VALUE_INT32) result.val.int64 = static_cast<uint32_t>(result.val.int32);
    uint8_t* slot = argBytes + 16 * (n - 1);
    VM_StoreValue(slot, result);
    return slot;
}

uint8_t* DoCall(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExecContext* context) {
    int32_t n = static_cast<int32_t>(word & 0xFFFF);
    uint32_t type = VM_Type1(word);
    if (type != VM_TYPE_INT32) {
        if (type == VM_TYPE_VARIABLE && g_Script.objects.objectLayerOn) return VM_GrowStack(DoCallValue(n, sp, context), context);
        // Calls of function values belong to the object layer, which is not running.
        VMError(context, type == VM_TYPE_VARIABLE ? "Invalid callv target #2" : "DoCall :: Execution Engine type error");
        return sp;
    }
    int32_t id = VM_Load<int32_t>(operand);
    if (id < 100000 || id >= 500000) {
        RValue result{};
        int32_t shift;
        RValue* args = VM_AlignArguments(sp, n, &shift);
        if (id < 100000) {
            BuiltinFunction* entry = Code_Function_Get(id);
            if (entry && entry->routine) {
                g_Script.builtins.CurrentBuiltin = entry;
                const bool profiled = g_Script.run.profilerOn;
                if (profiled) [[unlikely]] g_ScriptSlots.profilerBegin(0, id);
                if (entry->argCount > n) {
                    CallWithMissingArguments(entry, result, context, n, args);
                } else {
                    entry->routine(result, context->self, context->other, n, args);
                }
                if (profiled) [[unlikely]] g_ScriptSlots.profilerEnd();
            }
        } else {
            g_ScriptSlots.extensionCallFunction(id - 500000, n, args, &result);
        }
        g_Script.vm.VMCurrentContext = context;
        if (g_Script.js.exceptionPending && id < 100000) {
            // The loop resumes at the handler (or leaves the run), which drops the entries without
            // releasing them.
            RValue_Free(&result);
            VM_ReleaseValues(args, n);
            return sp;
        }
        VM_ReleaseValues(args, n);
        if (RValue_Kind(&result) == VALUE_INT32) result.val.int64 = static_cast<uint32_t>(result.val.int32);
        uint8_t* slot = ResultSlot(sp, n);
        VM_StoreValue(slot, result);
        return VM_GrowStack(slot, context);
    }
    uint8_t* args = sp;
    int32_t index = id - 100000;
    if (id == 499999) {
        if (n < 1) {
            VMError(context, "call to non-existent script\n");
            return sp;
        }
        int32_t shift;
        index = KXGetInt32(VM_AlignArguments(sp, 1, &shift), 0);
        if (shift) memmove(sp, sp - 4, 16);  // put the index back where it was
        args = sp + 16;
        n -= 1;
    }
    CScript* script = Script_Get(index);
    if (!script) {
        VMError(context, "call to non-existent script\n");
        return sp;
    }
    if (id == 499999) {
        // The index is used up: a text or other held value it was read from is let go before the frame covers it.
        RValue used;
        memcpy(&used, sp, sizeof(used));
        RValue_Free(&used);
    }
    return VM_GrowStack(VM_CallScript(script, n, args, context, nullptr, nullptr), context);
}
