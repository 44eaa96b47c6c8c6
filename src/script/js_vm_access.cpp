// The interpreter's property accesses of the object layer: o.name and o[key] reads and writes (targets -9
// and -10) and the arguments of enclosing functions (target -13).
#include <cstdio>
#include <cstring>

#include "script/js_object.h"
#include "script/variable_list.h"
#include "script/variable_names.h"
#include "script/vm.h"

namespace {

// The own value of a name on an object as the interpreter reads it: the named property, else the
// numbered slot of that name (id is the name's instance-variable id); null when neither exists.
RValue* DirectValue(KXObjectBase* object, const char* name, int32_t id) {
    if (object->properties) {
        if (VariableNode* node = object->properties->FindByName(name)) return &node->value;
    }
    int32_t slot = Variable_SlotOfInstanceId(object, id);
    if (slot >= 0 && slot < object->slotCount && object->slotMap) return object->slotMap->FindValue(slot);
    return nullptr;
}

// A pointer value stands for a script object only when the object table holds its address: any other
// address (ptr(16), an object already released) is no object to reach through.
bool NamesLiveObject(const void* pointer) {
    const ObjectTableState& table = g_Script.objects.ObjectTable;
    for (int32_t i = 0; table.objects && i < table.capacity; i++) {
        if (table.objects[i] == pointer) return true;
    }
    return false;
}

// The object an access works on; false after the matching error when there is none. null converts to no
// object and takes the conversion's error.
bool AccessObject(const RValue* value, const char* codeName, int32_t target, int32_t id, RValue* temporary,
                  KXObjectBase** object) {
    RValue_SetUndefined(temporary);
    uint32_t kind = RValue_Kind(value);
    if ((kind == VALUE_OBJECT || (kind == VALUE_PTR && NamesLiveObject(value->val.pointer))) && value->val.pointer) {
        *object = static_cast<KXObjectBase*>(value->val.pointer);
        return true;
    }
    if (kind == VALUE_UNDEFINED || kind == VALUE_UNSET) {
        char message[256];
        snprintf(message, sizeof message, "Variable undefined.%s(%d, %d) cannot be resolved.",
                 Code_Variable_Name(codeName, target, id), id, static_cast<int32_t>(0x80000000u));
        if (kind == VALUE_UNSET) JS_ThrowReferenceError(message);
        else JS_ThrowTypeError(message);
        return false;
    }
    if (F_JS_ToObject(temporary, value) != JS_DONE) {
        JS_ThrowTypeError("unable to convert to object");
        return false;
    }
    *object = temporary->val.object;
    return true;
}

// The arguments store of the function depth scopes out; null when the walk runs out of scopes.
KXObjectBase* ArgumentStore(KXObjectBase* locals, int32_t depth) {
    KXObjectBase* scope = locals;
    for (int32_t i = 0; scope && i < depth; i++) scope = scope->outerScope;
    if (!scope || !scope->slotMap) return nullptr;
    RValue* slot0 = scope->slotMap->FindValue(0);
    if (!slot0 || RValue_Kind(slot0) != VALUE_OBJECT || !slot0->val.object) return nullptr;
    return JS_ArrayStorage(slot0->val.object);
}

}  // namespace

bool JS_VMReadProperty(int32_t target, int32_t id, const char* codeName, KXObjectBase* locals, const RValue* objectValue,
                       const RValue* key, RValue* out) {
    JS_SetUnset(out);
    if (target == -13) {
        KXObjectBase* store = ArgumentStore(locals, (id >> 8) & 0xFF);
        int32_t position = id & 0xFF;
        if (store && position < store->slotCount) {
            RValue_CopyNew(out, &store->values[position]);
            out->flags = 0;
        }
        if (JS_IsUnset(out)) RValue_SetUndefined(out);
        return true;
    }
    RValue temporary;
    KXObjectBase* object = nullptr;
    if (!AccessObject(objectValue, codeName, target, id, &temporary, &object)) {
        RValue_SetUndefined(out);
        return true;
    }
    if (target == -9) {
        const char* name = Code_Variable_Name("", -9, id);
        for (KXObjectBase* o = object; o; o = JS_GetPrototype(o)) {
            RValue* v = DirectValue(o, name, id);
            if (!v || JS_IsUnset(v)) continue;
            if (JS_IsAccessor(v)) {
                // The getter runs with the object that holds it, a prototype included, as o["name"] reads it.
                RValue accessor = *v;
                JS_CallGetter(o, out, &accessor);
            } else {
                RValue_CopyNew(out, v);
                out->flags = v->flags;
            }
            break;
        }
    } else {
        if (strcmp(JS_GetClass(object), "Array") == 0 && RValue_Kind(key) == VALUE_REAL) {
            RValue objectRef;
            JS_MakeObjectValue(&objectRef, object);
            JS_GetByValue(&objectRef, key, out);
        } else {
            RValue name;
            if (JS_ToString(&name, key) == JS_DONE) {
                const char* text = RValue_GetCString(&name);
                JS_Get(object, out, text ? text : "");
            }
            JS_Release(&name);
        }
    }
    JS_Release(&temporary);
    if (JS_IsUnset(out)) RValue_SetUndefined(out);
    return true;
}

bool JS_VMWriteProperty(int32_t target, int32_t id, KXObjectBase* locals, const RValue* objectValue, const RValue* key,
                        const RValue* value, bool isDelete, RValue* answer) {
    RValue_InitBool(answer, false);
    if (target == -13) {
        KXObjectBase* store = ArgumentStore(locals, (id >> 8) & 0xFF);
        int32_t position = id & 0xFF;
        if (!store || position >= store->slotCount) return false;
        if (!isDelete) {
            RValue_Copy(&store->values[position], value);
            store->values[position].flags = kJsAttrAll;
        }
        return true;
    }
    uint32_t kind = RValue_Kind(objectValue);
    if (!((kind == VALUE_OBJECT || (target == -9 && kind == VALUE_PTR && NamesLiveObject(objectValue->val.pointer))) &&
          objectValue->val.pointer)) {
        if (target == -9) RValue_InitReal(answer, 0.0);
        return true;
    }
    KXObjectBase* object = static_cast<KXObjectBase*>(objectValue->val.pointer);
    if (target == -9) {
        const char* name = Code_Variable_Name("", -9, id);
        RValue* raw = DirectValue(object, name, id);
        if (isDelete) {
            RValue_InitBool(answer, JS_Delete(object, name, false));
            return true;
        }
        // Only an accessor of the object's own runs its setter here: a name the object lacks becomes a
        // property of its own, whatever its prototypes hold under that name.
        if (raw && JS_IsAccessor(raw)) {
            RValue accessor = *raw;
            JS_CallSetter(object, value, &accessor);
            return true;
        }
        if (!JS_CanPut(object, name)) return true;
        raw = DirectValue(object, name, id);
        if (!raw || JS_IsUnset(raw)) {
            if (object->IsExtensible()) JS_SetOwn(object, name, value, kJsAttrAll);
        } else if (raw->flags & RVALUE_FLAG_WRITABLE) {
            // An existing property, one holding undefined included, takes the value only when writable,
            // and keeps its attributes.
            uint32_t flags = raw->flags;
            RValue_Copy(raw, value);
            raw->flags = flags;
        }
        return true;
    }
    // o[key]
    if (!isDelete && strcmp(JS_GetClass(object), "Array") == 0 && RValue_Kind(key) == VALUE_REAL) {
        JS_PutByValue(objectValue, key, value);
        return true;
    }
    RValue name;
    if (JS_ToString(&name, key) != JS_DONE) {
        JS_Release(&name);
        if (!JS_ExceptionPending()) JS_ThrowTypeError("could not convert array-style access key to a string");
        return true;
    }
    const char* text = RValue_GetCString(&name);
    if (isDelete) RValue_InitBool(answer, JS_Delete(object, text ? text : "", false));
    else JS_Put(object, value, text ? text : "", false);
    JS_Release(&name);
    return true;
}
