// Splitting a text into lines and measuring it. Texts are UTF-8; layout works on one 16-bit copy
// per call. A font enters only through its advance per character, so the split does not depend on how
// the glyphs are drawn.
//
// 4-byte and damaged UTF-8 sequences become U+FFFD, so a '#' after them still breaks the line. A gradient over
// a text with no width takes its left colours.
#pragma once
#include <cstdint>
#include <vector>

// Advance in pixels of a character in a font; 0 when the font has no glyph for it.
using TextAdvanceFn = int32_t (*)(const void* font, uint16_t code);

struct TextMetrics {
    const void* font = nullptr;
    TextAdvanceFn advance = nullptr;
    int32_t lineHeight = 0;
};

struct TextLine {
    int32_t start = 0;   // index into TextLines::codes
    int32_t length = 0;  // 16-bit units
};

// The lines of one text, pointing into one 16-bit copy of it.
struct TextLines {
    std::vector<uint16_t> codes;  // the decoded text with its terminating 0
    std::vector<TextLine> lines;

    const uint16_t* Text(const TextLine& line) const { return codes.data() + line.start; }
};

// A width of exactly this (or below 0) means no wrapping; a larger one wraps, if only at '#'.
constexpr int32_t kTextNoWrap = 10000000;

// Decodes UTF-8 up to its terminator into 16-bit codes (with a terminating 0): '#' becomes a carriage
// return (13) and "\#" a plain '#'. Sequences of four bytes, characters beyond 16 bits and damaged
// sequences become U+FFFD; a sequence cut short by the terminator ends there.
void Text_Decode(const char* text, std::vector<uint16_t>* codes);
// Splits text into lines: at line breaks without wrapping (width < 0 or == kTextNoWrap), else word
// wrapped at width, where only carriage returns ('#') break lines. A null text gives no lines.
void Text_Split(const char* text, int32_t width, const TextMetrics& metrics, TextLines* lines);
// Sum of the advances of count codes (code 0 adds nothing).
int32_t Text_CodesWidth(const uint16_t* codes, int32_t count, const TextMetrics& metrics);
// The widest line; 0 without lines.
int32_t Text_LinesWidth(const TextLines& lines, const TextMetrics& metrics);
// 0 without lines, else line height + separation * (lines - 1); a negative separation is the line height.
int32_t Text_LinesHeight(const TextLines& lines, int32_t separation, const TextMetrics& metrics);
// 16-bit units before the terminating 0 (0 for a null text).
int32_t Text_WideLength(const uint16_t* text);
