// Arrays and the Arguments object: element storage in a value array held by slot 1, index names read
// from it, the "length" accessor, and the two comparison callbacks of sorting.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "platform/memory.h"
#include "script/js_object.h"
#include "script/variable_list.h"

namespace {

// A new element storage of n holes.
KXObjectBase* NewStorage(int64_t n) {
    // The slots that come with a fresh object are freed and made holes here, because
    // JS_ArrayStorage_Reserve fills only the slots it adds beyond the old capacity.
    KXObjectBase* storage = KXObjectBase_Alloc(0, static_cast<int32_t>(VALUE_UNSET));
    storage->outerScope = nullptr;
    if (!storage->values) storage->capacity = 0;
    for (int32_t i = 0; i < storage->capacity; i++) {
        RValue_Free(&storage->values[i]);
        JS_SetUnset(&storage->values[i]);
    }
    // slotCount is the length scripts see, capacity the number of slots allocated. n must already
    // lie in 0..kJsMaxArrayLength, since slotCount takes it whatever the reserve answers.
    storage->slotCount = 0;
    JS_ArrayStorage_Reserve(storage, n);
    storage->slotCount = static_cast<int32_t>(n);
    return storage;
}

// The one "length" accessor pair every array shares: its routines read this, so one pair serves all.
KXObjectBase* LengthAccessor() {
    // A reference to the global pointer, so the pair made on the first call is stored there and
    // later calls return it.
    KXObjectBase*& pair = g_Script.js.arrayLengthAccessor;
    if (!pair) {
        pair = KXObjectBase_Alloc(2, static_cast<int32_t>(VALUE_UNSET));
        pair->objectKind = OBJECT_KIND_ACCESSOR;
        // Slot 0 holds the getter and slot 1 the setter.
        RValue* getter = pair->GetSlot(0);
        getter->val.object = JS_CreateFunctionObject(&JS_Array_GetLength, 0, false);
        getter->kind = VALUE_ACCESSOR;
        RValue* setter = pair->GetSlot(1);
        setter->val.object = JS_CreateFunctionObject(&JS_Array_SetLength, 1, false);
        setter->kind = VALUE_ACCESSOR;
    }
    return pair;
}

}  // namespace

// Gives null for an object without a slot map or without an object value under key 1. A storage
// that counts elements but has no value buffer is refused too, so a caller may index values below
// slotCount without testing the buffer.
KXObjectBase* JS_ArrayStorage(KXObjectBase* object) {
    if (!object || !object->slotMap) return nullptr;
    RValue* slot = object->slotMap->FindValue(1);
    if (!slot || RValue_Kind(slot) != VALUE_OBJECT || !slot->val.object) return nullptr;
    KXObjectBase* storage = slot->val.object;
    return storage->values || storage->slotCount == 0 ? storage : nullptr;
}

// Grows to exactly n slots and never shrinks; slotCount stays as it was. Growing in larger steps
// is left to JS_ArrayStorage_Put.
bool JS_ArrayStorage_Reserve(KXObjectBase* storage, int64_t n) {
    if (n < 0 || n > kJsMaxArrayLength) return false;
    // Without a buffer the recorded capacity means nothing; as 0 it lets the allocation below
    // happen and the fill start at slot 0. For n = 0 the buffer stays null.
    if (!storage->values) storage->capacity = 0;
    if (n <= storage->capacity) return true;
    int32_t capacity = static_cast<int32_t>(n);
    size_t bytes = static_cast<size_t>(capacity) * sizeof(RValue);
    if (storage->values) CL_RESIZE(storage->values, bytes);
    else storage->values = static_cast<RValue*>(CL_ALLOC(bytes));
    // The added memory is raw, and later code frees an element before overwriting it, so each new
    // slot must become a hole first.
    for (int32_t i = storage->capacity; i < capacity; i++) JS_SetUnset(&storage->values[i]);
    storage->capacity = capacity;
    return true;
}

// Stores a copy of value at index, growing storage and length as needed. False means the index is
// out of range or the storage could not grow; nothing is stored then.
bool JS_ArrayStorage_Put(KXObjectBase* storage, int64_t index, const RValue* value) {
    if (index < 0 || index >= kJsMaxArrayLength) return false;
    if (index >= storage->capacity || !storage->values) {
        // Grows by half so that appending one by one does not resize each time: capacity 10 and
        // index 10 give 15. The needed size wins when larger: index 40 gives 41, and capacity 0
        // with index 0 gives 1.
        int64_t grown = static_cast<int64_t>(storage->values ? storage->capacity : 0) * 3 / 2;
        if (grown < index + 1) grown = index + 1;
        if (grown > kJsMaxArrayLength) grown = kJsMaxArrayLength;
        if (!JS_ArrayStorage_Reserve(storage, grown)) return false;
    }
    if (index >= storage->slotCount) {
        for (int64_t i = storage->slotCount; i + 1 < index; i++) {
            if (JS_IsUnset(&storage->values[i])) RValue_SetUndefined(&storage->values[i]);
        }
        storage->slotCount = static_cast<int32_t>(index + 1);
    }
    RValue* element = &storage->values[index];
    // The copy is taken before the old element is freed, so value may be that very element.
    RValue taken = RValue_TakeCopy(value);
    RValue_Free(element);
    element->val = taken.val;
    element->kind = taken.kind;
    // The value's own flags are not carried over. A caller that wants other attributes sets them
    // after this call, as JS_NewArrayLiteral does.
    element->flags = kJsAttrHidden;
    return true;
}

// Refuses a length out of range before anything is allocated; the caller turns the null into an
// error. The elements of the new array are holes, not undefined values.
KXObjectBase* JS_NewArray(int64_t length) {
    if (length < 0 || length > kJsMaxArrayLength) return nullptr;
    KXObjectBase* array = JS_NewObjectWithPrototype(g_Script.js.arrayPrototype, "Array");
    JS_SetOwnPointer(array, "[[GetOwnProperty]]", JS_RoutinePointer(&JS_Array_GetOwnProperty));
    JS_SetOwnPointer(array, "[[DefineOwnProperty]]", JS_RoutinePointer(&JS_Array_DefineOwnProperty));
    RValue lengthValue;
    JS_MakeObjectValue(&lengthValue, LengthAccessor());
    JS_SetOwn(array, "length", &lengthValue, kJsAttrHidden);
    JS_AddPrototypeSlot(array);
    // JS_ArrayStorage looks for the storage under this same slot number.
    RValue* slot = array->GetSlot(1);
    RValue_Free(slot);
    JS_MakeObjectValue(slot, NewStorage(length));
    return array;
}

// The class is checked because the accessor gets whatever object it is called on; anything but an
// array has length 0.
CL_BUILTIN(JS_Array_GetLength) {
    KXObjectBase* array = JS_SelfObject(self);
    KXObjectBase* storage = strcmp(JS_GetClass(array), "Array") == 0 ? JS_ArrayStorage(array) : nullptr;
    Result_Real(result, storage ? storage->slotCount : 0);
}

CL_BUILTIN(JS_Array_SetLength) {
    KXObjectBase* array = JS_SelfObject(self);
    KXObjectBase* storage = strcmp(JS_GetClass(array), "Array") == 0 ? JS_ArrayStorage(array) : nullptr;
    if (!storage) return;
    // The new length is the value's unsigned 32-bit form: fractions cut toward zero, NaN and the infinities
    // 0, larger values wrapped. A length beyond what an array may hold here is a RangeError instead.
    const uint32_t wanted = Arg_Uint32(argc, args, 0);
    // Tested before any element is touched, so a refused length leaves the array as it was.
    if (static_cast<int64_t>(wanted) > kJsMaxArrayLength) {
        JS_ThrowRangeError("Invalid array length");
        return;
    }
    const int64_t n = wanted;
    if (n < storage->slotCount) {
        // Going from 5 to 2 frees elements 2, 3 and 4 and makes them holes; the capacity is kept.
        for (int64_t i = n; i < storage->slotCount; i++) {
            RValue_Free(&storage->values[i]);
            JS_SetUnset(&storage->values[i]);
        }
    } else if (n > storage->slotCount) {
        // The reserve cannot refuse n, whose range was checked above. The added elements are
        // undefined values, unlike the holes of a new array.
        JS_ArrayStorage_Reserve(storage, n);
        for (int64_t i = storage->slotCount; i < n; i++) RValue_SetUndefined(&storage->values[i]);
    }
    storage->slotCount = static_cast<int32_t>(n);
}

// Index names go to the by-value element read, with undefined when it finds nothing; other names,
// "length" among them, take the ordinary object lookup.
void JS_Array_GetOwnProperty(KXObjectBase* array, RValue* out, const char* name) {
    double index;
    if (JS_IsIndexName(name, true, &index)) {
        RValue arrayValue, key;
        JS_MakeObjectValue(&arrayValue, array);
        RValue_SetUndefined(&key);
        RValue_InitReal(&key, index);
        if (!JS_GetByValue(&arrayValue, &key, out)) RValue_SetUndefined(out);
        return;
    }
    JS_Object_GetOwnProperty(array, out, name);
}

int32_t JS_Array_DefineOwnProperty(KXObjectBase* array, const char* name, RValue* descriptor, bool throwFlag) {
    double index;
    if (JS_IsIndexName(name, true, &index)) {
        // Only the value counts: a descriptor without one still makes the index part of the array.
        RValue arrayValue, key;
        JS_MakeObjectValue(&arrayValue, array);
        RValue_SetUndefined(&key);
        RValue_InitReal(&key, index);
        JS_PutByValue(&arrayValue, &key, descriptor);
        return 1;
    }
    return JS_Object_DefineOwnProperty(array, name, descriptor, throwFlag);
}

// Reads an index straight from the storage; an index at or past slotCount falls through to the
// ordinary lookup.
void JS_Arguments_GetOwnProperty(KXObjectBase* object, RValue* out, const char* name) {
    double index;
    if (JS_IsIndexName(name, true, &index)) {
        KXObjectBase* storage = JS_ArrayStorage(object);
        if (storage && index < storage->slotCount) {
            const RValue* element = &storage->values[static_cast<int64_t>(index)];
            RValue_CopyNew(out, element);
            // Sets the flags from the element explicitly, so its attributes reach the caller with
            // its value.
            out->flags = element->flags;
            return;
        }
    }
    JS_Object_GetOwnProperty(object, out, name);
}

// "length" is the number of arguments passed, while the storage also covers the declared
// parameters. A function of length 3 called with one argument gives length 1 and three stored
// elements, the last two undefined.
KXObjectBase* JS_CreateArgumentsObject(KXObjectBase* function, int32_t argc, const RValue* args) {
    if (argc < 0) argc = 0;
    KXObjectBase* object = JS_NewObject();
    JS_SetOwnPointer(object, "[[GetOwnProperty]]", JS_RoutinePointer(&JS_Arguments_GetOwnProperty));
    RValue text;
    RValue_SetUndefined(&text);
    RValue_MakeString(&text, "Arguments");
    JS_SetOwn(object, "[[Class]]", &text, 0);
    JS_Release(&text);
    RValue count;
    RValue_SetUndefined(&count);
    RValue_InitReal(&count, argc);
    JS_SetOwn(object, "length", &count, kJsAttrHidden);
    int64_t formal = 0;
    if (function) {
        RValue length;
        JS_GetProperty(function, &length, "length");
        // The property may hold anything, so only a number in range counts; NaN fails the
        // comparisons and leaves formal at 0.
        if (RValue_Kind(&length) == VALUE_REAL && length.val.real > 0 && length.val.real < kJsMaxArrayLength)
            formal = static_cast<int64_t>(length.val.real);
        JS_Release(&length);
    }
    int64_t n = formal > argc ? formal : argc;
    KXObjectBase* storage = NewStorage(n);
    for (int64_t i = 0; i < n; i++) RValue_SetUndefined(&storage->values[i]);
    for (int32_t i = argc - 1; i >= 0; i--) {
        RValue_CopyNew(&storage->values[i], &args[i]);
        storage->values[i].flags = kJsAttrAll;
    }
    RValue* slot = object->GetSlot(1);
    RValue_Free(slot);
    JS_MakeObjectValue(slot, storage);
    if (function) {
        RValue callee;
        JS_MakeObjectValue(&callee, function);
        callee.flags = kJsAttrHidden;
        JS_DefineOwnProperty(object, "callee", &callee, false);
    }
    return object;
}

// Gives -1, 0 or 1 for the order, -4 when an exception is pending and -5 when no number could be
// had. The sort must test for the last two before it reads the sign.
int32_t JS_SortCompareByFunction(const RValue* compare, const RValue* x, const RValue* y) {
    if (!JS_IsObjectValue(compare)) return -5;
    RValue pair[2];
    // Plain copies that borrow the values of x and y, so they are not released after the call.
    pair[0] = *x;
    pair[1] = *y;
    RValue out;
    RValue_SetUndefined(&out);
    if (JS_Call(nullptr, &out, compare->val.object, 2, pair) == JS_PENDING) {
        JS_Release(&out);
        return -4;
    }
    RValue number;
    RValue_SetUndefined(&number);
    int32_t code = JS_ToNumber(&number, &out);
    JS_Release(&out);
    if (code == JS_PENDING) return -4;
    if (code != JS_DONE) return -5;
    // The fraction is cut off before the sign is read: 0.5 and -0.5 both count as equal, as does
    // NaN.
    double d = std::trunc(number.val.real);
    return d < 0 ? -1 : d > 0 ? 1 : 0;
}

// Undefined sorts last and is never turned into text; when both are undefined the answer is 1.
// Error codes are those of JS_SortCompareByFunction.
int32_t JS_SortCompareByText(const RValue* x, const RValue* y) {
    if (RValue_Kind(x) == VALUE_UNDEFINED) return 1;
    if (RValue_Kind(y) == VALUE_UNDEFINED) return -1;
    RValue a, b;
    int32_t code = JS_ToString(&a, x);
    if (code != JS_DONE) return code == JS_PENDING ? -4 : -5;
    code = JS_ToString(&b, y);
    if (code != JS_DONE) {
        JS_Release(&a);
        return code == JS_PENDING ? -4 : -5;
    }
    const char* s = RValue_GetCString(&a);
    const char* t = RValue_GetCString(&b);
    // Compares bytes, not numbers, so 10 sorts before 9.
    int c = strcmp(s ? s : "", t ? t : "");
    JS_Release(&a);
    JS_Release(&b);
    return c < 0 ? -1 : c > 0 ? 1 : 0;
}
