/*
 * Turns UTF-8 text into 16-bit codes, cuts the codes into lines and measures those lines through a
 * font's advance callback. Text_Split decodes once into the caller's TextLines and picks one of
 * two splitters; both store start and length pairs into that code copy, so the lines hold only
 * while the codes stay unchanged. The splitters count on the terminating 0 that Text_Decode
 * appends and keep it out of the lines. The measuring functions take the finished lines and add up
 * in 64 bits before narrowing the result.
 */
#include "assets/text_layout.h"

#include <cstddef>

namespace {

constexpr uint16_t kReplacement = 0xFFFD;
constexpr uint16_t kBlank = 32;
constexpr uint16_t kReturn = 13;
constexpr uint16_t kLineFeed = 10;

// One code point from p; moves p past its sequence, never past the terminator.
uint16_t DecodeOne(const unsigned char*& p) {
    unsigned b0 = *p++;
    if (b0 < 0x80) return static_cast<uint16_t>(b0);
    int more = 0;
    uint32_t code = 0;
    if (b0 >= 0xC0 && b0 < 0xE0) {
        more = 1;
        code = b0 & 0x1F;
    } else if (b0 >= 0xE0 && b0 < 0xF0) {
        more = 2;
        code = b0 & 0x0F;
    } else if (b0 >= 0xF0 && b0 < 0xF8) {
        more = 3;
        code = b0 & 0x07;
    } else {
        return kReplacement;  // a stray continuation byte or no lead byte at all
    }
    for (int i = 0; i < more; ++i) {
        // The byte that breaks the sequence is not consumed but decoded next on its own: C3 23
        // gives U+FFFD and then '#'. As 0 is no continuation byte, p also stops at the terminator.
        if ((*p & 0xC0) != 0x80) return kReplacement;  // cut short (the terminator included)
        code = (code << 6) | (*p++ & 0x3F);
    }
    // Codes are 16 bits: a character beyond them would alias another one, and surrogates name nothing.
    if (code > 0xFFFF || (code >= 0xD800 && code <= 0xDFFF)) return kReplacement;
    if ((more == 1 && code < 0x80) || (more == 2 && code < 0x800)) return kReplacement;
    return static_cast<uint16_t>(code);
}

void SplitAtBreaks(TextLines* out) {
    const std::vector<uint16_t>& c = out->codes;
    // Index of the terminating 0, so looking one code past i below stays inside the vector.
    int32_t end = static_cast<int32_t>(c.size()) - 1;
    int32_t start = 0;
    int32_t i = 0;
    while (i < end) {
        uint16_t ch = c[static_cast<size_t>(i)];
        if (ch != kReturn && ch != kLineFeed) {
            ++i;
            continue;
        }
        out->lines.push_back({start, i - start});
        // A return and a line feed in either order make one break.
        uint16_t next = c[static_cast<size_t>(i) + 1];
        if ((next == kReturn || next == kLineFeed) && next != ch) ++i;
        start = ++i;
    }
    // A break at the very end adds no empty line, but two equal breaks in a row do: "a##b" gives
    // "a", "" and "b", while "a#" gives only "a".
    if (start < end) out->lines.push_back({start, end - start});
}

// Takes characters until the width is reached, then goes back to the nearest blank or cuts the
// word. With width 20 and 8 pixels per character, "ab cd" gives "ab" and "cd", and "abcd" is cut
// into the same two lines.
void SplitWrapped(int32_t width, const TextMetrics& metrics, TextLines* out) {
    const std::vector<uint16_t>& c = out->codes;
    auto at = [&c](int32_t k) { return c[static_cast<size_t>(k)]; };
    int32_t end = static_cast<int32_t>(c.size()) - 1;
    int32_t s = 0;
    while (s < end) {
        int32_t i = s;
        int64_t sum = 0;
        while (i < end && at(i) == kBlank) ++i;
        // Leading blanks are not measured against the width, though they stay part of the line
        // that starts at s.
        int32_t afterBlanks = i;
        while (i < end && sum < width && at(i) != kReturn) {
            sum += metrics.advance(metrics.font, at(i));
            ++i;
        }
        // The loop stops as soon as width is reached, so only the last character can overshoot and
        // one step back is enough. A sum equal to width keeps it.
        if (sum > width) --i;
        if (i < end && at(i) == kReturn) {
            out->lines.push_back({s, i - s});
            s = i + 1;
            continue;
        }
        // Not even one character fits: the rest of the text makes no lines.
        if ((i == s || i == afterBlanks) && i < end) break;
        int32_t brk = i;
        bool cut = false;
        if (i < end && at(i) != kBlank) {
            int32_t blank = -1;
            for (int32_t k = i - 1; k >= s + 1; --k) {
                if (at(k) == kBlank) {
                    blank = k;
                    break;
                }
            }
            if (blank >= 0) brk = blank;
            else cut = true;
        }
        while (brk > s && at(brk - 1) == kBlank) --brk;
        // Only blanks lay before the break, so no line is made; moving s by one keeps the loop
        // going forward.
        if (brk == s) {
            s = s + 1;
            continue;
        }
        out->lines.push_back({s, brk - s});
        // A blank at the break is consumed; a cut word goes on with the character where it was cut.
        s = cut ? brk : brk + 1;
    }
}

}  // namespace

void Text_Decode(const char* text, std::vector<uint16_t>* codes) {
    codes->clear();
    if (!text) {
        codes->push_back(0);
        return;
    }
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    bool afterBackslash = false;
    while (*p) {
        uint16_t code = DecodeOne(p);
        if (code == '#') {
            // The backslash is already stored and gets overwritten. Of two backslashes before a
            // '#', the first therefore stays and the second is replaced.
            if (afterBackslash) codes->back() = '#';
            else codes->push_back(kReturn);
            afterBackslash = false;
            continue;
        }
        codes->push_back(code);
        afterBackslash = code == '\\';
    }
    codes->push_back(0);
}

void Text_Split(const char* text, int32_t width, const TextMetrics& metrics, TextLines* lines) {
    lines->lines.clear();
    lines->codes.clear();
    if (!text) return;
    Text_Decode(text, &lines->codes);
    if (width < 0 || width == kTextNoWrap) SplitAtBreaks(lines);
    else SplitWrapped(width, metrics, lines);
}

int32_t Text_CodesWidth(const uint16_t* codes, int32_t count, const TextMetrics& metrics) {
    int64_t sum = 0;
    for (int32_t i = 0; i < count; ++i) {
        if (codes[i] != 0) sum += metrics.advance(metrics.font, codes[i]);
    }
    if (sum > INT32_MAX) return INT32_MAX;
    if (sum < INT32_MIN) return INT32_MIN;
    return static_cast<int32_t>(sum);
}

int32_t Text_LinesWidth(const TextLines& lines, const TextMetrics& metrics) {
    int32_t widest = 0;
    bool any = false;
    for (const TextLine& line : lines.lines) {
        int32_t w = Text_CodesWidth(lines.Text(line), line.length, metrics);
        // The first line sets the result whatever its width, so negative widths are compared with
        // each other and not with 0.
        if (!any || w > widest) widest = w;
        any = true;
    }
    return widest;
}

int32_t Text_LinesHeight(const TextLines& lines, int32_t separation, const TextMetrics& metrics) {
    int64_t n = static_cast<int64_t>(lines.lines.size());
    if (n == 0) return 0;
    if (separation < 0) separation = metrics.lineHeight;
    int64_t h = metrics.lineHeight + static_cast<int64_t>(separation) * (n - 1);
    return h > INT32_MAX ? INT32_MAX : static_cast<int32_t>(h);
}

int32_t Text_WideLength(const uint16_t* text) {
    if (!text) return 0;
    int32_t n = 0;
    while (text[n]) ++n;
    return n;
}
