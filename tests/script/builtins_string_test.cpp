// String built-ins over ASCII, 2- and 3-byte characters and malformed UTF-8, called through the function
// table.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <variant>

#include "builtins_call.h"

namespace {

using namespace builtintest;

// An argument or an expected result: a text or a number.
using Item = std::variant<std::string, double>;

RValue ToValue(const Item& item) {
    if (const auto* text = std::get_if<std::string>(&item)) return String(text->c_str());
    return Real(std::get<double>(item));
}

std::string Show(const Item& item) {
    if (const auto* text = std::get_if<std::string>(&item)) return "'" + *text + "'";
    return std::to_string(std::get<double>(item));
}

struct Case {
    const char* name;
    std::vector<Item> args;
    Item expected;
};

void RunCases(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        std::vector<RValue> args;
        std::string shown;
        for (const Item& item : c.args) {
            args.push_back(ToValue(item));
            shown += Show(item) + " ";
        }
        Result r = Call(c.name, std::move(args));
        if (const auto* text = std::get_if<std::string>(&c.expected)) {
            EXPECT_EQ(r.text(), *text) << c.name << "(" << shown << ")";
        } else {
            EXPECT_EQ(r.kind(), VALUE_REAL) << c.name << "(" << shown << ")";
            EXPECT_EQ(r.real(), std::get<double>(c.expected)) << c.name << "(" << shown << ")";
        }
    }
}

// 'aé€': one, two and three bytes.
const std::string kMixed = "a\xC3\xA9\xE2\x82\xAC";
const std::string kE = "\xC3\xA9";     // é
const std::string kEuro = "\xE2\x82\xAC";  // €

TEST(BuiltinStrings, ConversionsAndMeasures) {
    RunCases({
        {"string_length", {kMixed}, 3.0},
        {"string_byte_length", {kMixed}, 6.0},
        {"string_length", {""}, 0.0},
        {"ord", {kEuro}, 8364.0},
        {"ord", {kE + "x"}, 0xE9 * 1.0},
        {"ord", {""}, 0.0},
        {"chr", {8364.0}, kEuro},
        {"chr", {65.0}, "A"},
        {"chr", {0.0}, ""},
        {"chr", {0xE9 * 1.0}, kE},
        {"chr", {0x7FF * 1.0}, "\xDF\xBF"},
        {"chr", {0x800 * 1.0}, "\xE0\xA0\x80"},
        {"chr", {-1.0}, "\x7F"},                    // negative codes keep their low 7 bits
        {"chr", {-191.0}, "A"},
        {"chr", {0x10041 * 1.0}, "\xE0\x81\x81"},  // above 0x7FF: always three bytes of the low 16 bits
        {"ansi_char", {195.0}, "\xC3"},             // one raw byte, not encoded
        {"ansi_char", {321.0}, "A"},
        {"ansi_char", {0.0}, ""},
        {"string_format", {3.14159, 4.0, 2.0}, "  3.14"},
        {"string_format", {"x", 4.0, 2.0}, "x"},
        {"string_format", {-1.5, 3.0, 1.0}, "-1.5"},
        {"string_format", {1234.5678, 0.0, 0.0}, "1235"},
        {"string_format", {2.0, 1.0, 3.0}, "2.000"},
        {"string_format", {std::nan(""), 4.0, 2.0}, "  0.00"},  // a value that is no number prints as 0
        {"string_format", {HUGE_VAL, 4.0, 2.0}, "  0.00"},
    });
}

TEST(BuiltinStrings, SearchAndIndexedAccess) {
    RunCases({
        {"string_pos", {"b", "abcb"}, 2.0},
        {"string_pos", {"", "abc"}, 0.0},
        {"string_pos", {"a", ""}, 0.0},
        {"string_pos", {kE, "a" + kE}, 2.0},
        {"string_pos", {kEuro + "b", "a" + kEuro + kEuro + "b"}, 3.0},
        {"string_pos", {"abcd", "abc"}, 0.0},
        {"string_char_at", {"abc", 0.0}, "a"},
        {"string_char_at", {"abc", -9.0}, "a"},
        {"string_char_at", {"abc", 2.9}, "b"},   // positions are cut to whole numbers, not rounded
        {"string_char_at", {"", 1.0}, ""},
        {"string_ord_at", {"", 1.0}, -1.0},
        {"string_char_at", {"abc", 4.0}, ""},
        {"string_char_at", {kMixed, 2.0}, kE},
        {"string_char_at", {kMixed, 3.0}, kEuro},
        {"string_ord_at", {"abc", 4.0}, -1.0},
        {"string_ord_at", {"abc", 0.0}, 97.0},
        {"string_ord_at", {kMixed, 3.0}, 8364.0},
        {"string_byte_at", {kE, 1.0}, -61.0},
        {"string_byte_at", {"abc", 10.0}, 99.0},
        {"string_byte_at", {"abc", -3.0}, 97.0},
        {"string_byte_at", {"", 1.0}, 0.0},
        {"string_set_byte_at", {"abc", 2.0, 0.0}, "a"},  // a 0 ends the text
        {"string_set_byte_at", {"abc", 1.0, 321.0}, "Abc"},
        {"string_copy", {"abcdef", 0.0, 3.0}, "abc"},
        {"string_copy", {"abcdef", 5.0, 10.0}, "ef"},
        {"string_copy", {"abc", 10.0, 2.0}, ""},
        {"string_copy", {"abc", 2.0, -1.0}, ""},
        {"string_copy", {kMixed + "x", 2.0, 2.0}, kE + kEuro},
        {"string_count", {"aa", "aaaa"}, 3.0},
        {"string_count", {"x", "abc"}, 0.0},
        {"string_count", {"", "a" + kE}, 2.0},  // an empty sub matches at every character
        {"string_count", {"", ""}, 0.0},
        {"string_count", {kE, kE + "a" + kE}, 2.0},
    });
}

TEST(BuiltinStrings, Editing) {
    RunCases({
        {"string_insert", {"XY", "abc", 1.0}, "XYabc"},
        {"string_insert", {"XY", "abc", 0.0}, "XYabc"},
        {"string_insert", {"XY", "abc", 99.0}, "abcXY"},
        {"string_insert", {kE, "a" + kEuro, 2.0}, kMixed},
        {"string_delete", {"abcdef", 2.0, 3.0}, "aef"},
        {"string_delete", {"abcdef", 0.0, 3.0}, "abcdef"},
        {"string_delete", {"abcdef", 3.0, 0.0}, "abcdef"},
        {"string_delete", {"abcdef", 5.0, 10.0}, "abcd"},
        {"string_delete", {"abcdef", 7.0, 1.0}, "abcdef"},
        {"string_delete", {kMixed + "x", 2.0, 2.0}, "ax"},
        {"string_repeat", {"ab", 3.0}, "ababab"},
        {"string_repeat", {"ab", 0.0}, ""},
        {"string_repeat", {"ab", -2.0}, ""},
        {"string_repeat", {kE, 2.0}, kE + kE},
        {"string_replace_all", {"aaa", "a", "aa"}, "aaaaaa"},  // the new text is not searched again
        {"string_replace", {"abab", "b", ""}, "aab"},
        {"string_replace_all", {"abab", "b", ""}, "aa"},
        {"string_replace_all", {"aaaa", "aa", "b"}, "bb"},  // non-overlapping
        {"string_replace", {"abc", "", "x"}, "abc"},
        {"string_replace_all", {"", "a", "b"}, ""},
        {"string_replace_all", {"a" + kE + kEuro + kE, kE, "E"}, "aE" + kEuro + "E"},
        {"string_replace", {"abc", "abcd", "x"}, "abc"},
        {"string_letters", {"a1-" + kE + " B"}, "aB"},
        {"string_digits", {"a1-" + kE + " 2"}, "12"},
        {"string_lettersdigits", {"a1-" + kE + " B2"}, "a1B2"},
    });
}

TEST(BuiltinStrings, CaseMappingIsOneCharacterForOne) {
    RunCases({
        {"string_upper", {"stra\xC3\x9F" "e"}, "STRA\xC3\x9F" "E"},  // ß stays one character
        {"string_upper", {"a" + kE + kEuro}, "A\xC3\x89" + kEuro},
        {"string_lower", {"\xC3\x80\xC3\x89 ABC"}, "\xC3\xA0\xC3\xA9 abc"},
        {"string_lower", {"\xCE\x91\xCE\x92\xCE\x93"}, "\xCE\xB1\xCE\xB2\xCE\xB3"},  // Greek
        {"string_upper", {"\xD0\xB0\xD0\xB1"}, "\xD0\x90\xD0\x91"},                  // Cyrillic
        {"string_lower", {"1-2_x"}, "1-2_x"},
        {"string_upper", {""}, ""},
    });
}

// Lead bytes that promise more than the text holds never carry a walk past the terminator.
TEST(BuiltinStrings, MalformedTextStopsAtTheTerminator) {
    const std::string lone = "\xC3";           // what ansi_char(195) makes
    const std::string cut = "a\xE2\x82";       // a 3-byte sequence cut short
    const std::string stray = "\x80\x80z";     // continuation bytes read as a 2-byte sequence
    const std::string four = "\xF0\x9F\x98\x80";  // a 4-byte sequence: a 3-byte one, then a cut one
    RunCases({
        {"string_length", {lone}, 1.0},
        {"string_length", {cut}, 2.0},
        {"string_length", {stray}, 2.0},
        {"string_length", {four}, 2.0},
        {"string_byte_length", {lone}, 1.0},
        {"ord", {lone}, 0xFFFD * 1.0},
        {"string_char_at", {cut, 2.0}, "\xE2\x82"},
        {"string_char_at", {cut, 3.0}, ""},
        {"string_ord_at", {cut, 3.0}, -1.0},
        {"string_copy", {lone + "b", 1.0, 5.0}, lone + "b"},
        {"string_copy", {four, 2.0, 5.0}, "\x80"},
        {"string_pos", {"z", stray}, 2.0},
        {"string_count", {"", four}, 2.0},
        {"string_delete", {cut, 2.0, 1.0}, "a"},
        {"string_insert", {"X", lone, 2.0}, lone + "X"},
        {"string_replace_all", {cut, "a", "b"}, "b\xE2\x82"},
        {"string_lower", {lone}, "\xEF\xBF\xBD"},  // a cut sequence decodes as the replacement character
        {"string_upper", {"x" + lone}, "X\xEF\xBF\xBD"},
        {"string_letters", {lone + "a"}, ""},  // the lead byte takes the 'a' as its continuation
        {"string_letters", {"a" + lone}, "a"},
        {"string_byte_at", {lone, 5.0}, -61.0},
    });
    // The whole family over each malformed text: nothing may read past the block (checked under ASan).
    const char* oneText[] = {"string_length", "ord", "string_lower", "string_upper", "string_letters",
                             "string_digits", "string_lettersdigits", "string_byte_length"};
    for (const std::string& text : {lone, cut, stray, four}) {
        for (const char* name : oneText) Call(name, {String(text.c_str())});
        for (double i : {0.0, 1.0, 2.0, 3.0, 4.0}) {
            Call("string_char_at", {String(text.c_str()), Real(i)});
            Call("string_ord_at", {String(text.c_str()), Real(i)});
            Call("string_copy", {String(text.c_str()), Real(i), Real(3)});
            Call("string_delete", {String(text.c_str()), Real(i), Real(3)});
            Call("string_insert", {String("q"), String(text.c_str()), Real(i)});
        }
        Call("string_pos", {String(text.c_str()), String(text.c_str())});
        Call("string_count", {String(text.c_str()), String((text + text).c_str())});
        Call("string_replace_all", {String((text + text).c_str()), String(text.c_str()), String("r")});
    }
}

TEST(BuiltinStrings, SetByteBeyondTheTextReportsAndKeepsIt) {
    for (double index : {0.0, 4.0, -1.0}) {
        OutputCapture output;
        EXPECT_EQ(CallText("string_set_byte_at", {String("abc"), Real(index), Real(65)}), "abc");
        EXPECT_NE(output.text().find("string_set_byte_at : index beyond end of string"), std::string::npos);
    }
}

// Sizes that come from script numbers are bounded: no wrap-around, no giant allocation.
TEST(BuiltinStrings, OversizedResultsAreRefused) {
    {
        OutputCapture output;
        EXPECT_EQ(CallText("string_repeat", {String("abc"), Real(2e9)}), "");
        EXPECT_NE(output.text().find("string_repeat"), std::string::npos);
    }
    {
        OutputCapture output;
        std::string text(100000, 'a');
        std::string with(4096, 'b');
        EXPECT_EQ(CallText("string_replace_all", {String(text.c_str()), String("a"), String(with.c_str())}), text);
        EXPECT_NE(output.text().find("string_replace_all"), std::string::npos);
    }
    std::string wide = CallText("string_format", {Real(1.5), Real(2e9), Real(2e9)});
    EXPECT_LE(wide.size(), 512u);
    EXPECT_EQ(wide.substr(0, 4), "1.50");
    EXPECT_EQ(CallText("string_format", {Real(-1e308), Real(3), Real(0)}).size(), 310u);
}

TEST(BuiltinStrings, TextsWithoutRecordsReadAsEmpty) {
    EXPECT_EQ(CallReal("string_length", {EmptyString()}), 0);
    EXPECT_EQ(CallReal("string_length", {Kind(VALUE_OBJECT)}), 0);  // an object is no text, and no error
    EXPECT_EQ(CallText("string_insert", {EmptyString(), String("ab"), Real(2)}), "ab");
    EXPECT_EQ(CallText("string_upper"), "");
    EXPECT_EQ(CallText("string_copy", {String("abc")}), "");  // count missing: 0
    EXPECT_EQ(CallReal("string_pos", {String("b")}), 0);
}

TEST(BuiltinStringsDeathTest, NumbersWhereTextsBelongAreFatal) {
    EXPECT_EXIT(Call("string_length", {Real(5)}), testing::ExitedWithCode(1),
                "string_length argument 1 incorrect type .0. expecting a String .KXGS.");
    EXPECT_EXIT(Call("string_pos", {String("a"), Real(1)}), testing::ExitedWithCode(1), "string_pos argument 2");
}

}  // namespace
