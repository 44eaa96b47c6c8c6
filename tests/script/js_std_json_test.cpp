// JSON.parse over the parsing corpus, the global parseInt and parseFloat, toISOString and the Date
// constructor of the standard set-up.
#include <gtest/gtest.h>

#include <dirent.h>

#include <cmath>
#include <string>
#include <vector>

#include "js_std_fixture.h"
#include "script/js_json.h"
#include "support/test_support.h"

namespace jstest {
namespace {

using JsStdJson = JsStdTest;

// The JSON test suite's parsing corpus, kept in the fixtures with its licence.
const std::string kCorpus = std::string(CL_FIXTURES_DIR) + "/json-test-suite/test_parsing";

// Every valid document parses, a bare number or literal at the very end of the text included; an invalid one
// either reads leniently or is a JSON.parse SyntaxError, never anything else.
TEST_F(JsStdJson, ParsingCorpus) {
    // Files are sorted by the first letter of their name: y_ for documents that must parse, n_ for
    // invalid ones. Other names, such as the i_ files whose outcome is left to the parser, are
    // skipped.
    const std::string folder = kCorpus;
    std::vector<std::string> names;
    DIR* d = opendir(folder.c_str());
    ASSERT_NE(d, nullptr) << folder;
    while (dirent* entry = readdir(d)) names.push_back(entry->d_name);
    closedir(d);
    RValue json = Obj(Global("JSON"));
    int yes = 0, no = 0, refused = 0;
    for (const std::string& name : names) {
        // The length test comes first so that name[1] can be read; it also drops the folder entry
        // ".".
        if (name.size() < 2 || (name[0] != 'y' && name[0] != 'n') || name[1] != '_') continue;
        const std::string bytes = cltest::ReadFile(folder + "/" + name);
        // The text is passed as a C string, so a file with a NUL byte inside is parsed up to that
        // byte.
        RValue text = Str(bytes.c_str());
        const std::string outcome = CallText(json, "parse", {text});
        JS_Release(&text);
        // rfind with position 0 tests for a prefix, so an error that merely mentions this text
        // further on does not count.
        const bool threwSyntax = outcome.rfind("throws SyntaxError: JSON.parse - ", 0) == 0;
        if (name[0] == 'y') {
            ++yes;
            // Arrays, numbers and literals are expected as "[object Object]" too, because the
            // result is an object whatever the top-level value was.
            EXPECT_EQ(outcome, "[object Object]") << name;
        } else {
            ++no;
            if (threwSyntax) ++refused;
            else EXPECT_EQ(outcome, "[object Object]") << name;
        }
    }
    // Lower bounds keep the test from passing on an empty or partial folder. The one on refused
    // also catches a parser that has become so lenient that it accepts nearly everything.
    EXPECT_GT(yes, 80);
    EXPECT_GT(no, 170);
    EXPECT_GT(refused, 100);
}

// First the members of one parsed object are read back, then a table pins the exact error texts.
TEST_F(JsStdJson, ParseShapesAndErrors) {
    RValue json = Obj(Global("JSON"));
    RValue out;
    RValue text = Str("{\"a\": 1, \"b\": {\"c\": \"x\"}, \"d\": [1, 2], \"e\": null, \"f\": true}");
    ASSERT_TRUE(Invoke(json, "parse", {text}, &out));
    EXPECT_EQ(GetText(out.val.object, "a"), "1");
    // An array member and a null member both read back as 0, and true reads as 1, so the kinds of
    // the source text are not kept for these.
    EXPECT_EQ(GetText(out.val.object, "d"), "0");
    EXPECT_EQ(GetText(out.val.object, "e"), "0");
    EXPECT_EQ(GetText(out.val.object, "f"), "1");
    RValue inner;
    JS_Get(out.val.object, &inner, "b");
    ASSERT_TRUE(JS_IsObjectValue(&inner));
    EXPECT_EQ(GetText(inner.val.object, "c"), "x");
    JS_Release(&text);
    JS_Release(&out);
    // Positions count from 0 at the start of the text: in {"a":1}x the stray x is at 7, and in
    // {"a" 1} the 1 found in place of the colon is at 5. Text that stops too soon gets the message
    // without a position.
    const struct {
        const char* text;
        const char* outcome;
    } cases[] = {
        {"{\"a\":1}x", "throws SyntaxError: JSON.parse - unexpected non-whitespace character at pos 7 of input"},
        {"", "throws SyntaxError: JSON.parse - error parsing input data"},
        {"{\"a\":", "throws SyntaxError: JSON.parse - error parsing input data"},
        {"{\"a\" 1}", "throws SyntaxError: JSON.parse - unexpected non-whitespace character at pos 5 of input"},
        {" {\"a\":1} \n", "[object Object]"},
        {"{\"a\": 1} x", "throws SyntaxError: JSON.parse - unexpected non-whitespace character at pos 9 of input"},
        {"{a: 1}", "throws SyntaxError: JSON.parse - unexpected non-whitespace character at pos 1 of input"},
        // The value is always an object: a text that is no object gives one without members, a number or
        // literal at the very end of the text as well.
        {"\"caf\\u00e9\"", "[object Object]"},
        {"[1, 2]", "[object Object]"},
        {"-1.5e2", "[object Object]"},
        {"-1.5e2 ", "[object Object]"},
        {"null", "[object Object]"},
        {"true", "[object Object]"},
        {"-", "throws SyntaxError: JSON.parse - error parsing input data"},
    };
    for (const auto& c : cases) {
        RValue t = Str(c.text);
        EXPECT_EQ(CallText(json, "parse", {t}), c.outcome) << c.text;
        JS_Release(&t);
    }
    // Escapes in strings decode to UTF-8.
    RValue escaped = Str("{\"a\": \"caf\\u00e9\", \"b\": \"\\ud83d\\ude00\", \"c\": -1.5e2}");
    ASSERT_TRUE(Invoke(json, "parse", {escaped}, &out));
    EXPECT_EQ(GetText(out.val.object, "a"), "caf\xc3\xa9");
    EXPECT_EQ(GetText(out.val.object, "b"), "\xf0\x9f\x98\x80");
    EXPECT_EQ(GetText(out.val.object, "c"), "-150");
    JS_Release(&escaped);
    JS_Release(&out);
    // Nesting is bounded, so a deep text is refused instead of exhausting the native stack.
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    RValue t = Str(deep.c_str());
    // The prefix alone is compared, which leaves the rest of the message free to change.
    EXPECT_EQ(CallText(json, "parse", {t}).rfind("throws SyntaxError", 0), 0u);
    JS_Release(&t);
}

// Builds an object with one member of each interesting kind, checks the written text piece by
// piece and then feeds it back to JSON.parse.
TEST_F(JsStdJson, StringifyOwnEnumerableProperties) {
    RValue json = Obj(Global("JSON"));
    KXObjectBase* object = JS_NewObject();
    RValue half = Num(0.5), text = Str("a\"b/c\n"), flag = Boolean(true), nested = Obj(JS_NewObject());
    JS_Put(object, &half, "x", false);
    JS_Put(object, &text, "s", false);
    JS_Put(object, &flag, "f", false);
    JS_Put(object, &nested, "o", false);
    RValue hidden = Num(9);
    // Set with hidden attributes, so it exists on the object but is not enumerable; the text must
    // leave it out.
    JS_SetOwn(object, "h", &hidden, kJsAttrHidden);
    RValue out;
    ASSERT_TRUE(Invoke(json, "stringify", {Obj(object)}, &out));
    const std::string stringified = JsText(out);
    JS_Release(&out);
    // Searching for fragments, not comparing the whole text, keeps the member order and the
    // spacing between members out of the test.
    EXPECT_NE(stringified.find("\"x\": 0.5"), std::string::npos) << stringified;
    // The forward slash is escaped as well as the quote and the newline, so a"b/c needs two
    // backslashes in the output before the newline's own.
    EXPECT_NE(stringified.find("\"s\": \"a\\\"b\\/c\\n\""), std::string::npos) << stringified;
    EXPECT_NE(stringified.find("\"f\": true"), std::string::npos) << stringified;
    EXPECT_NE(stringified.find("\"o\": null"), std::string::npos) << stringified;
    EXPECT_EQ(stringified.find("\"h\""), std::string::npos) << stringified;
    // The text reads back through JSON.parse.
    RValue again = Str(stringified.c_str());
    RValue parsed;
    ASSERT_TRUE(Invoke(json, "parse", {again}, &parsed));
    EXPECT_EQ(GetText(parsed.val.object, "s"), "a\"b/c\n");
    EXPECT_EQ(GetText(parsed.val.object, "x"), "0.5");
    JS_Release(&again);
    JS_Release(&parsed);
    JS_Release(&text);
    // An object without members still has a space between its braces.
    EXPECT_EQ(CallText(json, "stringify", {Obj(JS_NewObject())}), "{ }");
}

// Both functions are properties of the global object, so they are called with it as this. Reading
// stops at the first character that does not fit, and a text with no leading number gives NaN.
TEST_F(JsStdJson, ParseIntAndParseFloat) {
    RValue g = Obj(global);
    // parseInt wraps to 32 bits: 99999999999 - 23 * 4294967296 = 1215752191. The radix wraps too,
    // 4294967312 becoming 16, so "12" reads as 18. Radix 2.9 is cut to 2, and "12" then stops
    // after the 1. A leading space is skipped but a vertical tab is not. parseFloat takes e or E
    // as the exponent mark, not d or D, and an overflowing 1e999 gives NaN.
    const struct {
        const char* function;
        std::vector<RValue> args;
        const char* text;
    } cases[] = {
        {"parseInt", {Str(" 42px")}, "42"},
        {"parseInt", {Str("-0x1A")}, "-26"},
        {"parseInt", {Str("08")}, "8"},
        {"parseInt", {Str("z"), Num(36)}, "35"},
        {"parseInt", {Str("10"), Num(1)}, "NaN"},
        {"parseInt", {Str("12"), Num(0)}, "12"},
        {"parseInt", {Str("ff"), Num(16)}, "255"},
        {"parseInt", {Str("0xff"), Num(16)}, "255"},
        {"parseInt", {}, "NaN"},
        {"parseInt", {Str("99999999999")}, "1215752191"},
        {"parseInt", {Str("-2147483648")}, "-2147483648"},
        {"parseInt", {Str("4294967296")}, "0"},
        {"parseInt", {Str("\v7")}, "NaN"},
        {"parseInt", {Str("0x10"), Num(10)}, "0"},
        {"parseInt", {Str("12"), Num(4294967312.0)}, "18"},
        {"parseInt", {Str("12"), Num(2.9)}, "1"},
        {"parseFloat", {Str(" 3.5e2abc")}, "350"},
        {"parseFloat", {Str("abc")}, "NaN"},
        {"parseFloat", {Str("1e999")}, "NaN"},
        {"parseFloat", {Str("-.5")}, "-0.5"},
        {"parseFloat", {Str("2d2")}, "2"},
        {"parseFloat", {Str("1.5D1x")}, "1.5"},
        {"parseFloat", {Str("1.5E1x")}, "15"},
        {"parseFloat", {}, "NaN"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CallText(g, c.function, c.args), c.text) << c.function;
        // The string arguments are released here, once the call is done. The table is const and
        // JS_Release takes a pointer it can write through, hence the copy.
        for (const RValue& v : c.args) {
            RValue copy = v;
            JS_Release(&copy);
        }
    }
}

// Dates are built by the constructor and read through toISOString, so the table covers both
// together. Composed dates count months from 0: month 1 with date 29 is 29 February.
TEST_F(JsStdJson, DatesAndIsoText) {
    const struct {
        std::vector<RValue> args;
        const char* text;
    } cases[] = {
        {{Num(0)}, "1970-01-01T00:00:00.000Z"},
        {{Num(-1)}, "1969-12-31T23:59:59.999Z"},
        {{Num(2000), Num(1), Num(29), Num(13), Num(14), Num(15), Num(16)}, "2000-02-29T13:14:15.016Z"},
        {{Num(99), Num(0)}, "1999-01-01T00:00:00.000Z"},
        {{Str("2000-01-01T00:00:00:000+01:00")}, "2000-01-01T01:00:00.000Z"},
        // A single number argument is read as the argument helpers read it: NaN reads as 0.
        {{Num(std::nan(""))}, "1970-01-01T00:00:00.000Z"},
        // A single number is kept as it is, past the range a composed date may reach.
        {{Num(8.64e15 + 1)}, "275760-09-13T00:00:00.001Z"},
        {{Num(-8.64e15 - 1)}, "-271821-04-19T23:59:59.999Z"},
        {{Num(275760), Num(8), Num(13), Num(0), Num(0), Num(0), Num(1)}, "throws RangeError: NoMessage"},
    };
    for (const auto& c : cases) {
        RValue date = New("Date", c.args);
        // Even the composed date one millisecond past the limit must construct an object; its
        // RangeError comes from toISOString afterwards.
        ASSERT_TRUE(JS_IsObjectValue(&date));
        EXPECT_EQ(CallText(date, "toISOString", {}), c.text);
    }
    RValue date = New("Date", {Num(0)});
    // getTime is present and callable but throws when called. A missing method would fail
    // differently, in Invoke's callable check.
    EXPECT_EQ(CallText(date, "getTime", {}), "throws ReferenceError: unimplemented function");
    // The static functions are reached through the constructor object here, and year 99 again
    // means 1999.
    EXPECT_EQ(CallText(Obj(Global("Date")), "UTC", {Num(99), Num(0)}), "915148800000");
    EXPECT_EQ(CallText(Obj(Global("Date")), "parse", {Str("2000-01-01")}), "946684800000");
}

// Checks what the set-up leaves on the global object: the constants, the constructors, the link to
// cl, and entries that exist but refuse to run.
TEST_F(JsStdJson, GlobalObjectAndCl) {
    EXPECT_EQ(GetText(global, "NaN"), "NaN");
    EXPECT_EQ(GetText(global, "Infinity"), "Infinity");
    EXPECT_EQ(GetText(global, "undefined"), "undefined");
    for (const char* name : {"Function", "Object", "Array", "String", "Boolean", "Number", "Date", "RegExp", "Math",
                             "JSON", "Error", "EvalError", "RangeError", "ReferenceError", "SyntaxError",
                             "TypeError", "URIError", "cl", "global"})
        EXPECT_NE(Global(name), nullptr) << name;
    // The global object holds itself under the name global, and cl is linked as its outer scope.
    EXPECT_EQ(Global("global"), global);
    EXPECT_EQ(global->outerScope, Global("cl"));
    EXPECT_EQ(CallText(Obj(global), "decodeURI", {}), "throws ReferenceError: unimplemented function");
    EXPECT_EQ(CallText(Obj(global), "isNaN", {Str("x")}), "true");
    RValue regexp = Obj(Global("RegExp"));
    RValue refused;
    RValue_SetUndefined(&refused);
    {
        // Keeps the report of an unhandled exception off the console while the constructor throws.
        vmtest::ErrorCapture capture;
        JS_Construct(&refused, &regexp, 0, nullptr);
    }
    EXPECT_EQ(ThrownMessage(), "ReferenceError: unimplemented function");
    g_Script.js.exceptionPending = false;
    EXPECT_EQ(GetText(Global("Number"), "MAX_VALUE"), "1.7976931348623157e+308");
    EXPECT_EQ(GetText(Global("Number"), "MIN_VALUE"), "5e-324");
    RValue s = New("String", {Str("a\xe2\x82\xac\xf0\x9f\x98\x80")});
    // Length counts UTF-16 units although the text is stored as UTF-8: one for a, one for the
    // three-byte character and two for the four-byte one.
    EXPECT_EQ(GetText(s.val.object, "length"), "4");
    EXPECT_EQ(CallText(s, "toString", {}), "a\xe2\x82\xac\xf0\x9f\x98\x80");
    // Two calls' worth of surrogate rules follow: a matching pair joins into one character, and a
    // high half followed by an ordinary unit is dropped, leaving "A".
    EXPECT_EQ(CallText(Obj(Global("String")), "fromCharCode", {Num(0xD83D), Num(0xDE00)}), "\xf0\x9f\x98\x80");
    EXPECT_EQ(CallText(Obj(Global("String")), "fromCharCode", {Num(0xD83D), Num(0x41)}), "A");
    // A zero unit ends the text, so the 66 after it does not show.
    EXPECT_EQ(CallText(Obj(Global("String")), "fromCharCode", {Num(65), Num(0), Num(66)}), "A");
}

// Built-ins on `cl` read as many arguments as their entry names, so a short call reads undefined ones.
TEST_F(JsStdJson, ClBuiltinsWithFewerArgumentsReadUndefined) {
    KXObjectBase* cl = Global("cl");
    ASSERT_NE(cl, nullptr);
    // Reports the argument count it was given and then u or v for each argument, so one string
    // shows both the padding and its position.
    KXObjectBase* function = Native([](RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
        std::string seen = std::to_string(argc);
        for (int32_t i = 0; i < argc; ++i) seen += RValue_Kind(&args[i]) == VALUE_UNDEFINED ? " u" : " v";
        Result_String(result, seen.c_str());
    });
    // The declared count is stored on the function object itself and is set before the function is
    // added to cl.
    function->AddReal("[[ArgCount]]", 3, 0);
    cl->Add("three_args", function, RVALUE_FLAG_ENUMERABLE);
    EXPECT_EQ(CallText(Obj(cl), "three_args", {Num(1)}), "3 v u u");
    EXPECT_EQ(CallText(Obj(cl), "three_args", {}), "3 u u u");
    // The count is a minimum: a fourth argument is passed on, not cut off.
    EXPECT_EQ(CallText(Obj(cl), "three_args", {Num(1), Num(2), Num(3), Num(4)}), "4 v v v v");
    // Entries of the function table are on cl with their argument counts.
    if (Code_Function_Count() > 0) {
        // Entry 0 is enough to show that the table was copied. Its name may be null, so it is
        // tested before use; "<unset>" is the text a missing property gives.
        const char* name = nullptr;
        BuiltinRoutine routine = nullptr;
        int32_t count = 0;
        Code_Function_GetInfo(0, &name, &routine, &count);
        if (name) {
            EXPECT_NE(GetText(cl, name), "<unset>") << name;
        }
    }
}

}  // namespace
}  // namespace jstest
