// String built-ins over ASCII, 2- and 3-byte characters and malformed UTF-8, called through the function
// table.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <variant>
#include <vector>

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
        const auto expect = [&](const Result& r, const char* way) {
            if (const auto* text = std::get_if<std::string>(&c.expected)) {
                EXPECT_EQ(r.text(), *text) << c.name << "(" << shown << ")" << way;
            } else {
                EXPECT_EQ(r.kind(), VALUE_REAL) << c.name << "(" << shown << ")" << way;
                EXPECT_EQ(r.real(), std::get<double>(c.expected)) << c.name << "(" << shown << ")" << way;
            }
        };
        // A built-in with an in-place form answers the same through it where the loop leaves the arguments.
        int32_t id = -1;
        EnsureRegistered();
        BuiltinFunction* entry = Code_Function_Find(c.name, &id) ? Code_Function_Get(id) : nullptr;
        if (entry && entry->inPlace) {
            alignas(16) uint8_t stack[16 * 3 + 4];
            for (RValue& a : args) {
                RValue copy = Share(a);
                memcpy(stack + 4 + 16 * (&a - args.data()), &copy, sizeof copy);
            }
            g_Script.builtins.CurrentBuiltin = entry;
            const uint8_t* done = entry->inPlace(stack + 4, static_cast<int32_t>(args.size()));
            EXPECT_NE(done, nullptr) << c.name << "(" << shown << "): left to the routine";
            if (done) {
                RValue result;
                memcpy(&result, done, sizeof result);
                expect(Result(result), " in place");
            }
        }
        expect(Call(c.name, std::move(args)), "");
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

// The in-place forms take texts only: a number or undefined where a text goes stays on the stack as it was, for
// the routine to report.
TEST(BuiltinStrings, InPlaceFormsLeaveOtherKindsOfTextToTheRoutine) {
    EnsureRegistered();
    const struct {
        const char* name;
        std::vector<RValue> args;
    } cases[] = {
        {"string_length", {Real(5)}},
        {"string_length", {Kind(VALUE_UNDEFINED)}},
        {"string_char_at", {Real(5), Real(1)}},
        {"string_ord_at", {Kind(VALUE_INT32), Real(1)}},
        {"string_copy", {Real(5), Real(1), Real(1)}},
        {"string_pos", {String("a"), Real(5)}},
        {"string_pos", {Real(5), String("5")}},
    };
    for (const auto& c : cases) {
        int32_t id = -1;
        ASSERT_TRUE(Code_Function_Find(c.name, &id));
        const BuiltinFunction* entry = Code_Function_Get(id);
        ASSERT_NE(entry->inPlace, nullptr) << c.name;
        alignas(16) uint8_t stack[16 * 3] = {};
        memcpy(stack, c.args.data(), 16 * c.args.size());
        const std::vector<uint8_t> before(stack, stack + sizeof stack);
        EXPECT_EQ(entry->inPlace(stack, static_cast<int32_t>(c.args.size())), nullptr) << c.name;
        EXPECT_TRUE(std::equal(before.begin(), before.end(), stack)) << c.name << ": a refused call changed its arguments";
    }
    for (const auto& c : cases)
        for (RValue a : c.args) RValue_Free(&a);
}

TEST(BuiltinStringsDeathTest, NumbersWhereTextsBelongAreFatal) {
    EXPECT_EXIT(Call("string_length", {Real(5)}), testing::ExitedWithCode(1),
                "string_length argument 1 incorrect type .0. expecting a String .KXGS.");
    EXPECT_EXIT(Call("string_pos", {String("a"), Real(1)}), testing::ExitedWithCode(1), "string_pos argument 2");
}

// ---- positions in long texts, read over and over ----

// The decoder's reading of a text, done plainly from its start: where each character starts (then the text's
// length) and each character's code point.
struct CharacterReading {
    std::vector<size_t> starts;
    std::vector<int32_t> codes;
    size_t characters() const { return codes.size(); }
};

CharacterReading ReadCharacters(const std::string& text) {
    CharacterReading r;
    const auto* p = reinterpret_cast<const unsigned char*>(text.c_str());
    size_t i = 0;
    while (p[i]) {
        r.starts.push_back(i);
        if (p[i] < 0x80) {
            r.codes.push_back(p[i]);
            i += 1;
        } else if (p[i + 1] == 0) {
            r.codes.push_back(0xFFFD);
            i += 1;
        } else if (!(p[i] & 0x20)) {
            r.codes.push_back(((p[i] & 0x1F) << 6) | (p[i + 1] & 0x3F));
            i += 2;
        } else if (p[i + 2] == 0) {
            r.codes.push_back(0xFFFD);
            i += 2;
        } else {
            r.codes.push_back(((p[i] & 0x0F) << 12) | ((p[i + 1] & 0x3F) << 6) | (p[i + 2] & 0x3F));
            i += 3;
        }
    }
    r.starts.push_back(i);
    return r;
}

// What each built-in gives, from the plain reading. Positions are 1-based, below 1 read as 1; counts below 0 as 0.
struct PlainReading {
    std::string text;
    CharacterReading r;
    explicit PlainReading(std::string t) : text(std::move(t)), r(ReadCharacters(text)) {}

    size_t Offset(int64_t k) const {
        return r.starts[static_cast<size_t>(std::min<int64_t>(k, static_cast<int64_t>(r.characters())))];
    }
    std::string CharAt(int32_t index) const {
        int64_t k = std::max(index, 1) - 1;
        return text.substr(Offset(k), Offset(k + 1) - Offset(k));
    }
    double OrdAt(int32_t index) const {
        size_t k = static_cast<size_t>(std::max(index, 1) - 1);
        return k < r.characters() ? r.codes[k] : -1.0;
    }
    std::string Copy(int32_t index, int32_t count) const {
        int64_t k = std::max(index, 1) - 1;
        return text.substr(Offset(k), Offset(k + std::max(count, 0)) - Offset(k));
    }
    // Character by character; where the text ends first, its terminator reads as 0 against sub's next character.
    double Pos(const std::string& sub) const {
        const std::vector<int32_t> s = ReadCharacters(sub).codes;
        const std::vector<int32_t>& t = r.codes;
        if (s.empty() || t.empty()) return 0;
        for (size_t i = 0; i < t.size(); i++) {
            size_t j = 0;
            while (j < s.size() && i + j < t.size() && t[i + j] == s[j]) j++;
            if (j == s.size() || (i + j == t.size() && s[j] == 0)) return static_cast<double>(i + 1);
        }
        return 0;
    }
};

// Calls a built-in's routine directly (its entry found once), the text passed as a shared copy of `held`; or,
// inPlace, its in-place form where the loop leaves the arguments (on an 8-byte boundary and off it by turns),
// which must take every call these tests make (texts and real positions).
class RoutineCaller {
public:
    explicit RoutineCaller(const char* name, bool inPlace = false) : m_inPlace(inPlace) {
        EnsureRegistered();
        int32_t id = -1;
        EXPECT_TRUE(Code_Function_Find(name, &id)) << name;
        m_entry = Code_Function_Get(id);
        EXPECT_TRUE(!inPlace || m_entry->inPlace) << name << " has no in-place form";
    }
    Result operator()(std::initializer_list<RValue> given) const {
        std::vector<RValue> args(given);
        const auto n = static_cast<int32_t>(args.size());
        g_Script.builtins.CurrentBuiltin = m_entry;
        if (m_inPlace && m_entry->inPlace) {
            alignas(16) uint8_t stack[16 * 3 + 4];
            uint8_t* sp = stack + 4 * (m_calls++ & 1);
            memcpy(sp, args.data(), 16 * args.size());
            if (const uint8_t* done = m_entry->inPlace(sp, n)) {
                EXPECT_EQ(done, sp + 16 * (n - 1));
                RValue result;
                memcpy(&result, done, sizeof result);
                return Result(result);
            }
            ADD_FAILURE() << m_entry->name << ": the in-place form left a call to the routine";
        }
        RValue result = Real(0);
        m_entry->routine(result, nullptr, nullptr, n, args.data());
        for (RValue& a : args) RValue_Free(&a);
        return Result(result);
    }

private:
    BuiltinFunction* m_entry = nullptr;
    bool m_inPlace;
    mutable uint32_t m_calls = 0;
};

// Texts of pieces drawn from a palette: ASCII; ASCII and characters in their shortest forms; or those with now
// and then a piece the decoder reads otherwise (stray continuation bytes, overlong forms, one that decodes as 0,
// four-byte sequences, lone lead bytes).
std::string RandomPieceText(std::mt19937& rng, int kind, size_t pieces) {
    static const char* const kAscii[] = {"a", "b", "c", "A", " ", ";", "=", "!"};
    static const char* const kShortest[] = {"\xC3\xA9", "\xE2\x82\xAC", "\xDF\xBF", "\xE0\xA0\x80", "\xC2\x80",
                                            "\xEF\xBF\xBF"};
    static const char* const kOther[] = {"\x80", "\xBF", "\xC1\x81", "\xC0\x80", "\xE0\x81\x81", "\xF0\x9F\x98\x80",
                                         "\xC3", "\xE2\x82", "\xFF", "\xED\xA0\x80"};
    std::string text;
    for (size_t i = 0; i < pieces; i++) {
        uint32_t roll = rng() % 100;
        if (kind == 2 && roll < 3) text += kOther[rng() % std::size(kOther)];
        else if (kind >= 1 && roll < 40) text += kShortest[rng() % std::size(kShortest)];
        else text += kAscii[rng() % std::size(kAscii)];
    }
    return text;
}

// Subs to search for: pieces of the text itself (whole characters or any bytes), its end followed by a
// character that decodes as 0, an overlong spelling of a letter, and palette pieces.
std::vector<std::string> SearchSubs(std::mt19937& rng, const PlainReading& ref) {
    std::vector<std::string> subs = {"",        "a",  "A",   "bA",       "\xC1\x81",   "\xE2\x82\xAC", "a\xC3\xA9",
                                     "\xC3\xA9", "\xE0\x83\xA9", "\xC0\x80", "zzz", "\x80"};
    const size_t n = ref.r.characters();
    for (int i = 0; i < 6 && n > 0; i++) {
        size_t k = rng() % n, m = 1 + rng() % 4;
        subs.push_back(ref.text.substr(ref.r.starts[k], ref.r.starts[std::min(k + m, n)] - ref.r.starts[k]));
        size_t b = rng() % ref.text.size();
        subs.push_back(ref.text.substr(b, 1 + rng() % 3));
    }
    if (n > 0) {
        size_t k = n - 1 - std::min<size_t>(n - 1, rng() % 3);
        subs.push_back(ref.text.substr(ref.r.starts[k]) + "\xC0\x80" + "q");
    }
    return subs;
}

// Each text is read in turns, two dozen texts side by side, so what is kept of one text is dropped and made
// again: scans forwards and backwards, random positions (below 1, past the end, far past it) and searches.
// Through the routines, then through the in-place forms the loop calls.
class BuiltinStringPositions : public testing::TestWithParam<bool> {};
INSTANTIATE_TEST_SUITE_P(RoutineAndInPlace, BuiltinStringPositions, testing::Bool());

TEST_P(BuiltinStringPositions, AgreeWithAPlainReadingFromTheStart) {
    const bool inPlace = GetParam();
    RoutineCaller charAt("string_char_at", inPlace), ordAt("string_ord_at", inPlace), copy("string_copy", inPlace),
        pos("string_pos", inPlace), length("string_length", inPlace);
    std::mt19937 rng(96);
    const size_t kSizes[] = {0, 3, 60, 70, 250, 1500};
    // Characters spelled otherwise than in their shortest form (an A in two and in three bytes, an e acute in
    // three, a character that decodes as 0, stray continuation bytes) ahead of the same characters spelled
    // shortest, far enough in for the texts to be kept.
    const std::string far(300, 'b');
    std::vector<PlainReading> refs;
    for (const char* odd : {"\xC1\x81" "bA" "\xC3\xA9", "\xE0\x81\x81" "bA", "\xF0\x81\x81" "bA",
                            "\xE0\x83\xA9" "b\xC3\xA9", "\xC0\x80" "b", "\x80\x80\x80" "A\xC3\xA9"})
        refs.emplace_back(far + odd);
    std::vector<RValue> held;
    for (const PlainReading& ref : refs) held.push_back(String(ref.text.c_str()));
    for (int kind = 0; kind < 3; kind++) {
        for (size_t size : kSizes) {
            refs.emplace_back(RandomPieceText(rng, kind, size + rng() % 8));
            held.push_back(String(refs.back().text.c_str()));
        }
    }
    for (int turn = 0; turn < 4; turn++) {
        for (size_t t = 0; t < refs.size(); t++) {
            const PlainReading& ref = refs[t];
            const int32_t n = static_cast<int32_t>(ref.r.characters());
            const std::string shown = "text " + std::to_string(t) + " (" + std::to_string(n) + " characters), turn " +
                                      std::to_string(turn);
            ASSERT_EQ(length({Share(held[t])}).real(), n) << shown << ", string_length";
            std::vector<int32_t> at;
            if (turn == 0) for (int32_t i = -1; i <= n + 2; i++) at.push_back(i);
            if (turn == 1) for (int32_t i = n + 2; i >= -1; i--) at.push_back(i);
            for (int i = 0; i < 40; i++) at.push_back(static_cast<int32_t>(rng() % (n + 10)) - 4);
            for (int32_t wide : {INT32_MIN, -1000000000, 1000000000, INT32_MAX}) at.push_back(wide);
            for (int32_t i : at) {
                ASSERT_EQ(charAt({Share(held[t]), Real(i)}).text(), ref.CharAt(i)) << shown << ", string_char_at " << i;
                ASSERT_EQ(ordAt({Share(held[t]), Real(i)}).real(), ref.OrdAt(i)) << shown << ", string_ord_at " << i;
                const int32_t count = static_cast<int32_t>(rng() % 6) - 1;
                ASSERT_EQ(copy({Share(held[t]), Real(i), Real(count)}).text(), ref.Copy(i, count))
                    << shown << ", string_copy " << i << " " << count;
            }
            for (int32_t i : {1, n / 2, n - 3, 0}) {
                for (int32_t count : {n, n / 3, INT32_MAX})
                    ASSERT_EQ(copy({Share(held[t]), Real(i), Real(count)}).text(), ref.Copy(i, count))
                        << shown << ", string_copy " << i << " " << count;
            }
            for (const std::string& sub : SearchSubs(rng, ref))
                ASSERT_EQ(pos({String(sub.c_str()), Share(held[t])}).real(), ref.Pos(sub))
                    << shown << ", string_pos of " << testing::PrintToString(sub);
        }
    }
    for (RValue& v : held) RValue_Free(&v);
}

// What is known of a text's positions goes when its record's text changes in place, and a record made where
// a freed one lay starts with nothing known.
TEST_P(BuiltinStringPositions, FollowATextChangedInPlaceOrMadeAgain) {
    const bool inPlace = GetParam();
    RoutineCaller charAt("string_char_at", inPlace), ordAt("string_ord_at", inPlace), copy("string_copy", inPlace),
        pos("string_pos", inPlace);
    const auto expectAgrees = [&](const RValue& held, const std::string& text, const char* when) {
        const PlainReading ref(text);
        const int32_t n = static_cast<int32_t>(ref.r.characters());
        for (int32_t i : {1, 2, n / 2, n - 1, n, n + 1, n + 3, n + 4}) {
            EXPECT_EQ(charAt({Share(held), Real(i)}).text(), ref.CharAt(i)) << when << ": string_char_at " << i;
            EXPECT_EQ(ordAt({Share(held), Real(i)}).real(), ref.OrdAt(i)) << when << ": string_ord_at " << i;
            EXPECT_EQ(copy({Share(held), Real(i), Real(3)}).text(), ref.Copy(i, 3)) << when << ": string_copy " << i;
        }
        for (const char* sub : {"x", "z", "\xE2\x82\xAC" "z", "b"})
            EXPECT_EQ(pos({String(sub), Share(held)}).real(), ref.Pos(sub)) << when << ": string_pos " << sub;
    };
    // 300 bytes in a block with room for a few more: an append of three bytes is written in place.
    std::string text;
    while (text.size() < 297) text += "ab\xE2\x82\xAC";
    text.resize(297);
    text += "\xE2\x82\xAC";
    const RValueTextPiece piece = {text.c_str(), text.size()};
    RValue held = Kind(VALUE_STRING);
    held.val.string = RValueString_JoinPieces(&piece, 1, text.size());
    expectAgrees(held, text, "joined");
    held.val.string = RValueString_Append(held.val.string, text.size(), "xyz", 3);
    expectAgrees(held, text + "xyz", "appended in place");
    held.val.string = RValueString_Append(held.val.string, text.size() + 3, std::string(400, 'z').c_str(), 400);
    expectAgrees(held, text + "xyz" + std::string(400, 'z'), "appended into a larger block");
    const std::string other = std::string(200, 'b') + "\xC3\xA9x";
    const RValueTextPiece refill[] = {{other.c_str(), other.size()}};
    held.val.string = RValueString_Refill(held.val.string, refill, 1, other.size());
    expectAgrees(held, other, "refilled");
    RValue_Free(&held);
    // The freed slots are handed out again first: the next record lies where the last one did.
    for (const std::string& again : {std::string(500, 'x'), std::string(90, 'x') + "\xC3\xA9", std::string(80, 'z')}) {
        RValue made = String(again.c_str());
        expectAgrees(made, again, "made again");
        RValue_Free(&made);
    }
}

}  // namespace
