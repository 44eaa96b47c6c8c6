// Math, Number, Boolean, Error, Object, Function and Array of the standard set-up, called as object-layer
// code calls them. Expected values follow the standard's algorithms except where the layer pins its own
// behaviour (number texts of toExponential and toPrecision, Math.round, pow's 32-bit integer test).
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <string>

#include "js_std_fixture.h"
#include "platform/crt.h"
#include "support/capture_console.h"
#include "script/js_array_proto.h"
#include "script/js_math.h"

namespace jstest {
namespace {

using JsStdObjects = JsStdTest;

// Calls the functions by name on the Math object and compares texts, which also tells NaN and the
// infinities apart. No arguments give max and min their neutral values, and a NaN anywhere makes
// max NaN.
TEST_F(JsStdObjects, MathFunctions) {
    RValue math = Obj(Global("Math"));
    const double nan = std::nan("");
    // round goes to the even neighbour on a tie (2.5 to 2, 3.5 to 4) and gives -2147483648 for NaN
    // or a value outside 32 bits. pow accepts a negative base with a whole exponent that fits 32
    // bits: -2 to the 3 is -8, but an exponent of 2147483648 is one too large and gives NaN.
    // Missing arguments behave as NaN, as in atan2 with one.
    const struct {
        const char* name;
        std::vector<double> args;
        const char* text;
    } cases[] = {
        {"max", {}, "-Infinity"},
        {"min", {}, "Infinity"},
        {"max", {1, nan, 3}, "NaN"},
        {"max", {1, 5, 3}, "5"},
        {"min", {4, -2, 3}, "-2"},
        {"round", {2.5}, "2"},
        {"round", {3.5}, "4"},
        {"round", {-0.5}, "0"},
        {"round", {1e10}, "-2147483648"},
        {"round", {-2.5}, "-2"},
        {"round", {std::nan("")}, "-2147483648"},
        {"pow", {nan, 0}, "1"},
        {"pow", {1, INFINITY}, "NaN"},
        {"pow", {-8, 1.0 / 3.0}, "NaN"},
        {"pow", {-2, 3}, "-8"},
        {"pow", {-2, 2147483648.0}, "NaN"},
        {"pow", {2, 10}, "1024"},
        {"pow", {-INFINITY, 3}, "-Infinity"},
        {"pow", {-0.0, -3}, "-Infinity"},
        {"abs", {-3.5}, "3.5"},
        {"floor", {-1.5}, "-2"},
        {"ceil", {1.2}, "2"},
        {"sqrt", {16}, "4"},
        {"atan2", {1}, "NaN"},
        {"abs", {}, "NaN"},
    };
    for (const auto& c : cases) {
        std::vector<RValue> args;
        for (double d : c.args) args.push_back(Num(d));
        EXPECT_EQ(CallText(math, c.name, args), c.text) << c.name;
    }
    EXPECT_EQ(GetText(Global("Math"), "PI"), "3.141592653589793");
    EXPECT_EQ(GetText(Global("Math"), "SQRT1_2"), "0.7071067811865476");
    // Math.random reaches 1.0 exactly: the C runtime's generator gives 32767 within its period. The seed
    // puts that draw first (from the start of a run it is the 38,724th).
    Crt_Srand(0xF01BF641u);
    // The loop stops at the first 1.0. The 200000 draws are an upper limit, so the test ends even
    // when that value does not come.
    bool sawOne = false;
    for (int i = 0; i < 200000 && !sawOne; ++i) {
        RValue out;
        ASSERT_TRUE(Invoke(math, "random", {}, &out));
        // Both ends of the range are allowed; the upper check is <=, since 1.0 is a legal result
        // here.
        ASSERT_GE(out.val.real, 0.0);
        ASSERT_LE(out.val.real, 1.0);
        sawOne = out.val.real == 1.0;
    }
    EXPECT_TRUE(sawOne);
}

// Each value is wrapped in a Number object and the method called on it, so the texts are those a
// script would see.
TEST_F(JsStdObjects, NumberMethods) {
    // -255.5 in radix 16 is -ff.8, because 0.5 is 8/16. The radix counts when it is the single
    // argument: 1 alone is refused, while 1 and 2 together give the plain decimal text. toFixed
    // falls back to the short exponent form at 1e21. toExponential and toPrecision write at least
    // three exponent digits.
    const struct {
        double value;
        const char* method;
        std::vector<RValue> args;
        const char* text;
    } cases[] = {
        {255, "toString", {Num(16)}, "ff"},
        {-255.5, "toString", {Num(16)}, "-ff.8"},
        {0, "toString", {Num(2)}, "0"},
        {10, "toString", {Num(10)}, "10"},
        {10, "toString", {Num(1), Num(2)}, "10"},
        {0.1, "toString", {}, "0.1"},
        {1e21, "toString", {}, "1e+21"},
        {10, "toString", {Num(37)}, "throws RangeError: Number.prototype.toString radix must be between 2 and 36 inclusive."},
        {10, "toString", {Num(1)}, "throws RangeError: Number.prototype.toString radix must be between 2 and 36 inclusive."},
        {1e21, "toFixed", {Num(2)}, "1e+21"},
        {-1e21, "toFixed", {Num(2)}, "-1e+21"},
        {5, "toFixed", {Num(0)}, "5"},
        {2.5, "toFixed", {Num(3)}, "2.500"},
        {5, "toFixed", {Num(21)}, "throws RangeError: Number.prototype.toFixed fraction digits should be >= 1 and <= 20"},
        {15, "toExponential", {}, "1.50000e+001"},
        {5, "toPrecision", {Num(3)}, "5.00"},
        {123.456, "toPrecision", {Num(2)}, "1.2e+002"},
        {5, "toPrecision", {Num(0)}, "throws RangeError: Number.prototype.toPrecision fraction digits should be > 1 and <= 20"},
        {5, "toPrecision", {}, "5"},
        {1e21, "toPrecision", {Num(8)}, "1000000000000000000000.00"},
        // Padding only where the short text has no point: 0.5 keeps its one digit.
        {123, "toPrecision", {Num(5)}, "123.00"},
        {0.5, "toPrecision", {Num(3)}, "0.5"},
        {15, "toExponential", {Num(0)}, "2e+001"},
        {0.00015, "toExponential", {Num(1)}, "1.5e-004"},
        {5, "toFixed", {Num(-1)}, "throws RangeError: Number.prototype.toFixed fraction digits should be >= 1 and <= 20"},
        {-1.5, "toFixed", {}, "-2"},
        {42, "valueOf", {}, "42"},
        {0.30000000000000004, "toLocaleString", {}, "0.30000000000000004"},
    };
    for (const auto& c : cases) {
        RValue number = New("Number", {Num(c.value)});
        EXPECT_EQ(CallText(number, c.method, c.args), c.text) << c.value << "." << c.method;
    }
    // A fraction that never ends in the radix stops inside its buffer.
    RValue third = New("Number", {Num(0.5)});
    // One half in radix 3 is 1/3 + 1/9 + 1/27 and so on, a row of ones without end, so the length
    // has to be limited by the routine itself.
    const std::string ternary = CallText(third, "toString", {Num(3)});
    EXPECT_EQ(ternary.substr(0, 6), "0.1111");
    EXPECT_LT(ternary.size(), 1280u);
    RValue huge = New("Number", {Num(1e300)});
    // A huge value is still written in full: the 301 integer digits of 1e300 and two characters
    // after them.
    EXPECT_EQ(CallText(huge, "toPrecision", {Num(7)}).size(), 301u + 2u);
}

// Covers the toString methods of Boolean and Error objects, including the case where the error's
// name is empty.
TEST_F(JsStdObjects, BooleanAndErrors) {
    RValue prototype = Obj(g_Script.js.booleanPrototype);
    // The prototype is itself a Boolean object holding false, so its own toString works on it.
    EXPECT_EQ(CallText(prototype, "toString", {}), "false");
    EXPECT_EQ(CallText(Obj(JS_NewBoolean(true)), "toString", {}), "true");
    RValue error = New("Error", {Str("x")});
    EXPECT_EQ(CallText(error, "toString", {}), "Error: x");
    RValue typeError = New("TypeError", {Str("bad")});
    EXPECT_EQ(CallText(typeError, "toString", {}), "TypeError: bad");
    RValue unnamed = New("RangeError", {Str("only")});
    RValue empty = Str("");
    // An own name hides the inherited "RangeError". With an empty name the text is the message
    // alone, without the ": " separator.
    JS_SetOwn(unnamed.val.object, "name", &empty, kJsAttrAll);
    EXPECT_EQ(CallText(unnamed, "toString", {}), "only");
    JS_Release(&empty);
    EXPECT_EQ(CallText(Obj(JS_NewObject()), "toString", {}), "[object Object]");
}

// Objects are built with create, then one is taken through freeze and its state queries, and last
// the prototype methods are asked about both.
TEST_F(JsStdObjects, ObjectStatics) {
    RValue object = Obj(Global("Object"));
    // create with a null prototype: nothing inherited.
    RValue bare;
    ASSERT_TRUE(Invoke(object, "create", {Null()}, &bare));
    EXPECT_EQ(GetText(bare.val.object, "toString"), "<unset>");
    // create with a prototype and a property description.
    KXObjectBase* proto = JS_NewObject();
    // The second argument of create has two levels: an outer object whose keys are the new
    // property names, and under each a description, here with value 1.
    KXObjectBase* descriptions = JS_NewObject();
    KXObjectBase* a = JS_NewObject();
    RValue one = Num(1);
    JS_Put(a, &one, "value", false);
    RValue aValue = Obj(a);
    JS_Put(descriptions, &aValue, "a", false);
    RValue made;
    ASSERT_TRUE(Invoke(object, "create", {Obj(proto), Obj(descriptions)}, &made));
    EXPECT_EQ(GetText(made.val.object, "a"), "1");
    // The described property must land on the new object and leave its prototype untouched.
    EXPECT_EQ(GetText(proto, "a"), "<unset>");
    EXPECT_EQ(JS_GetPrototype(made.val.object), proto);
    // Passing undefined explicitly is not the same as leaving the argument out: the call with one
    // argument above succeeds, this one throws.
    EXPECT_EQ(CallText(object, "create", {Obj(proto), JsUndefined()}), "throws TypeError: NoMessage");
    // The prototype must be an object or null; a number is refused.
    EXPECT_EQ(CallText(object, "create", {Num(3)}), "throws TypeError: NoMessage");
    // freeze, isFrozen, isSealed, isExtensible, keys.
    KXObjectBase* plain = JS_NewObject();
    RValue two = Num(2);
    JS_Put(plain, &two, "b", false);
    EXPECT_EQ(CallText(object, "isFrozen", {Obj(plain)}), "false");
    // The result is an array, and CallText shows an array as its joined elements, so one key
    // appears as b.
    EXPECT_EQ(CallText(object, "keys", {Obj(plain)}), "b");
    EXPECT_EQ(CallText(object, "freeze", {Obj(plain)}), "[object Object]");
    EXPECT_EQ(CallText(object, "isFrozen", {Obj(plain)}), "true");
    EXPECT_EQ(CallText(object, "isSealed", {Obj(plain)}), "true");
    EXPECT_EQ(CallText(object, "isExtensible", {Obj(plain)}), "false");
    RValue three = Num(3);
    // The last argument false asks for a silent refusal, so writing to the frozen property raises
    // nothing and the old value 2 remains.
    JS_Put(plain, &three, "b", false);
    EXPECT_EQ(GetText(plain, "b"), "2");
    EXPECT_EQ(CallText(object, "keys", {Num(1)}), "throws TypeError: NoMessage");
    EXPECT_EQ(CallText(object, "getPrototypeOf", {Obj(made.val.object)}), "[object Object]");
    // The prototype methods.
    RValue name = Str("b");
    EXPECT_EQ(CallText(Obj(plain), "hasOwnProperty", {name}), "true");
    // These two methods answer with the numbers 1 and 0, whereas hasOwnProperty gives a boolean,
    // hence the different expected texts.
    EXPECT_EQ(CallText(Obj(plain), "propertyIsEnumerable", {name}), "1");
    EXPECT_EQ(CallText(Obj(proto), "isPrototypeOf", {Obj(made.val.object)}), "1");
    EXPECT_EQ(CallText(Obj(plain), "isPrototypeOf", {Obj(made.val.object)}), "0");
    JS_Release(&name);
    JS_Release(&bare);
    JS_Release(&made);
}

// defineProperty and getOwnPropertyDescriptor check their object and property name alike; a name with no
// text form throws each one's own TypeError.
TEST_F(JsStdObjects, PropertyNameArguments) {
    // The first half shows a normal definition and its description; the second makes a property
    // name that cannot be turned into text and passes it to both methods.
    RValue object = Obj(Global("Object"));
    KXObjectBase* target = JS_NewObject();
    KXObjectBase* description = JS_NewObject();
    RValue seven = Num(7);
    JS_Put(description, &seven, "value", false);
    EXPECT_EQ(CallText(object, "defineProperty", {Obj(target), Str("p"), Obj(description)}), "[object Object]");
    EXPECT_EQ(GetText(target, "p"), "7");
    RValue found;
    ASSERT_TRUE(Invoke(object, "getOwnPropertyDescriptor", {Obj(target), Str("p")}, &found));
    ASSERT_TRUE(JS_IsObjectValue(&found));
    EXPECT_EQ(GetText(found.val.object, "value"), "7");
    JS_Release(&found);

    // Neither of its conversions callable: the name has no text.
    KXObjectBase* noText = JS_NewObject();
    RValue notCallable = Num(3);
    notCallable.flags = kJsAttrHidden;
    // Own properties named toString and valueOf hide the inherited functions. Since both hold the
    // number 3, converting the object has nothing it can call.
    JS_DefineOwnProperty(noText, "toString", &notCallable, false);
    JS_DefineOwnProperty(noText, "valueOf", &notCallable, false);
    struct Case {
        const char* method;
        std::vector<RValue> args;
        const char* expected;
    };
    // For each method one case gives a number where the object belongs and one gives the name
    // without text. In the second kind the object is valid, so the exception can come from the
    // name.
    const Case cases[] = {
        {"defineProperty", {Num(1), Str("p"), Obj(description)}, "throws TypeError: NoMessage"},
        {"defineProperty", {Obj(target), Obj(noText), Obj(description)}, "throws TypeError: NoMessage"},
        {"getOwnPropertyDescriptor", {Num(1), Str("p")}, "throws TypeError: NoMessage"},
        {"getOwnPropertyDescriptor", {Obj(target), Obj(noText)},
         "throws TypeError: Could not convert property name to a string"},
    };
    for (const Case& c : cases) EXPECT_EQ(CallText(object, c.method, c.args), c.expected) << c.method;
}

// Uses Math.max as the function under test, since its result shows which arguments arrived.
TEST_F(JsStdObjects, FunctionPrototype) {
    RValue math = Obj(Global("Math"));
    RValue max;
    JS_Get(math.val.object, &max, "max");
    EXPECT_EQ(CallText(max, "toString", {}), "function () {}");
    // The function prototype does not pass for a function here, so its toString refuses it with a
    // TypeError.
    EXPECT_EQ(CallText(Obj(g_Script.js.functionPrototype), "toString", {}), "throws TypeError: NoMessage");
    EXPECT_EQ(CallText(max, "apply", {Null(), Array({Num(4), Num(9), Num(2)})}), "9");
    // A list that is not an object is refused with its own message before max runs.
    EXPECT_EQ(CallText(max, "apply", {Null(), Num(5)}),
              "throws TypeError: Second argument to Function.prototype.apply is not an object");
    EXPECT_EQ(CallText(max, "call", {Null(), Num(4), Num(7)}), "7");
    // Without any argument max sees an empty list and gives -Infinity.
    EXPECT_EQ(CallText(max, "call", {}), "-Infinity");
    // A script-chosen length is refused before anything is allocated.
    KXObjectBase* fake = JS_NewObject();
    // 4e9 does not fit a signed 32-bit argument count.
    RValue huge = Num(4e9);
    JS_Put(fake, &huge, "length", false);
    // Confirms that the odd length really is on the object; otherwise the refusal below could have
    // some other cause, or not be tested at all.
    ASSERT_EQ(GetText(fake, "length"), "4000000000");
    // Sixteen characters reach as far as "throws RangeErro", enough to tell the error type without
    // fixing its message.
    EXPECT_EQ(CallText(max, "apply", {Null(), Obj(fake)}).substr(0, 16), "throws RangeErro");
    fake = JS_NewObject();
    RValue nan = Num(std::nan(""));
    JS_Put(fake, &nan, "length", false);
    ASSERT_EQ(GetText(fake, "length"), "NaN");
    EXPECT_EQ(CallText(max, "apply", {Null(), Obj(fake)}).substr(0, 16), "throws RangeErro");
    JS_Release(&max);
}

// Goes through the array methods that call back into a function or depend on holes, strict
// equality and "length".
TEST_F(JsStdObjects, ArrayMethods) {
    // Sorts and then joins the array that was passed in, not the returned value, so it also shows
    // that sorting happens in place.
    auto sorted = [&](RValue array, std::vector<RValue> args) {
        RValue out;
        EXPECT_TRUE(Invoke(array, "sort", std::move(args), &out));
        JS_Release(&out);
        return CallText(array, "join", {Str("|")});
    };
    // undefined sorts behind every value and joins as empty text, which leaves the trailing bar.
    EXPECT_EQ(sorted(Array({Num(3), JsUndefined(), Num(1)}), {}), "1|3|");
    EXPECT_EQ(sorted(Array({Str("b"), Str("a"), Str("B")}), {}), "B|a|b");
    // Without a comparison function elements are ordered by their text, so "10" comes before "9";
    // in the line above, capitals come before small letters for the same reason.
    EXPECT_EQ(sorted(Array({Num(10), Num(9), Num(1)}), {}), "1|10|9");
    // Answers 0.5 whatever the order of its arguments, which is no consistent ordering. The
    // expected b|a|c therefore depends on the steps of the sort itself, and a different algorithm
    // would change it.
    KXObjectBase* half = Native([](RValue& result, CInstance*, CInstance*, int32_t, RValue*) { Result_Real(result, 0.5); });
    EXPECT_EQ(sorted(Array({Str("a"), Str("b"), Str("c")}), {Obj(half)}), "b|a|c");
    // Reads val.real directly, so it may be used on arrays of real numbers and nothing else.
    KXObjectBase* numeric = Native([](RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
        Result_Real(result, args[0].val.real - args[1].val.real);
    });
    EXPECT_EQ(sorted(Array({Num(5), Num(1), Num(4), Num(2), Num(3)}), {Obj(numeric)}), "1|2|3|4|5");
    EXPECT_EQ(CallText(Array({Num(1)}), "sort", {Num(3)}),
              "throws TypeError: Could not call comparison function from Array.prototype.sort");
    // A long sorted run does not recurse natively.
    {
        std::vector<RValue> many;
        // Elements that are already in order are the classic bad case for a quicksort, where
        // splitting off one element at a time makes the depth grow with the length.
        RValue big = Array({});
        KXObjectBase* storage = JS_ArrayStorage(big.val.object);
        for (int i = 0; i < 20000; ++i) {
            RValue v = Num(i);
            JS_ArrayStorage_Put(storage, i, &v);
        }
        RValue out;
        EXPECT_TRUE(Invoke(big, "sort", {Obj(numeric)}, &out));
        // The storage fetched before the sort is read again afterwards, so the sort must keep
        // using it and not replace it.
        EXPECT_EQ(storage->values[0].val.real, 0);
        EXPECT_EQ(storage->values[19999].val.real, 19999);
    }
    // Adds 1000 whenever it is not given exactly three arguments, so a wrong argument count shows
    // up in the sum.
    KXObjectBase* add = Native([](RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
        Result_Real(result, args[0].val.real + args[1].val.real + (argc == 3 ? 0 : 1000));
    });
    // Without a start value the first element is used: 1 + 2 = 3, then 3 + 3 = 6. With 10 as the
    // start the result is 16.
    EXPECT_EQ(CallText(Array({Num(1), Num(2), Num(3)}), "reduce", {Obj(add)}), "6");
    EXPECT_EQ(CallText(Array({Num(1), Num(2), Num(3)}), "reduce", {Obj(add), Num(10)}), "16");
    // An empty array has nothing to start from, which is an error. With a start value, as in the
    // next check, that value comes back and the function is not called.
    EXPECT_EQ(CallText(Array({}), "reduce", {Obj(add)}), "throws TypeError: Reduce of empty array with no initial value");
    EXPECT_EQ(CallText(Array({}), "reduce", {Obj(add), Num(7)}), "7");
    // The array is empty and has no start value here as well, yet the message is about the
    // function, so that check comes first.
    EXPECT_EQ(CallText(Array({}), "reduce", {Num(1)}),
              "throws TypeError: Could not call comparison function from Array.prototype.reduce");
    // join's holes, undefined and null.
    EXPECT_EQ(CallText(Array({Num(1), Hole(), Num(3)}), "join", {}), "1,3");
    // Compare with the hole above: a hole in the middle disappears together with its separator,
    // while undefined keeps its place as empty text. A hole at the end still leaves a separator,
    // as the "1," case shows.
    EXPECT_EQ(CallText(Array({Num(1), JsUndefined(), Num(3)}), "join", {}), "1,,3");
    EXPECT_EQ(CallText(Array({Hole()}), "join", {}), "");
    EXPECT_EQ(CallText(Array({Num(1), Hole()}), "join", {}), "1,");
    EXPECT_EQ(CallText(Array({Num(1), Num(2)}), "toString", {}), "1,2");
    // indexOf is strict: an int32 1 is not the real 1.
    RValue int1;
    RValue_SetUndefined(&int1);
    // Num would give a real, so the 32-bit integer has to be made by hand.
    RValue_InitInt32(&int1, 1);
    EXPECT_EQ(CallText(Array({int1}), "indexOf", {Num(1)}), "-1");
    EXPECT_EQ(CallText(Array({Num(5), Num(1), Num(1)}), "indexOf", {Num(1)}), "1");
    EXPECT_EQ(CallText(Array({Num(5), Num(1), Num(1)}), "lastIndexOf", {Num(1)}), "2");
    EXPECT_EQ(CallText(Array({Num(1)}), "indexOf", {Num(1), Num(-1)}), "-1");
    // push and pop through "length".
    RValue pushed = Array({Num(1)});
    // push returns the new length, 3, not the array; the join after it shows that both values
    // arrived in order.
    EXPECT_EQ(CallText(pushed, "push", {Num(2), Num(3)}), "3");
    EXPECT_EQ(CallText(pushed, "join", {}), "1,2,3");
    EXPECT_EQ(CallText(pushed, "pop", {}), "3");
    // pop must lower the length as well as return the element.
    EXPECT_EQ(GetText(pushed.val.object, "length"), "2");
    EXPECT_EQ(CallText(Array({}), "pop", {}), "undefined");
    // every, some, map, filter.
    KXObjectBase* positive = Native([](RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
        Result_Bool(result, args[0].val.real > 0);
    });
    // With no elements the function is not needed: every is true and some is false.
    EXPECT_EQ(CallText(Array({}), "every", {Obj(positive)}), "true");
    EXPECT_EQ(CallText(Array({}), "some", {Obj(positive)}), "false");
    EXPECT_EQ(CallText(Array({Num(1), Num(-1)}), "every", {Obj(positive)}), "false");
    EXPECT_EQ(CallText(Array({Num(-1), Num(2)}), "some", {Obj(positive)}), "true");
    RValue filtered;
    ASSERT_TRUE(Invoke(Array({Num(-1), Num(2), Num(3)}), "filter", {Obj(positive)}, &filtered));
    // The kept elements are packed together from index 0.
    EXPECT_EQ(CallText(filtered, "join", {}), "2,3");
    KXObjectBase* twice = Native([](RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
        Result_Real(result, args[0].val.real * 2);
    });
    RValue mapped;
    ASSERT_TRUE(Invoke(Array({Num(1), Hole(), Num(3)}), "map", {Obj(twice)}, &mapped));
    // The hole is carried over without calling the function. Joining passes over it, so the length
    // of 3 is what proves that it is still there.
    EXPECT_EQ(CallText(mapped, "join", {}), "2,6");
    EXPECT_EQ(GetText(mapped.val.object, "length"), "3");
    // The missing function is reported even though an empty array would give it no work.
    EXPECT_EQ(CallText(Array({}), "map", {}), "throws TypeError: Could not call comparison function from Array.prototype.map");
    // Constructing: one argument is a count, a script-chosen huge count is a RangeError.
    RValue three = New("Array", {Num(3)});
    EXPECT_EQ(GetText(three.val.object, "length"), "3");
    RValue listed = New("Array", {Num(1), Num(2)});
    EXPECT_EQ(CallText(listed, "join", {}), "1,2");
    RValue arrayConstructor = Obj(Global("Array"));
    RValue minusOne = Num(-1);
    RValue refused;
    RValue_SetUndefined(&refused);
    {
        vmtest::ErrorCapture capture;
        // Called directly with a count of -1, with the capture around it to hold back the report
        // of the unhandled exception.
        JS_Construct(&refused, &arrayConstructor, 1, &minusOne);
    }
    EXPECT_EQ(ThrownMessage().substr(0, 10), "RangeError");
    g_Script.js.exceptionPending = false;
}

// Covers the methods that move or copy elements, then the difference between array literals and
// constructed arrays.
TEST_F(JsStdObjects, ArrayReshaping) {
    auto joined = [&](const RValue& array) { return CallText(array, "join", {Str("|")}); };
    RValue spliced = Array({Num(1), Num(2), Num(3), Num(4)});
    RValue removed;
    // From index 1 take out two elements and put 9 in their place; the removed ones, 2 and 3, come
    // back as a new array.
    ASSERT_TRUE(Invoke(spliced, "splice", {Num(1), Num(2), Num(9)}, &removed));
    EXPECT_EQ(joined(spliced), "1|9|4");
    EXPECT_EQ(joined(removed), "2|3");
    RValue grown = Array({Num(1), Num(2)});
    // Nothing is removed and two values go in, so the old element at index 1 has to move to index
    // 3 before its place is overwritten.
    ASSERT_TRUE(Invoke(grown, "splice", {Num(1), Num(0), Num(7), Num(8)}, &removed));
    EXPECT_EQ(joined(grown), "1|7|8|2");
    EXPECT_EQ(joined(removed), "");
    // A negative start counts from the end: 3 - 2 = 1, so the elements from index 1 on are copied.
    EXPECT_EQ(CallText(Array({Num(1), Num(2), Num(3)}), "slice", {Num(-2)}), "2,3");
    RValue sliced;
    ASSERT_TRUE(Invoke(Array({Num(1), Hole(), Num(3)}), "slice", {Num(0), Num(3)}, &sliced));
    EXPECT_EQ(GetText(sliced.val.object, "length"), "3");  // the hole stays a hole
    EXPECT_EQ(GetText(sliced.val.object, "1"), "<unset>");
    EXPECT_EQ(GetText(sliced.val.object, "2"), "3");
    RValue reversed = Array({Num(1), Hole(), Num(3), Num(4)});
    RValue same;
    ASSERT_TRUE(Invoke(reversed, "reverse", {}, &same));
    // reverse works in place and returns the very same object, not a copy.
    EXPECT_EQ(same.val.object, reversed.val.object);
    // Index 1 was a hole and its mirror, index 2, joins as an empty entry. A hole in the middle
    // would have been left out with its separator, so after reversing the place no longer behaves
    // as one.
    EXPECT_EQ(joined(reversed), "4|3||1");
    RValue shifted = Array({Num(1), Num(2)});
    EXPECT_EQ(CallText(shifted, "shift", {}), "1");
    EXPECT_EQ(joined(shifted), "2");
    RValue empty = Array({});
    EXPECT_EQ(CallText(empty, "shift", {}), "undefined");
    // Shifting an empty array must not take the length below 0.
    EXPECT_EQ(GetText(empty.val.object, "length"), "0");
    RValue unshifted = Array({Num(3)});
    // The new elements go in front in the order given, 1 then 2, and the new length is returned.
    EXPECT_EQ(CallText(unshifted, "unshift", {Num(1), Num(2)}), "3");
    EXPECT_EQ(joined(unshifted), "1|2|3");
    // concat: array items give their present elements, other items their text.
    RValue concatenated;
    ASSERT_TRUE(Invoke(Array({Num(1)}), "concat", {Num(2), Array({Num(1), Hole(), Num(3)})}, &concatenated));
    // One element of this, one for the number and two for the array, whose hole is dropped: 4, not
    // 5.
    EXPECT_EQ(GetText(concatenated.val.object, "length"), "4");
    EXPECT_EQ(joined(concatenated), "1|2|1|3");
    RValue second;
    JS_Get(concatenated.val.object, &second, "1");
    // The kind has to be checked, because joined text cannot tell the number 2 from the string
    // "2".
    EXPECT_EQ(RValue_Kind(&second), static_cast<uint32_t>(VALUE_STRING));
    JS_Release(&second);
    EXPECT_EQ(CallText(Array({Num(1), Null(), Num(2)}), "toLocaleString", {}), "1,,2");
    // The array-literal hook: enumerable elements, so keys lists them; the constructor's are hidden.
    RValue literal;
    RValue_SetUndefined(&literal);
    RValue items[2] = {Num(5), Num(6)};
    JS_NewArrayLiteral(literal, nullptr, nullptr, 2, items);
    EXPECT_EQ(CallText(Obj(Global("Object")), "keys", {literal}), "0,1");
    RValue constructed = New("Array", {Num(5), Num(6)});
    EXPECT_EQ(CallText(Obj(Global("Object")), "keys", {constructed}), "");
    EXPECT_EQ(CallText(Obj(Global("Array")), "isArray", {literal}), "true");
    EXPECT_EQ(CallText(Obj(Global("Array")), "isArray", {Obj(JS_NewObject())}), "false");
    // A missing argument counts as not an array and does not throw.
    EXPECT_EQ(CallText(Obj(Global("Array")), "isArray", {}), "false");
}

// The attribute rules of the Object statics and prototype methods at their edges: hidden and undefined
// properties, and properties already fixed in part.
TEST_F(JsStdObjects, ObjectAttributeEdges) {
    // Each group builds an object with chosen attribute bits through JS_SetOwn and asks one method
    // about it, so a rule can be checked apart from how scripts normally create properties.
    RValue object = Obj(Global("Object"));
    // Reads the attribute bits of an own property. Masking with kJsAttrAll removes any other flags
    // the value may carry, so the result compares directly with attribute constants.
    auto flagsOfOwn = [](KXObjectBase* o, const char* name) {
        RValue d;
        JS_GetOwnProperty(o, &d, name);
        const uint32_t flags = d.flags & kJsAttrAll;
        JS_Release(&d);
        return flags;
    };
    RValue one = Num(1);
    RValue undefined = JsUndefined();
    // isSealed looks at enumerable properties only: a hidden configurable one does not count.
    KXObjectBase* sealed = JS_NewObject();
    JS_SetOwn(sealed, "h", &one, kJsAttrHidden);
    // Extension is switched off first, so that the answer below depends on the property's
    // attributes and not on the object still being open.
    CallText(object, "preventExtensions", {Obj(sealed)});
    EXPECT_EQ(CallText(object, "isSealed", {Obj(sealed)}), "true");
    // isFrozen does not test the writable bit of a property holding undefined.
    KXObjectBase* frozen = JS_NewObject();
    // Enumerable and writable but not configurable: the writable bit is the one thing left that
    // could stop the object from counting as frozen.
    JS_SetOwn(frozen, "u", &undefined, RVALUE_FLAG_ENUMERABLE | RVALUE_FLAG_WRITABLE);
    CallText(object, "preventExtensions", {Obj(frozen)});
    EXPECT_EQ(CallText(object, "isFrozen", {Obj(frozen)}), "true");
    // freeze takes the writable bit of a property that was already not configurable.
    KXObjectBase* fixed = JS_NewObject();
    JS_SetOwn(fixed, "w", &one, RVALUE_FLAG_ENUMERABLE | RVALUE_FLAG_WRITABLE);
    EXPECT_EQ(CallText(object, "freeze", {Obj(fixed)}), "[object Object]");
    // Just the enumerable bit remains, so freezing does not pass over properties that were already
    // fixed in part.
    EXPECT_EQ(flagsOfOwn(fixed, "w"), RVALUE_FLAG_ENUMERABLE);
    // A property holding undefined is present to hasOwnProperty, not enumerable to propertyIsEnumerable.
    KXObjectBase* holder = JS_NewObject();
    JS_SetOwn(holder, "u", &undefined, kJsAttrAll);
    EXPECT_EQ(CallText(Obj(holder), "hasOwnProperty", {Str("u")}), "true");
    EXPECT_EQ(CallText(Obj(holder), "propertyIsEnumerable", {Str("u")}), "0");
    // [[Put]]: a property holding undefined is made anew (attributes 7); a writable one keeps its
    // attributes; a read-only one keeps its value and, asked to, throws.
    KXObjectBase* target = JS_NewObject();
    RValue five = Num(5);
    // Three properties with different starting states: undefined and writable, a number and
    // writable, a number and read-only. The same 5 is then written to each.
    JS_SetOwn(target, "u", &undefined, RVALUE_FLAG_WRITABLE);
    JS_SetOwn(target, "k", &one, RVALUE_FLAG_WRITABLE);
    JS_SetOwn(target, "r", &one, RVALUE_FLAG_ENUMERABLE);
    JS_Put(target, &five, "u", false);
    JS_Put(target, &five, "k", false);
    EXPECT_EQ(flagsOfOwn(target, "u"), kJsAttrAll);
    // The write changed the value to 5 but did not add the enumerable or configurable bit.
    EXPECT_EQ(flagsOfOwn(target, "k"), RVALUE_FLAG_WRITABLE);
    EXPECT_EQ(GetText(target, "k"), "5");
    g_Script.js.exceptionPending = false;
    {
        vmtest::ErrorCapture capture;
        // The last argument true asks for an exception when the write is refused; the writes above
        // pass false.
        JS_Put(target, &five, "r", true);
    }
    // Cleared before the reads below so that they do not run with an exception pending.
    // ThrownMessage can still give the text afterwards.
    g_Script.js.exceptionPending = false;
    EXPECT_EQ(GetText(target, "r"), "1");
    EXPECT_EQ(ThrownMessage(), "TypeError: NoMessage");
    // keys lists enumerable names only, getOwnPropertyNames every name.
    KXObjectBase* mixed = JS_NewObject();
    JS_SetOwn(mixed, "shown", &one, kJsAttrAll);
    JS_SetOwn(mixed, "hidden", &one, kJsAttrHidden);
    EXPECT_EQ(CallText(object, "keys", {Obj(mixed)}), "shown");
    const std::string names = CallText(object, "getOwnPropertyNames", {Obj(mixed)});
    // The order of the names is not part of the contract, so both are accepted.
    EXPECT_TRUE(names == "shown,hidden" || names == "hidden,shown") << names;
    // A name the object does not have gives undefined and no exception.
    EXPECT_EQ(CallText(object, "getOwnPropertyDescriptor", {Obj(mixed), Str("none")}), "undefined");
}

// freeze defines each element of an array as a named property through the plain objects' routine, so the
// elements themselves stay writable: an array literal frozen can still be written and is not reported frozen.
// An accessor property is described by the value its getter gives.
TEST_F(JsStdObjects, FrozenArraysAndDescribedAccessors) {
    // The first half freezes an array literal and tries a write; the second describes a property
    // that has a getter.
    RValue object = Obj(Global("Object"));
    RValue elements[2] = {Num(1), Num(2)};
    RValue literal;
    RValue_SetUndefined(&literal);
    JS_NewArrayLiteral(literal, nullptr, nullptr, 2, elements);
    ASSERT_TRUE(JS_IsObjectValue(&literal));
    // freeze returns the object it was given, so the text shown is that of the array, its joined
    // elements.
    EXPECT_EQ(CallText(object, "freeze", {literal}), "1,2");
    RValue nine = Num(9);
    JS_Put(literal.val.object, &nine, "0", false);
    EXPECT_EQ(GetText(literal.val.object, "0"), "9");
    EXPECT_EQ(CallText(object, "isFrozen", {literal}), "false");
    // Extension is switched off all the same, so the array is closed to growth although its
    // elements still change.
    EXPECT_EQ(CallText(object, "isExtensible", {literal}), "false");

    KXObjectBase* getter = Native([](RValue& result, CInstance*, CInstance*, int32_t, RValue*) { Result_Real(result, 42); });
    KXObjectBase* description = JS_NewObject();
    RValue get = Obj(getter);
    // The description has a getter and no value, which makes the property an accessor.
    JS_Put(description, &get, "get", false);
    KXObjectBase* target = JS_NewObject();
    ASSERT_EQ(CallText(object, "defineProperty", {Obj(target), Str("a"), Obj(description)}), "[object Object]");
    RValue described;
    ASSERT_TRUE(Invoke(object, "getOwnPropertyDescriptor", {Obj(target), Str("a")}, &described));
    ASSERT_TRUE(JS_IsObjectValue(&described));
    EXPECT_EQ(GetText(described.val.object, "value"), "42");
    // The description returned holds the getter's result, 42, as a plain value and does not pass
    // the getter itself on.
    EXPECT_EQ(GetText(described.val.object, "get"), "<unset>");
    JS_Release(&described);
    JS_Release(&literal);
}

// defineProperties and create take a properties object only: a number or a text is not wrapped into one
// (the debug console says so), and each throws.
TEST_F(JsStdObjects, PropertiesMustBeAnObject) {
    // The exception is the same in all five cases, so the note on the debug console is what
    // separates a number, a text, and undefined or null.
    RValue object = Obj(Global("Object"));
    const struct {
        const char* method;
        RValue properties;
        const char* note;  // "" for none
    } cases[] = {
        {"defineProperties", Num(5), "should be converting this to a Boolean or Number but they don't exist yet\n"},
        {"defineProperties", Str("ab"), "should be converting this to a String but they don't exist yet\n"},
        {"defineProperties", JsUndefined(), ""},
        {"create", Num(5), "should be converting this to a Boolean or Number but they don't exist yet\n"},
        {"create", Null(), ""},
    };
    for (const auto& c : cases) {
        KXObjectBase* target = JS_NewObject();
        // Made anew for each case and before the call, so its text holds the output of this call
        // alone.
        cltest::DebugConsoleCapture console;
        const std::string thrown = CallText(object, c.method, {Obj(target), c.properties});
        EXPECT_EQ(thrown, "throws TypeError: NoMessage") << c.method << " " << c.note;
        EXPECT_EQ(console.text, c.note) << c.method;
    }
}

// typeof by the kind of its value: integers are numbers, an object is a function when it has a call entry
// whatever that holds, and the engine's own kinds are unknown.
TEST_F(JsStdObjects, TypeOfKinds) {
    auto typeOf = [](RValue v) {
        RValue out;
        RValue_SetUndefined(&out);
        JS_TypeOf(out, nullptr, nullptr, 1, &v);
        const char* text = RValue_GetCString(&out);
        std::string shown = text ? text : "<none>";
        JS_Release(&out);
        return shown;
    };
    RValue wide;
    RValue_SetUndefined(&wide);
    // Built by hand because Num makes reals; a 64-bit integer must also be called a number.
    wide.kind = VALUE_INT64;
    wide.val.int64 = 5;
    KXObjectBase* callEntryOnly = JS_NewObject();
    RValue null = Null();
    // The entry is there but holds null, so this object cannot actually be called. Its presence
    // alone makes the type "function".
    JS_SetOwn(callEntryOnly, "[[Call_Cpp]]", &null, 0);
    RValue pointer;
    RValue_SetUndefined(&pointer);
    // A raw pointer stands for the kinds that scripts have no name for.
    pointer.kind = VALUE_PTR;
    pointer.val.pointer = nullptr;
    const struct {
        RValue value;
        const char* type;
    } cases[] = {
        {wide, "number"},       {Boolean(true), "boolean"},         {Hole(), "undefined"},
        {Null(), "object"},     {Obj(callEntryOnly), "function"},  {pointer, "[[unknown]]"},
    };
    for (const auto& c : cases) EXPECT_EQ(typeOf(c.value), c.type) << c.type;
}

}  // namespace
}  // namespace jstest
