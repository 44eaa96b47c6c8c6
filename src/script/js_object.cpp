// The object layer's property model: own-property lookup through the routine an object carries, the
// prototype walk, definition with attribute checks, deletion, keyed access and [[Put]]; the factories of
// plain objects, accessor pairs, function objects and errors.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "platform/memory.h"
#include "script/js_object.h"
#include "script/variable_list.h"
#include "script/variable_names.h"
#include "script/value_convert.h"
#include "script/vm.h"

// JS_NewError indexes this table and the prototypes in g_Script.js.errorPrototypes with the same
// JsErrorKind, so all three must keep one order.
const char* const kJsErrorNames[7] = {"Error",     "EvalError", "RangeError", "ReferenceError",
                                      "SyntaxError", "TypeError", "URIError"};

namespace {

// The own node or numbered slot holding a name, without making either; null when absent.
RValue* OwnValue(KXObjectBase* object, const char* name) {
    // The property list is asked before the slots. The pointer returned is the live entry, not a
    // copy: writing through it changes the property without any attribute check, and an accessor
    // pair is seen as a pair because no getter runs.
    if (object->properties) {
        if (VariableNode* node = object->properties->FindByName(name)) return &node->value;
    }
    int32_t slot = JS_SlotOfName(object, name);
    if (slot >= 0 && slot < object->slotCount && object->slotMap) {
        if (RValue* value = object->slotMap->FindValue(slot)) return value;
    }
    return nullptr;
}

// An own internal property that holds a routine: found (entry present) and the pointer it holds
// (null when the entry holds no routine).
bool OwnRoutine(KXObjectBase* object, const char* name, void** routine) {
    // The answer is about the entry, not the routine: an entry of another kind gives true with a
    // null pointer. That lets an object hide a routine it would otherwise inherit.
    if (!object->properties) return false;
    VariableNode* node = object->properties->FindByName(name);
    if (!node) return false;
    *routine = RValue_Kind(&node->value) == VALUE_PTR ? node->value.val.pointer : nullptr;
    return true;
}

// The nearest object of the chain (the object itself first) that has an entry of that name. Chains are
// followed at most this far, so a prototype loop made by damaged data ends.
constexpr int32_t kMaxChain = 100000;

// The walk ends at the first entry, even one without a routine, so code that wants to call the
// result has to test both the answer and the pointer.
bool FindRoutine(KXObjectBase* object, const char* name, void** routine) {
    for (int32_t depth = 0; object && depth < kMaxChain; depth++) {
        if (OwnRoutine(object, name, routine)) return true;
        object = JS_GetPrototype(object);
    }
    return false;
}

void SetText(KXObjectBase* object, const char* name, const char* text, uint32_t flags) {
    RValue value;
    RValue_SetUndefined(&value);
    RValue_MakeString(&value, text);
    JS_SetOwn(object, name, &value, flags);
    // JS_SetOwn stores a copy of its own, so the temporary string is released here.
    JS_Release(&value);
}

void SetReal(KXObjectBase* object, const char* name, double real, uint32_t flags) {
    RValue value;
    value.val.real = real;
    value.flags = 0;
    value.kind = VALUE_REAL;
    JS_SetOwn(object, name, &value, flags);
}

void SetObject(KXObjectBase* object, const char* name, KXObjectBase* target, uint32_t flags) {
    RValue value;
    // A missing target is stored as null instead of leaving the entry out. For [[Prototype]] that
    // ends the chain, because JS_GetPrototype accepts only object values.
    if (target) JS_MakeObjectValue(&value, target);
    else {
        value.val.int64 = 0;
        value.flags = 0;
        value.kind = VALUE_NULL;
    }
    JS_SetOwn(object, name, &value, flags);
}

bool IsDataProperty(const RValue* v) { return !JS_IsUnset(v) && RValue_Kind(v) != VALUE_UNDEFINED && !JS_IsAccessor(v); }

// Stores a descriptor as a property: the named slot when the name has one, else the named-property list.
void StoreDescriptor(KXObjectBase* object, const char* name, const RValue* descriptor) {
    // The attributes travel in the flags of the descriptor value itself, so they are handed on
    // separately from the value.
    JS_SetOwn(object, name, descriptor, descriptor->flags);
}

}  // namespace

// ================= values =================

void JS_Release(RValue* v) {
    // After the free the value is set to undefined, so it no longer refers to released content and
    // can be filled again.
    RValue_Free(v);
    RValue_SetUndefined(v);
}

// Overwrites v without freeing it, so a value that already holds something must be released first,
// as JS_AddPrototypeSlot does with its slot. A null object gives the null value, never an object
// value with a null pointer.
void JS_MakeObjectValue(RValue* v, KXObjectBase* object) {
    v->val.int64 = 0;
    v->flags = 0;
    if (object) {
        v->val.object = object;
        v->kind = VALUE_OBJECT;
    } else {
        v->kind = VALUE_NULL;
    }
}

// An accessor property is stored as an object value whose object has the accessor kind: a pair
// with the getter in slot 0 and the setter in slot 1. The object kind is all that tells it from a
// property holding an ordinary object.
bool JS_IsAccessor(const RValue* value) {
    return RValue_Kind(value) == VALUE_OBJECT && value->val.object &&
           value->val.object->objectKind == OBJECT_KIND_ACCESSOR;
}

bool JS_IsPrimitive(const RValue* value) {
    switch (RValue_Kind(value)) {
        case VALUE_REAL:
        case VALUE_STRING:
        case VALUE_UNDEFINED:
        case VALUE_INT32:
        case VALUE_INT64:
        case VALUE_NULL:
        case VALUE_BOOL:
            return true;
        // Objects, raw pointers and the unset marker end up here, so a lookup that found nothing
        // does not count as a primitive.
        default:
            return false;
    }
}

// Accepts decimal digits only, so "-1" and "1.5" are ordinary names, while "007" gives the same
// index as "7". The empty name counts as index 0 if the caller asks for that. The index is left
// unwritten when the answer is false.
bool JS_IsIndexName(const char* name, bool emptyIsIndex, double* index) {
    if (!name) return false;
    if (!*name) {
        if (!emptyIsIndex) return false;
        *index = 0.0;
        return true;
    }
    double value = 0.0;
    for (const char* p = name; *p; p++) {
        if (*p < '0' || *p > '9') return false;
        // Built up as a double, so a long run of digits cannot overflow an integer: "12" goes from
        // 1 to 1 x 10 + 2. Callers compare the result with the storage size before casting it.
        value = value * 10.0 + (*p - '0');
    }
    *index = value;
    return true;
}

// Reads the property list directly and must not go through JS_GetOwnProperty: that one searches
// the chain for its routine and calls this function to do so, which would recurse without end.
KXObjectBase* JS_GetPrototype(KXObjectBase* object) {
    if (!object || !object->properties) return nullptr;
    VariableNode* node = object->properties->FindByName("[[Prototype]]");
    if (!node || RValue_Kind(&node->value) != VALUE_OBJECT) return nullptr;
    return node->value.val.object;
}

// Gives an empty string instead of null when there is no class text, so callers can pass the
// result straight to strcmp.
const char* JS_GetClass(KXObjectBase* object) {
    if (!object || !object->properties) return "";
    VariableNode* node = object->properties->FindByName("[[Class]]");
    const char* text = node ? RValue_GetCString(&node->value) : nullptr;
    return text ? text : "";
}

void JS_SetOwnPointer(KXObjectBase* object, const char* name, void* pointer) {
    RValue value;
    value.val.pointer = pointer;
    value.flags = 0;
    value.kind = VALUE_PTR;
    JS_SetOwn(object, name, &value, 0);
}

// The raw store beneath the property model: it checks neither attributes nor extensibility and
// calls no setter. A name with a slot in this object goes there, any other into the property list,
// which is created on demand. The factories use it to place internal properties that a checked
// definition would have to look up first.
void JS_SetOwn(KXObjectBase* object, const char* name, const RValue* value, uint32_t flags) {
    RValue* slot;
    int32_t index = JS_SlotOfName(object, name);
    if (index >= 0 && index < object->slotCount) {
        slot = object->GetSlot(index);
    } else {
        if (!object->properties) object->properties = new CVariableList();
        VariableNode* node = object->properties->FindByName(name);
        if (!node) {
            node = VariableNode_NewByName(name);
            object->properties->Insert(node);
        }
        slot = &node->value;
    }
    // Storing a slot into itself changes only the flags. Otherwise the copy is taken before the
    // old content is freed, because the new value may depend on what the slot still holds.
    if (slot != value) {
        RValue taken = RValue_TakeCopy(value);
        RValue_Free(slot);
        slot->val = taken.val;
        slot->kind = taken.kind;
    }
    slot->flags = flags;
}

// ================= property model =================

void JS_Object_GetOwnProperty(KXObjectBase* object, RValue* out, const char* name) {
    JS_SetUnset(out);
    RValue* own = OwnValue(object, name);
    if (!own) return;
    if (JS_IsAccessor(own)) {
        // The pair is copied out before the call because the getter can run script that changes
        // this object, after which own might point at an entry that is gone.
        RValue accessor = *own;
        JS_CallGetter(object, out, &accessor);
        return;
    }
    RValue_CopyNew(out, own);
    out->flags = own->flags;
}

// Dispatches to the lookup routine found on the object or its chain. There is no fallback to the
// default routine: without one each property reads as absent, so an object lacking its own entry
// depends on its prototype for it.
void JS_GetOwnProperty(KXObjectBase* object, RValue* out, const char* name) {
    JS_SetUnset(out);
    if (!object) return;
    void* routine = nullptr;
    if (!FindRoutine(object, "[[GetOwnProperty]]", &routine) || !routine) return;
    reinterpret_cast<JsGetOwnPropertyRoutine>(routine)(object, out, name);
}

// Unset means absent and differs from undefined: an own property that holds undefined ends the
// walk and hides an inherited one of the same name. If nothing is found, out stays unset.
void JS_GetProperty(KXObjectBase* object, RValue* out, const char* name) {
    JS_SetUnset(out);
    for (int32_t depth = 0; object && depth < kMaxChain; depth++) {
        JS_GetOwnProperty(object, out, name);
        if (!JS_IsUnset(out)) return;
        object = JS_GetPrototype(object);
    }
}

bool JS_HasProperty(KXObjectBase* object, const char* name) {
    RValue out;
    // This is a full lookup, so with the default routine an accessor's getter runs even though
    // only the presence is wanted. The value it yields has to be released.
    JS_GetProperty(object, &out, name);
    bool found = !JS_IsUnset(&out);
    JS_Release(&out);
    return found;
}

void JS_Get(KXObjectBase* object, RValue* out, const char* name) {
    JS_GetProperty(object, out, name);
    if (JS_IsAccessor(out)) {
        // Lookups resolve getters already; a pair met here belongs to a routine that keeps descriptors.
        RValue accessor = *out;
        JS_CallGetter(object, out, &accessor);
    }
}

// Decides whether an assignment may go ahead, without making it. An own accessor needs a setter,
// and an own data property needs the writable attribute. Failing both, an inherited read-only data
// property blocks the write, and after that the object must be extensible.
bool JS_CanPut(KXObjectBase* object, const char* name) {
    RValue* raw = OwnValue(object, name);
    if (raw && JS_IsAccessor(raw)) {
        RValue* setter = raw->val.object->GetSlot(1);
        uint32_t kind = RValue_Kind(setter);
        return kind != VALUE_UNDEFINED && kind != VALUE_UNSET;
    }
    RValue own;
    JS_GetOwnProperty(object, &own, name);
    bool present = !JS_IsUnset(&own) && RValue_Kind(&own) != VALUE_UNDEFINED;
    // The flags are read before the release, which resets the value.
    uint32_t flags = own.flags;
    JS_Release(&own);
    if (present) return (flags & RVALUE_FLAG_WRITABLE) != 0;
    if (JS_GetPrototype(object)) {
        // Inherited accessors are looked at raw: the lookups would run their getters.
        for (KXObjectBase* p = JS_GetPrototype(object); p; p = JS_GetPrototype(p)) {
            if (RValue* v = OwnValue(p, name)) {
                if (JS_IsAccessor(v)) return object->IsExtensible();
                break;
            }
        }
        RValue inherited;
        JS_GetProperty(object, &inherited, name);
        bool data = IsDataProperty(&inherited);
        uint32_t inheritedFlags = inherited.flags;
        JS_Release(&inherited);
        if (data) return (inheritedFlags & RVALUE_FLAG_WRITABLE) != 0;
    }
    return object->IsExtensible();
}

bool JS_SameValue(const RValue* a, const RValue* b) {
    // Kinds must match before contents are compared, so an int32 1 and a real 1.0 are different.
    // Strings compare by text, with a missing text equal to the empty one, and objects by
    // identity.
    uint32_t kind = RValue_Kind(a);
    if (kind != RValue_Kind(b) || kind > VALUE_NULL) return false;
    switch (kind) {
        case VALUE_REAL:
            return a->val.real == b->val.real;
        case VALUE_INT32:
            return a->val.int32 == b->val.int32;
        case VALUE_INT64:
            return a->val.int64 == b->val.int64;
        case VALUE_STRING: {
            const char* x = RValue_GetCString(a);
            const char* y = RValue_GetCString(b);
            return strcmp(x ? x : "", y ? y : "") == 0;
        }
        case VALUE_UNDEFINED:
        case VALUE_NULL:
            return true;
        case VALUE_OBJECT:
            return a->val.object == b->val.object;
        default:
            return false;
    }
}

// Answers 1 when the definition is accepted and 0 or 2 when it is refused. The 2 stands for a
// refusal under throwFlag; the refusal itself throws nothing here, so the caller has to raise the
// error, as JS_Put does.
int32_t JS_Object_DefineOwnProperty(KXObjectBase* object, const char* name, RValue* descriptor, bool throwFlag) {
    const int32_t refused = throwFlag ? 2 : 0;
    // Two views of the current property are needed. The lookup below resolves getters, so only the
    // raw entry shows whether an accessor is stored and which attributes it carries.
    RValue* raw = OwnValue(object, name);
    bool currentIsAccessor = raw && JS_IsAccessor(raw);
    RValue current;
    JS_GetOwnProperty(object, &current, name);
    RValue extensibleValue;
    JS_GetProperty(object, &extensibleValue, "[[Extensible]]");
    // An object counts as extensible unless [[Extensible]] is a real number of 0.5 or less; a
    // missing entry or one of another kind does not block anything. The lookup also sees an
    // inherited entry.
    bool extensible = JS_IsUnset(&extensibleValue) || RValue_Kind(&extensibleValue) != VALUE_REAL ||
                      extensibleValue.val.real > 0.5;
    JS_Release(&extensibleValue);
    uint32_t currentKind = RValue_Kind(&current);
    // Absent and undefined are handled alike: only extensibility is checked before the descriptor
    // is stored.
    if (currentKind == VALUE_UNSET || currentKind == VALUE_UNDEFINED) {
        JS_Release(&current);
        if (!extensible) return refused;
        StoreDescriptor(object, name, descriptor);
        return 1;
    }
    if (JS_IsUnset(descriptor)) {
        JS_Release(&current);
        return 1;
    }
    uint32_t currentFlags = raw ? raw->flags : current.flags;
    // Defining a property again with the same value and attributes succeeds without a store, even
    // where it is neither writable nor configurable.
    if (JS_SameValue(&current, descriptor) && currentFlags == descriptor->flags) {
        JS_Release(&current);
        return 1;
    }
    bool configurable = (currentFlags & RVALUE_FLAG_CONFIGURABLE) != 0;
    // A property that is not configurable cannot gain that attribute back, nor become enumerable:
    // with current flags of 0, a descriptor carrying either one is refused.
    if (!configurable) {
        if (descriptor->flags & RVALUE_FLAG_CONFIGURABLE) {
            JS_Release(&current);
            return refused;
        }
        if ((descriptor->flags & RVALUE_FLAG_ENUMERABLE) && !(currentFlags & RVALUE_FLAG_ENUMERABLE)) {
            JS_Release(&current);
            return refused;
        }
    }
    bool newIsAccessor = JS_IsAccessor(descriptor);
    if (currentIsAccessor != newIsAccessor) {
        // Turning a data property into an accessor (or back) ends the game; under a debugger watch, which
        // goes on, it is refused unless the property may be reconfigured.
        KXError("one of these is an accessor i guess??");
        if (!configurable) {
            JS_Release(&current);
            return refused;
        }
    } else if (currentIsAccessor) {
        // So does redefining an accessor.
        KXError("these are both accessors i guess??");
        if (!configurable) {
            JS_Release(&current);
            return refused;
        }
    } else if (!configurable && !(currentFlags & RVALUE_FLAG_WRITABLE)) {
        // A property that is neither configurable nor writable accepts only its present value, and
        // cannot be made writable again.
        if ((descriptor->flags & RVALUE_FLAG_WRITABLE) || !JS_SameValue(&current, descriptor)) {
            JS_Release(&current);
            return refused;
        }
    }
    JS_Release(&current);
    StoreDescriptor(object, name, descriptor);
    return 1;
}

int32_t JS_DefineOwnProperty(KXObjectBase* object, const char* name, RValue* descriptor, bool throwFlag) {
    void* routine = nullptr;
    // Unlike JS_GetOwnProperty, this falls back to the default routine when the chain offers none,
    // so definitions work on an object that has no routine entries yet.
    if (FindRoutine(object, "[[DefineOwnProperty]]", &routine) && routine)
        return reinterpret_cast<JsDefineOwnPropertyRoutine>(routine)(object, name, descriptor, throwFlag);
    return JS_Object_DefineOwnProperty(object, name, descriptor, throwFlag);
}

int32_t JS_DefineOwnProperty(KXObjectBase* object, const RValue* name, RValue* descriptor, bool throwFlag) {
    RValue text;
    // A key that cannot be converted to text counts as a refusal and uses the same codes as the
    // definition itself.
    if (JS_ToString(&text, name) != JS_DONE) return throwFlag ? 2 : 0;
    const char* s = RValue_GetCString(&text);
    int32_t answer = JS_DefineOwnProperty(object, s ? s : "", descriptor, throwFlag);
    JS_Release(&text);
    return answer;
}

void JS_Object_Delete(KXObjectBase* object, bool* out, const char* name, bool strict) {
    double index;
    if (JS_IsIndexName(name, false, &index)) {
        const char* cls = JS_GetClass(object);
        if (strcmp(cls, "Array") == 0 || strcmp(cls, "Arguments") == 0) {
            // Elements are cleared in place: the element becomes undefined and the storage keeps
            // its size, so later elements do not move. With three elements, deleting "1" leaves
            // "2" where it was. Element attributes are not consulted.
            KXObjectBase* storage = JS_ArrayStorage(object);
            if (!storage || index >= storage->slotCount) {
                *out = false;
                return;
            }
            RValue* element = &storage->values[static_cast<int64_t>(index)];
            RValue_Free(element);
            RValue_SetUndefined(element);
            *out = true;
            return;
        }
    }
    RValue* value = nullptr;
    VariableNode* node = object->properties ? object->properties->FindByName(name) : nullptr;
    // The node is remembered apart from the value because the two homes are emptied differently: a
    // list node can be taken out, but a slot is part of the object's storage and can only be
    // marked unset, which lookups read as absent.
    if (node) value = &node->value;
    else value = OwnValue(object, name);
    if (!value) {
        *out = true;
        return;
    }
    // The internal properties set by the factories carry flags 0, so they cannot be deleted this
    // way.
    if (!(value->flags & RVALUE_FLAG_CONFIGURABLE)) {
        if (strict) JS_ThrowTypeError("Trying to delete a non-configurable variable in a strict mode script.");
        *out = false;
        return;
    }
    if (node) {
        object->properties->Remove(node);
    } else {
        RValue_Free(value);
        JS_SetUnset(value);
    }
    *out = true;
}

bool JS_Delete(KXObjectBase* object, const char* name, bool strict) {
    bool out = true;
    void* routine = nullptr;
    if (FindRoutine(object, "[[Delete]]", &routine) && routine)
        reinterpret_cast<JsDeleteRoutine>(routine)(object, &out, name, strict);
    else JS_Object_Delete(object, &out, name, strict);
    return out;
}

// Turns a script object such as { value: 1, writable: true } into a value with attribute flags,
// the form JS_DefineOwnProperty takes. Returns 0 on success. It returns 1 with out undefined when
// the argument is not an object, when get or set is neither callable nor undefined, or when data
// and accessor fields are mixed. Anything out held before is overwritten, not freed.
int32_t JS_ToPropertyDescriptor(RValue* out, const RValue* descriptorObject) {
    RValue_SetUndefined(out);
    if (!JS_IsObjectValue(descriptorObject)) return 1;
    KXObjectBase* d = descriptorObject->val.object;
    bool isData = false;
    uint32_t flags = 0;
    RValue field;
    JS_Get(d, &field, "value");
    if (!JS_IsUnset(&field)) {
        RValue_CopyNew(out, &field);
        isData = true;
    }
    JS_Release(&field);
    static const char* const kFlagNames[3] = {"enumerable", "configurable", "writable"};
    for (int32_t bit = 0; bit < 3; bit++) {
        JS_Get(d, &field, kFlagNames[bit]);
        if (!JS_IsUnset(&field)) {
            // The position in the name list is the bit that gets set, writable being 1 << 2, so
            // the list must keep the order of the RVALUE_FLAG constants.
            if (JS_ToBoolean(&field)) flags |= 1u << bit;
            if (bit == 2) isData = true;
        }
        JS_Release(&field);
    }
    KXObjectBase* pair = nullptr;
    static const char* const kAccessorNames[2] = {"get", "set"};
    for (int32_t i = 0; i < 2; i++) {
        JS_Get(d, &field, kAccessorNames[i]);
        if (JS_IsUnset(&field)) continue;
        bool isUndefined = RValue_Kind(&field) == VALUE_UNDEFINED;
        // Fields named value or writable have already marked this as a data descriptor, so any get
        // or set field is then an error, even an undefined one.
        if ((!JS_IsCallable(&field) && !isUndefined) || isData) {
            JS_Release(&field);
            JS_Release(out);
            return 1;
        }
        if (!pair) {
            // The pair is made once, at the first of get and set that is present. Its slots start
            // out unset, so a half that is not given stays recognisable as missing; JS_CanPut
            // relies on that for the setter.
            pair = KXObjectBase_Alloc(2, static_cast<int32_t>(VALUE_UNSET));
            pair->objectKind = OBJECT_KIND_ACCESSOR;
            JS_Release(out);
            JS_MakeObjectValue(out, pair);
        }
        RValue* slot = pair->GetSlot(i);
        if (!isUndefined) {
            slot->val.object = field.val.object;
            slot->kind = VALUE_ACCESSOR;
        } else {
            JS_SetUnset(slot);
        }
        JS_Release(&field);
    }
    if (!isData && !pair) JS_SetUnset(out);
    out->flags = flags;
    return 0;
}

// The reverse of JS_ToPropertyDescriptor: builds a script object with value and writable, or get
// and set, plus enumerable and configurable. Each field gets all attributes, so script may change
// or delete it. An absent or undefined property gives undefined. The old content of out is not
// freed.
void JS_FromPropertyDescriptor(RValue* out, const RValue* descriptor) {
    uint32_t kind = RValue_Kind(descriptor);
    if (kind == VALUE_UNDEFINED || kind == VALUE_UNSET) {
        RValue_SetUndefined(out);
        return;
    }
    KXObjectBase* object = JS_NewObject();
    RValue field;
    if (JS_IsAccessor(descriptor)) {
        static const char* const kNames[2] = {"get", "set"};
        for (int32_t i = 0; i < 2; i++) {
            RValue* slot = descriptor->val.object->GetSlot(i);
            // Inside a pair the functions carry the accessor kind; they are turned into ordinary
            // object values here so that script sees a function. A missing half becomes undefined.
            if (RValue_Kind(slot) == VALUE_ACCESSOR || RValue_Kind(slot) == VALUE_OBJECT) JS_MakeObjectValue(&field, slot->val.object);
            else RValue_SetUndefined(&field);
            field.flags = kJsAttrAll;
            JS_DefineOwnProperty(object, kNames[i], &field, false);
        }
    } else {
        RValue_CopyNew(&field, descriptor);
        field.flags = descriptor->flags | kJsAttrAll;
        JS_DefineOwnProperty(object, "value", &field, false);
        JS_Release(&field);
        RValue_SetUndefined(&field);
        RValue_InitBool(&field, (descriptor->flags & RVALUE_FLAG_WRITABLE) != 0);
        field.flags = kJsAttrAll;
        JS_DefineOwnProperty(object, "writable", &field, false);
    }
    RValue_SetUndefined(&field);
    RValue_InitBool(&field, (descriptor->flags & RVALUE_FLAG_ENUMERABLE) != 0);
    field.flags = kJsAttrAll;
    JS_DefineOwnProperty(object, "enumerable", &field, false);
    RValue_InitBool(&field, (descriptor->flags & RVALUE_FLAG_CONFIGURABLE) != 0);
    JS_DefineOwnProperty(object, "configurable", &field, false);
    JS_MakeObjectValue(out, object);
}

// ================= keyed access =================

bool JS_GetByValue(const RValue* objectValue, const RValue* key, RValue* out) {
    if (!JS_IsObjectValue(objectValue)) return false;
    KXObjectBase* object = objectValue->val.object;
    if (strcmp(JS_GetClass(object), "Array") == 0 && RValue_Kind(key) == VALUE_REAL) {
        KXObjectBase* storage = JS_ArrayStorage(object);
        double index = key->val.real;
        // The index must be whole and in range before it is cast: 1.5 is rejected by the floor
        // test and NaN by the comparisons.
        if (storage && index >= 0 && index < storage->slotCount && index == std::floor(index)) {
            const RValue* element = &storage->values[static_cast<int64_t>(index)];
            RValue_CopyNew(out, element);
            out->flags = element->flags;
            return true;
        }
        RValue_SetUndefined(out);
        return false;
    }
    if (!object->properties) return false;
    VariableNode* node = object->properties->FindByValue(key);
    if (!node) return false;
    RValue_CopyNew(out, &node->value);
    out->flags = node->value.flags;
    return true;
}

void JS_PutByValue(const RValue* objectValue, const RValue* key, const RValue* value) {
    if (!JS_IsObjectValue(objectValue)) return;
    KXObjectBase* object = objectValue->val.object;
    if (strcmp(JS_GetClass(object), "Array") == 0 && RValue_Kind(key) == VALUE_REAL && key->val.real >= 0 &&
        key->val.real == std::floor(key->val.real)) {
        KXObjectBase* storage = JS_ArrayStorage(object);
        if (!storage) return;
        // The limit is tested while the key is still a double. Infinity passes the whole-number
        // test above and would have no valid int64 value.
        if (key->val.real >= static_cast<double>(kJsMaxArrayLength)) {
            JS_ThrowRangeError("Invalid array length");
            return;
        }
        JS_ArrayStorage_Put(storage, static_cast<int64_t>(key->val.real), value);
        return;
    }
    if (!object->properties) object->properties = new CVariableList();
    // A value key replaces the node of an equal key, so a name written twice holds one value.
    if (VariableNode* node = object->properties->FindByValue(key)) {
        RValue_Copy(&node->value, value);
        node->value.flags = value->flags;
        return;
    }
    object->properties->Insert(VariableNode_NewByKeyValue(key, value));
}

void JS_PutByName(KXObjectBase* object, const RValue* value, const char* name) {
    double index;
    // A name made of digits becomes a real key, so "12" and the number 12 reach the same array
    // element. The empty name is taken as index 0.
    if (JS_IsIndexName(name, true, &index)) {
        RValue objectValue, key;
        JS_MakeObjectValue(&objectValue, object);
        RValue_SetUndefined(&key);
        RValue_InitReal(&key, index);
        JS_PutByValue(&objectValue, &key, value);
        return;
    }
    // The definition needs a descriptor it may modify, so a flat copy is passed. It shares its
    // content with value and must not be released here.
    RValue descriptor = *value;
    JS_DefineOwnProperty(object, name, &descriptor, false);
}

void JS_PutIndexOrDefine(KXObjectBase* object, const RValue* value, const char* name) {
    double index;
    // An index past the element storage is an ordinary property: the storage is never written beyond its end.
    KXObjectBase* storage = JS_ArrayStorage(object);
    if (JS_IsIndexName(name, true, &index) && storage && index < storage->slotCount) {
        RValue* element = &storage->values[static_cast<int64_t>(index)];
        // The element's flags are replaced by those of the value, so the caller has to set them
        // first; JS_Put does so through its next value.
        RValue_Copy(element, value);
        element->flags = value->flags;
        return;
    }
    RValue descriptor = *value;
    JS_DefineOwnProperty(object, name, &descriptor, false);
}

bool JS_Put(KXObjectBase* object, const RValue* value, const char* name, bool throwFlag) {
    // The common case first: an own, writable data property of an object with the default routines
    // takes the value in place, keeping its attributes (what the full path below ends in).
    if (RValue* raw = OwnValue(object, name)) {
        uint32_t kind = RValue_Kind(raw);
        void* define = nullptr;
        void* lookup = nullptr;
        // The shortcut holds only while both routines found on the chain are the default ones. An
        // object with its own definition or lookup routine has to take the full path, or that
        // routine would be bypassed.
        if (kind != VALUE_UNSET && kind != VALUE_UNDEFINED && !JS_IsAccessor(raw) && (raw->flags & RVALUE_FLAG_WRITABLE) &&
            FindRoutine(object, "[[DefineOwnProperty]]", &define) &&
            define == JS_RoutinePointer(static_cast<int32_t (*)(KXObjectBase*, const char*, RValue*, bool)>(&JS_Object_DefineOwnProperty)) &&
            FindRoutine(object, "[[GetOwnProperty]]", &lookup) && lookup == JS_RoutinePointer(&JS_Object_GetOwnProperty)) {
            // The attributes are saved before the copy and written back after it, so the
            // assignment changes the value alone.
            uint32_t flags = raw->flags;
            RValue_Copy(raw, value);
            raw->flags = flags;
            return true;
        }
    }
    if (!JS_CanPut(object, name)) {
        if (throwFlag) JS_ThrowTypeError("NoMessage");
        return false;
    }
    // An own accessor skips this block, since the lookup below would run its getter. It is handled
    // by the setter search further down.
    RValue* raw = OwnValue(object, name);
    if (!(raw && JS_IsAccessor(raw))) {
        RValue own;
        JS_GetOwnProperty(object, &own, name);
        bool present = !JS_IsUnset(&own) && RValue_Kind(&own) != VALUE_UNDEFINED;
        uint32_t flags = own.flags;
        JS_Release(&own);
        double index;
        // Elements of array-like objects are present through their storage even when undefined. An Arguments
        // object's storage never grows: an index past it becomes an ordinary property, which its lookup reads.
        const char* cls = JS_GetClass(object);
        bool element = false;
        if (JS_IsIndexName(name, true, &index)) {
            if (strcmp(cls, "Array") == 0) {
                element = true;
            } else if (strcmp(cls, "Arguments") == 0) {
                KXObjectBase* storage = JS_ArrayStorage(object);
                element = storage && index < storage->slotCount;
            }
        }
        if (present || element) {
            RValue next = *value;
            // An existing property keeps its attributes. An element that is not present yet, such
            // as index 5 of an array with three elements, gets the hidden set.
            next.flags = present ? flags : kJsAttrHidden;
            if (strcmp(cls, "Array") == 0) JS_PutByName(object, &next, name);
            else if (strcmp(cls, "Arguments") == 0) JS_PutIndexOrDefine(object, &next, name);
            else if (JS_DefineOwnProperty(object, name, &next, throwFlag) == 2) JS_ThrowTypeError("NoMessage");
            return true;
        }
    }
    // The nearest holder of the name decides: an accessor there receives the value through its
    // setter, with the object assigned to passed along, not the prototype it was found on. A data
    // property ends the search, so an accessor further up stays hidden behind it.
    for (KXObjectBase* p = object; p; p = JS_GetPrototype(p)) {
        if (RValue* v = OwnValue(p, name)) {
            if (JS_IsAccessor(v)) {
                RValue accessor = *v;
                JS_CallSetter(object, value, &accessor);
                return true;
            }
            break;
        }
    }
    // Nothing on the chain took the value, so it becomes a new own property with all attributes.
    RValue next = *value;
    next.flags = kJsAttrAll;
    if (JS_DefineOwnProperty(object, name, &next, throwFlag) == 2) {
        JS_ThrowTypeError("NoMessage");
        return false;
    }
    return true;
}

// ================= factories =================

KXObjectBase* JS_NewBareObject() {
    // There are at least two slots even if the game has no instance variables, because
    // JS_AddPrototypeSlot writes to slot 0. The slots start out unset, which lookups read as
    // absent.
    int32_t slots = g_Script.variables.instanceVariableCount;
    KXObjectBase* object = KXObjectBase_Alloc(slots < 2 ? 2 : slots, static_cast<int32_t>(VALUE_UNSET));
    object->outerScope = nullptr;
    object->objectKind = OBJECT_KIND_PLAIN;
    if (!object->properties) object->properties = new CVariableList();
    return object;
}

KXObjectBase* JS_NewObjectWithPrototype(KXObjectBase* prototype, const char* className) {
    KXObjectBase* object = JS_NewBareObject();
    // The internal entries are stored raw and with flags 0, so they are not writable or deletable
    // through the checked paths. Each object carries its three routines itself, so lookups,
    // definitions and deletions work even with a null prototype.
    SetObject(object, "[[Prototype]]", prototype, 0);
    SetText(object, "[[Class]]", className, 0);
    SetReal(object, "[[Extensible]]", 1.0, 0);
    JS_SetOwnPointer(object, "[[GetOwnProperty]]", JS_RoutinePointer(&JS_Object_GetOwnProperty));
    JS_SetOwnPointer(object, "[[Delete]]", JS_RoutinePointer(&JS_Object_Delete));
    JS_SetOwnPointer(object, "[[DefineOwnProperty]]",
               JS_RoutinePointer(static_cast<int32_t (*)(KXObjectBase*, const char*, RValue*, bool)>(&JS_Object_DefineOwnProperty)));
    return object;
}

KXObjectBase* JS_NewObject() { return JS_NewObjectWithPrototype(g_Script.js.objectPrototype, "Object"); }

CL_BUILTIN(JS_CreateObject) {
    Result_Release(result);
    JS_MakeObjectValue(&result, JS_NewObject());
}

void JS_AddPrototypeSlot(KXObjectBase* object) {
    // Object and prototype refer to each other: slot 0 of the object holds the new prototype, and
    // its constructor entry points back. The slot is written directly, after freeing what it held.
    KXObjectBase* prototype = JS_NewObject();
    SetObject(prototype, "constructor", object, kJsAttrHidden);
    RValue* slot = object->GetSlot(0);
    RValue_Free(slot);
    JS_MakeObjectValue(slot, prototype);
    slot->flags = kJsAttrHidden;
}

CL_BUILTIN(JS_NewObjectLiteral) {
    KXObjectBase* object = JS_NewObject();
    // Arguments come as name and value pairs; a last name without a value is ignored, and a pair
    // whose name cannot be converted is skipped.
    for (int32_t i = 0; i + 1 < argc; i += 2) {
        RValue name;
        if (JS_ToString(&name, Arg_Value(argc, args, i)) != JS_DONE) continue;
        const char* text = RValue_GetCString(&name);
        if (!text) text = "";
        // The choice between slot and list is the one JS_SetOwn makes, so that OwnValue finds the
        // property later.
        int32_t slot = JS_SlotOfName(object, text);
        if (slot >= 0 && slot < object->slotCount) {
            RValue* target = object->GetSlot(slot);
            RValue_Copy(target, Arg_Value(argc, args, i + 1));
            target->flags = kJsAttrAll;
        } else {
            VariableNode* node = VariableNode_NewByName(text);
            RValue_Copy(&node->value, Arg_Value(argc, args, i + 1));
            node->value.flags = Arg_Value(argc, args, i + 1)->flags | kJsAttrAll;
            object->properties->Insert(node);
        }
        JS_Release(&name);
    }
    Result_Release(result);
    JS_MakeObjectValue(&result, object);
}

// The new function has no lookup, definition or delete routine of its own and finds them through
// the function prototype. That prototype therefore has to be set in g_Script.js before functions
// are made; otherwise the link is null and lookups on the function report nothing.
KXObjectBase* JS_CreateFunctionObject(BuiltinRoutine routine, int32_t length, bool constructible) {
    KXObjectBase* function = JS_NewBareObject();
    SetObject(function, "[[Prototype]]", g_Script.js.functionPrototype, 0);
    SetText(function, "[[Class]]", "Function", 0);
    SetReal(function, "[[Extensible]]", 1.0, 0);
    JS_SetOwnPointer(function, "[[Call_Cpp]]", JS_RoutinePointer(routine));
    JS_SetOwnPointer(function, "[[HasInstance]]", JS_RoutinePointer(&JS_HasInstance));
    // The construct routine is the general one, which makes an empty plain object and ignores its
    // arguments.
    if (constructible) JS_SetOwnPointer(function, "[[Construct]]", JS_RoutinePointer(&JS_CreateObject));
    SetReal(function, "length", length, 0);
    return function;
}

KXObjectBase* JS_AddMethod(KXObjectBase* object, const char* name, BuiltinRoutine routine, int32_t length,
                           uint32_t flags) {
    KXObjectBase* function = JS_CreateFunctionObject(routine, length, false);
    // The method is stored raw, so it replaces an entry of the same name whatever its attributes
    // are.
    SetObject(object, name, function, flags);
    return function;
}

void JS_CreateError(const char* name, KXObjectBase* prototype, RValue& result, CInstance*, CInstance*, int32_t argc,
                    RValue* args) {
    // The message is a text argument as it is; an object gives none, and any other kind is the fatal
    // argument error every text argument reports.
    const char* text = Arg_String(argc, args, 0);
    KXObjectBase* error = JS_NewObjectWithPrototype(prototype, "Error");
    JS_AddPrototypeSlot(error);
    SetText(error, "message", text, 0);
    SetText(error, "name", name, 0);
    Result_Release(result);
    JS_MakeObjectValue(&result, error);
}

KXObjectBase* JS_NewError(JsErrorKind kind, const char* message) {
    RValue result, argument;
    RValue_SetUndefined(&result);
    RValue_SetUndefined(&argument);
    RValue_MakeString(&argument, message ? message : "");
    JS_CreateError(kJsErrorNames[kind], g_Script.js.errorPrototypes[kind], result, nullptr, nullptr, 1, &argument);
    JS_Release(&argument);
    // The result is not released, since it holds the object being returned.
    return result.val.object;
}

KXObjectBase* JS_NewBoolean(bool value) {
    KXObjectBase* object = JS_NewObjectWithPrototype(g_Script.js.booleanPrototype, "Boolean");
    JS_AddPrototypeSlot(object);
    // The wrapped value is kept as the real 1.0 or 0.0, not as a boolean, so code that reads it
    // back must expect a number.
    SetReal(object, "[[PrimitiveValue]]", value ? 1.0 : 0.0, 0);
    return object;
}

KXObjectBase* JS_NewDate(double timeValue) {
    KXObjectBase* object = JS_NewObjectWithPrototype(g_Script.js.datePrototype, "Date");
    SetReal(object, "[[PrimitiveValue]]", timeValue, 0);
    return object;
}

CL_BUILTIN(JS_Boolean_Call) {
    // The count is tested first, so a call without arguments gives false. Called as a function,
    // Boolean yields the plain value; the construct routine below wraps the same conversion in an
    // object.
    bool value = argc > 0 && JS_ToBoolean(Arg_Value(argc, args, 0));
    Result_Bool(result, value);
}

CL_BUILTIN(JS_Boolean_Construct) {
    bool value = argc > 0 && JS_ToBoolean(Arg_Value(argc, args, 0));
    Result_Release(result);
    JS_MakeObjectValue(&result, JS_NewBoolean(value));
}
