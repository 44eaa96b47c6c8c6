// Type tests and array built-ins, called through the function table.
#include <gtest/gtest.h>

#include <cstring>

#include "builtins_call.h"
#include "script/array.h"

namespace {

using namespace builtintest;

// A one-row array [values...] held by one value; the test releases it.
RValue MakeArray(std::initializer_list<double> values) {
    RValue a = Undefined();
    int32_t i = 0;
    for (double d : values) {
        RValue element = Real(d);
        Array_SetElement(&a, &element, i++);
    }
    return a;
}

double ElementOf(RValue& a, int32_t index) {
    RValue* element = Array_GetElementPointer(&a, index);
    return element && RValue_Kind(element) == VALUE_REAL ? element->val.real : -999;
}

TEST(BuiltinTypeTests, EachTestAnswersOnlyForItsKind) {
    struct Case {
        const char* name;
        uint32_t kind;
    } tests[] = {{"is_real", VALUE_REAL},     {"is_string", VALUE_STRING}, {"is_array", VALUE_ARRAY},
                 {"is_ptr", VALUE_PTR},       {"is_vec3", VALUE_VEC3},     {"is_undefined", VALUE_UNDEFINED},
                 {"is_int32", VALUE_INT32},   {"is_vec4", VALUE_VEC4},     {"is_matrix", VALUE_MATRIX},
                 {"is_int64", VALUE_INT64},   {"is_bool", VALUE_BOOL}};
    RValue array = MakeArray({1});
    std::vector<RValue> samples = {Real(1),  String(""),        Share(array), Pointer(0x1234), Kind(VALUE_VEC3),
                                   Undefined(), Int32(5),       Kind(VALUE_VEC4), Kind(VALUE_MATRIX),
                                   Int64(5), Bool(true),        EmptyString()};
    for (const Case& test : tests) {
        for (const RValue& sample : samples) {
            Result r = Call(test.name, {Share(sample)});
            EXPECT_EQ(r.kind(), VALUE_REAL) << test.name;  // a real, never a bool
            EXPECT_EQ(r.real(), RValue_Kind(&sample) == test.kind ? 1.0 : 0.0)
                << test.name << " of kind " << RValue_Kind(&sample);
        }
    }
    for (RValue& sample : samples) RValue_Free(&sample);
    RValue_Free(&array);
    // A call without its argument reads undefined and never reads past the count.
    EXPECT_EQ(CallReal("is_undefined"), 1.0);
    EXPECT_EQ(CallReal("is_real"), 0.0);
}

TEST(BuiltinArrays, WritesChangeTheSharedArrayInPlace) {
    RValue a = MakeArray({1, 2, 3});
    RValue other = Share(a);  // a second variable holding the same array
    EXPECT_EQ(CallReal("array_set", {Share(a), Real(1), Real(9)}), 0.0);
    EXPECT_EQ(ElementOf(a, 1), 9);
    EXPECT_EQ(ElementOf(other, 1), 9);
    EXPECT_EQ(a.val.array, other.val.array);  // no copy was taken

    // Growth: the elements between are real 0.
    Call("array_set", {Share(a), Real(5), Real(7)});
    EXPECT_EQ(CallReal("array_length_1d", {Share(a)}), 6);
    EXPECT_EQ(ElementOf(other, 3), 0);
    EXPECT_EQ(ElementOf(other, 4), 0);
    EXPECT_EQ(ElementOf(other, 5), 7);
    RValue_Free(&other);
    RValue_Free(&a);
}

TEST(BuiltinArrays, PreAndPostFormsGiveTheNewAndTheOldElement) {
    RValue a = MakeArray({1, 2, 3});
    EXPECT_EQ(CallReal("array_set_post", {Share(a), Real(0), Real(5)}), 1);
    EXPECT_EQ(ElementOf(a, 0), 5);
    Result pre = Call("array_set_pre", {Share(a), Real(0), String("six")});
    EXPECT_EQ(pre.text(), "six");
    RValue* element = Array_GetElementPointer(&a, 0);
    ASSERT_EQ(RValue_Kind(element), VALUE_STRING);
    EXPECT_EQ(pre.value().val.string, element->val.string);  // shared, not copied

    EXPECT_EQ(CallReal("array_set_2D_post", {Share(a), Real(1), Real(2), Real(8)}), 0);  // old: absent
    EXPECT_EQ(CallReal("array_set_2D_pre", {Share(a), Real(1), Real(2), Real(4)}), 4);
    EXPECT_EQ(CallReal("array_get_2D", {Share(a), Real(1), Real(2)}), 4);
    EXPECT_EQ(CallReal("array_set_2D_post", {Share(a), Real(1), Real(2), Real(1)}), 4);
    RValue_Free(&a);
}

TEST(BuiltinArrays, IndexesPackRowAndColumn) {
    RValue a = MakeArray({10});
    Call("array_set_2D", {Share(a), Real(1), Real(0), Real(20)});
    Call("array_set_2D", {Share(a), Real(2), Real(3), Real(30)});
    // A one-dimensional index of 32000 lands in row 1, as the interpreter's own indexing does.
    EXPECT_EQ(CallReal("array_get", {Share(a), Real(32000)}), 20);
    EXPECT_EQ(CallReal("array_get", {Share(a), Real(64003)}), 30);
    // A column of 32000 likewise spills into the next row.
    EXPECT_EQ(CallReal("array_get_2D", {Share(a), Real(0), Real(32000)}), 20);
    EXPECT_EQ(CallReal("array_height_2d", {Share(a)}), 3);
    EXPECT_EQ(CallReal("array_length_2d", {Share(a), Real(2)}), 4);
    EXPECT_EQ(CallReal("array_length_2d", {Share(a), Real(7)}), 0);
    EXPECT_EQ(CallReal("array_length_2d", {Share(a), Real(-1)}), 0);
    RValue_Free(&a);
}

TEST(BuiltinArrays, OutsideReadsAndRefusedWritesLeaveTheArrayAlone) {
    RValue a = MakeArray({1, 2, 3});
    g_Script.values.ArrayIndexError = {};
    EXPECT_EQ(CallReal("array_get", {Share(a), Real(-1)}), 0);
    EXPECT_EQ(g_Script.values.ArrayIndexError.failed, 1);
    EXPECT_EQ(CallReal("array_get", {Share(a), Real(3)}), 0);
    Call("array_set", {Share(a), Real(-1), Real(4)});
    EXPECT_EQ(CallReal("array_length_1d", {Share(a)}), 3);
    EXPECT_EQ(CallReal("array_height_2d", {Share(a)}), 1);

    // Forms that insist on an exact count do nothing with another.
    struct Case {
        const char* name;
        std::vector<double> extra;  // arguments after the array
    } wrongCounts[] = {{"array_set", {0, 5, 5}},           {"array_set", {0}},
                       {"array_set_pre", {0, 5, 5}},       {"array_set_2D", {0, 0}},
                       {"array_set_2D_pre", {0, 0, 5, 5}}, {"array_set_2D_post", {0, 0}},
                       {"array_get_2D", {0, 0, 0}},        {"array_height_2d", {0}}};
    for (const Case& c : wrongCounts) {
        std::vector<RValue> args = {Share(a)};
        for (double d : c.extra) args.push_back(Real(d));
        EXPECT_EQ(CallReal(c.name, std::move(args)), 0) << c.name;
        EXPECT_EQ(ElementOf(a, 0), 1) << c.name;
    }
    RValue_Free(&a);
}

// An index that converts to the no-index marker (-2^31, and every number outside int32, which converts to it)
// names the whole array: a read gives the array itself, and a write of the whole array through an element
// write puts nothing anywhere. A plain index is the control.
TEST(BuiltinArrays, TheNoIndexMarkerNamesTheWholeArray) {
    struct Form {
        const char* name;
        bool twoD;           // row 0 and the index as the column
        const char* marked;  // result for a marked index: "a" is the array itself
        const char* plain;   // result for index 1
    } forms[] = {{"array_get", false, "a", "2"},          {"array_get_2D", true, "a", "2"},
                 {"array_set", false, "0", "0"},          {"array_set_2D", true, "0", "0"},
                 {"array_set_pre", false, "9", "9"},      {"array_set_2D_pre", true, "9", "9"},
                 {"array_set_post", false, "a", "2"},     {"array_set_2D_post", true, "a", "2"}};
    const double marked[] = {-2147483648.0, 2147483648.0, -2147483649.0, 1e10};
    auto describe = [](const Result& r, const RValue& a) {
        if (r.kind() == VALUE_ARRAY) return std::string(r.value().val.array == a.val.array ? "a" : "another array");
        return r.kind() == VALUE_REAL ? std::to_string(static_cast<int>(r.real())) : "<kind " + std::to_string(r.kind()) + ">";
    };
    for (const Form& form : forms) {
        for (double index : marked) {
            SCOPED_TRACE(std::string(form.name) + " at " + std::to_string(index));
            RValue a = MakeArray({1, 2, 3});
            std::vector<RValue> args = {Share(a)};
            if (form.twoD) args.push_back(Real(0));
            args.push_back(Real(index));
            if (strstr(form.name, "set")) args.push_back(Real(9));
            EXPECT_EQ(describe(Call(form.name, std::move(args)), a), form.marked);
            EXPECT_EQ(CallReal("array_height_2d", {Share(a)}), 1);
            EXPECT_EQ(CallReal("array_length_1d", {Share(a)}), 3);
            EXPECT_EQ(ElementOf(a, 0) * 100 + ElementOf(a, 1) * 10 + ElementOf(a, 2), 123);
            ASSERT_EQ(a.val.array->refCount, 1);  // a result that shared the array has let it go
            RValue_Free(&a);
        }
        SCOPED_TRACE(std::string(form.name) + " at 1");
        RValue a = MakeArray({1, 2, 3});
        std::vector<RValue> args = {Share(a)};
        if (form.twoD) args.push_back(Real(0));
        args.push_back(Real(1));
        if (strstr(form.name, "set")) args.push_back(Real(9));
        EXPECT_EQ(describe(Call(form.name, std::move(args)), a), form.plain);
        EXPECT_EQ(ElementOf(a, 1), strstr(form.name, "set") ? 9 : 2);
        RValue_Free(&a);
    }
    // A packed row and column that come to the marker name the whole array too: -67108 * 32000 - 27648.
    RValue a = MakeArray({1, 2, 3});
    EXPECT_EQ(describe(Call("array_get_2D", {Share(a), Real(-67108), Real(-27648)}), a), "a");
    // Not an array: the marker reads the value itself, where an element index is fatal.
    EXPECT_EQ(CallReal("array_set_post", {Real(4), Real(3e9), Real(1)}), 4);
    RValue_Free(&a);
}

TEST(BuiltinArrays, NonArraysGiveZero) {
    const char* names[] = {"array_length_1d", "array_height_2d", "array_get", "array_set", "array_set_pre"};
    for (const char* name : names) {
        EXPECT_EQ(CallReal(name, {String("abc"), Real(0), Real(1)}), 0) << name;
        EXPECT_EQ(CallReal(name, {Real(4), Real(0), Real(1)}), 0) << name;
    }
    EXPECT_EQ(CallReal("array_length_1d"), 0);
    EXPECT_EQ(CallReal("array_length_2d", {EmptyString(), Real(0)}), 0);
    // An array value without a record has no rows.
    EXPECT_EQ(CallReal("array_length_1d", {Kind(VALUE_ARRAY)}), 0);
}

TEST(BuiltinArraysDeathTest, PostFormIndexesWhateverItIsGiven) {
    EXPECT_EXIT(Call("array_set_post", {Real(4), Real(0), Real(1)}), testing::ExitedWithCode(1),
                "trying to index a variable which is not an array");
}

TEST(BuiltinArraysDeathTest, NonNumericIndexIsFatal) {
    RValue a = MakeArray({1});
    EXPECT_EXIT(Call("array_get", {Share(a), Undefined()}), testing::ExitedWithCode(1), "");
    RValue_Free(&a);
}

}  // namespace
