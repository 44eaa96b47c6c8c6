// Conversions and comparisons of the object layer against tables whose expected values come from the
// standard's algorithms (taken from a reference engine once; no engine runs here).
#include "js_core_fixture.h"

namespace {

using namespace jstest;

// Feeds tables of values through the JS_ conversions and comparisons and checks both the status
// code and the result. Conversions write to an out parameter and return JS_DONE, so most tests
// preset the output to a value that can't be a right answer. Values made by Str hold a reference
// and are released after use; plain numbers need no release. The two 16 by 16 tables share
// TableValue, whose order fixes the meaning of their rows and columns.
class JsCoreConvert : public JsCoreTest {};

TEST_F(JsCoreConvert, StringToNumber) {
    // Surrounding white space is skipped, including U+2028 and U+00A0, and text with nothing else
    // in it gives 0. What remains must be a number as a whole: "-12.5e1" gives -125, but "12px"
    // and "1 2" give NaN. Hexadecimal works only without a sign, so "0x1A" is 26 and "-0x10" is
    // NaN.
    struct Case {
        const char* text;
        double expected;  // NaN where the text is not a number
    } cases[] = {
        {" 12 ", 12},        {"", 0},           {"   ", 0},        {"0x1A", 26},        {"0XfF", 255},
        {"0xG", NAN},        {"12px", NAN},     {"Infinity", INFINITY}, {"+Infinity", INFINITY},
        {"-Infinity", -INFINITY}, {"-12.5e1", -125}, {"infinity", NAN}, {"\u2028 7 \u2028", 7},
        {".5", 0.5},         {"5.", 5},         {"1e", NAN},        {"+.5", 0.5},        {"-0x10", NAN},
        {"1e400", INFINITY}, {"\u00a0 3", 3},   {"0.1e-2", 0.001},  {"00012", 12},       {"- 1", NAN},
        {"12e+2", 1200},     {"+", NAN},        {".", NAN},         {"1 2", NAN},
        // After a sign the number is decimal too: no hexadecimal or C-library infinity forms.
        {"-inf", NAN},       {"+INFINITY", NAN}, {"+0x1p4", NAN},   {"-0x", NAN},        {"-nan", NAN},
    };
    for (const Case& c : cases) {
        // Starts at -99, which no case expects, so a conversion that reports success without
        // writing a result fails.
        RValue text = Str(c.text), number = Num(-99);
        ASSERT_EQ(JS_ToNumber(&number, &text), JS_DONE) << c.text;
        EXPECT_EQ(RValue_Kind(&number), VALUE_REAL);
        // NaN does not equal itself, so EXPECT_EQ could not confirm it.
        if (std::isnan(c.expected)) EXPECT_TRUE(std::isnan(number.val.real)) << '"' << c.text << '"';
        else EXPECT_EQ(number.val.real, c.expected) << '"' << c.text << '"';
        JS_Release(&text);
    }
}

TEST_F(JsCoreConvert, NumberToString) {
    // The rows sit on both sides of the switch to exponent form: 1e20 is written out in digits and
    // 1e21 is not, 0.000001 is written out and 1e-7 is not. Digits are the fewest that read back
    // as the same double, and negative zero loses its sign.
    struct Case {
        double value;
        const char* expected;
    } cases[] = {
        {0.1, "0.1"},           {1e21, "1e+21"},         {1e-7, "1e-7"},       {123456789012345680000.0, "123456789012345680000"},
        {-1.5, "-1.5"},         {1.0 / 3, "0.3333333333333333"}, {5e-324, "5e-324"},
        {1.7976931348623157e308, "1.7976931348623157e+308"}, {100, "100"}, {1e20, "100000000000000000000"},
        {0.000001, "0.000001"}, {-0.0, "0"},             {NAN, "NaN"},         {INFINITY, "Infinity"},
        {-INFINITY, "-Infinity"}, {1.5e-10, "1.5e-10"}, {123e-20, "1.23e-18"},
    };
    for (const Case& c : cases) EXPECT_EQ(JsText(Num(c.value)), c.expected) << c.value;
    // Integers are stored in kinds of their own, apart from the real numbers in the table, so
    // their conversion to text is checked separately.
    RValue i = JsUndefined();
    RValue_InitInt32(&i, 5);
    EXPECT_EQ(JsText(i), "5");
    RValue l = JsUndefined();
    RValue_InitInt64(&l, -7);
    EXPECT_EQ(JsText(l), "-7");
    EXPECT_EQ(JsText(JsUndefined()), "undefined");
    EXPECT_EQ(JsText(Null()), "null");
    EXPECT_EQ(JsText(Boolean(true)), "true");
}

TEST_F(JsCoreConvert, IntegerConversions) {
    // The value is first cut towards zero and then taken modulo 2^32 = 4294967296. 4294967301
    // leaves 5 in both columns. -1.5 becomes -1, which is 4294967295 unsigned. -2147483649 plus
    // 2^32 is 2147483647, which fits both ranges. NaN and infinity give 0.
    struct Case {
        double value;
        double int32;
        double uint32;
    } cases[] = {
        {2147483648.0, -2147483648.0, 2147483648.0}, {4294967295.0, -1, 4294967295.0}, {-1.5, -1, 4294967295.0},
        {4294967301.0, 5, 5}, {-1, -1, 4294967295.0}, {1e20, 1661992960, 1661992960},
        {-2147483649.0, 2147483647, 2147483647}, {3.7, 3, 3}, {-0.2, 0, 0}, {NAN, 0, 0}, {INFINITY, 0, 0},
    };
    for (const Case& c : cases) {
        RValue v = Num(c.value), out = JsUndefined();
        ASSERT_EQ(JS_ToInt32(&out, &v), JS_DONE);
        // The results arrive as real numbers even for the integer conversions, which is why the
        // table holds doubles.
        EXPECT_EQ(out.val.real, c.int32) << c.value;
        ASSERT_EQ(JS_ToUint32(&out, &v), JS_DONE);
        EXPECT_EQ(out.val.real, c.uint32) << c.value;
    }
    // Cuts towards zero, so -3.9 gives -3 and not -4. The cast to a const reference allows the
    // address of a temporary to be taken; it lives until the end of the statement.
    EXPECT_EQ(JS_ToInteger(&(const RValue&)Num(-3.9)), -3);
    RValue nan = Num(NAN);
    EXPECT_EQ(JS_ToInteger(&nan), 0);
}

TEST_F(JsCoreConvert, Booleans) {
    // A text is false only when it is empty. "0" is true, although the same text converted to a
    // number would be 0.
    RValue zeroText = Str("0"), empty = Str("");
    RValue minusOne = JsUndefined();
    RValue_InitInt64(&minusOne, -1);
    EXPECT_TRUE(JS_ToBoolean(&zeroText));
    EXPECT_FALSE(JS_ToBoolean(&empty));
    EXPECT_TRUE(JS_ToBoolean(&minusOne));
    RValue nan = Num(NAN), zero = Num(-0.0), object = Obj(JS_NewObject());
    EXPECT_FALSE(JS_ToBoolean(&nan));
    EXPECT_FALSE(JS_ToBoolean(&zero));
    EXPECT_TRUE(JS_ToBoolean(&object));
    EXPECT_FALSE(JS_ToBoolean(&(const RValue&)JsUndefined()));
    EXPECT_FALSE(JS_ToBoolean(&(const RValue&)Null()));
    // A Boolean object of false is an object, so it is true in a condition.
    RValue wrapped = Obj(JS_NewBoolean(false));
    EXPECT_TRUE(JS_ToBoolean(&wrapped));
    JS_Release(&zeroText);
    JS_Release(&empty);
}

// The values of the equality and ordering tables, in their rows' and columns' order.
RValue TableValue(int32_t i) {
    // Each call makes a fresh value, and the caller releases it. The position of a case is its row
    // and column in both tables below, so a new or moved value means changing kTableSize and both
    // tables too.
    switch (i) {
        case 0: return JsUndefined();
        case 1: return Null();
        case 2: return Boolean(true);
        case 3: return Boolean(false);
        case 4: return Num(0);
        case 5: return Num(-0.0);
        case 6: return Num(1);
        case 7: return Num(NAN);
        case 8: return Num(INFINITY);
        case 9: return Str("");
        case 10: return Str("0");
        case 11: return Str("1");
        case 12: return Str(" 1 ");
        case 13: return Str("a");
        case 14: return Str("ab");
        default: return Str("b");
    }
}
// Fifteen numbered cases plus the default, which serves index 15.
constexpr int32_t kTableSize = 16;

TEST_F(JsCoreConvert, AbstractEqualityTable) {
    // Row x, column y: x == y.
    const char* const expected[kTableSize] = {
        "1100000000000000", "1100000000000000", "0010001000011000", "0001110001100000",
        "0001110001100000", "0001110001100000", "0010001000011000", "0000000000000000",
        "0000000010000000", "0001110001000000", "0001110000100000", "0010001000010000",
        "0010001000001000", "0000000000000100", "0000000000000010", "0000000000000001",
    };
    // Runs through each pair in both orders, so an operand order that changes the answer shows up
    // as well.
    for (int32_t i = 0; i < kTableSize; i++) {
        for (int32_t j = 0; j < kTableSize; j++) {
            RValue x = TableValue(i), y = TableValue(j), out = Num(-1);
            ASSERT_EQ(JS_AbstractEquals(&out, &x, &y), JS_DONE);
            EXPECT_EQ(out.val.real, expected[i][j] == '1' ? 1.0 : 0.0) << "row " << i << " column " << j;
            JS_Release(&x);
            JS_Release(&y);
        }
    }
}

TEST_F(JsCoreConvert, RelationalTable) {
    // Row x, column y: x < y as 1 or 0, u when a NaN takes part.
    const char* const expected[kTableSize] = {
        "uuuuuuuuuuuuuuuu", "u010001u10011uuu", "u000000u10000uuu", "u010001u10011uuu",
        "u010001u10011uuu", "u010001u10011uuu", "u000000u10000uuu", "uuuuuuuuuuuuuuuu",
        "u000000u00000uuu", "u010001u10111111", "u010001u10010111", "u000000u10000111",
        "u000000u10110111", "uuuuuuuuu0000011", "uuuuuuuuu0000001", "uuuuuuuuu0000000",
    };
    for (int32_t i = 0; i < kTableSize; i++) {
        for (int32_t j = 0; j < kTableSize; j++) {
            RValue x = TableValue(i), y = TableValue(j), out = Num(-1);
            ASSERT_EQ(JS_AbstractRelationalCompare(&out, &x, &y, true), JS_DONE);
            // An undefined result means that the two can't be ordered, and it must stay distinct
            // from false, so it is tested before the number is read.
            char got = RValue_Kind(&out) == VALUE_UNDEFINED ? 'u' : out.val.real != 0.0 ? '1' : '0';
            EXPECT_EQ(got, expected[i][j]) << "row " << i << " column " << j;
            JS_Release(&x);
            JS_Release(&y);
        }
    }
}

TEST_F(JsCoreConvert, StrictEquality) {
    RValue one = Num(1), intOne = JsUndefined(), nan = Num(NAN), zero = Num(0), negativeZero = Num(-0.0);
    // Stored as an integer while the other 1 is a real number. Strict comparison here looks at the
    // stored kind too, so the two are not equal.
    RValue_InitInt32(&intOne, 1);
    EXPECT_FALSE(JS_StrictEquals(&one, &intOne)) << "different kinds";
    EXPECT_FALSE(JS_StrictEquals(&nan, &nan));
    EXPECT_TRUE(JS_StrictEquals(&zero, &negativeZero));
    RValue a = Obj(JS_NewObject()), b = Obj(JS_NewObject());
    EXPECT_TRUE(JS_StrictEquals(&a, &a));
    EXPECT_FALSE(JS_StrictEquals(&a, &b)) << "equal contents, different objects";
    RValue out = Num(-1);
    // Loose equality does not look inside objects either: with an object on both sides only
    // identity counts, and neither is converted.
    ASSERT_EQ(JS_AbstractEquals(&out, &a, &b), JS_DONE);
    EXPECT_EQ(out.val.real, 0.0);
}

CL_BUILTIN(ReturnFive) { Result_Real(result, 5); }
// Returns the object it was called on, so as a valueOf it gives no primitive. The old result is
// released before it is overwritten.
CL_BUILTIN(ReturnSelf) {
    Result_Release(result);
    JS_MakeObjectValue(&result, JS_SelfObject(self));
}
CL_BUILTIN(ReturnText) { Result_String(result, "txt"); }

TEST_F(JsCoreConvert, ObjectsThroughDefaultValue) {
    // valueOf gives 5: the object equals 5 and converts to 5.
    KXObjectBase* object = JS_NewObject();
    RValue method = Obj(Native(ReturnFive));
    // The property's attributes travel in the flags of the value, so they are set before the
    // property is defined from it.
    method.flags = kJsAttrHidden;
    ASSERT_EQ(JS_DefineOwnProperty(object, "valueOf", &method, false), 1);
    RValue value = Obj(object), five = Num(5), out = Num(-1);
    // An object against a number is converted first: valueOf gives 5, and 5 equals 5.
    ASSERT_EQ(JS_AbstractEquals(&out, &value, &five), JS_DONE);
    EXPECT_EQ(out.val.real, 1.0);
    RValue number = JsUndefined();
    ASSERT_EQ(JS_ToNumber(&number, &value), JS_DONE);
    EXPECT_EQ(number.val.real, 5);

    // valueOf giving an object and no callable toString: no primitive (code 1), and == throws.
    KXObjectBase* stubborn = JS_NewObject();
    RValue self = Obj(Native(ReturnSelf));
    self.flags = kJsAttrHidden;
    JS_DefineOwnProperty(stubborn, "valueOf", &self, false);
    // A property of its own named toString hides an inherited one. Since 3 can't be called, it is
    // passed over, and with valueOf returning an object there is nothing left to try.
    RValue notCallable = Num(3);
    notCallable.flags = kJsAttrHidden;
    JS_DefineOwnProperty(stubborn, "toString", &notCallable, false);
    RValue primitive;
    EXPECT_EQ(JS_Object_DefaultValue(stubborn, &primitive, VALUE_REAL), JS_NO_PRIMITIVE);
    JS_Release(&primitive);

    // Dates ask toString first without a hint; other objects valueOf.
    KXObjectBase* date = JS_NewDate(0);
    RValue text = Obj(Native(ReturnText));
    text.flags = kJsAttrHidden;
    JS_DefineOwnProperty(date, "toString", &text, false);
    // The date gets both methods, so the result tells which was asked first: "txt" comes from
    // toString, 5 would come from valueOf.
    JS_DefineOwnProperty(date, "valueOf", &method, false);
    ASSERT_EQ(JS_Object_DefaultValue(date, &primitive, VALUE_UNDEFINED), JS_DONE);
    EXPECT_EQ(JsText(primitive), "txt");
    JS_Release(&primitive);
    // This object already has the valueOf that returns 5. Adding toString gives it the same pair
    // as the date, and the same call without a hint now gives "5".
    JS_DefineOwnProperty(object, "toString", &text, false);
    ASSERT_EQ(JS_Object_DefaultValue(object, &primitive, VALUE_UNDEFINED), JS_DONE);
    EXPECT_EQ(JsText(primitive), "5");
    JS_Release(&primitive);
}

TEST_F(JsCoreConvert, ToObjectWrapsPrimitives) {
    RValue out;
    RValue t = Boolean(true);
    ASSERT_EQ(F_JS_ToObject(&out, &t), JS_DONE);
    ASSERT_TRUE(JS_IsObjectValue(&out));
    EXPECT_EQ(std::string(JS_GetClass(out.val.object)), "Boolean");
    // The wrapped value reads as "1", whereas the text of a plain true is "true".
    EXPECT_EQ(GetText(out.val.object, "[[PrimitiveValue]]"), "1");
    RValue s = Str("abc");
    ASSERT_EQ(F_JS_ToObject(&out, &s), JS_DONE);
    // The wrapper of a text offers its length as a property, 3 for "abc".
    EXPECT_EQ(GetText(out.val.object, "length"), "3");
    // Undefined and null have no object form, so the call reports a code instead of JS_DONE. It is
    // the same code that JS_Object_DefaultValue gives when no primitive is found.
    EXPECT_EQ(F_JS_ToObject(&out, &(const RValue&)JsUndefined()), JS_NO_PRIMITIVE);
    EXPECT_EQ(F_JS_ToObject(&out, &(const RValue&)Null()), JS_NO_PRIMITIVE);
    JS_Release(&s);
}

}  // namespace
