// Splitting texts into lines and measuring them, with a font whose advances are known.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "assets/text_layout.h"

namespace {

// Every character advances 1 pixel except 'W' (3) and 'x' (no glyph, 0); lines are 10 pixels high.
int32_t Advance(const void*, uint16_t code) {
    if (code == 'W') return 3;
    if (code == 'x') return 0;
    return 1;
}
// Advance never reads its pointer argument, so the tests need no font object behind it.
const TextMetrics kMetrics{nullptr, Advance, 10};

// Shows code 13 as '|' and code 10 as '~', so a break code left inside a line is visible in the
// comparison. Other codes are cut to one char, so expected texts must stay ASCII.
std::string Narrow(const TextLines& lines, const TextLine& line) {
    std::string s;
    for (int32_t i = 0; i < line.length; ++i) {
        uint16_t c = lines.Text(line)[i];
        s += c == 13 ? '|' : c == 10 ? '~' : static_cast<char>(c);
    }
    return s;
}

// Copies the lines out as strings, because a TextLine can only be read through the TextLines it
// came from, which is local here.
std::vector<std::string> Split(const char* text, int32_t width) {
    TextLines lines;
    Text_Split(text, width, kMetrics, &lines);
    std::vector<std::string> out;
    for (const TextLine& line : lines.lines) out.push_back(Narrow(lines, line));
    return out;
}

struct SplitCase {
    const char* name;
    const char* text;
    int32_t width;
    std::vector<std::string> lines;
};

// Worked rows: "ab cd ef" at width 6 fits "ab cd " exactly, the 'e' would make 7, so the line ends
// at the blank, which is dropped. "aaa   bbb" at 5 loses one of its three blanks and the other two
// open the next line, again 5 wide. In "aW" at 2, the 'W' needs 3 and fits on no line, so layout
// ends after "a".
TEST(TextSplit, LinesFromTheTable) {
    const SplitCase cases[] = {
        {"hash breaks", "A#B", -1, {"A", "B"}},
        {"escaped hash stays", "A\\#B", -1, {"A#B"}},
        {"escaped hash when wrapping", "A\\#B", 100, {"A#B"}},
        {"escaped backslash then hash", "A\\\\#B", -1, {"A\\#B"}},
        {"return and line feed are one break", "A\r\nB", -1, {"A", "B"}},
        {"line feed and return are one break", "A\n\rB", -1, {"A", "B"}},
        {"two line feeds", "A\n\nB", -1, {"A", "", "B"}},
        {"return, two line feeds", "A\r\n\nB", -1, {"A", "", "B"}},
        {"hash return pair", "A#\nB", -1, {"A", "B"}},
        {"break at the end adds no line", "A#", -1, {"A"}},
        {"empty text", "", -1, {}},
        {"line feed is kept when wrapping", "A\nB", 100, {"A~B"}},
        {"width 0 gives no lines", "AB", 0, {}},
        {"width 0 keeps leading returns", "##AB", 0, {"", ""}},
        {"long word is cut", "ABCDEFG", 3, {"ABC", "DEF", "G"}},
        {"one blank consumed at the break", "aaa   bbb", 5, {"aaa", "  bbb"}},
        {"wrap at the last blank", "ab cd ef", 6, {"ab cd", "ef"}},
        {"return ends a wrapped line", "ab#cd", 100, {"ab", "cd"}},
        {"too-wide character stops", "aW", 2, {"a"}},
        {"negative width other than -1 does not wrap", "a b#c", -7, {"a b", "c"}},
        {"width 10,000,000 does not wrap", "a b#c", 10000000, {"a b", "c"}},
        {"width 10,000,000 keeps line feeds as breaks", "A\nB", 10000000, {"A", "B"}},
        {"width past 10,000,000 wraps: line feeds stay in the line", "A\nB#C", 10000001, {"A~B", "C"}},
        {"trailing blanks make no line", "abc   ", 100, {"abc"}},
    };
    for (const SplitCase& c : cases) {
        // EXPECT rather than ASSERT, so one failing row doesn't hide the rows after it.
        EXPECT_EQ(Split(c.text, c.width), c.lines) << c.name;
    }
}

TEST(TextSplit, NullTextGivesNoLines) {
    TextLines lines;
    // A leftover line from earlier use: with an empty TextLines the test would pass even if null
    // text left the output untouched.
    lines.lines.push_back({0, 1});
    Text_Split(nullptr, -1, kMetrics, &lines);
    EXPECT_TRUE(lines.lines.empty());
}

struct DecodeCase {
    const char* name;
    std::string text;
    // Expected codes without the closing 0, which the test checks separately.
    std::vector<uint16_t> codes;
};

// '#' decodes to 13. C3 A9 gives 3 x 64 + 41 = 0xE9, and ED A0 80 would give the surrogate 0xD800,
// so it is replaced. The literal "\x80" "a" is split because 'a' is a hex digit and would
// otherwise join the escape.
TEST(TextDecode, SequencesAndTheTerminator) {
    const DecodeCase cases[] = {
        {"ascii", "Az", {'A', 'z'}},
        {"two bytes", "\xC3\xA9", {0xE9}},
        {"three bytes", "\xE2\x96\xAF", {0x25AF}},
        {"four bytes become one replacement", "a\xF0\x9F\x98\x80#b", {'a', 0xFFFD, 13, 'b'}},
        {"cut at the terminator", "a\xE2\x96", {'a', 0xFFFD}},
        {"cut two-byte at the terminator", "\xC3", {0xFFFD}},
        {"stray continuation", "\x80" "a", {0xFFFD, 'a'}},
        {"missing continuation keeps the next character", "\xC3#", {0xFFFD, 13}},
        {"surrogate", "\xED\xA0\x80", {0xFFFD}},
    };
    for (const DecodeCase& c : cases) {
        std::vector<uint16_t> codes;
        Text_Decode(c.text.c_str(), &codes);
        // back() and pop_back() are undefined on an empty vector, so the test must stop here.
        ASSERT_FALSE(codes.empty()) << c.name;
        EXPECT_EQ(codes.back(), 0) << c.name;
        codes.pop_back();
        EXPECT_EQ(codes, c.codes) << c.name;
    }
}

TEST(TextMeasure, WidthAndHeight) {
    TextLines lines;
    Text_Split("ab#Wx#", -1, kMetrics, &lines);
    ASSERT_EQ(lines.lines.size(), 2u);
    // "ab" measures 2 and "Wx" 3 + 0, and the widest line counts.
    EXPECT_EQ(Text_LinesWidth(lines, kMetrics), 3) << "a character without a glyph adds nothing";
    EXPECT_EQ(Text_LinesHeight(lines, -1, kMetrics), 20);
    // A separation of 15 applies between lines, while the last adds the font's own 10: 15 + 10 =
    // 25. With -1 both lines take 10.
    EXPECT_EQ(Text_LinesHeight(lines, 15, kMetrics), 25);
    // The same TextLines is reused, so each split must replace the previous lines.
    Text_Split("", -1, kMetrics, &lines);
    EXPECT_EQ(Text_LinesWidth(lines, kMetrics), 0);
    EXPECT_EQ(Text_LinesHeight(lines, 15, kMetrics), 0);
    Text_Split("AB", 0, kMetrics, &lines);
    EXPECT_EQ(Text_LinesWidth(lines, kMetrics), 0) << "width 0 lays out nothing";
    const uint16_t wide[] = {'a', 'b', 0};
    EXPECT_EQ(Text_WideLength(wide), 2);
    EXPECT_EQ(Text_WideLength(nullptr), 0);
}

}  // namespace
