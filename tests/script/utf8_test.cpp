// UTF-8 helpers: decoding and encoding against Python, counting, comparing and finding by character, and
// malformed text that must never be read past its terminator.
#include <gtest/gtest.h>

#include <sstream>

#include "platform/memory.h"
#include "script/utf8.h"
#include "script_fixtures.h"
#include "support/test_support.h"

using namespace scripttest;

// Covers codes 1 to 0xFFFF. Zero is left out because it would end the text when it is decoded
// again.
TEST(Utf8, EncodingMatchesPythonForEveryCodePoint) {
    // Python's own encoder (surrogates passed through as 3-byte forms, as this runtime keeps them).
    std::string expected = cltest::RunPython(
        "import sys\n"
        "sys.stdout.write(''.join(chr(c) for c in range(1, 0x10000)).encode('utf-8', 'surrogatepass').hex())\n");
    // Grows to 194431 bytes: 127 codes of one byte, 1920 of two and 63488 of three.
    std::string ours;
    char buffer[4];
    for (uint32_t c = 1; c < 0x10000; c++) {
        char* out = buffer;
        // UTF8_EncodeChar moves the pointer past what it wrote, so out - buffer is the length of
        // the sequence.
        UTF8_EncodeChar(&out, c);
        ASSERT_EQ(out - buffer, UTF8_CharBytes(c)) << c;
        ours.append(buffer, static_cast<size_t>(out - buffer));
    }
    ASSERT_EQ(cltest::ToHex(ours.data(), ours.size()), expected);

    // Decoding walks the same text back code point by code point.
    auto text = ExactText(ours);
    const char* p = text.get();
    for (uint32_t c = 1; c < 0x10000; c++) ASSERT_EQ(UTF8_DecodeChar(&p), c);
    EXPECT_EQ(*p, 0);
    EXPECT_EQ(UTF8_Length(text.get()), 0xFFFF);

    // Only the low 16 bits of a code are encoded.
    char* out = buffer;
    // 0x1F600 loses its upper bits and becomes 0xF600, which takes three bytes and not four.
    UTF8_EncodeChar(&out, 0x1F600);
    EXPECT_EQ(out - buffer, 3);
    const char* back = buffer;
    EXPECT_EQ(UTF8_DecodeChar(&back), 0xF600);
}

TEST(Utf8, NamedCharactersAndSequenceLengths) {
    const char* e = "\xC3\xA9";
    // The lead C3 gives 3 and the second byte gives 0x29, so the code is 3 * 64 + 0x29 = 0xE9.
    EXPECT_EQ(UTF8_DecodeChar(&e), 0xE9);
    const char* euro = "\xE2\x82\xAC";
    EXPECT_EQ(UTF8_DecodeChar(&euro), 0x20AC);
    EXPECT_EQ(UTF8_Length("a\xC3\xA9\xE2\x82\xAC"), 3);
    EXPECT_EQ(UTF8_Length(""), 0);
    struct Case {
        uint32_t code;
        int32_t bytes;
    };
    // Both sides of each length boundary, and code 0, which counts as one byte.
    for (Case c : {Case{0x7F, 1}, Case{0x80, 2}, Case{0x7FF, 2}, Case{0x800, 3}, Case{0xFFFF, 3}, Case{0, 1}})
        EXPECT_EQ(UTF8_CharBytes(c.code), c.bytes) << c.code;
    const char* terminator = "";
    EXPECT_EQ(UTF8_DecodeChar(&terminator), 0);
}

TEST(Utf8, MalformedTextIsNeverReadPastItsTerminator) {
    struct Case {
        const char* name;
        std::string bytes;
        std::vector<uint16_t> decoded;
    };
    // A sequence cut off by the terminator gives one 0xFFFD for all its bytes. F0 is read as a
    // three-byte lead with value 0, so F0 9F 98 gives 0x1F * 64 + 0x18 = 0x7D8. A byte from 0x80
    // up that is no longer lead starts a two-byte form, and the second byte is not checked: 80 41
    // gives 0 * 64 + 1.
    const Case cases[] = {
        {"two-byte lead at the end", "a\xC3", {'a', 0xFFFD}},
        {"three-byte lead at the end", "\xE2", {0xFFFD}},
        {"three-byte lead cut after one byte", "\xE2\x82", {0xFFFD}},
        {"four-byte lead cut short", "\xF0\x9F\x98", {0x07D8}},
        {"four-byte lead cut short 2", "\xF0\x9F", {0xFFFD}},
        {"stray continuation bytes pair up", "\x80\x41", {0x01}},
        {"continuation bytes taken as they come", "\xC3\x29", {0xE9}},
        {"lone continuation at the end", "x\xBF", {'x', 0xFFFD}},
    };
    for (const Case& c : cases) {
        auto text = ExactText(c.bytes);
        const char* p = text.get();
        std::vector<uint16_t> decoded;
        while (*p) decoded.push_back(UTF8_DecodeChar(&p));
        EXPECT_EQ(decoded, c.decoded) << c.name;
        // The pointer must rest on the terminator even after a cut sequence; one step further and
        // the loop above would read outside the block.
        EXPECT_EQ(p, text.get() + c.bytes.size()) << c.name;
        EXPECT_EQ(UTF8_Length(text.get()), static_cast<int32_t>(c.decoded.size())) << c.name;
        // Every helper that walks the text stays inside it too (the sanitizer checks the block).
        EXPECT_NE(UTF8_Compare(text.get(), "zz"), 0);
        EXPECT_NE(UTF8_CompareNoCase(text.get(), "zz"), 0);
        // The limit of 100 is far above the length, so only the terminator can end this
        // comparison.
        EXPECT_EQ(UTF8_CompareN(text.get(), text.get(), 100), 0);
        EXPECT_EQ(UTF8_FindString(text.get(), text.get()), text.get());
        // A second block with the same bytes, so equality has to come from the text and not from
        // equal pointers.
        auto other = ExactText(c.bytes);
        EXPECT_EQ(UTF8_Compare(text.get(), other.get()), 0) << c.name;
        EXPECT_EQ(UTF8_FindString(text.get(), "zz"), nullptr) << c.name;
        char* ascii = UTF8_ToAscii(text.get());
        CL_FREE(ascii);
    }
}

TEST(Utf8, Comparisons) {
    struct Case {
        const char* a;
        const char* b;
        int sign;
    };
    const Case exact[] = {
        {"abc", "abd", -1}, {"ab", "abc", -1}, {"abc", "ab", 1}, {"", "", 0}, {"", "a", -1},
        {"\xC3\xA9", "z", 1},  // by code point, 0xE9 above 'z'
        {"\xE2\x82\xAC", "\xC3\xA9", 1}, {"same", "same", 0},
    };
    // Only the sign of the result is compared, so UTF8_Compare is free to return any size of
    // difference.
    auto sign = [](int v) { return (v > 0) - (v < 0); };
    for (const Case& c : exact) EXPECT_EQ(sign(UTF8_Compare(c.a, c.b)), c.sign) << c.a << " / " << c.b;

    EXPECT_EQ(UTF8_CompareNoCase("Path", "pATH"), 0);
    EXPECT_NE(UTF8_CompareNoCase("\xC3\x89", "\xC3\xA9"), 0);  // only A-Z fold
    EXPECT_NE(UTF8_CompareNoCase("abc", "ab"), 0);
    EXPECT_NE(UTF8_CompareNoCase("ab", "abc"), 0);
    EXPECT_EQ(UTF8_CompareNoCase("", ""), 0);
    // '[' is 0x5B and '{' is 0x7B, 0x20 apart just like 'A' and 'a', so folding by that bit
    // without a check for letters would make them equal.
    EXPECT_NE(UTF8_CompareNoCase("[", "{"), 0);  // not letters: no folding

    EXPECT_EQ(UTF8_CompareN("abcdef", "abcxyz", 3), 0);
    EXPECT_NE(UTF8_CompareN("abcdef", "abcxyz", 4), 0);
    EXPECT_EQ(UTF8_CompareN("x", "y", 0), 0);
    EXPECT_LT(UTF8_CompareN("ab", "abc", 5), 0);
    EXPECT_EQ(UTF8_CompareN("a\xC3\xA9z", "a\xC3\xA9y", 2), 0);  // counts characters, not bytes
}

TEST(Utf8, FindStringGivesTheFirstCharacterOfTheMatch) {
    // Split in two because b is a hex digit and would otherwise be taken into the escape before
    // it. The match starts at byte 3: one for a and two for the accented letter.
    const char* text = "a\xC3\xA9" "b\xC3\xA9";
    EXPECT_EQ(UTF8_FindString(text, "b\xC3\xA9"), text + 3);
    const char* abc = "abc";
    EXPECT_EQ(UTF8_FindString(abc, ""), abc);
    // An empty text gives null even for an empty search string, unlike the non-empty text above.
    EXPECT_EQ(UTF8_FindString("", ""), nullptr);
    EXPECT_EQ(UTF8_FindString(abc, "abcd"), nullptr);
    EXPECT_EQ(UTF8_FindString(abc, "c"), abc + 2);
    const char* aaab = "aaab";
    // The first try matches "aa" and fails on the third character, so the search must go on from
    // the second character and not from where it failed.
    EXPECT_EQ(UTF8_FindString(aaab, "aab"), aaab + 1);
}

TEST(Utf8, ToAsciiCopyAndAlloc) {
    // Characters outside ASCII are dropped without a replacement. The caller frees the result.
    char* ascii = UTF8_ToAscii("h\xC3\xA9llo \xE2\x82\xAC!");
    EXPECT_STREQ(ascii, "hllo !");
    CL_FREE(ascii);
    EXPECT_EQ(UTF8_ToAscii(nullptr), nullptr);
    EXPECT_EQ(UTF8_ToAscii(""), nullptr);
    // Text that loses all its characters still gives an allocated empty string, while empty input
    // gives null, so the two cases differ in what has to be freed.
    char* none = UTF8_ToAscii("\xC3\xA9");
    EXPECT_STREQ(none, "");
    CL_FREE(none);

    // The size given to KXAllocText leaves out the terminator, for which it adds room.
    char* block = KXAllocText(5);
    UTF8_Copy(block, "h\xC3\xA9ll");  // 5 bytes and the terminator fill the block exactly
    EXPECT_STREQ(block, "h\xC3\xA9ll");
    CL_FREE(block);
}
