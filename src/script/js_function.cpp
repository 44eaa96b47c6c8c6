// Function objects: script functions (a script's code run with a locals object whose outer scope is the
// function's [[Scope]]), native functions and built-in variable accessors; calls, getters and setters,
// construction and instanceof.
#include <cstring>

#include "script/code.h"
#include "script/js_object.h"
#include "script/js_setup.h"
#include "script/script.h"
#include "script/variable_list.h"
#include "script/vm.h"
#include "script/vm_frame.h"

namespace {

// The pointer an internal property of the object or its chain holds; null when none (or not a pointer).
void* RoutineOf(KXObjectBase* object, const char* name) {
    // The nearest entry of that name decides, even when it holds no pointer, so an object's own
    // entry hides an inherited one. The depth limit ends the walk should the chain loop.
    for (int32_t depth = 0; object && depth < 100000; depth++) {
        if (object->properties) {
            if (VariableNode* node = object->properties->FindByName(name))
                return RValue_Kind(&node->value) == VALUE_PTR ? node->value.val.pointer : nullptr;
        }
        object = JS_GetPrototype(object);
    }
    return nullptr;
}

bool HasOwnEntry(KXObjectBase* object, const char* name) {
    return object && object->properties && object->properties->FindByName(name);
}

// Reads the function's own [[Scope]] only; null when it is absent or holds no object.
KXObjectBase* ScopeOf(KXObjectBase* function) {
    VariableNode* node = function->properties ? function->properties->FindByName("[[Scope]]") : nullptr;
    return node && RValue_Kind(&node->value) == VALUE_OBJECT ? node->value.val.object : nullptr;
}

// Runs a script function's code. locals: the locals object to use; null makes a new one whose outer
// scope is the function's [[Scope]].
void RunScript(KXObjectBase* thisObject, RValue* out, KXObjectBase* function, CScript* script, int32_t argc,
               RValue* args, KXObjectBase* locals, bool useScopeAsLocals) {
    CCode* code = script->GetCode();
    // Nothing has been created or saved yet, so a script without code leaves out as the caller
    // prepared it.
    if (!code) return;
    KXObjectBase* scope = ScopeOf(function);
    if (useScopeAsLocals) {
        // The getter works directly on the object that holds its maker's variables, so the locals
        // argument plays no part in this case.
        locals = scope;
    } else if (!locals) {
        // There are at least two slots even when the code declares fewer; slot 0 is where the
        // run's Arguments object goes.
        locals = VM_CreateLocals(code->locals > 1 ? code->locals : 2);
        locals->outerScope = scope;
    }
    KXObjectBase* arguments = JS_CreateArgumentsObject(function, argc, args);
    // A getter run in its scope object sees its own Arguments object there while it runs; the scope's
    // own comes back afterwards, so the function that made the getter still finds its arguments.
    RValue scopeArguments;
    // A function without a [[Scope]] leaves locals null here, and then there is no slot to save or
    // restore.
    const bool inScope = useScopeAsLocals && locals;
    if (inScope) {
        // Moved out, so the run's own store there cannot release it.
        RValue* slot0 = locals->GetSlot(0);
        scopeArguments = *slot0;
        JS_SetUnset(slot0);
    }
    if (g_Script.run.profilerOn) g_ScriptSlots.profilerBegin(1, code->index);
    CInstance* self = JS_AsSelf(thisObject);
    VM_Run(code, self, self, out, locals, argc, args, 0, arguments);
    if (g_Script.run.profilerOn) g_ScriptSlots.profilerEnd();
    if (inScope) {
        RValue* slot0 = locals->GetSlot(0);
        // The value the run left in the slot must be freed before the saved one goes back, or it
        // would be overwritten without being released.
        RValue_Free(slot0);
        *slot0 = scopeArguments;
    }
}

}  // namespace

// Only own entries count, so inheriting from a function does not make an object one. The test is
// for presence, not content: a null [[Call_Cpp]] passes too.
bool JS_IsFunctionObject(KXObjectBase* object) {
    return HasOwnEntry(object, "[[Call_Script]]") || HasOwnEntry(object, "[[Call_Cpp]]");
}

// Only object and accessor values can be callable, judged by the object they hold. The other
// listed kinds quietly answer false, while an unlisted kind is reported before giving the same
// answer.
bool JS_IsCallable(const RValue* value) {
    switch (RValue_Kind(value)) {
        case VALUE_OBJECT:
        case VALUE_ACCESSOR:
            return value->val.object && JS_IsFunctionObject(value->val.object);
        case VALUE_REAL:
        case VALUE_STRING:
        case VALUE_UNDEFINED:
        case VALUE_UNSET:
        case VALUE_INT32:
        case VALUE_INT64:
        case VALUE_NULL:
        case VALUE_BOOL:
            return false;
        default:
            // Arrays, pointers and the other engine kinds have no place in the object layer.
            KXError("unhandled type for JS_IsCallable");
            return false;
    }
}

// The return code tells whether an exception is pending afterwards, including one that was pending
// before the call. A null function, or one with no routine to run, leaves out untouched, so
// callers should set it beforehand.
int32_t JS_Call(KXObjectBase* thisObject, RValue* out, KXObjectBase* function, int32_t argc, RValue* args) {
    if (!function) return JS_ExceptionPending() ? JS_PENDING : JS_DONE;
    // Both lookups follow the prototype chain, so an object that merely inherits a routine can be
    // called here although JS_IsFunctionObject rejects it.
    if (void* script = RoutineOf(function, "[[Call_Script]]")) {
        RunScript(thisObject, out, function, static_cast<CScript*>(script), argc, args, nullptr, false);
    } else if (void* routine = RoutineOf(function, "[[Call_Cpp]]")) {
        // out must already hold an initialized value, because a native routine may release its
        // result before storing a new one, as JS_CreateScriptFunction does.
        JS_CallNative(reinterpret_cast<BuiltinRoutine>(routine), function, *out, JS_AsSelf(thisObject),
                      JS_AsSelf(thisObject), argc, args);
    }
    return JS_ExceptionPending() ? JS_PENDING : JS_DONE;
}

int32_t JS_CallValue(KXObjectBase* thisObject, RValue* out, const RValue* function, int32_t argc, RValue* args) {
    // A value that is not an object gives 1, with nothing called and out unchanged.
    if (!JS_IsObjectValue(function)) return 1;
    return JS_Call(thisObject, out, function->val.object, argc, args);
}

// An accessor's object is a pair with the getter in slot 0 and the setter in slot 1. A missing
// getter reads as undefined, whereas a value that is no accessor leaves out alone.
void JS_CallGetter(KXObjectBase* thisObject, RValue* out, const RValue* accessor) {
    if (!JS_IsAccessor(accessor)) return;
    RValue* slot = accessor->val.object->GetSlot(0);
    uint32_t kind = RValue_Kind(slot);
    if ((kind != VALUE_ACCESSOR && kind != VALUE_OBJECT) || !slot->val.object) {
        RValue_SetUndefined(out);
        return;
    }
    KXObjectBase* getter = slot->val.object;
    // Set before the call so that a getter which stores nothing reads as undefined.
    RValue_SetUndefined(out);
    // A built-in variable's accessor first: it inherits Function.prototype's own native routine.
    if (void* variable = RoutineOf(getter, "[[Call_Cpp_Builtin]]")) {
        // The variable routine expects an instance, so any other kind of object is replaced by
        // null instead of being passed off as one.
        CInstance* self = thisObject && thisObject->objectKind == OBJECT_KIND_INSTANCE ? JS_AsSelf(thisObject) : nullptr;
        reinterpret_cast<BuiltinVariableAccessor>(variable)(self, 0, out);
    } else if (void* script = RoutineOf(getter, "[[Call_Script]]")) {
        // The final true runs the getter inside its scope object; JS_CallSetter passes false, so a
        // setter gets locals of its own.
        RunScript(thisObject, out, getter, static_cast<CScript*>(script), 0, nullptr, nullptr, true);
    } else if (void* routine = RoutineOf(getter, "[[Call_Cpp]]")) {
        reinterpret_cast<BuiltinRoutine>(routine)(*out, JS_AsSelf(thisObject), JS_AsSelf(thisObject), 0, nullptr);
    }
}

void JS_CallSetter(KXObjectBase* thisObject, const RValue* value, const RValue* accessor) {
    if (!JS_IsAccessor(accessor)) return;
    RValue* slot = accessor->val.object->GetSlot(1);
    uint32_t kind = RValue_Kind(slot);
    // Assigning through an accessor that has no setter does nothing and raises no exception.
    if ((kind != VALUE_ACCESSOR && kind != VALUE_OBJECT) || !slot->val.object) return;
    KXObjectBase* setter = slot->val.object;
    // The routines take a writable RValue, so they get this local instead of the caller's const
    // value. It is not released here; that stays with the owner of value.
    RValue argument = *value;
    // The setter's result is of no use to an assignment but may own something, so it is caught
    // here and released at the end.
    RValue discarded;
    RValue_SetUndefined(&discarded);
    if (void* variable = RoutineOf(setter, "[[Call_Cpp_Builtin]]")) {
        CInstance* self = thisObject && thisObject->objectKind == OBJECT_KIND_INSTANCE ? JS_AsSelf(thisObject) : nullptr;
        reinterpret_cast<BuiltinVariableAccessor>(variable)(self, 0, &argument);
    } else if (void* script = RoutineOf(setter, "[[Call_Script]]")) {
        RunScript(thisObject, &discarded, setter, static_cast<CScript*>(script), 1, &argument, nullptr, false);
    } else if (void* routine = RoutineOf(setter, "[[Call_Cpp]]")) {
        reinterpret_cast<BuiltinRoutine>(routine)(discarded, JS_AsSelf(thisObject), JS_AsSelf(thisObject), 1,
                                                  &argument);
    }
    JS_Release(&discarded);
}

void JS_ScriptFunction_Construct(RValue& result, KXObjectBase* function, CInstance*, int32_t argc, RValue* args) {
    KXObjectBase* prototype = nullptr;
    // Slot 0 of a function holds the prototype object for what it constructs, the same slot
    // JS_HasInstance compares against. If it holds no object, prototype stays null.
    if (function && function->slotMap) {
        RValue* slot = function->slotMap->FindValue(0);
        if (slot && RValue_Kind(slot) == VALUE_OBJECT) prototype = slot->val.object;
    }
    KXObjectBase* object = JS_NewObjectWithPrototype(prototype, "Object");
    Result_Release(result);
    // Stored before the body runs, so result holds the new object even when the constructor
    // throws.
    JS_MakeObjectValue(&result, object);
    if (function && RoutineOf(function, "[[Call_Script]]")) {
        // What the body returns goes here and is dropped; the outcome of the construction is the
        // object already in result.
        RValue discarded;
        RValue_SetUndefined(&discarded);
        JS_Call(object, &discarded, function, argc, args);
        JS_Release(&discarded);
    }
}

int32_t JS_Construct(RValue* out, const RValue* function, int32_t argc, RValue* args) {
    if (!JS_IsObjectValue(function)) return 1;
    KXObjectBase* f = function->val.object;
    // Only the object's own [[Construct]]: inheriting from a function does not make an object one.
    VariableNode* own = f->properties ? f->properties->FindByName("[[Construct]]") : nullptr;
    void* construct = own && RValue_Kind(&own->value) == VALUE_PTR ? own->value.val.pointer : nullptr;
    // The same 1 as for a value that is not an object: there is no constructor to run, and out is
    // unchanged.
    if (!construct) return 1;
    // The result is what the routine leaves: an empty constructor (Function's) keeps the caller's value.
    if (construct == JS_RoutinePointer(&JS_ScriptFunction_Construct)) {
        // This routine takes the function object where the built-in signature has an instance
        // pointer, so it is recognized by its address and called with its own types.
        JS_ScriptFunction_Construct(*out, f, nullptr, argc, args);
    } else {
        // Native constructors take the built-in signature; their this is the function object.
        reinterpret_cast<BuiltinRoutine>(construct)(*out, JS_AsSelf(f), JS_AsSelf(f), argc, args);
    }
    return JS_ExceptionPending() ? JS_PENDING : JS_DONE;
}

// Gives 1 when the function's prototype object is on the value's chain, 0 when it is not, and 2
// when the function has no prototype object. The value is tested first, so a plain number gives 0
// even with such a function.
int32_t JS_HasInstance(KXObjectBase* function, const RValue* value) {
    if (!JS_IsObjectValue(value)) return 0;
    RValue* slot = function && function->slotMap ? function->slotMap->FindValue(0) : nullptr;
    if (!slot || RValue_Kind(slot) != VALUE_OBJECT || !slot->val.object) return 2;
    KXObjectBase* prototype = slot->val.object;
    KXObjectBase* object = value->val.object;
    for (int32_t depth = 0; depth < 100000; depth++) {
        // The walk steps up before comparing, so the prototype object itself does not pass as an
        // instance merely by being equal.
        object = JS_GetPrototype(object);
        if (!object) return 0;
        if (object == prototype) return 1;
    }
    // A chain still unfinished at the depth limit counts as no match.
    return 0;
}

CL_BUILTIN(JS_CreateScriptFunction) {
    int32_t id = argc > 0 ? Arg_Int32(argc, args, 0) : -1;
    // The argument is a script index raised by 100000: 100003 names script 3. When no script is
    // found, result keeps its value.
    CScript* script = Script_Get(id - 100000);
    if (!script) return;
    KXObjectBase* function = JS_NewObject();
    RValue text;
    RValue_SetUndefined(&text);
    RValue_MakeString(&text, "Function");
    JS_SetOwn(function, "[[Class]]", &text, 0);
    JS_Release(&text);
    RValue value;
    JS_MakeObjectValue(&value, g_Script.js.functionPrototype);
    JS_SetOwn(function, "[[Prototype]]", &value, 0);
    JS_SetOwnPointer(function, "[[HasInstance]]", JS_RoutinePointer(&JS_HasInstance));
    JS_SetOwnPointer(function, "[[Call_Script]]", script);
    JS_SetOwnPointer(function, "[[Code]]", script->GetCode());
    JS_SetOwnPointer(function, "[[FormalParameters]]", nullptr);
    // This null entry on the function itself stops RoutineOf from going on to the native routine
    // that Function.prototype carries.
    JS_SetOwnPointer(function, "[[Call_Cpp]]", nullptr);
    JS_SetOwnPointer(function, "[[Construct]]", JS_RoutinePointer(&JS_ScriptFunction_Construct));
    VMExecContext* context = g_Script.vm.VMCurrentContext;
    // The locals of the running code become the new function's [[Scope]], and RunScript later
    // makes them the outer scope of each call. This is how the body reaches the variables around
    // its definition.
    KXObjectBase* scope = context ? VM_Locals(context) : nullptr;
    JS_MakeObjectValue(&value, scope);
    JS_SetOwn(function, "[[Scope]]", &value, 0);
    // The function can be called after this run has ended and still needs these locals, so the
    // context counts each time they are handed out.
    if (context) context->localsBorrowed++;
    CCode* code = script->GetCode();
    RValue length;
    RValue_SetUndefined(&length);
    RValue_InitReal(&length, code ? code->arguments : 0);
    JS_SetOwn(function, "length", &length, 0);
    JS_AddPrototypeSlot(function);
    // Released only once the function is complete, so the early return above leaves the caller's
    // value intact.
    Result_Release(result);
    JS_MakeObjectValue(&result, function);
}

// Builds the getter and setter pair that JS_CallGetter and JS_CallSetter take apart. A null
// routine gets no function object, so its slot stays as allocated: reading then gives undefined,
// and writing does nothing.
void JS_CreateBuiltinAccessor(RValue* out, BuiltinVariableAccessor getter, BuiltinVariableAccessor setter) {
    KXObjectBase* pair = KXObjectBase_Alloc(2, static_cast<int32_t>(VALUE_UNSET));
    pair->objectKind = OBJECT_KIND_ACCESSOR;
    BuiltinVariableAccessor routines[2] = {getter, setter};
    for (int32_t i = 0; i < 2; i++) {
        if (!routines[i]) continue;
        KXObjectBase* function = JS_NewBareObject();
        RValue value;
        JS_MakeObjectValue(&value, g_Script.js.functionPrototype);
        JS_SetOwn(function, "[[Prototype]]", &value, 0);
        RValue text;
        RValue_SetUndefined(&text);
        RValue_MakeString(&text, "Function");
        JS_SetOwn(function, "[[Class]]", &text, 0);
        JS_Release(&text);
        // The separate name matters because these routines take an instance, an index and a value,
        // not the argument list of a [[Call_Cpp]] routine.
        JS_SetOwnPointer(function, "[[Call_Cpp_Builtin]]", JS_RoutinePointer(routines[i]));
        JS_SetOwnPointer(function, "[[HasInstance]]", JS_RoutinePointer(&JS_HasInstance));
        JS_SetOwnPointer(function, "[[Construct]]", JS_RoutinePointer(&JS_CreateObject));
        RValue length;
        RValue_SetUndefined(&length);
        // The loop index is also the argument count: 0 for the getter, 1 for the setter.
        RValue_InitReal(&length, i);
        JS_SetOwn(function, "length", &length, 0);
        RValue* slot = pair->GetSlot(i);
        slot->val.object = function;
        // The slot is marked as an accessor although it holds a function object; both call
        // routines accept this kind as well as VALUE_OBJECT.
        slot->kind = VALUE_ACCESSOR;
    }
    JS_MakeObjectValue(out, pair);
}
