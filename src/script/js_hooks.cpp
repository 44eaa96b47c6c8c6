// The hook built-ins compiled object-layer code calls (typeof, new, delete, instanceof, try blocks,
// literals of accessors, this and the global scope), and the interpreter's side of pending exceptions.
#include <cstring>

#include "platform/memory.h"
#include "script/js_array_proto.h"
#include "script/js_iterator.h"
#include "script/js_object.h"
#include "script/js_setup.h"
#include "script/js_try.h"
#include "script/slots.h"
#include "script/variable_list.h"
#include "script/vm.h"

// Frees whatever try records are still linked to the frame, such as those JS_TryHook pushed and
// JS_TryUnhook never popped. The next pointer is read before each delete because the record
// holding it is gone afterwards.
void JS_FreeTryRecords(VMFrame* frame) {
    auto* record = static_cast<JsTryRecord*>(frame->tryList);
    while (record) {
        JsTryRecord* next = record->next;
        delete record;
        record = next;
    }
    // Clearing the head makes a second call on the same frame harmless and keeps JS_TryUnhook from
    // popping a freed record.
    frame->tryList = nullptr;
}

// Moves the interpreter to where a pending exception continues and returns the new stack pointer;
// the new pc is written into the context. A run that is not the resume target is wound down
// completely and its pc set to the end of its code. exceptionPending stays set on that path, so
// the exception is still pending once this run has ended.
uint8_t* VM_HandlePendingException(uint8_t* sp, VMExecContext* context) {
    ScriptJsState& js = g_Script.js;
    VM_ReleaseHeldAtThrowingCall(sp, context);
    if (js.resumeContext != context) {
        sp = VM_UnwindReleasing(sp, context, 0);
        context->pc = context->codeSize;
        // An empty stack: the run gives no result, so nothing released is read back as one.
        return reinterpret_cast<uint8_t*>(context->frame);
    }
    // This run holds the handler: values above the recorded depth are released first, then
    // execution goes on at the recorded pc with the pending mark cleared, so that the handler's
    // own code is not taken for another throw.
    sp = VM_UnwindReleasing(sp, context, js.resumeDepth);
    context->pc = js.resumePc;
    js.exceptionPending = false;
    // The stack grows down from the frame, so one 16-byte value below it is the first stack slot.
    // The handler starts with the thrown value there, on top of the stack.
    sp = reinterpret_cast<uint8_t*>(context->frame) - 16;
    RValue thrown = RValue_TakeCopy(&js.thrownValue);
    thrown.flags = 0;
    VM_StoreValue(sp, thrown);
    return sp;
}

// Reports a failed script test through KXError. The text goes in as an argument of "%s", so
// percent signs in a script's message are printed and not read as format directives; a missing or
// null text becomes an empty one.
CL_BUILTIN(JS_TestFailed) {
    const char* text = argc > 0 ? Arg_StringOrNull(argc, args, 0) : "";
    KXError("%s", text ? text : "");
}

// Maps the value's kind to the typeof name. A missing argument counts as undefined, null answers
// "object" as the language requires, and an object value answers "function" only when it holds a
// function object. Kinds without a case here, raw arrays among them, give "[[unknown]]".
CL_BUILTIN(JS_TypeOf) {
    const char* text;
    const RValue* v = argc > 0 ? Arg_Value(argc, args, 0) : nullptr;
    switch (v ? RValue_Kind(v) : VALUE_UNDEFINED) {
        case VALUE_REAL:
        case VALUE_INT32:
        case VALUE_INT64:
            text = "number";
            break;
        case VALUE_STRING:
            text = "string";
            break;
        case VALUE_UNDEFINED:
        case VALUE_UNSET:
            text = "undefined";
            break;
        case VALUE_OBJECT:
            text = v->val.object && JS_IsFunctionObject(v->val.object) ? "function" : "object";
            break;
        case VALUE_NULL:
            text = "object";
            break;
        case VALUE_BOOL:
            text = "boolean";
            break;
        default:
            text = "[[unknown]]";
            break;
    }
    Result_String(result, text);
}

// new: argument 0 is the constructor, the rest its arguments. Only the constructor's own [[Construct]]
// counts: an object whose prototype is a function is no constructor itself.
CL_BUILTIN(JS_NewHook) {
    const RValue* constructor = argc > 0 ? Arg_Value(argc, args, 0) : nullptr;
    if (constructor && RValue_Kind(constructor) != VALUE_OBJECT) {
        if (JS_IsUnset(constructor)) JS_ThrowReferenceError("Trying to find a constructor which does not exist");
        else JS_ThrowTypeError("Trying to construct something which isn't an object");
        return;
    }
    // A missing constructor stops at the null test, so args + 1 is not used with an empty argument
    // list. With argc 3 the constructor receives the two arguments after itself.
    if (!constructor || JS_Construct(&result, constructor, argc - 1, args + 1) == JS_NO_PRIMITIVE) {
        // The constructor may have failed by throwing; its own exception must not be replaced by
        // this general one.
        if (!JS_ExceptionPending()) JS_ThrowTypeError("Trying to construct something that isn't a function");
    }
}

CL_BUILTIN(JS_DeleteHook) {
    // The compiled delete hands the value it read; releasing it leaves undefined.
    if (argc > 0) JS_Release(Arg_Value(argc, args, 0));
    Result_Undefined(result);
}

// lhs instanceof rhs: the compiled code hands the right-hand side first. The answer comes from the
// right-hand object's [[HasInstance]] routine, found along its prototype chain.
CL_BUILTIN(JS_InstanceOf) {
    // An operand that was not passed is read as unset, so it takes the same ReferenceError path as
    // a name that does not exist. The left side is tested first, which decides the error when both
    // are missing.
    RValue missing;
    JS_SetUnset(&missing);
    const RValue* right = argc > 0 ? Arg_Value(argc, args, 0) : &missing;
    const RValue* left = argc > 1 ? Arg_Value(argc, args, 1) : &missing;
    if (JS_IsUnset(left)) {
        JS_ThrowReferenceError("lhs of instanceof does not exist");
        return;
    }
    if (JS_IsUnset(right)) {
        JS_ThrowReferenceError("rhs of instanceof does not exist");
        return;
    }
    // Set before the remaining checks, so the exits below leave a defined false in the result.
    Result_Bool(result, false);
    if (RValue_Kind(right) != VALUE_OBJECT) {
        JS_ThrowTypeError("Trying to look for instances of something which isn't an object");
        return;
    }
    if (!right->val.object) return;
    RValue routine;
    JS_GetProperty(right->val.object, &routine, "[[HasInstance]]");
    // The routine is stored as a raw native pointer, not as a function object, so any other kind
    // means the right-hand side cannot answer; that value is released before the throw.
    if (RValue_Kind(&routine) != VALUE_PTR) {
        JS_Release(&routine);
        JS_ThrowTypeError("Trying to find instances of something which isn't a function (2)");
        return;
    }
    if (!routine.val.pointer) {
        JS_ThrowTypeError("Trying to find instances of something which isn't a function (1)");
        return;
    }
    using HasInstanceRoutine = int32_t (*)(KXObjectBase* function, const RValue* value);
    // The routine answers 2 for a left side that is no object, which becomes a TypeError, and 1
    // for a match; other answers read as false.
    const int32_t answer = reinterpret_cast<HasInstanceRoutine>(routine.val.pointer)(right->val.object, left);
    if (answer == 2) {
        JS_ThrowTypeError("Left-hand side of instanceof is not an object");
        return;
    }
    Result_Bool(result, answer == 1);
}

// Pushes a record on the front of the running frame's list, so the innermost try block is always
// at the head. The two arguments are stored as integers, with -1 for one that was not passed.
// Without a running frame nothing is recorded.
CL_BUILTIN(JS_TryHook) {
    VMExecContext* context = g_Script.vm.VMCurrentContext;
    if (!context || !context->frame) return;
    auto* record = new JsTryRecord{static_cast<JsTryRecord*>(context->frame->tryList), argc > 0 ? Arg_Int32(argc, args, 0) : -1,
                                   argc > 1 ? Arg_Int32(argc, args, 1) : -1};
    context->frame->tryList = record;
}

// Pops the newest record: after hooks A and B, one unhook removes B and leaves A at the head. An
// empty list is left as it is.
CL_BUILTIN(JS_TryUnhook) {
    VMExecContext* context = g_Script.vm.VMCurrentContext;
    if (!context || !context->frame || !context->frame->tryList) return;
    auto* record = static_cast<JsTryRecord*>(context->frame->tryList);
    context->frame->tryList = record->next;
    delete record;
}

// Ends the handling of an exception. With resumeContext null, VM_HandlePendingException matches no
// running context until a new resume target is set.
CL_BUILTIN(JS_FinishCatch) {
    g_Script.js.exceptionActive = false;
    g_Script.js.resumeContext = nullptr;
}

// The whole 64-bit payload is zeroed before the pointer is stored, so its upper half is defined
// even where pointers are 32 bits wide; SameValueBits in the iterator compares all 64 bits.
CL_BUILTIN(JS_This) {
    Result_Release(result);
    result.val.int64 = 0;
    result.val.object = JS_SelfObject(self);
    result.kind = VALUE_OBJECT;
}

// The current scope object wins; the global object answers only when no scope is set.
CL_BUILTIN(JS_GlobalScope) {
    Result_Release(result);
    result.val.int64 = 0;
    result.val.object = g_Script.globals.ScopeChain ? g_Script.globals.ScopeChain : g_Script.globals.GlobalObject;
    result.kind = VALUE_OBJECT;
}

// Builds the two-slot object that holds a property's getter and setter. The arguments arrive
// setter first, so slot i reads argument 1 - i; with a single argument only the setter slot is
// filled.
CL_BUILTIN(JS_NewAccessorPair) {
    KXObjectBase* pair = KXObjectBase_Alloc(2, static_cast<int32_t>(VALUE_UNSET));
    pair->objectKind = OBJECT_KIND_ACCESSOR;
    for (int32_t i = 0; i < 2; i++) {
        // Slot 0 the getter (argument 1), slot 1 the setter (argument 0).
        const RValue* source = argc > 1 - i ? Arg_Value(argc, args, 1 - i) : nullptr;
        RValue* slot = pair->GetSlot(i);
        // Anything but a real object leaves the slot as it was allocated. Filled slots carry
        // VALUE_ACCESSOR, a kind the collector follows like an object.
        if (source && RValue_Kind(source) == VALUE_OBJECT && source->val.object) {
            slot->val.object = source->val.object;
            slot->kind = VALUE_ACCESSOR;
        }
    }
    Result_Release(result);
    JS_MakeObjectValue(&result, pair);
}

// The hooks in their registration order.
const BuiltinEntry kJsHookTable[] = {
    {"$ERROR", JS_TestFailed, 1, 1},
    {"ERROR", JS_TestFailed, 1, 1},
    {"testFailed", JS_TestFailed, 1, 1},
    {"@@typeof@@", JS_TypeOf, 1, 1},
    {"@@new@@", JS_NewHook, 1, 1},
    {"@@delete@@", JS_DeleteHook, 1, 1},
    {"@@try_hook@@", JS_TryHook, 2, 1},
    {"@@try_unhook@@", JS_TryUnhook, 0, 1},
    {"@@throw@@", JS_Throw, 1, 1},
    {"@@finish_catch@@", JS_FinishCatch, 0, 1},
    {"@@finish_finally@@", JS_FinishFinally, 0, 1},
    {"@@script_ref@@", JS_CreateScriptFunction, 0, 1},
    {"@@instanceof@@", JS_InstanceOf, 2, 1},
    {"@@This@@", JS_This, 0, 1},
    {"@@GlobalScope@@", JS_GlobalScope, 0, 1},
    {"@@NewArray@@", JS_NewArrayLiteral, 0, 1},
    {"@@NewObject@@", JS_NewObjectLiteral, 0, 1},
    {"@@NewProperty@@", JS_NewAccessorPair, 0, 1},
    {"@@ForInIterator@@", JS_ForInIterator, 0, 1},
    {"@@ForInIteratorGetNext@@", JS_ForInIteratorGetNext, 0, 1},
    {"@@ForInIteratorDelete@@", JS_ForInIteratorDelete, 0, 1},
};

std::span<const BuiltinEntry> JS_HookRows() { return kJsHookTable; }

// Only an object value met while the object layer is on reaches JS_ToNumber; every other case goes
// through the slot conversion.
int32_t JS_ValueToNumber(RValue* out, const RValue* value) {
    // Strings and objects convert by the layer's rules only while it is on; games without it keep the
    // plain conversion.
    if (!g_Script.objects.objectLayerOn || RValue_Kind(value) != VALUE_OBJECT) return ScriptSlots_ToNumber(out, value);
    return JS_ToNumber(out, value);
}

// Calls the script-function built-in directly, passing the id as its one argument, and stores the
// outcome on the global object with the hidden attribute. Both values are initialised first
// because a built-in may release what its result held before.
void JS_AddScriptFunctionToGlobal(const char* name, int32_t functionId) {
    KXObjectBase* global = g_Script.globals.GlobalObject;
    if (!global || !name) return;
    RValue result, id;
    RValue_SetUndefined(&result);
    RValue_SetUndefined(&id);
    RValue_InitReal(&id, functionId);
    JS_CreateScriptFunction(result, nullptr, nullptr, 1, &id);
    if (JS_IsObjectValue(&result)) JS_SetOwn(global, name, &result, kJsAttrHidden);
}


// Frees the last thrown value and resets it to undefined, so that neither a second shutdown nor a
// later collection, which marks thrownValue as a root, reads freed data.
void JS_Shutdown() {
    RValue_Free(&g_Script.js.thrownValue);
    RValue_SetUndefined(&g_Script.js.thrownValue);
    g_Script.js.exceptionActive = false;
    g_Script.js.exceptionPending = false;
    g_Script.js.resumeContext = nullptr;
}
