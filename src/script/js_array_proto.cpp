/*
 * Implements the script methods of arrays and lists the prototype's ones in a name table at the
 * end. The searches, callback walks, reductions, sort and unshift work on the element storage
 * directly. Methods such as join, push, slice and splice instead read "length" and each element by
 * property name, so script getters can run and throw in the middle. They therefore test for a
 * pending exception after a read and stop before using the value. Values are plain structs with
 * manual ownership: a finished value is either released or moved into the result, not both.
 */
#include "script/argument_helpers.h"
#include "script/js_array_proto.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "script/js_object.h"
#include "script/js_setup.h"

namespace {

// These must equal the -4 and -5 that the two comparison callbacks return; their other answers are
// -1, 0 and 1.
constexpr int32_t kSortPending = -4;
constexpr int32_t kSortNoText = -5;

// Gives the element storage, not the array object; null when this is missing or of another class.
KXObjectBase* Arr_ThisArray(CInstance* self) {
    KXObjectBase* object = JS_SelfObject(self);
    if (object == nullptr || std::strcmp(JS_GetClass(object), "Array") != 0) return nullptr;
    return JS_ArrayStorage(object);
}

// The "length" of a name-based method's this, as an unsigned 32-bit count. A this without a numeric length
// (none at all, or undefined) is the fatal argument error every numeric read reports.
uint32_t Arr_Length(KXObjectBase* object) {
    // A missing object counts as empty. Reading "length" can run script, so callers test for a
    // pending exception before they use the count.
    if (object == nullptr) return 0;
    RValue length;
    JS_Get(object, &length, "length");
    const uint32_t n = KXGetUint32(&length, 0);
    JS_Release(&length);
    return n;
}

// The callers' 24-byte buffers fit the longest 64-bit index, 20 digits and the terminator.
void Arr_IndexName(char* buffer, size_t size, uint64_t index) {
    std::snprintf(buffer, size, "%llu", static_cast<unsigned long long>(index));
}

void Arr_ResultObject(RValue& result, KXObjectBase* object) {
    Result_Release(result);
    JS_MakeObjectValue(&result, object);
}

// Moves value into the result by plain assignment. The result owns it from then on, so the caller
// must not release it.
void Arr_TakeResult(RValue& result, RValue& value) {
    Result_Release(result);
    result = value;
}

}  // namespace

// Puts the new array into result but returns its storage, ready to be filled. On a bad length it
// throws, returns null and leaves result alone, so callers return at once on null.
KXObjectBase* JS_CreateArray(RValue& result, int64_t n) {
    KXObjectBase* array = JS_NewArray(n);
    if (array == nullptr) {
        JS_ThrowRangeError("Invalid array length");
        return nullptr;
    }
    Arr_ResultObject(result, array);
    return JS_ArrayStorage(array);
}

// A single argument is a length: 3 alone gives three holes, while 3 and 4 give two elements.
// JS_NewArrayLiteral has no such case.
CL_BUILTIN(JS_Array_Construct) {
    if (argc == 1) {
        // The element count comes from the script: beyond what an array may hold it is a RangeError.
        JS_CreateArray(result, static_cast<int64_t>(Arg_Uint32(argc, args, 0)));
        return;
    }
    KXObjectBase* storage = JS_CreateArray(result, argc);
    if (storage == nullptr) return;
    for (int32_t i = 0; i < argc; ++i) JS_ArrayStorage_Put(storage, i, Arg_Value(argc, args, i));
}

CL_BUILTIN(JS_Array_IsArray) {
    const bool isArray = argc >= 1 && JS_IsObjectValue(Arg_Value(argc, args, 0)) &&
                         std::strcmp(JS_GetClass(Arg_Value(argc, args, 0)->val.object), "Array") == 0;
    Result_Bool(result, isArray);
}

// Calls whatever "join" the object has, so a script's replacement is honoured; without a callable
// one it falls back to the plain object text.
CL_BUILTIN(JS_Array_ToString) {
    KXObjectBase* object = JS_SelfObject(self);
    RValue join;
    // Starts unset so that the callable test below fails when there is no object to read from.
    JS_SetUnset(&join);
    if (object) JS_Get(object, &join, "join");
    if (JS_IsCallable(&join)) {
        KXObjectBase* function = join.val.object;
        JS_Release(&join);
        RValue out;
        RValue_SetUndefined(&out);
        JS_Call(object, &out, function, 0, nullptr);
        Arr_TakeResult(result, out);
        return;
    }
    JS_Release(&join);
    JS_ObjectProto_ToString(result, self, other, 0, nullptr);
}

// The separator is converted before the length and the elements are read, so its toString runs
// first and its failure ends the call early.
CL_BUILTIN(JS_Array_Join) {
    KXObjectBase* object = JS_SelfObject(self);
    std::string separator = ",";
    if (argc >= 1) {
        RValue text;
        JS_SetUnset(&text);
        const int32_t code = JS_ToString(&text, Arg_Value(argc, args, 0));
        if (code != JS_DONE) {
            // A toString that threw ends the join; its exception travels on.
            JS_Release(&text);
            // Only JS_NO_PRIMITIVE needs an error raised here.
            if (code == JS_NO_PRIMITIVE) JS_ThrowTypeError("Array.join : toString on seperator caused exception");
            return;
        }
        const char* s = RValue_GetCString(&text);
        separator = s ? s : "";
        JS_Release(&text);
    }
    const uint32_t length = Arr_Length(object);
    if (JS_ExceptionPending()) return;
    std::string joined;
    bool previousAbsent = false;
    for (uint32_t k = 0; k < length; ++k) {
        // An element read as unset puts no separator after itself, while undefined and null do: 1,
        // unset, 3 gives "1,3", but 1, undefined, 3 gives "1,,3".
        if (k > 0 && !previousAbsent) joined += separator;
        char name[24];
        Arr_IndexName(name, sizeof name, k);
        RValue e;
        JS_Get(object, &e, name);
        if (JS_ExceptionPending()) {
            JS_Release(&e);
            return;
        }
        // The kind is noted now because e is released before the loop goes round again.
        const uint32_t kind = RValue_Kind(&e);
        previousAbsent = kind == VALUE_UNSET;
        if (kind != VALUE_UNSET && kind != VALUE_UNDEFINED && kind != VALUE_NULL) {
            RValue text;
            JS_SetUnset(&text);
            const int32_t code = JS_ToString(&text, &e);
            JS_Release(&e);
            if (code != JS_DONE) {
                JS_Release(&text);
                if (code == JS_NO_PRIMITIVE) JS_ThrowTypeError("Array.join : toString on element caused exception");
                return;
            }
            const char* s = RValue_GetCString(&text);
            if (s) joined += s;
            JS_Release(&text);
        } else {
            JS_Release(&e);
        }
    }
    Result_String(result, joined.c_str());
}

// Reads the last element, deletes it by name and then writes the shortened "length". An empty this
// gives undefined without writing "length", unlike shift.
CL_BUILTIN(JS_Array_Pop) {
    KXObjectBase* object = JS_SelfObject(self);
    const uint32_t length = Arr_Length(object);
    if (JS_ExceptionPending()) return;
    if (length == 0) {
        Result_Undefined(result);
        return;
    }
    char name[24];
    Arr_IndexName(name, sizeof name, length - 1);
    RValue value;
    JS_Get(object, &value, name);
    if (JS_ExceptionPending()) {
        JS_Release(&value);
        return;
    }
    // A hole comes out as undefined; the unset marker is not handed to script.
    if (JS_IsUnset(&value)) RValue_SetUndefined(&value);
    bool deleted = false;
    JS_Object_Delete(object, &deleted, name, true);
    RValue newLength;
    RValue_InitReal(&newLength, length - 1.0);
    newLength.flags = 0;
    JS_Put(object, &newLength, "length", false);
    Arr_TakeResult(result, value);
}

CL_BUILTIN(JS_Array_Push) {
    KXObjectBase* object = JS_SelfObject(self);
    // 64 bits wide, so appending past the largest 32-bit length counts on instead of wrapping to
    // index 0.
    uint64_t n = Arr_Length(object);
    if (JS_ExceptionPending()) return;
    for (int32_t i = 0; i < argc; ++i, ++n) {
        char name[24];
        Arr_IndexName(name, sizeof name, n);
        JS_Put(object, Arg_Value(argc, args, i), name, false);
    }
    // Written after the elements, for a this whose "length" does not follow its indexes by itself.
    RValue newLength;
    RValue_InitReal(&newLength, static_cast<double>(n));
    newLength.flags = 0;
    if (object) JS_Put(object, &newLength, "length", false);
    Result_Real(result, static_cast<double>(n));
}

namespace {
void Arr_IndexSearch(RValue& result, CInstance* self, int32_t argc, RValue* args, bool last) {
    // Set first, so each early return below already answers "not found", also for a this that is
    // not an array.
    Result_Real(result, -1);
    KXObjectBase* storage = Arr_ThisArray(self);
    if (storage == nullptr || storage->slotCount == 0) return;
    const int64_t length = storage->slotCount;
    const RValue* search = Arg_Value(argc, args, 0);
    double from = last ? static_cast<double>(length - 1) : 0;
    if (argc >= 2) from = std::trunc(Arg_Real(argc, args, 1));
    // NaN becomes 0. For a backward search that means only element 0 is compared.
    if (std::isnan(from)) from = 0;
    // Limits a start beyond the end, infinity included, before it is cast to an integer.
    if (last && from > static_cast<double>(length - 1)) from = static_cast<double>(length - 1);
    if (from < 0) return;
    if (last) {
        for (int64_t k = static_cast<int64_t>(from); k >= 0; --k)
            if (k < storage->slotCount && JS_StrictEquals(&storage->values[k], search)) {
                Result_Real(result, static_cast<double>(k));
                return;
            }
        return;
    }
    // The limit keeps a huge or infinite start within what the cast can hold; a start at or past
    // the end then runs no step.
    for (int64_t k = static_cast<int64_t>(std::fmin(from, static_cast<double>(length))); k < length; ++k)
        if (k < storage->slotCount && JS_StrictEquals(&storage->values[k], search)) {
            Result_Real(result, static_cast<double>(k));
            return;
        }
}
}  // namespace

CL_BUILTIN(JS_Array_IndexOf) { Arr_IndexSearch(result, self, argc, args, false); }
CL_BUILTIN(JS_Array_LastIndexOf) { Arr_IndexSearch(result, self, argc, args, true); }

namespace {
enum class Walk { kEvery, kSome, kForEach, kMap, kFilter };

// The shared loop of the five callback methods; walk picks what is done with each answer, and
// message is the error for a missing or uncallable callback. That error is raised even when the
// array is empty.
void Arr_CallbackWalk(RValue& result, CInstance* self, int32_t argc, RValue* args, Walk walk, const char* message) {
    KXObjectBase* array = JS_SelfObject(self);
    KXObjectBase* storage = Arr_ThisArray(self);
    if (argc < 1 || !JS_IsCallable(Arg_Value(argc, args, 0))) {
        JS_ThrowTypeError(message);
        return;
    }
    KXObjectBase* callback = Arg_Value(argc, args, 0)->val.object;
    // A second argument that is not an object is dropped, and the callback is called with a null
    // this.
    KXObjectBase* thisArg = argc >= 2 && JS_IsObjectValue(Arg_Value(argc, args, 1)) ? Arg_Value(argc, args, 1)->val.object : nullptr;
    KXObjectBase* made = nullptr;
    // These are the answers of a walk that stops early: false for every, true for some. Reaching
    // the end replaces them with the opposite, so an empty array gives true for every and false
    // for some.
    if (walk == Walk::kEvery) Result_Bool(result, false);
    if (walk == Walk::kSome) Result_Bool(result, true);
    if (walk == Walk::kForEach) Result_Undefined(result);
    if (walk == Walk::kMap || walk == Walk::kFilter) {
        made = JS_CreateArray(result, 0);
        if (made == nullptr) return;
    }
    // Fixed before the first call, so elements the callback appends are not visited.
    const int64_t length = storage ? storage->slotCount : 0;
    for (int64_t k = 0; k < length; ++k) {
        // The callback may shrink the array: each element is read again from the storage as it is now.
        if (k >= storage->slotCount || JS_IsUnset(&storage->values[k])) {
            // map keeps a hole where the array has one, so a run of holes stays holes.
            if (walk == Walk::kMap) {
                // Storing the hole also extends the new array, so map's result keeps the source's
                // starting length and index positions even if the callback shortens the source.
                RValue hole;
                JS_SetUnset(&hole);
                JS_ArrayStorage_Put(made, k, &hole);
            }
            continue;
        }
        RValue argv[3];
        RValue_SetUndefined(&argv[0]);
        // The callback gets its own copy, which stays valid if it overwrites or removes the
        // element. The array in argv[2] is only borrowed, so argv[0] is the one argument released
        // after the call.
        RValue_CopyNew(&argv[0], &storage->values[k]);
        RValue_InitReal(&argv[1], static_cast<double>(k));
        argv[1].flags = 0;
        JS_MakeObjectValue(&argv[2], array);
        RValue out;
        RValue_SetUndefined(&out);
        const int32_t code = JS_Call(thisArg, &out, callback, 3, argv);
        JS_Release(&argv[0]);
        // The exception ends the walk; result keeps what it held so far, including a partly filled
        // map or filter array.
        if (code == JS_PENDING) {
            JS_Release(&out);
            return;
        }
        const bool truth = JS_ToBoolean(&out);
        if (walk == Walk::kMap) {
            JS_ArrayStorage_Put(made, k, &out);
        } else if (walk == Walk::kFilter && truth && k < storage->slotCount) {
            // Appends the element as it is after the callback, not the copy passed in, so a change
            // made by the callback is kept. The bounds test above skips an element the callback
            // cut off.
            JS_ArrayStorage_Put(made, made->slotCount, &storage->values[k]);
        }
        JS_Release(&out);
        if (walk == Walk::kEvery && !truth) return;
        if (walk == Walk::kSome && truth) return;
    }
    if (walk == Walk::kEvery) Result_Bool(result, true);
    if (walk == Walk::kSome) Result_Bool(result, false);
}

// One loop serves both directions; right only sets the starting end and the step. Adding up 1, 2,
// 3 without an initial value starts with 1 at k = 1, then gives 3 and 6; from the right it starts
// with 3 at k = 1 and gives 5 and 6.
void Arr_Reduce(RValue& result, CInstance* self, int32_t argc, RValue* args, bool right) {
    KXObjectBase* storage = Arr_ThisArray(self);
    if (argc < 1 || !JS_IsCallable(Arg_Value(argc, args, 0))) {
        JS_ThrowTypeError(right ? "Could not call comparison function from Array.prototype.reduceRight"
                                : "Could not call comparison function from Array.prototype.reduce");
        return;
    }
    KXObjectBase* callback = Arg_Value(argc, args, 0)->val.object;
    const int64_t length = storage ? storage->slotCount : 0;
    RValue accumulator;
    RValue_SetUndefined(&accumulator);
    int64_t k = right ? length - 1 : 0;
    // Goes by the argument count, so an initial value passed as undefined still counts as one.
    if (argc >= 2) {
        RValue_CopyNew(&accumulator, Arg_Value(argc, args, 1));
    } else {
        if (length == 0) {
            JS_ThrowTypeError("Reduce of empty array with no initial value");
            return;
        }
        RValue_CopyNew(&accumulator, &storage->values[k]);
        if (JS_IsUnset(&accumulator)) RValue_SetUndefined(&accumulator);
        k += right ? -1 : 1;
    }
    for (; right ? k >= 0 : k < length; k += right ? -1 : 1) {
        // The bounds are tested against the current slotCount because the callback may have
        // shortened the array; holes are passed over without a call.
        if (k >= storage->slotCount || JS_IsUnset(&storage->values[k])) continue;
        RValue argv[3];
        // A plain copy sharing the accumulator's reference. Releasing the accumulator after the
        // call covers both, so argv[0] must not be released as well.
        argv[0] = accumulator;
        RValue_SetUndefined(&argv[1]);
        RValue_CopyNew(&argv[1], &storage->values[k]);
        RValue_InitReal(&argv[2], static_cast<double>(k));
        argv[2].flags = 0;
        RValue out;
        RValue_SetUndefined(&out);
        const int32_t code = JS_Call(nullptr, &out, callback, 3, argv);
        JS_Release(&argv[1]);
        JS_Release(&accumulator);
        // Takes over out before the pending test, so a call that threw still leaves one owned
        // value to move into the result.
        accumulator = out;
        if (code == JS_PENDING) break;
    }
    Arr_TakeResult(result, accumulator);
}
}  // namespace

CL_BUILTIN(JS_Array_Every) {
    Arr_CallbackWalk(result, self, argc, args, Walk::kEvery, "Could not call comparison function from Array.prototype.every");
}
CL_BUILTIN(JS_Array_Some) {
    Arr_CallbackWalk(result, self, argc, args, Walk::kSome, "Could not call comparison function from Array.prototype.some");
}
CL_BUILTIN(JS_Array_ForEach) {
    Arr_CallbackWalk(result, self, argc, args, Walk::kForEach,
                     "Could not call comparison function from Array.prototype.forEach");
}
CL_BUILTIN(JS_Array_Map) {
    Arr_CallbackWalk(result, self, argc, args, Walk::kMap, "Could not call comparison function from Array.prototype.map");
}
CL_BUILTIN(JS_Array_Filter) {
    Arr_CallbackWalk(result, self, argc, args, Walk::kFilter,
                     "Could not call comparison function from Array.prototype.filter");
}
CL_BUILTIN(JS_Array_Reduce) { Arr_Reduce(result, self, argc, args, false); }
CL_BUILTIN(JS_Array_ReduceRight) { Arr_Reduce(result, self, argc, args, true); }

namespace {
// The partition-exchange sort of the layer (middle element as pivot, not stable), with an explicit
// stack of ranges in place of native recursion; ranges are taken in the same order recursion would.
int32_t Arr_QuickSort(std::vector<RValue>& values, const RValue* compare) {
    std::vector<std::pair<int64_t, int64_t>> ranges;
    // An empty vector gives the range 0 to -1, which the lo >= hi test drops.
    ranges.emplace_back(0, static_cast<int64_t>(values.size()) - 1);
    while (!ranges.empty()) {
        const auto [lo, hi] = ranges.back();
        ranges.pop_back();
        if (lo >= hi) continue;
        // Parks the middle element at lo as the pivot, where the loop below compares against it
        // without moving it.
        std::swap(values[static_cast<size_t>(lo)], values[static_cast<size_t>((lo + hi) / 2)]);
        // Through the loop, lo + 1 to last hold elements that sort before the pivot, and last + 1
        // to i - 1 those that do not.
        int64_t last = lo;
        for (int64_t i = lo + 1; i <= hi; ++i) {
            const int32_t c = compare ? JS_SortCompareByFunction(compare, &values[static_cast<size_t>(i)],
                                                                 &values[static_cast<size_t>(lo)])
                                      : JS_SortCompareByText(&values[static_cast<size_t>(i)],
                                                             &values[static_cast<size_t>(lo)]);
            // Both codes are negative and would pass for "sorts before", so they are tested first.
            // The vector still holds every value once, in some order, and the caller frees them.
            if (c == kSortPending || c == kSortNoText) return c;
            if (c < 0) {
                ++last;
                std::swap(values[static_cast<size_t>(last)], values[static_cast<size_t>(i)]);
            }
        }
        // The pivot reaches its final place and is left out of both new ranges, so the ranges
        // shrink and the sort ends even if the callback contradicts itself. With 3, 1, 2 the pivot
        // 1 lands first and the range of 3 and 2 is left.
        std::swap(values[static_cast<size_t>(lo)], values[static_cast<size_t>(last)]);
        // The right range is pushed first so that the left one is popped and sorted next.
        ranges.emplace_back(last + 1, hi);
        ranges.emplace_back(lo, last - 1);
    }
    return 0;
}
}  // namespace

// Sorts by the callback, or by text without one, and returns the array itself. An uncallable
// argument is an error even when this is not an array.
CL_BUILTIN(JS_Array_Sort) {
    KXObjectBase* array = JS_SelfObject(self);
    KXObjectBase* storage = Arr_ThisArray(self);
    const RValue* compare = nullptr;
    if (argc >= 1) {
        if (!JS_IsCallable(Arg_Value(argc, args, 0))) {
            JS_ThrowTypeError("Could not call comparison function from Array.prototype.sort");
            return;
        }
        compare = Arg_Value(argc, args, 0);
    }
    if (storage == nullptr) {
        Arr_ResultObject(result, array);
        return;
    }
    // The comparison may change the array: the sort works on a snapshot and writes it back once done.
    std::vector<RValue> snapshot(static_cast<size_t>(storage->slotCount));
    // The snapshot owns its own copies, so values the comparison removes from the array stay alive
    // until the sort is done.
    for (size_t i = 0; i < snapshot.size(); ++i) snapshot[i] = RValue_TakeCopy(&storage->values[i]);
    const int32_t code = Arr_QuickSort(snapshot, compare);
    // The array has not been written yet, so a failed sort leaves the elements as the comparison
    // left them. With kSortPending an exception is already under way; only kSortNoText raises a
    // new one.
    if (code != 0) {
        for (RValue& v : snapshot) RValue_Free(&v);
        if (code == kSortNoText) JS_ThrowTypeError("Could not convert array entry to string in call to Array.prototype.sort.");
        return;
    }
    // Looked up again, as the comparison ran script that could have changed the array since.
    storage = JS_ArrayStorage(array);
    if (storage == nullptr || !JS_ArrayStorage_Reserve(storage, static_cast<int64_t>(snapshot.size()))) {
        for (RValue& v : snapshot) RValue_Free(&v);
        Arr_ResultObject(result, array);
        return;
    }
    // If the comparison shortened the array, it grows back to the snapshot's size; elements
    // appended beyond that size stay behind the sorted ones.
    if (storage->slotCount < static_cast<int32_t>(snapshot.size())) storage->slotCount = static_cast<int32_t>(snapshot.size());
    for (size_t i = 0; i < snapshot.size(); ++i) {
        RValue_Free(&storage->values[i]);
        // Moves ownership from the snapshot to the array, so the snapshot's values are not freed
        // afterwards.
        storage->values[i] = snapshot[i];
    }
    Arr_ResultObject(result, array);
}

namespace {

// Name-based element access by unsigned decimal index.
struct ArrElements {
    KXObjectBase* object;
    // Tells a hole from a stored undefined. The lookup may leave an exception pending, in which
    // case the answer means nothing; callers test for that first.
    bool Present(uint64_t k) {
        char name[24];
        Arr_IndexName(name, sizeof name, k);
        RValue v;
        JS_GetProperty(object, &v, name);
        const bool present = !JS_IsUnset(&v);
        JS_Release(&v);
        return present;
    }
    void Get(uint64_t k, RValue* out) {
        char name[24];
        Arr_IndexName(name, sizeof name, k);
        JS_Get(object, out, name);
    }
    void Put(uint64_t k, const RValue* value) {
        char name[24];
        Arr_IndexName(name, sizeof name, k);
        JS_Put(object, value, name, false);
    }
    void Delete(uint64_t k) {
        char name[24];
        Arr_IndexName(name, sizeof name, k);
        bool deleted = false;
        JS_Object_Delete(object, &deleted, name, true);
    }
    // Moves element from to element to; an absent source deletes the target. False when reading the
    // source threw: nothing is written then.
    bool Move(uint64_t from, uint64_t to) {
        const bool present = Present(from);
        if (JS_ExceptionPending()) return false;
        // An absent source is passed on as an absence, so holes shift along with the elements
        // around them.
        if (present) {
            RValue v;
            Get(from, &v);
            if (JS_ExceptionPending()) {
                JS_Release(&v);
                return false;
            }
            Put(to, &v);
            JS_Release(&v);
        } else {
            Delete(to);
        }
        return true;
    }
    void SetLength(double n) {
        RValue length;
        RValue_InitReal(&length, n);
        length.flags = 0;
        JS_Put(object, &length, "length", false);
    }
};

// Defines value (attribute bits 7 added) at index n of a new array.
void Arr_DefineAt(KXObjectBase* array, uint64_t n, const RValue* value) {
    char name[24];
    Arr_IndexName(name, sizeof name, n);
    RValue v;
    // Works on a copy so the added attribute bits do not show in the caller's value, which the
    // caller still owns and releases.
    RValue_SetUndefined(&v);
    RValue_CopyNew(&v, value);
    v.flags |= kJsAttrAll;
    JS_DefineOwnProperty(array, name, &v, false);
    JS_Release(&v);
}

// start and end made relative to len as slice and splice take them.
int64_t Arr_Relative(int64_t value, int64_t length) {
    // With length 5, -2 gives 3, -9 gives 0 and 9 gives 5, so the answer lies within 0 to length.
    return value < 0 ? std::max<int64_t>(length + value, 0) : std::min(value, length);
}

}  // namespace

// Each argument is an element, also when there is only one, unlike in JS_Array_Construct.
CL_BUILTIN(JS_NewArrayLiteral) {
    KXObjectBase* storage = JS_CreateArray(result, argc);
    if (storage == nullptr) return;
    for (int32_t i = 0; i < argc; ++i) {
        JS_ArrayStorage_Put(storage, i, Arg_Value(argc, args, i));
        // Set after the put, which resets the flags to kJsAttrHidden.
        storage->values[i].flags = kJsAttrAll;
    }
}

// Follows the separator rule of JS_Array_Join with a fixed comma, but asks each element's own
// toLocaleString for its text. An element without a callable one adds nothing.
CL_BUILTIN(JS_Array_ToLocaleString) {
    KXObjectBase* object = JS_SelfObject(self);
    const uint32_t length = Arr_Length(object);
    if (JS_ExceptionPending()) return;
    ArrElements elements{object};
    std::string joined;
    bool previousAbsent = false;
    for (uint32_t k = 0; k < length; ++k) {
        if (k > 0 && !previousAbsent) joined += ',';
        RValue e;
        elements.Get(k, &e);
        if (JS_ExceptionPending()) {
            JS_Release(&e);
            return;
        }
        const uint32_t kind = RValue_Kind(&e);
        previousAbsent = kind == VALUE_UNSET;
        if (kind == VALUE_UNSET || kind == VALUE_UNDEFINED || kind == VALUE_NULL) {
            JS_Release(&e);
            continue;
        }
        RValue wrapped;
        // Wraps the element as an object, so plain numbers and strings have methods to look up and
        // can serve as this in the call.
        const int32_t code = F_JS_ToObject(&wrapped, &e);
        JS_Release(&e);
        if (code != JS_DONE) {
            JS_ThrowTypeError("Array.toLocaleString : toString on element caused exception");
            return;
        }
        RValue f;
        JS_Get(wrapped.val.object, &f, "toLocaleString");
        if (JS_IsCallable(&f)) {
            RValue out;
            RValue_SetUndefined(&out);
            const int32_t called = JS_Call(wrapped.val.object, &out, f.val.object, 0, nullptr);
            JS_Release(&f);
            if (called == JS_PENDING) {
                JS_Release(&out);
                return;
            }
            // Read as a string argument is: an object adds nothing, any kind but a string is the fatal error.
            const char* text = KXGetString(&out, 0);
            // The text is appended before out, which it was read from, is released.
            if (text) joined += text;
            JS_Release(&out);
        } else {
            JS_Release(&f);
        }
    }
    Result_String(result, joined.c_str());
}

CL_BUILTIN(JS_Array_Reverse) {
    KXObjectBase* object = JS_SelfObject(self);
    const uint32_t length = Arr_Length(object);
    if (JS_ExceptionPending()) return;
    ArrElements elements{object};
    // Swaps pairs from the outside in; the middle element of an odd length stays. Length 5 swaps 0
    // with 4 and 1 with 3.
    for (uint32_t lower = 0; lower < (length >> 1); ++lower) {
        const uint32_t upper = length - lower - 1;
        const bool lowerPresent = elements.Present(lower), upperPresent = elements.Present(upper);
        RValue lowerValue, upperValue;
        // Both start unset so that they can be released on each path, whether or not they were
        // read.
        JS_SetUnset(&lowerValue);
        JS_SetUnset(&upperValue);
        if (!JS_ExceptionPending()) elements.Get(lower, &lowerValue);
        if (!JS_ExceptionPending()) elements.Get(upper, &upperValue);
        if (JS_ExceptionPending()) {
            // A getter that threw ends the reversal before anything of this pair is written.
            JS_Release(&lowerValue);
            JS_Release(&upperValue);
            return;
        }
        // Each side is written or deleted by whether the other side was present, so a hole changes
        // sides too. When both are absent nothing is written.
        if (lowerPresent) {
            elements.Put(upper, &lowerValue);
            if (upperPresent) elements.Put(lower, &upperValue);
            else elements.Delete(lower);
        } else if (upperPresent) {
            elements.Put(lower, &upperValue);
            elements.Delete(upper);
        }
        JS_Release(&lowerValue);
        JS_Release(&upperValue);
    }
    Arr_ResultObject(result, object);
}

CL_BUILTIN(JS_Array_Shift) {
    KXObjectBase* object = JS_SelfObject(self);
    const uint32_t length = Arr_Length(object);
    if (JS_ExceptionPending()) return;
    ArrElements elements{object};
    if (length == 0) {
        // Even an empty this gets "length" written as 0, where pop leaves it alone.
        if (object) elements.SetLength(0);
        Result_Undefined(result);
        return;
    }
    RValue first;
    elements.Get(0, &first);
    if (JS_ExceptionPending()) {
        JS_Release(&first);
        return;
    }
    if (JS_IsUnset(&first)) RValue_SetUndefined(&first);
    // Goes upward so that each element is read before the next move overwrites it: a, b, c becomes
    // b, c, c, and then the last is deleted. An exception stops midway, with the earlier moves
    // kept and "length" not yet written.
    for (uint32_t k = 1; k < length; ++k) {
        if (!elements.Move(k, k - 1)) {
            JS_Release(&first);
            return;
        }
    }
    elements.Delete(length - 1);
    elements.SetLength(length - 1.0);
    Arr_TakeResult(result, first);
}

// Copies the chosen range into a new array. If a getter throws, the elements gathered so far still
// go into the result.
CL_BUILTIN(JS_Array_Slice) {
    KXObjectBase* object = JS_SelfObject(self);
    const int64_t length = Arr_Length(object);
    if (JS_ExceptionPending()) return;
    RValue made;
    RValue_SetUndefined(&made);
    if (JS_CreateArray(made, 0) == nullptr) return;
    KXObjectBase* array = made.val.object;
    // With length 5, arguments -3 and -1 give 2 and 4, so elements 2 and 3 are copied. A start at
    // or past the end gives an empty array.
    const int64_t start = Arr_Relative(argc >= 1 ? Arg_Int32(argc, args, 0) : 0, length);
    const int64_t end = Arr_Relative(argc >= 2 ? Arg_Int32(argc, args, 1) : length, length);
    ArrElements elements{object};
    uint64_t n = 0;
    // n advances over holes too, so a copied element keeps its distance from the start. A hole at
    // the end defines nothing and so does not lengthen the result.
    for (int64_t k = start; k < end; ++k, ++n) {
        const bool present = elements.Present(static_cast<uint64_t>(k));
        if (JS_ExceptionPending()) break;
        if (!present) continue;
        RValue v;
        elements.Get(static_cast<uint64_t>(k), &v);
        if (JS_ExceptionPending()) {
            JS_Release(&v);
            break;
        }
        Arr_DefineAt(array, n, &v);
        JS_Release(&v);
    }
    Arr_TakeResult(result, made);
}

// Works in a fixed order: collect the removed elements, shift the tail, write the new items into
// the gap, set "length". The tail must move before the items are written, or they would overwrite
// elements not yet shifted.
CL_BUILTIN(JS_Array_Splice) {
    KXObjectBase* object = JS_SelfObject(self);
    const int64_t length = Arr_Length(object);
    if (JS_ExceptionPending()) return;
    RValue made;
    RValue_SetUndefined(&made);
    if (JS_CreateArray(made, 0) == nullptr) return;
    KXObjectBase* removed = made.val.object;
    const int64_t start = Arr_Relative(argc >= 1 ? Arg_Int32(argc, args, 0) : 0, length);
    // Held between 0 and what lies after start: with length 5 and start 3, a count of 9 becomes 2.
    // A missing count is 0.
    const int64_t deleteCount = std::min<int64_t>(std::max<int64_t>(argc >= 2 ? Arg_Int32(argc, args, 1) : 0, 0), length - start);
    const int64_t itemCount = argc > 2 ? argc - 2 : 0;
    ArrElements elements{object};
    // A getter that throws ends the splice before anything more of this is written.
    for (int64_t k = 0; k < deleteCount; ++k) {
        const bool present = elements.Present(static_cast<uint64_t>(start + k));
        if (JS_ExceptionPending()) {
            JS_Release(&made);
            return;
        }
        if (!present) continue;
        RValue v;
        elements.Get(static_cast<uint64_t>(start + k), &v);
        if (JS_ExceptionPending()) {
            JS_Release(&v);
            JS_Release(&made);
            return;
        }
        Arr_DefineAt(removed, static_cast<uint64_t>(k), &v);
        JS_Release(&v);
    }
    if (itemCount < deleteCount) {
        // The tail moves down, lowest index first, so no element is overwritten before it is read.
        // With length 5, start 1, two removed and one item, 3 goes to 2 and 4 to 3.
        for (int64_t k = start; k < length - deleteCount; ++k) {
            if (!elements.Move(static_cast<uint64_t>(k + deleteCount), static_cast<uint64_t>(k + itemCount))) {
                JS_Release(&made);
                return;
            }
        }
        // Deletes the indexes left over at the end, in that example just 4.
        for (int64_t k = length - 1; k >= length - deleteCount + itemCount; --k) elements.Delete(static_cast<uint64_t>(k));
    } else if (itemCount > deleteCount) {
        // The tail moves up, so the highest index goes first. With length 4, start 1, none removed
        // and two items, 3 goes to 5, 2 to 4 and 1 to 3, which frees 1 and 2. Equal counts need no
        // move at all.
        for (int64_t k = length - deleteCount; k > start; --k) {
            if (!elements.Move(static_cast<uint64_t>(k + deleteCount - 1), static_cast<uint64_t>(k + itemCount - 1))) {
                JS_Release(&made);
                return;
            }
        }
    }
    // The items begin at the third argument, after start and count.
    for (int64_t i = 0; i < itemCount; ++i) elements.Put(static_cast<uint64_t>(start + i), Arg_Value(argc, args, 2 + i));
    elements.SetLength(static_cast<double>(length - deleteCount + itemCount));
    Arr_TakeResult(result, made);
}

// Builds the new array from this and then each argument, in order. On a failed conversion the walk
// stops and the result is what was gathered up to there.
CL_BUILTIN(JS_Array_Concat) {
    RValue made;
    RValue_SetUndefined(&made);
    KXObjectBase* target = JS_CreateArray(made, 0);
    if (target == nullptr) return;
    // Spreads an array one level deep, dropping its holes; anything else is appended as its text,
    // so the number 5 goes in as a string. False tells the caller to stop.
    auto add = [&](const RValue* item) {
        if (JS_IsObjectValue(item) && std::strcmp(JS_GetClass(item->val.object), "Array") == 0) {
            KXObjectBase* source = JS_ArrayStorage(item->val.object);
            for (int32_t k = 0; source && k < source->slotCount; ++k)
                if (!JS_IsUnset(&source->values[k])) JS_ArrayStorage_Put(target, target->slotCount, &source->values[k]);
            return true;
        }
        RValue text;
        JS_SetUnset(&text);
        const int32_t code = JS_ToString(&text, item);
        if (code != JS_DONE) {
            // A toString that threw ends the walk; its exception travels on.
            JS_Release(&text);
            if (code == JS_NO_PRIMITIVE) JS_ThrowTypeError("Array.concat : toString on element caused exception");
            return false;
        }
        JS_ArrayStorage_Put(target, target->slotCount, &text);
        JS_Release(&text);
        return true;
    };
    // This is added by the same rule as the arguments. The value only borrows the object and is
    // not released.
    RValue thisValue;
    JS_MakeObjectValue(&thisValue, JS_SelfObject(self));
    if (add(&thisValue))
        for (int32_t i = 0; i < argc; ++i)
            if (!add(Arg_Value(argc, args, i))) break;
    Arr_TakeResult(result, made);
}

// Works on the storage rather than by name, so no getter runs while elements move. For a this that
// is not an array it only reports the argument count.
CL_BUILTIN(JS_Array_Unshift) {
    KXObjectBase* storage = Arr_ThisArray(self);
    const int64_t length = storage ? storage->slotCount : 0;
    Result_Real(result, static_cast<double>(length + argc));
    if (storage == nullptr || argc <= 0) return;
    // Must come before the shift, which writes up to argc slots past the old length.
    if (!JS_ArrayStorage_Reserve(storage, length + argc)) {
        JS_ThrowRangeError("Invalid array length");
        return;
    }
    // Runs from the back so that no element is overwritten before it has moved: with three
    // elements and two arguments, 2 goes to 4, 1 to 3 and 0 to 2.
    for (int64_t k = length - 1; k >= 0; --k) {
        storage->values[k + argc] = storage->values[k];
        // The moved value now belongs to the new slot. The old one is only marked as a hole, since
        // freeing it would release a value still in use.
        JS_SetUnset(&storage->values[k]);
    }
    storage->slotCount = static_cast<int32_t>(length + argc);
    for (int32_t i = 0; i < argc; ++i) {
        // The first argc slots are all holes by now, so nothing needs freeing before the copies go
        // in.
        RValue_SetUndefined(&storage->values[i]);
        RValue_CopyNew(&storage->values[i], Arg_Value(argc, args, i));
        // Keeps the argument's own flags, where JS_ArrayStorage_Put would set kJsAttrHidden.
        storage->values[i].flags = Arg_Value(argc, args, i)->flags;
    }
}

// Adding a method needs the size raised along with the new row: a row too many does not compile,
// while a size too large leaves a zeroed entry at the end.
const JsStaticEntry kJsArrayPrototypeMembers[21] = {
    {"toString", JS_Array_ToString, 0},     {"toLocaleString", JS_Array_ToLocaleString, 0},
    {"concat", JS_Array_Concat, 1},         {"join", JS_Array_Join, 0},
    {"pop", JS_Array_Pop, 0},               {"push", JS_Array_Push, 1},
    {"reverse", JS_Array_Reverse, 0},       {"shift", JS_Array_Shift, 0},
    {"slice", JS_Array_Slice, 2},           {"sort", JS_Array_Sort, 1},
    {"splice", JS_Array_Splice, 2},         {"unshift", JS_Array_Unshift, 1},
    {"indexOf", JS_Array_IndexOf, 1},       {"lastIndexOf", JS_Array_LastIndexOf, 1},
    {"every", JS_Array_Every, 1},           {"some", JS_Array_Some, 1},
    {"forEach", JS_Array_ForEach, 1},       {"map", JS_Array_Map, 1},
    {"filter", JS_Array_Filter, 1},         {"reduce", JS_Array_Reduce, 1},
    {"reduceRight", JS_Array_ReduceRight, 1},
};
