// String objects of the standard set-up: UTF-16 positions over UTF-8 texts, and the methods' tables.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "js_std_fixture.h"

namespace jstest {
namespace {

using JsStdString = JsStdTest;

// Each row pins the result expected of this runtime, which is not always ECMAScript's: charCodeAt
// past the end gives 0 rather than NaN, and lastIndexOf with a NaN position searches from 0 rather
// than from the end. Check a row against the runtime before changing it to match the standard.
TEST_F(JsStdString, Methods) {
    const struct {
        const char* receiver;
        const char* method;
        // The argument count matters, so an empty list is not the same as a passed undefined:
        // split with no arguments keeps "a,b" whole, while split(undefined) cuts "aundefinedb" at
        // the word "undefined".
        std::vector<RValue> args;
        // Expected text is UTF-8, with half of a surrogate pair written as three bytes. U+1F600 is
        // the units D83D and DE00, so charAt(1) of "a" plus that character gives ED A0 BD, and
        // charCodeAt(2) gives 0xDE00, which is 56832.
        const char* text;
    } cases[] = {
        {"abc", "charCodeAt", {Num(10)}, "0"},
        {"abc", "charCodeAt", {Num(1)}, "98"},
        {"abc", "charAt", {Num(10)}, ""},
        {"abc", "charAt", {Num(2)}, "c"},
        {"a\xf0\x9f\x98\x80", "charAt", {Num(1)}, "\xed\xa0\xbd"},
        {"a\xf0\x9f\x98\x80", "charCodeAt", {Num(2)}, "56832"},
        {"abc", "indexOf", {Str(""), Num(5)}, "3"},
        {"abcabc", "indexOf", {Str("c")}, "2"},
        {"abcabc", "indexOf", {Str("c"), Num(3)}, "5"},
        {"abc", "indexOf", {Str("x")}, "-1"},
        {"abca", "lastIndexOf", {Str("a"), Num(std::nan(""))}, "0"},
        {"abca", "lastIndexOf", {Str("a"), Num(-5)}, "0"},
        {"abca", "lastIndexOf", {Str("a")}, "3"},
        {"ab", "lastIndexOf", {Str("abc")}, "-1"},
        {"a", "localeCompare", {Str("B")}, "1"},
        {"a", "localeCompare", {Str("a")}, "0"},
        {"a", "localeCompare", {Str("ab")}, "-1"},
        {"hello", "slice", {Num(-2)}, "lo"},
        {"hello", "slice", {Num(1), Num(-1)}, "ell"},
        {"hello", "slice", {Num(3), Num(1)}, ""},
        {"hello", "substring", {Num(4), Num(1)}, "ell"},
        {"hello", "substring", {Num(-3)}, "hello"},
        {"\v\xef\xbb\xbf x \t", "trim", {}, "\v\xef\xbb\xbf x"},
        {" \xc2\xa0 x y\xe2\x80\xa8", "trim", {}, "x y"},
        {"  ", "trim", {}, ""},
        {"Hello \xc3\x89t\xc3\xa9", "toUpperCase", {}, "HELLO \xc3\x89T\xc3\x89"},
        {"Hello \xc3\x89t\xc3\xa9", "toLowerCase", {}, "hello \xc3\xa9t\xc3\xa9"},
        {"ab", "concat", {Str("c"), Num(1)}, "abc1"},
        {"a,b,,c", "split", {Str(",")}, "a|b||c"},
        {"a,b,,c", "split", {Str(","), Num(2)}, "a|b"},
        {"a,b", "split", {}, "a,b"},
        {"abc", "split", {Str("")}, "a|b|c"},
        {"", "split", {Str("")}, ""},
        {"abc", "split", {Str(","), Num(0)}, ""},
        {"abc", "replace", {Str("b"), Str("[$&$$]")}, "a[b$]c"},
        {"abc", "replace", {Str("b"), Str("$1")}, "a$1c"},
        {"abc", "replace", {Str("b"), Str("$`$'")}, "aacc"},
        {"abc", "replace", {Str("x"), Str("y")}, "abc"},
        {"abcb", "replace", {Str("b"), Str("-")}, "a-cb"},
        {"abc", "match", {Str("b")}, "throws ReferenceError: unimplemented function"},
        // A limit given as undefined converts to 0: nothing is split off.
        {"a,b", "split", {Str(","), JsUndefined()}, ""},
        {"aundefinedb", "split", {JsUndefined()}, "a|b"},
        {"a,b,", "split", {Str(",")}, "a|b|"},
        {"xundefined", "indexOf", {}, "1"},
        {"abc", "lastIndexOf", {Str("bc"), Num(0)}, "-1"},
        {"abcb", "lastIndexOf", {Str("b"), JsUndefined()}, "-1"},
        {"hello", "slice", {Num(1), Num(std::nan(""))}, ""},
        {"a\xf0\x9f\x98\x80" "b", "slice", {Num(1), Num(2)}, "\xed\xa0\xbd"},
        {"xyz", "charAt", {Num(4294967297.0)}, ""},
        {"abc", "replace", {Str("")}, "undefinedabc"},
        {"abc", "replace", {Str("b"), Str("x$")}, "ax$c"},
    };
    for (const auto& c : cases) {
        RValue receiver = Str(c.receiver);
        RValue out;
        const bool ok = Invoke(receiver, c.method, c.args, &out);
        std::string text;
        if (!ok) {
            // A throw becomes ordinary text, so the row for match can sit in the same table as the
            // rows that return values.
            text = "throws " + ThrownMessage();
        } else if (JS_IsObjectValue(&out)) {
            // Arrays from split: their elements joined with '|'.
            RValue bar = Str("|");
            // A separator other than the comma keeps an unsplit "a,b" distinct from the two
            // elements "a|b".
            text = CallText(out, "join", {bar});
            JS_Release(&bar);
        } else {
            text = JsText(out);
        }
        // The text has to be taken before this, since both branches above read it through out. The
        // path after a throw comes here too.
        JS_Release(&out);
        EXPECT_EQ(text, c.text) << c.receiver << "." << c.method;
        JS_Release(&receiver);
    }
    // 'é' split by '' gives its two bytes.
    RValue accented = Str("\xc3\xa9");
    RValue out;
    ASSERT_TRUE(Invoke(accented, "split", {Str("")}, &out));
    // Splitting by the empty string goes by bytes, unlike charAt: U+00E9 is one UTF-16 unit but
    // the two bytes C3 A9.
    EXPECT_EQ(GetText(out.val.object, "length"), "2");
    JS_Release(&out);
    JS_Release(&accented);
}

TEST_F(JsStdString, ReplaceWithAFunction) {
    KXObjectBase* five = Native([](RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
        // The callback gets the match, its position and one further argument. For "b" in "abc" the
        // position is 1, so 5 is inserted; a wrong count or position would show up as "a-1c".
        Result_Real(result, argc == 3 && args[1].val.real == 1 ? 5 : -1);
    });
    EXPECT_EQ(CallText(Str("abc"), "replace", {Str("b"), Obj(five)}), "a5c");
    // The match's position is counted in bytes of the text, not in UTF-16 units.
    KXObjectBase* position = Native([](RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
        Result_Real(result, args[1].val.real);
    });
    // The accented letter fills bytes 0 and 1, so "b" is reported at 2, where counting in units
    // would give 1. The literals are split because "b" or "2" straight after \xa9 would be read as
    // another hex digit.
    EXPECT_EQ(CallText(Str("\xc3\xa9" "b"), "replace", {Str("b"), Obj(position)}), "\xc3\xa9" "2");
}

// fromCharCode takes each argument modulo 65536 and pairs surrogates only where a low one follows a high one.
TEST_F(JsStdString, FromCharCodeUnits) {
    // A high surrogate followed by an ordinary unit is dropped, but one at the end is kept as
    // three bytes. A code of 0, which NaN also becomes, ends the text: 65, 0, 66 reads back as
    // "A".
    const struct {
        std::vector<RValue> codes;
        const char* text;
    } cases[] = {
        {{Num(0xD83D), Num(0xDE00)}, "\xf0\x9f\x98\x80"},
        {{Num(0xD83D), Num(0x41)}, "A"},
        {{Num(65), Num(0), Num(66)}, "A"},
        {{Num(65536 + 66), Num(65.9)}, "BA"},
        {{Num(-1)}, "\xef\xbf\xbf"},
        {{Num(0xDC00), Num(67)}, "\xed\xb0\x80" "C"},
        {{Num(67), Num(0xD83D)}, "C\xed\xa0\xbd"},
        {{Num(std::nan("")), Num(67)}, ""},
        {{Str("66")}, "B"},
    };
    RValue string = Obj(Global("String"));
    for (const auto& c : cases) EXPECT_EQ(CallText(string, "fromCharCode", c.codes), c.text) << c.text;
}

TEST_F(JsStdString, StringObjectIndexProperties) {
    RValue s = New("String", {Str("a\xe2\x82\xac\xf0\x9f\x98\x80")});
    ASSERT_TRUE(JS_IsObjectValue(&s));
    KXObjectBase* object = s.val.object;
    // Length counts UTF-16 units: one for "a", one for the euro sign and two for the emoji make 4,
    // though the text has 8 bytes.
    EXPECT_EQ(GetText(object, "length"), "4");
    EXPECT_EQ(GetText(object, "0"), "a");
    EXPECT_EQ(GetText(object, "1"), "\xe2\x82\xac");
    EXPECT_EQ(GetText(object, "2"), "\xed\xa0\xbd");  // a lone high surrogate
    EXPECT_EQ(GetText(object, "4"), "undefined");
    // Only plain decimal names act as indices. "4" is past the end and reads as undefined, while
    // "1.0" and "-1" are not found at all.
    EXPECT_EQ(GetText(object, "1.0"), "<unset>");
    EXPECT_EQ(GetText(object, "-1"), "<unset>");
    RValue keys;
    ASSERT_TRUE(Invoke(Obj(Global("Object")), "keys", {s}, &keys));
    // The walk's order is the property table's; the names themselves are the four indices.
    RValue sortedKeys;
    // The sort works in place, so the join below reads keys itself and not the returned value.
    ASSERT_TRUE(Invoke(keys, "sort", {}, &sortedKeys));
    EXPECT_EQ(CallText(keys, "join", {}), "0,1,2,3");
    JS_Release(&sortedKeys);
    JS_Release(&keys);
    EXPECT_EQ(CallText(s, "valueOf", {}), "a\xe2\x82\xac\xf0\x9f\x98\x80");
    EXPECT_EQ(CallText(Obj(JS_NewObject()), "toString", {}), "[object Object]");
    // The prototype holds no string value of its own here, so valueOf throws, where ECMAScript
    // would return an empty string.
    EXPECT_EQ(CallText(Obj(g_Script.js.stringPrototype), "valueOf", {}), "throws TypeError: NoMessage");
}

}  // namespace
}  // namespace jstest
