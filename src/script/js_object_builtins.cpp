/*
 * Implements the script-visible functions of Object, Object.prototype and Function.prototype on
 * top of the property model of js_object.h. Most static routines first pass their arguments
 * through a checking helper, then read or define properties, and last replace the result value. A
 * throw is only recorded and control comes back here, so a helper that reports failure has already
 * raised the error and its caller must return at once. The prototype methods take their this
 * object from self instead of from the arguments. Names are gathered into a list of their own
 * before the work on the properties starts, and values read along the way are released by the
 * routine that read them.
 */
#include "script/argument_helpers.h"
#include "script/js_object_builtins.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "script/js_iterator.h"
#include "script/js_object.h"
#include "script/runtime_error.h"
#include "script/value.h"

namespace {

// The first argument as an object, or null after the TypeError "NoMessage".
KXObjectBase* Obj_RequireObject(int32_t argc, RValue* args) {
    // Kind and pointer are both tested, because an object value may hold no object; past this
    // check callers can use the pointer freely.
    if (argc < 1 || RValue_Kind(Arg_Value(argc, args, 0)) != VALUE_OBJECT || Arg_Value(argc, args, 0)->val.object == nullptr) {
        JS_ThrowTypeError("NoMessage");
        return nullptr;
    }
    return Arg_Value(argc, args, 0)->val.object;
}

// A null object is accepted and gives an object value with no object in it, which is what valueOf
// yields when there is no this object.
void Obj_ResultObject(RValue& result, KXObjectBase* object) {
    Result_Release(result);
    JS_MakeObjectValue(&result, object);
}

// JS_ToString of a value into a std::string; the conversion's code.
int32_t Obj_Text(const RValue* value, std::string* out) {
    RValue text;
    JS_SetUnset(&text);
    const int32_t code = JS_ToString(&text, value);
    // The characters belong to the converted value, so they are copied out before the release
    // below. A conversion that leaves no text gives the empty string, and the caller tells the
    // cases apart by the code.
    const char* s = RValue_GetCString(&text);
    *out = s ? s : "";
    JS_Release(&text);
    return code;
}

// The first argument as an object and the second as a property name; null once an error is thrown (a
// name that does not convert throws `nameError`, one whose conversion threw keeps that error).
KXObjectBase* Obj_RequireObjectAndName(int32_t argc, RValue* args, const char* nameError, std::string* name) {
    KXObjectBase* object = Obj_RequireObject(argc, args);
    if (object == nullptr) return nullptr;
    const int32_t code = Obj_Text(Arg_Value(argc, args, 1), name);
    // This test comes first because an exception is already pending; throwing here as well would
    // put a second error in place of the script's own.
    if (code == JS_PENDING) return nullptr;
    if (code == JS_NO_PRIMITIVE) {
        JS_ThrowTypeError(nameError);
        return nullptr;
    }
    return object;
}

std::string Obj_NameText(const RValue& name) {
    const char* s = RValue_GetCString(&name);
    return s ? s : "";
}

bool Obj_IsData(const RValue* d) {
    const uint32_t kind = RValue_Kind(d);
    return kind != VALUE_UNDEFINED && kind != VALUE_UNSET && !JS_IsAccessor(d);
}

// The own property names a walk gives (filter 0: every non-internal own property; 1: enumerable ones).
std::vector<std::string> Obj_OwnNames(KXObjectBase* object, uint32_t filter) {
    // The names are copied, so callers may redefine properties, or run getters that change the
    // object, while they loop over the list.
    std::vector<std::string> names;
    CPropertyIterator it;
    it.Init(object, filter);
    // Keeps the walk on the object itself; inherited names would otherwise be reported as own
    // ones.
    it.walkPrototypes = 0;
    RValue name;
    JS_SetUnset(&name);
    while (it.Next(&name)) {
        names.push_back(Obj_NameText(name));
        JS_Release(&name);
    }
    return names;
}

// An array of the names as string values with attributes 7.
void Obj_ResultNameArray(RValue& result, const std::vector<std::string>& names) {
    // The array is created at its full size with storage reserved for that many entries, so the
    // loop can index storage->values directly. Null means more names than kJsMaxArrayLength, and
    // an empty list gives an empty array.
    KXObjectBase* array = JS_NewArray(static_cast<int64_t>(names.size()));
    if (array == nullptr) {
        JS_ThrowRangeError("NoMessage");
        return;
    }
    KXObjectBase* storage = JS_ArrayStorage(array);
    for (size_t i = 0; i < names.size(); ++i) {
        RValue text;
        JS_SetUnset(&text);
        RValue_MakeString(&text, names[i].c_str());
        text.flags = kJsAttrAll;
        JS_ArrayStorage_Put(storage, static_cast<int64_t>(i), &text);
        storage->values[i].flags = kJsAttrAll;  // enumerable, as a literal's elements are
        JS_Release(&text);
    }
    Obj_ResultObject(result, array);
}

// Seal or freeze: every own non-internal property loses configurable (and writable for freeze).
void Obj_Restrict(RValue& result, int32_t argc, RValue* args, bool freeze) {
    KXObjectBase* object = Obj_RequireObject(argc, args);
    if (object == nullptr) return;
    // Each property is read, stripped of its flags and defined again with the value it had. With
    // attributes 7 a property keeps enumerable and writable under seal, but only enumerable (1)
    // under freeze; a hidden one with 6 ends at 0 under freeze.
    for (const std::string& name : Obj_OwnNames(object, 0)) {
        RValue d;
        JS_GetOwnProperty(object, &d, name.c_str());
        d.flags &= ~RVALUE_FLAG_CONFIGURABLE;
        if (freeze) d.flags &= ~RVALUE_FLAG_WRITABLE;
        // The true asks for a refusal to come back as 2 rather than 0, and the TypeError is then
        // raised here, after the descriptor's value has been released.
        const int32_t code = JS_Object_DefineOwnProperty(object, name.c_str(), &d, true);
        JS_Release(&d);
        if (code == 2) {
            JS_ThrowTypeError("NoMessage");
            return;
        }
    }
    // Reached only when every property was accepted. A refusal leaves the loop earlier, so the
    // object stays as extensible as it was, though the names before the refused one are already
    // restricted.
    object->AddReal("[[Extensible]]", 0, 0);
    Obj_ResultObject(result, object);
}

// The this object of apply and call: an object as it is, a primitive's wrapper, else the global scope head.
KXObjectBase* Obj_CallThis(const RValue* thisArg) {
    if (thisArg != nullptr) {
        const uint32_t kind = RValue_Kind(thisArg);
        if (kind == VALUE_OBJECT && thisArg->val.object) return thisArg->val.object;
        if (kind == VALUE_REAL || kind == VALUE_STRING || kind == VALUE_INT32 || kind == VALUE_INT64 ||
            kind == VALUE_BOOL) {
            RValue wrapper;
            // The wrapper is handed on as a bare pointer with nobody owning it; that holds because
            // the collector never runs while code runs.
            if (F_JS_ToObject(&wrapper, thisArg) == JS_DONE && JS_IsObjectValue(&wrapper)) return wrapper.val.object;
        }
    }
    // Taken for undefined, null, an object value without an object, and a primitive whose wrapping
    // failed.
    return g_Script.globals.ScopeChain ? g_Script.globals.ScopeChain : g_Script.globals.GlobalObject;
}

// Runs the function and moves its value into the result. out starts as undefined, so there is a
// defined value to hand over even if the call writes none. The code of JS_Call is not passed on:
// an exception stays recorded in g_Script.js.exceptionPending, where JS_ExceptionPending finds it.
// The plain copy transfers the reference, so out must not be released afterwards.
void Obj_CallResult(RValue& result, KXObjectBase* thisObject, KXObjectBase* function, int32_t argc, RValue* args) {
    RValue out;
    RValue_SetUndefined(&out);
    JS_Call(thisObject, &out, function, argc, args);
    Result_Release(result);
    result = out;
}

}  // namespace

// Object(value) called without new. Undefined, null or no argument gives a fresh plain object;
// everything else goes through JS_ToObjectBuiltin, and a failed conversion is a TypeError here,
// whereas the construct form falls back to a plain object.
CL_BUILTIN(JS_Object_Call) {
    if (argc >= 1 && RValue_Kind(Arg_Value(argc, args, 0)) != VALUE_UNDEFINED && RValue_Kind(Arg_Value(argc, args, 0)) != VALUE_NULL) {
        RValue wrapper;
        if (JS_ToObjectBuiltin(&wrapper, self, other, argc, Arg_Value(argc, args, 0)) != JS_DONE) {
            JS_ThrowTypeError("NoMessage");
            return;
        }
        Result_Release(result);
        result = wrapper;
        return;
    }
    Obj_ResultObject(result, JS_NewObject());
}

// new Object(value) gives back the very same object when handed one, not a copy, and a wrapper for
// a number, string or bool. All remaining cases, such as null or an object value holding no
// object, end in a new plain object.
CL_BUILTIN(JS_Object_Construct) {
    if (argc >= 1) {
        const uint32_t kind = RValue_Kind(Arg_Value(argc, args, 0));
        if (kind == VALUE_OBJECT && Arg_Value(argc, args, 0)->val.object) {
            Obj_ResultObject(result, Arg_Value(argc, args, 0)->val.object);
            return;
        }
        if (kind == VALUE_REAL || kind == VALUE_STRING || kind == VALUE_INT32 || kind == VALUE_INT64 ||
            kind == VALUE_BOOL) {
            RValue wrapper;
            if (F_JS_ToObject(&wrapper, Arg_Value(argc, args, 0)) == JS_DONE) {
                Result_Release(result);
                result = wrapper;
                return;
            }
        }
    }
    Obj_ResultObject(result, JS_NewObject());
}

CL_BUILTIN(JS_Object_GetPrototypeOf) {
    KXObjectBase* object = Obj_RequireObject(argc, args);
    if (object == nullptr) return;
    KXObjectBase* prototype = JS_GetPrototype(object);
    Result_Release(result);
    if (prototype) {
        JS_MakeObjectValue(&result, prototype);
    } else {
        RValue_SetUndefined(&result);
        // Only the kind is changed, on top of a value just set to undefined, so script sees a real
        // null and not an object value with an empty pointer.
        result.kind = VALUE_NULL;
    }
}

CL_BUILTIN(JS_Object_GetOwnPropertyDescriptor) {
    std::string name;
    KXObjectBase* object = Obj_RequireObjectAndName(argc, args, "Could not convert property name to a string", &name);
    if (object == nullptr) return;
    RValue d;
    JS_GetOwnProperty(object, &d, name.c_str());
    RValue out;
    JS_FromPropertyDescriptor(&out, &d);
    JS_Release(&d);
    Result_Release(result);
    result = out;
}

CL_BUILTIN(JS_Object_GetOwnPropertyNames) {
    KXObjectBase* object = Obj_RequireObject(argc, args);
    if (object == nullptr) return;
    Obj_ResultNameArray(result, Obj_OwnNames(object, 0));
}

CL_BUILTIN(JS_Object_Keys) {
    KXObjectBase* object = Obj_RequireObject(argc, args);
    if (object == nullptr) return;
    Obj_ResultNameArray(result, Obj_OwnNames(object, 1));
}

// Converts the third argument to a descriptor and defines the named property with it, giving the
// object itself back so calls can be chained. The descriptor is released on every path, before any
// throw; a refused definition comes back as 2 because of the true flag.
CL_BUILTIN(JS_Object_DefineProperty) {
    std::string name;
    KXObjectBase* object = Obj_RequireObjectAndName(argc, args, "NoMessage", &name);
    if (object == nullptr) return;
    RValue descriptor;
    if (JS_ToPropertyDescriptor(&descriptor, Arg_Value(argc, args, 2)) != 0) {
        JS_Release(&descriptor);
        JS_ThrowTypeError("NoMessage");
        return;
    }
    const int32_t defined = JS_DefineOwnProperty(object, name.c_str(), &descriptor, true);
    JS_Release(&descriptor);
    if (defined == 2) {
        JS_ThrowTypeError("NoMessage");
        return;
    }
    Obj_ResultObject(result, object);
}

namespace {
// Defines the own enumerable properties of a properties object on object; false after a TypeError. The
// properties must be an object already: a number or a text is not wrapped (a console note says so).
bool Obj_DefineFrom(KXObjectBase* object, const RValue* properties) {
    RValue sourceValue;
    if (JS_ToObjectNoWrappers(&sourceValue, properties) != JS_DONE || !JS_IsObjectValue(&sourceValue)) {
        JS_ThrowTypeError("NoMessage");
        return false;
    }
    KXObjectBase* source = sourceValue.val.object;
    // Works in two passes: all descriptors are converted first and only then is anything defined.
    // If a has a valid descriptor and b does not, the object gets neither property.
    std::vector<std::pair<std::string, RValue>> list;
    bool failed = false;
    for (const std::string& name : Obj_OwnNames(source, 1)) {
        RValue value;
        JS_Get(source, &value, name.c_str());
        // A name from the list may be gone by the time it is read, since a getter run for an
        // earlier name can delete it; such a name is skipped.
        if (JS_IsUnset(&value)) continue;
        RValue descriptor;
        const int32_t code = JS_ToPropertyDescriptor(&descriptor, &value);
        JS_Release(&value);
        if (code != 0) {
            JS_Release(&descriptor);
            failed = true;
            break;
        }
        // The list takes over the descriptor's reference here, which is why this path has no
        // release; the second pass releases each entry once.
        list.emplace_back(name, descriptor);
    }
    bool ok = !failed;
    // The loop goes through the whole list even after a failure, since every entry still has to be
    // released. After the first refusal nothing more is defined, but properties defined before it
    // stay.
    for (auto& entry : list) {
        if (ok && JS_DefineOwnProperty(object, entry.first.c_str(), &entry.second, true) == 2) ok = false;
        JS_Release(&entry.second);
    }
    if (!ok) JS_ThrowTypeError("NoMessage");
    return ok;
}
}  // namespace

CL_BUILTIN(JS_Object_DefineProperties) {
    KXObjectBase* object = Obj_RequireObject(argc, args);
    if (object == nullptr) return;
    if (!Obj_DefineFrom(object, Arg_Value(argc, args, 1))) return;
    Obj_ResultObject(result, object);
}

CL_BUILTIN(JS_Object_Create) {
    const uint32_t kind = argc >= 1 ? RValue_Kind(Arg_Value(argc, args, 0)) : VALUE_UNSET;
    if (argc < 1 || (kind != VALUE_NULL && kind != VALUE_OBJECT)) {
        JS_ThrowTypeError("NoMessage");
        return;
    }
    KXObjectBase* object = JS_NewObject();
    RValue prototype;
    JS_MakeObjectValue(&prototype, kind == VALUE_OBJECT ? Arg_Value(argc, args, 0)->val.object : nullptr);
    // Replaces the Object.prototype link that JS_NewObject set up. For a null argument the stored
    // object value holds no object, which JS_GetPrototype reports as null, so the chain ends at
    // the new object. The flags are 0, as for other internal properties.
    JS_SetOwn(object, "[[Prototype]]", &prototype, 0);
    if (argc >= 2 && !Obj_DefineFrom(object, Arg_Value(argc, args, 1))) return;
    Obj_ResultObject(result, object);
}

CL_BUILTIN(JS_Object_Seal) { Obj_Restrict(result, argc, args, false); }
CL_BUILTIN(JS_Object_Freeze) { Obj_Restrict(result, argc, args, true); }

CL_BUILTIN(JS_Object_PreventExtensions) {
    KXObjectBase* object = Obj_RequireObject(argc, args);
    if (object == nullptr) return;
    // Stored as a real number, which is the form JS_Object_IsExtensible reads back through
    // val.real.
    object->AddReal("[[Extensible]]", 0, 0);
    Obj_ResultObject(result, object);
}

CL_BUILTIN(JS_Object_IsExtensible) {
    KXObjectBase* object = Obj_RequireObject(argc, args);
    if (object == nullptr) return;
    RValue extensible;
    JS_GetOwnProperty(object, &extensible, "[[Extensible]]");
    if (JS_IsUnset(&extensible)) {
        // A game instance has no such property; the object layer cannot go on sensibly.
        KXError("Object is missing [[Extensible]] this should not happen");
        return;
    }
    Result_Bool(result, extensible.val.real != 0);
}

CL_BUILTIN(JS_Object_IsSealed) {
    KXObjectBase* object = Obj_RequireObject(argc, args);
    if (object == nullptr) return;
    for (const std::string& name : Obj_OwnNames(object, 1)) {
        RValue d;
        JS_GetOwnProperty(object, &d, name.c_str());
        const bool configurable = (d.flags & RVALUE_FLAG_CONFIGURABLE) != 0;
        JS_Release(&d);
        if (configurable) {
            Result_Bool(result, false);
            return;
        }
    }
    // With no configurable property found, extensibility decides: an object without properties is
    // sealed exactly when it is no longer extensible.
    Result_Bool(result, !object->IsExtensible());
}

CL_BUILTIN(JS_Object_IsFrozen) {
    KXObjectBase* object = Obj_RequireObject(argc, args);
    if (object == nullptr) return;
    for (const std::string& name : Obj_OwnNames(object, 1)) {
        RValue d;
        JS_GetOwnProperty(object, &d, name.c_str());
        // Writable counts for data properties only. An accessor pair is written through its
        // setter, so just its configurable flag can keep the object from being frozen.
        const bool writable = Obj_IsData(&d) && (d.flags & RVALUE_FLAG_WRITABLE) != 0;
        const bool configurable = (d.flags & RVALUE_FLAG_CONFIGURABLE) != 0;
        JS_Release(&d);
        if (writable || configurable) {
            Result_Bool(result, false);
            return;
        }
    }
    Result_Bool(result, !object->IsExtensible());
}

// Builds the text from the object's own [[Class]]: a plain object gives "[object Object]", and one
// without a class, or no this object at all, gives "[object ]".
CL_BUILTIN(JS_ObjectProto_ToString) {
    KXObjectBase* object = JS_SelfObject(self);
    const std::string text = std::string("[object ") + (object ? JS_GetClass(object) : "") + "]";
    Result_String(result, text.c_str());
}

CL_BUILTIN(JS_ObjectProto_ToLocaleString) {
    KXObjectBase* object = JS_SelfObject(self);
    RValue f;
    JS_SetUnset(&f);
    if (object) JS_GetProperty(object, &f, "toString");
    if (!JS_IsCallable(&f)) {
        JS_Release(&f);
        JS_ThrowTypeError("NoMessage");
        return;
    }
    // The function pointer is kept past the release of the value; function objects are freed by
    // the collector, which does not run during a call.
    KXObjectBase* function = f.val.object;
    JS_Release(&f);
    Obj_CallResult(result, object, function, 0, nullptr);
}

CL_BUILTIN(JS_ObjectProto_ValueOf) { Obj_ResultObject(result, JS_SelfObject(self)); }

CL_BUILTIN(JS_ObjectProto_HasOwnProperty) {
    std::string name;
    Obj_Text(Arg_Value(argc, args, 0), &name);
    KXObjectBase* object = JS_SelfObject(self);
    RValue d;
    JS_GetOwnProperty(object, &d, name.c_str());
    // Unset means the property does not exist, while undefined is a value like any other, so a
    // property that holds undefined still counts as present. Inherited properties are not looked
    // at.
    const bool present = !JS_IsUnset(&d);
    JS_Release(&d);
    Result_Bool(result, present);
}

CL_BUILTIN(JS_ObjectProto_IsPrototypeOf) {
    KXObjectBase* object = JS_SelfObject(self);
    const RValue* v = Arg_Value(argc, args, 0);
    double found = 0;
    if (JS_IsObjectValue(v) && object) {
        // Bounded by the number of registered objects, so a looped chain cannot hang the walk.
        int64_t steps = static_cast<int64_t>(g_Script.objects.ObjectTable.capacity) + 16;
        // The walk starts at the argument's prototype and not at the argument, so an object is not
        // its own prototype unless its chain loops back to it. The answer is the number 1 or 0,
        // not a bool.
        for (KXObjectBase* p = JS_GetPrototype(v->val.object); p && steps-- > 0; p = JS_GetPrototype(p)) {
            if (p == object) {
                found = 1;
                break;
            }
        }
    }
    Result_Real(result, found);
}

CL_BUILTIN(JS_ObjectProto_PropertyIsEnumerable) {
    std::string name;
    Obj_Text(Arg_Value(argc, args, 0), &name);
    RValue d;
    JS_GetOwnProperty(JS_SelfObject(self), &d, name.c_str());
    const uint32_t kind = RValue_Kind(&d);
    const bool enumerable = kind != VALUE_UNSET && kind != VALUE_UNDEFINED && (d.flags & RVALUE_FLAG_ENUMERABLE) != 0;
    JS_Release(&d);
    Result_Real(result, enumerable ? 1 : 0);
}

CL_BUILTIN(JS_Function_ToString) {
    KXObjectBase* object = JS_SelfObject(self);
    // The class is compared by its text, so the check accepts whatever object carries the class
    // "Function"; the text given back is the same for all of them.
    if (object == nullptr || std::strcmp(JS_GetClass(object), "Function") != 0) {
        JS_ThrowTypeError("NoMessage");
        return;
    }
    Result_String(result, "function () {}");
}

// Calls the this function with arguments spread from an array-like object: any object with a
// numeric length works, not just arrays. No list, or an undefined or null one, means a call
// without arguments; another value that is not an object is a TypeError.
CL_BUILTIN(JS_Function_Apply) {
    KXObjectBase* function = JS_SelfObject(self);
    if (function == nullptr || !JS_IsFunctionObject(function)) {
        JS_ThrowTypeError("Using Function.prototype.apply on a non-callable object");
        return;
    }
    KXObjectBase* thisObject = Obj_CallThis(Arg_Value(argc, args, 0));
    const RValue* list = Arg_Value(argc, args, 1);
    const uint32_t kind = RValue_Kind(list);
    if (kind == VALUE_UNDEFINED || kind == VALUE_NULL || kind == VALUE_UNSET) {
        Obj_CallResult(result, thisObject, function, 0, nullptr);
        return;
    }
    if (!JS_IsObjectValue(list)) {
        JS_ThrowTypeError("Second argument to Function.prototype.apply is not an object");
        return;
    }
    RValue lengthValue;
    JS_Get(list->val.object, &lengthValue, "length");
    // Stays 0 when the list has no length or one that is not a number, and the function is then
    // called without arguments.
    double length = 0;
    const uint32_t lengthKind = RValue_Kind(&lengthValue);
    if (lengthKind == VALUE_REAL) length = lengthValue.val.real;
    else if (lengthKind == VALUE_INT32 || lengthKind == VALUE_INT64) length = KXGetReal(&lengthValue, 0);
    JS_Release(&lengthValue);
    // A script decides the length: one outside the array range (or NaN) is refused, never allocated.
    if (!(length >= 0 && length <= static_cast<double>(kJsMaxArrayLength))) {
        JS_ThrowRangeError("NoMessage");
        return;
    }
    const int32_t count = static_cast<int32_t>(length);
    std::vector<RValue> values(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "%d", i);
        JS_Get(list->val.object, &values[static_cast<size_t>(i)], name);
        // Holes and missing elements become undefined, so the function never receives the internal
        // unset kind as an argument.
        if (JS_IsUnset(&values[static_cast<size_t>(i)])) RValue_SetUndefined(&values[static_cast<size_t>(i)]);
    }
    Obj_CallResult(result, thisObject, function, count, values.data());
    // The values own their references for the whole call and are released only after it, as the
    // called function reads them in place.
    for (RValue& v : values) JS_Release(&v);
}

CL_BUILTIN(JS_Function_Call) {
    KXObjectBase* function = JS_SelfObject(self);
    if (function == nullptr || !JS_IsFunctionObject(function)) {
        JS_ThrowTypeError("Using Function.prototype.call on a non-callable object");
        return;
    }
    KXObjectBase* thisObject = Obj_CallThis(Arg_Value(argc, args, 0));
    // Drops the this argument from the list: f.call(o, 1, 2) arrives with argc 3 and passes on 2
    // arguments starting at args + 1. A call without arguments, or with the this object alone,
    // passes none.
    Obj_CallResult(result, thisObject, function, argc > 1 ? argc - 1 : 0, argc > 1 ? args + 1 : nullptr);
}

// The static functions of Object by script name; the number in each row is the count of arguments
// its routine reads, such as 3 for defineProperty (object, name, descriptor). Adding a row means
// raising the array size as well: too many rows do not compile, while a size larger than the rows
// leaves empty entries with a null name.
const JsStaticEntry kJsObjectStatics[13] = {
    {"getPrototypeOf", JS_Object_GetPrototypeOf, 1},
    {"getOwnPropertyDescriptor", JS_Object_GetOwnPropertyDescriptor, 2},
    {"getOwnPropertyNames", JS_Object_GetOwnPropertyNames, 1},
    {"create", JS_Object_Create, 2},
    {"defineProperty", JS_Object_DefineProperty, 3},
    {"defineProperties", JS_Object_DefineProperties, 2},
    {"seal", JS_Object_Seal, 1},
    {"freeze", JS_Object_Freeze, 1},
    {"preventExtensions", JS_Object_PreventExtensions, 1},
    {"isSealed", JS_Object_IsSealed, 1},
    {"isFrozen", JS_Object_IsFrozen, 1},
    {"isExtensible", JS_Object_IsExtensible, 1},
    {"keys", JS_Object_Keys, 1},
};
