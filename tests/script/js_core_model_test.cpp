// The object layer's property model, arrays, Arguments objects, function objects, for-in walks and
// exceptions raised by native routines, through the layer's own interface.
#include <map>

#include "js_core_fixture.h"
#include "script/js_iterator.h"
#include "script/js_try.h"

namespace {

using namespace jstest;

class JsCoreModel : public JsCoreTest {};

RValue WithFlags(RValue v, uint32_t flags) {
    v.flags = flags;
    return v;
}

TEST_F(JsCoreModel, DefinitionRules) {
    KXObjectBase* o = JS_NewObject();
    RValue one = WithFlags(Num(1), kJsAttrAll);
    ASSERT_EQ(JS_DefineOwnProperty(o, "a", &one, false), 1);
    EXPECT_EQ(GetText(o, "a"), "1");
    // o[k] = v replaces the existing property.
    RValue two = Num(2);
    EXPECT_TRUE(JS_Put(o, &two, "a", false));
    EXPECT_EQ(GetText(o, "a"), "2");
    EXPECT_EQ(o->properties->FindByName("a")->value.flags, kJsAttrAll) << "a put keeps the attributes";

    // A non-configurable, enumerable property: a non-enumerable definition passes, and a
    // configurable one is refused (2 with the throw flag).
    RValue fixed = WithFlags(Num(3), RVALUE_FLAG_ENUMERABLE | RVALUE_FLAG_WRITABLE);
    ASSERT_EQ(JS_DefineOwnProperty(o, "f", &fixed, false), 1);
    RValue quiet = WithFlags(Num(4), RVALUE_FLAG_WRITABLE);
    EXPECT_EQ(JS_DefineOwnProperty(o, "f", &quiet, false), 1);
    RValue loud = WithFlags(Num(5), kJsAttrAll);
    EXPECT_EQ(JS_DefineOwnProperty(o, "f", &loud, false), 0);
    EXPECT_EQ(JS_DefineOwnProperty(o, "f", &loud, true), 2);
    // A read-only, non-configurable property refuses a new value but accepts the same one.
    RValue constant = WithFlags(Num(7), 0);
    ASSERT_EQ(JS_DefineOwnProperty(o, "c", &constant, false), 1);
    RValue other = WithFlags(Num(8), 0);
    EXPECT_EQ(JS_DefineOwnProperty(o, "c", &other, false), 0);
    EXPECT_EQ(JS_DefineOwnProperty(o, "c", &constant, false), 1);
    EXPECT_FALSE(JS_CanPut(o, "c"));
    EXPECT_FALSE(JS_Put(o, &other, "c", false));
    EXPECT_EQ(GetText(o, "c"), "7");

    // Not extensible: definition refused, the Add family silently does nothing.
    KXObjectBase* sealed = JS_NewObject();
    sealed->AddReal("[[Extensible]]", 0, 0);
    EXPECT_EQ(JS_DefineOwnProperty(sealed, "x", &one, false), 0);
    sealed->AddReal("y", 1, kJsAttrAll);
    EXPECT_EQ(GetText(sealed, "y"), "<unset>");
    EXPECT_FALSE(JS_CanPut(sealed, "x"));
}

TEST_F(JsCoreModel, DeletionAndPrototypeChain) {
    KXObjectBase* base = JS_NewObject();
    RValue inherited = WithFlags(Num(10), kJsAttrAll);
    JS_DefineOwnProperty(base, "shared", &inherited, false);
    KXObjectBase* derived = JS_NewObjectWithPrototype(base, "Object");
    EXPECT_EQ(GetText(derived, "shared"), "10");
    EXPECT_TRUE(JS_HasProperty(derived, "shared"));
    RValue own;
    JS_GetOwnProperty(derived, &own, "shared");
    EXPECT_TRUE(JS_IsUnset(&own));
    // A put makes an own property that shadows the prototype's.
    RValue eleven = Num(11);
    JS_Put(derived, &eleven, "shared", false);
    EXPECT_EQ(GetText(derived, "shared"), "11");
    EXPECT_EQ(GetText(base, "shared"), "10");
    EXPECT_TRUE(JS_Delete(derived, "shared", false));
    EXPECT_EQ(GetText(derived, "shared"), "10");
    EXPECT_TRUE(JS_Delete(derived, "absent", false)) << "deleting an absent property gives true";

    // A non-configurable property stays; in strict mode a TypeError is thrown.
    RValue pinned = WithFlags(Num(1), RVALUE_FLAG_WRITABLE);
    JS_DefineOwnProperty(derived, "pinned", &pinned, false);
    EXPECT_FALSE(JS_Delete(derived, "pinned", false));
    vmtest::ErrorCapture capture;
    EXPECT_FALSE(JS_Delete(derived, "pinned", true));
    EXPECT_EQ(ThrownMessage(), "TypeError: Trying to delete a non-configurable variable in a strict mode script.");
    EXPECT_NE(capture.Text().find("Unable to find a handler for exception"), std::string::npos);
}

int g_setterCalls = 0;
double g_stored = 0;
CL_BUILTIN(StoreArgument) {
    g_setterCalls++;
    g_stored = argc > 0 ? args[0].val.real : -1;
}
CL_BUILTIN(GiveStored) { Result_Real(result, g_stored * 2); }

TEST_F(JsCoreModel, AccessorProperties) {
    g_setterCalls = 0;
    KXObjectBase* o = JS_NewObject();
    // A descriptor object { get: g, set: s } made into an accessor pair.
    KXObjectBase* descriptorObject = JS_NewObject();
    RValue getter = WithFlags(Obj(Native(GiveStored)), kJsAttrAll);
    RValue setter = WithFlags(Obj(Native(StoreArgument, 1)), kJsAttrAll);
    JS_DefineOwnProperty(descriptorObject, "get", &getter, false);
    JS_DefineOwnProperty(descriptorObject, "set", &setter, false);
    RValue configurable = WithFlags(Boolean(true), kJsAttrAll);
    JS_DefineOwnProperty(descriptorObject, "configurable", &configurable, false);
    RValue descriptorValue = Obj(descriptorObject), descriptor;
    ASSERT_EQ(JS_ToPropertyDescriptor(&descriptor, &descriptorValue), 0);
    ASSERT_TRUE(JS_IsAccessor(&descriptor));
    EXPECT_EQ(descriptor.flags, RVALUE_FLAG_CONFIGURABLE);
    ASSERT_EQ(JS_DefineOwnProperty(o, "v", &descriptor, false), 1);

    RValue twenty = Num(20);
    EXPECT_TRUE(JS_CanPut(o, "v"));
    EXPECT_TRUE(JS_Put(o, &twenty, "v", false));
    EXPECT_EQ(g_setterCalls, 1);
    EXPECT_EQ(GetText(o, "v"), "40") << "the getter runs with this = the object";
    // An object inheriting the accessor calls the same setter instead of making an own property.
    KXObjectBase* child = JS_NewObjectWithPrototype(o, "Object");
    RValue three = Num(3);
    JS_Put(child, &three, "v", false);
    EXPECT_EQ(g_setterCalls, 2);
    EXPECT_EQ(GetText(child, "v"), "6");

    // A descriptor with both "get" and "value" is not valid; from a data descriptor back to an object.
    RValue value = WithFlags(Num(1), kJsAttrAll);
    JS_DefineOwnProperty(descriptorObject, "value", &value, false);
    RValue bad;
    EXPECT_EQ(JS_ToPropertyDescriptor(&bad, &descriptorValue), 1);
    RValue data = WithFlags(Num(9), RVALUE_FLAG_WRITABLE), described;
    JS_FromPropertyDescriptor(&described, &data);
    ASSERT_TRUE(JS_IsObjectValue(&described));
    EXPECT_EQ(GetText(described.val.object, "value"), "9");
    EXPECT_EQ(GetText(described.val.object, "writable"), "true");
    EXPECT_EQ(GetText(described.val.object, "enumerable"), "false");
}

TEST_F(JsCoreModel, ArrayStorageAndLength) {
    KXObjectBase* array = JS_NewArray(3);
    ASSERT_NE(array, nullptr);
    KXObjectBase* storage = JS_ArrayStorage(array);
    ASSERT_NE(storage, nullptr);
    for (int i = 0; i < 3; i++) {
        RValue v = Num(i);
        ASSERT_TRUE(JS_ArrayStorage_Put(storage, i, &v));
    }
    EXPECT_EQ(GetText(array, "length"), "3");
    // Storing at index 10 of 3 elements: length 11, entries 3-8 undefined, 9 a hole.
    RValue ten = Num(10);
    RValue arrayValue = Obj(array), key = Num(10);
    JS_PutByValue(&arrayValue, &key, &ten);
    EXPECT_EQ(storage->slotCount, 11);
    EXPECT_GE(storage->capacity, 11);
    for (int i = 3; i <= 8; i++) EXPECT_EQ(RValue_Kind(&storage->values[i]), VALUE_UNDEFINED) << i;
    EXPECT_TRUE(JS_IsUnset(&storage->values[9]));
    EXPECT_EQ(GetText(array, "10"), "10");
    EXPECT_EQ(GetText(array, "7"), "undefined");
    EXPECT_EQ(GetText(array, "70"), "undefined") << "beyond the length reads undefined, not the prototype";

    // "length" through [[Put]]: shrinking drops elements, growing adds undefined ones.
    RValue one = Num(1);
    EXPECT_TRUE(JS_Put(array, &one, "length", false));
    EXPECT_EQ(storage->slotCount, 1);
    EXPECT_EQ(GetText(array, "1"), "undefined");
    RValue five = Num(5);
    JS_Put(array, &five, "length", false);
    EXPECT_EQ(GetText(array, "length"), "5");
    EXPECT_EQ(RValue_Kind(&storage->values[4]), VALUE_UNDEFINED);

    // Deleting an index beyond the length is false, inside it leaves undefined and the length.
    EXPECT_FALSE(JS_Delete(array, "7", false));
    EXPECT_TRUE(JS_Delete(array, "0", false));
    EXPECT_EQ(GetText(array, "length"), "5");

    // Capacity growth: index 4 of capacity 4 grows to 6; index 100 to 101.
    KXObjectBase* grow = JS_NewArray(4);
    KXObjectBase* growStorage = JS_ArrayStorage(grow);
    EXPECT_EQ(growStorage->capacity, 4);
    JS_ArrayStorage_Put(growStorage, 4, &one);
    EXPECT_EQ(growStorage->capacity, 6);
    JS_ArrayStorage_Put(growStorage, 100, &one);
    EXPECT_EQ(growStorage->capacity, 101);
}

TEST_F(JsCoreModel, ScriptValuesNeverDriveUnboundedAllocation) {
    EXPECT_EQ(JS_NewArray(-1), nullptr);
    EXPECT_EQ(JS_NewArray(kJsMaxArrayLength + 1), nullptr);
    KXObjectBase* array = JS_NewArray(0);
    struct Case {
        const char* what;
        double length;
    } lengths[] = {{"4e9", 4e9},
                   {"-1", -1},
                   {"-1.5", -1.5},
                   {"2^31", 2147483648.0},
                   {"one past the most", static_cast<double>(kJsMaxArrayLength + 1)}};
    for (const Case& c : lengths) {
        vmtest::ErrorCapture capture;
        RValue v = Num(c.length);
        JS_Put(array, &v, "length", false);
        EXPECT_EQ(ThrownMessage(), "RangeError: Invalid array length") << c.what;
        EXPECT_EQ(JS_ArrayStorage(array)->slotCount, 0) << c.what;
    }
    vmtest::ErrorCapture capture;
    RValue arrayValue = Obj(array), key = Num(2e9), one = Num(1);
    JS_PutByValue(&arrayValue, &key, &one);
    EXPECT_EQ(ThrownMessage(), "RangeError: Invalid array length");
    EXPECT_EQ(JS_ArrayStorage(array)->slotCount, 0);
    EXPECT_FALSE(JS_ArrayStorage_Put(JS_ArrayStorage(array), -1, &one));
}

TEST_F(JsCoreModel, ArgumentsObject) {
    KXObjectBase* function = Native(GiveStored, 3);
    RValue args[1] = {Num(42)};
    KXObjectBase* arguments = JS_CreateArgumentsObject(function, 1, args);
    EXPECT_EQ(GetText(arguments, "length"), "1");
    EXPECT_EQ(GetText(arguments, "0"), "42");
    EXPECT_EQ(GetText(arguments, "1"), "undefined");
    EXPECT_EQ(GetText(arguments, "2"), "undefined");
    EXPECT_EQ(std::string(JS_GetClass(arguments)), "Arguments");
    RValue callee;
    JS_Get(arguments, &callee, "callee");
    ASSERT_TRUE(JS_IsObjectValue(&callee));
    EXPECT_EQ(callee.val.object, function);
    // Beyond the storage the prototype chain is asked.
    RValue inherited = WithFlags(Num(5), kJsAttrAll);
    JS_DefineOwnProperty(g_Script.js.objectPrototype, "7", &inherited, false);
    EXPECT_EQ(GetText(arguments, "7"), "5");
    KXObjectBase* array = JS_NewArray(3);
    EXPECT_EQ(GetText(array, "7"), "undefined");
}

// Every name a for-in walk yields.
std::vector<std::string> Walk(KXObjectBase* object) {
    RValue value = Obj(object), iterator = JsUndefined(), name = JsUndefined();
    std::vector<std::string> names;
    JS_ForInIterator(iterator, nullptr, nullptr, 1, &value);
    for (;;) {
        JS_ForInIteratorGetNext(name, nullptr, nullptr, 1, &iterator);
        if (RValue_Kind(&name) == VALUE_UNDEFINED) break;
        names.push_back(JsText(name));
    }
    JS_Release(&name);
    JS_ForInIteratorDelete(name, nullptr, nullptr, 1, &iterator);
    return names;
}

TEST_F(JsCoreModel, ForInYieldsEnumerableNamesOnce) {
    KXObjectBase* base = JS_NewObject();
    RValue v = WithFlags(Num(1), kJsAttrAll), hidden = WithFlags(Num(2), kJsAttrHidden);
    JS_DefineOwnProperty(base, "fromBase", &v, false);
    JS_DefineOwnProperty(base, "shadowed", &v, false);
    KXObjectBase* object = JS_NewObjectWithPrototype(base, "Object");
    JS_DefineOwnProperty(object, "own", &v, false);
    JS_DefineOwnProperty(object, "shadowed", &hidden, false);
    std::vector<std::string> names = Walk(object);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"fromBase", "own"}))
        << "internal names, non-enumerable names and names they shadow are skipped";

    // Elements of literals (attributes 7) are yielded; elements stored later (6) are not.
    KXObjectBase* array = JS_NewArray(2);
    KXObjectBase* storage = JS_ArrayStorage(array);
    for (int i = 0; i < 2; i++) {
        RValue_SetUndefined(&storage->values[i]);
        RValue_InitReal(&storage->values[i], i);
        storage->values[i].flags = kJsAttrAll;
    }
    RValue arrayValue = Obj(array), key = Num(2);
    JS_PutByValue(&arrayValue, &key, &v);
    EXPECT_EQ(Walk(array), (std::vector<std::string>{"0", "1"}));

    // Undefined and null run no iteration; a number is wrapped first.
    RValue iterator;
    RValue undefined = JsUndefined();
    RValue_SetUndefined(&iterator);
    JS_ForInIterator(iterator, nullptr, nullptr, 1, &undefined);
    EXPECT_EQ(RValue_Kind(&iterator), VALUE_UNDEFINED);
}

// Named properties come out bucket by bucket (the low 6 bits of the name's hash, which keeps no final
// inversion), newest first within a bucket: not in the order they were added. "k0" and "k18" share a bucket.
TEST_F(JsCoreModel, ForInWalksBucketsInOrderNewestFirst) {
    KXObjectBase* object = JS_NewObject();
    RValue v = WithFlags(Num(1), kJsAttrAll);
    for (const char* n : {"alpha", "beta", "gamma", "delta", "k0", "k18", "theta"}) JS_DefineOwnProperty(object, n, &v, false);
    EXPECT_EQ(Walk(object), (std::vector<std::string>{"k18", "k0", "gamma", "alpha", "beta", "delta", "theta"}));

    // A walk that has climbed the chain and ended keeps ending: the prototype is not walked again.
    KXObjectBase* base = JS_NewObject();
    JS_DefineOwnProperty(base, "b", &v, false);
    KXObjectBase* child = JS_NewObjectWithPrototype(base, "Object");
    JS_DefineOwnProperty(child, "c", &v, false);
    RValue value = Obj(child), iterator = JsUndefined(), name = JsUndefined();
    JS_ForInIterator(iterator, nullptr, nullptr, 1, &value);
    std::vector<std::string> got;
    for (int i = 0; i < 4; i++) {
        JS_ForInIteratorGetNext(name, nullptr, nullptr, 1, &iterator);
        got.push_back(RValue_Kind(&name) == VALUE_UNDEFINED ? "-" : JsText(name));
        JS_Release(&name);
    }
    EXPECT_EQ(got, (std::vector<std::string>{"c", "b", "-", "-"}));
    JS_ForInIteratorDelete(name, nullptr, nullptr, 1, &iterator);
}

TEST_F(JsCoreModel, ForInSurvivesDeletionDuringTheWalk) {
    // Many names spread over the 64 buckets, several to a bucket; each step deletes the name just
    // yielded and another one still ahead. Every name left is yielded once and no freed node is read.
    KXObjectBase* object = JS_NewObject();
    RValue v = WithFlags(Num(1), kJsAttrAll);
    std::vector<std::string> all;
    for (int i = 0; i < 300; i++) {
        all.push_back("p" + std::to_string(i));
        JS_DefineOwnProperty(object, all.back().c_str(), &v, false);
    }
    std::set<std::string> deleted, yielded, victims;
    RValue value = Obj(object), iterator = JsUndefined(), name = JsUndefined();
    JS_ForInIterator(iterator, nullptr, nullptr, 1, &value);
    size_t victim = 0;
    for (;;) {
        JS_ForInIteratorGetNext(name, nullptr, nullptr, 1, &iterator);
        if (RValue_Kind(&name) == VALUE_UNDEFINED) break;
        std::string n = JsText(name);
        EXPECT_TRUE(yielded.insert(n).second) << n << " yielded twice";
        EXPECT_FALSE(deleted.count(n)) << n << " yielded after its deletion";
        JS_Delete(object, n.c_str(), false);
        deleted.insert(n);
        while (victim < all.size() && (deleted.count(all[victim]) || yielded.count(all[victim]))) victim++;
        if (victim < all.size()) {
            JS_Delete(object, all[victim].c_str(), false);
            deleted.insert(all[victim]);
            victims.insert(all[victim]);
        }
    }
    JS_Release(&name);
    JS_ForInIteratorDelete(name, nullptr, nullptr, 1, &iterator);
    EXPECT_EQ(yielded.size() + victims.size(), all.size()) << "every name not deleted ahead was yielded";
    EXPECT_EQ(object->properties->count, 6) << "only the internal properties are left";
}

TEST_F(JsCoreModel, FunctionsConstructionAndInstanceOf) {
    KXObjectBase* f = Native(GiveStored, 2);
    RValue fv = Obj(f);
    EXPECT_TRUE(JS_IsCallable(&fv));
    EXPECT_TRUE(JS_IsFunctionObject(f));
    EXPECT_FALSE(JS_IsCallable(&(const RValue&)Num(1)));
    EXPECT_EQ(GetText(f, "length"), "2");
    g_stored = 4;
    RValue out = JsUndefined();
    EXPECT_EQ(JS_Call(nullptr, &out, f, 0, nullptr), JS_DONE);
    EXPECT_EQ(out.val.real, 8);
    EXPECT_EQ(JS_CallValue(nullptr, &out, &(const RValue&)Num(3), 0, nullptr), 1);

    // instanceof: a function whose prototype slot holds an object, and one whose slot holds a number.
    KXObjectBase* ctor = Native(GiveStored);
    JS_AddPrototypeSlot(ctor);
    KXObjectBase* prototype = ctor->GetSlot(0)->val.object;
    KXObjectBase* instance = JS_NewObjectWithPrototype(prototype, "Object");
    RValue iv = Obj(instance);
    EXPECT_EQ(JS_HasInstance(ctor, &iv), 1);
    RValue plain = Obj(JS_NewObject());
    EXPECT_EQ(JS_HasInstance(ctor, &plain), 0);
    EXPECT_EQ(JS_HasInstance(ctor, &(const RValue&)Num(1)), 0);
    RValue* slot = ctor->GetSlot(0);
    RValue_SetUndefined(slot);
    RValue_InitReal(slot, 5);
    EXPECT_EQ(JS_HasInstance(ctor, &iv), 2);
    vmtest::ErrorCapture capture;
    RValue pair[2] = {Obj(ctor), iv};  // the right-hand side first
    RValue answer = JsUndefined();
    JS_InstanceOf(answer, nullptr, nullptr, 2, pair);
    EXPECT_EQ(ThrownMessage(), "TypeError: Left-hand side of instanceof is not an object");

    // Errors carry their name and message and the class "Error".
    KXObjectBase* error = JS_NewError(JS_TYPE_ERROR, "x");
    EXPECT_EQ(GetText(error, "name"), "TypeError");
    EXPECT_EQ(GetText(error, "message"), "x");
    EXPECT_EQ(std::string(JS_GetClass(error)), "Error");
    RValue noArgs = JsUndefined();
    JS_CreateError("Error", g_Script.js.errorPrototypes[JS_ERROR], noArgs, nullptr, nullptr, 0, nullptr);
    EXPECT_EQ(GetText(noArgs.val.object, "message"), "");
}

TEST_F(JsCoreModel, TypeOfByKind) {
    struct Case {
        RValue value;
        const char* expected;
    };
    KXObjectBase* emptyCpp = JS_NewObject();
    emptyCpp->AddPointer("[[Call_Cpp]]", nullptr, 0);
    RValue int64 = JsUndefined();
    RValue_InitInt64(&int64, 3);
    RValue unset;
    JS_SetUnset(&unset);
    RValue array = JsUndefined();
    array.kind = VALUE_ARRAY;
    Case cases[] = {{int64, "number"},          {Boolean(true), "boolean"},         {unset, "undefined"},
                    {JsUndefined(), "undefined"},  {Null(), "object"},                 {Obj(JS_NewObject()), "object"},
                    {Obj(emptyCpp), "function"}, {Obj(Native(GiveStored)), "function"}, {array, "[[unknown]]"}};
    for (Case& c : cases) {
        RValue out = JsUndefined();
        JS_TypeOf(out, nullptr, nullptr, 1, &c.value);
        EXPECT_EQ(std::string(RValue_GetCString(&out)), c.expected);
        JS_Release(&out);
    }
}

TEST_F(JsCoreModel, TryRecordsOnAFrame) {
    vmtest::Stack stack;
    VMFrame frame{};
    frame.frameDistance = -1;
    stack.context.frame = &frame;
    g_Script.vm.VMCurrentContext = &stack.context;
    RValue targets[2] = {Num(8), Num(-1)};
    RValue out = JsUndefined();
    JS_TryHook(out, nullptr, nullptr, 2, targets);
    JS_TryHook(out, nullptr, nullptr, 2, targets);
    ASSERT_NE(frame.tryList, nullptr);
    JS_TryUnhook(out, nullptr, nullptr, 0, nullptr);
    EXPECT_NE(frame.tryList, nullptr);
    JS_TryUnhook(out, nullptr, nullptr, 0, nullptr);
    EXPECT_EQ(frame.tryList, nullptr);
    JS_TryUnhook(out, nullptr, nullptr, 0, nullptr);  // an empty list stays empty
    JS_TryHook(out, nullptr, nullptr, 2, targets);
    JS_TryHook(out, nullptr, nullptr, 2, targets);
    JS_FreeTryRecords(&frame);  // a frame that ends frees all of them (the sanitizer build sees leaks)
    EXPECT_EQ(frame.tryList, nullptr);
    g_Script.vm.VMCurrentContext = nullptr;
}


TEST_F(JsCoreModel, LiteralsBooleansAndSortComparisons) {
    // An object literal with a name given twice yields the later value.
    RValue pairs[4] = {Str("a"), Num(1), Str("a"), Num(2)};
    RValue literal = JsUndefined();
    JS_NewObjectLiteral(literal, nullptr, nullptr, 4, pairs);
    ASSERT_TRUE(JS_IsObjectValue(&literal));
    EXPECT_EQ(GetText(literal.val.object, "a"), "2");
    JS_Release(&pairs[0]);
    JS_Release(&pairs[2]);

    RValue empty = Str(""), result = JsUndefined();
    JS_Boolean_Call(result, nullptr, nullptr, 1, &empty);
    EXPECT_EQ(JsText(result), "false");
    JS_Boolean_Construct(result, nullptr, nullptr, 1, &empty);
    ASSERT_TRUE(JS_IsObjectValue(&result));
    EXPECT_TRUE(JS_ToBoolean(&result)) << "new Boolean(false) is an object";
    JS_Release(&empty);

    // Text comparison: undefined sorts last (also against itself); numbers compare as their texts.
    struct Case {
        RValue x, y;
        int32_t expected;
    } cases[] = {{JsUndefined(), Num(1), 1}, {Num(1), JsUndefined(), -1}, {JsUndefined(), JsUndefined(), 1},
                 {Num(10), Num(9), -1}, {Str("b"), Str("a"), 1}, {Str("a"), Str("a"), 0}};
    for (Case& c : cases) EXPECT_EQ(JS_SortCompareByText(&c.x, &c.y), c.expected);
    // A comparator that is no object gives -5.
    EXPECT_EQ(JS_SortCompareByFunction(&(const RValue&)Num(1), &cases[3].x, &cases[3].y), -5);
}

CL_BUILTIN(Subtract) { Result_Real(result, args[0].val.real - args[1].val.real); }
CL_BUILTIN(Half) { Result_Real(result, 0.5); }

TEST_F(JsCoreModel, SortComparatorResults) {
    RValue subtract = Obj(Native(Subtract, 2)), half = Obj(Native(Half, 2));
    RValue three = Num(3), five = Num(5);
    EXPECT_EQ(JS_SortCompareByFunction(&subtract, &three, &five), -1);
    EXPECT_EQ(JS_SortCompareByFunction(&subtract, &five, &three), 1);
    EXPECT_EQ(JS_SortCompareByFunction(&half, &five, &three), 0);
}

}  // namespace
