/*
 * Turns a double into decimal text. The raw bits sort out NaN, the infinities and both zeros;
 * other values go through std::to_chars in scientific form, which is split into digits and a point
 * position. Those are laid out again in fixed or exponent notation by a writer that remembers when
 * it ran out of room. After a null result the buffer may hold an unterminated part of the number.
 */
#include "script/js_numfmt.h"

#include <charconv>
#include <cstdint>
#include <cstring>

namespace {

// Digits d1..dk (no trailing zeros, d1 != 0) and the point position n: value = 0.d1..dk x 10^n.
struct DecimalDigits {
    char digits[32];
    int count;
    int point;
};

// Splits the scientific text "d[.ddd]e[+-]x" of a positive finite double into digits and point position.
bool Numfmt_Digits(double magnitude, int precision, DecimalDigits& out) {
    char text[64];
    std::to_chars_result r = precision > 0
                                 ? std::to_chars(text, text + sizeof text, magnitude, std::chars_format::scientific,
                                                 precision - 1)
                                 : std::to_chars(text, text + sizeof text, magnitude, std::chars_format::scientific);
    if (r.ec != std::errc{}) return false;
    const char* p = text;
    int count = 0;
    while (p < r.ptr && *p != 'e') {
        if (*p != '.') {
            // to_chars pads to the requested precision and those zeros are counted here, before
            // trimming, so a request for more than 32 digits fails even for 1.0.
            if (count >= static_cast<int>(sizeof out.digits)) return false;
            out.digits[count++] = *p;
        }
        ++p;
    }
    if (p >= r.ptr) return false;
    ++p;
    int exponent = 0;
    // from_chars accepts a leading minus but no plus, so the plus is stepped over.
    if (std::from_chars(*p == '+' ? p + 1 : p, r.ptr, exponent).ec != std::errc{}) return false;
    while (count > 1 && out.digits[count - 1] == '0') --count;
    out.count = count;
    // The text has one digit before the point, the layout has none: 1.5e+03 becomes digits 15 with
    // point 4, since 0.15 x 10^4 is 1500.
    out.point = exponent + 1;
    return true;
}

// Appends text to the output while it fits before the last byte (which the NUL takes).
struct Writer {
    char* at;
    char* end;  // last byte of the buffer
    bool overflow = false;
    void Put(char c) {
        if (at >= end) {
            overflow = true;
            return;
        }
        *at++ = c;
    }
    void Put(const char* text, size_t length) {
        for (size_t i = 0; i < length; ++i) Put(text[i]);
    }
    void Repeat(char c, int times) {
        for (int i = 0; i < times && !overflow; ++i) Put(c);
    }
};

char* Numfmt_Special(char* buffer, size_t bufferSize, const char* text) {
    const size_t length = std::strlen(text);
    if (length + 1 > bufferSize) return nullptr;
    std::memcpy(buffer, text, length + 1);
    return buffer + length;
}

}  // namespace

char* DoubleToShortestString(char* buffer, const double* value, int digitCount, size_t bufferSize) {
    if (digitCount < 0) digitCount = 0;
    if (buffer == nullptr || value == nullptr || bufferSize < static_cast<size_t>(digitCount) + 10) return nullptr;
    uint64_t bits;
    // The sign comes from the bits because a comparison with zero cannot tell -0 from 0.
    std::memcpy(&bits, value, sizeof bits);
    const bool negative = (bits >> 63) != 0;
    const uint64_t exponentField = (bits >> 52) & 0x7FF;
    const uint64_t fraction = bits & 0xFFFFFFFFFFFFFull;
    if (exponentField == 0x7FF) {
        if (fraction != 0) return Numfmt_Special(buffer, bufferSize, "NaN");
        return Numfmt_Special(buffer, bufferSize, negative ? "-Infinity" : "Infinity");
    }
    if (exponentField == 0 && fraction == 0) return Numfmt_Special(buffer, bufferSize, negative ? "-0" : "0");

    DecimalDigits d;
    const double magnitude = negative ? -*value : *value;
    if (!Numfmt_Digits(magnitude, digitCount, d)) return nullptr;
    const int k = d.count;
    const int n = d.point;
    if (bufferSize < static_cast<size_t>(k) + 6) return nullptr;

    Writer w{buffer, buffer + bufferSize - 1};
    if (negative) w.Put('-');
    // The upper limit grows with the digit count. With one digit, 1e20 has n = 21 and stays fixed,
    // while 1e21 has n = 22 and becomes 1e+21. At the low end 1e-6 has n = -5 and prints as
    // 0.000001, while 1e-7 has n = -6.
    if (n <= -6 || n > k + 20) {
        w.Put(d.digits[0]);
        if (k > 1) {
            w.Put('.');
            w.Put(d.digits + 1, static_cast<size_t>(k - 1));
        }
        w.Put('e');
        const int shown = n - 1;
        w.Put(shown < 0 ? '-' : '+');
        char exponent[8];
        const std::to_chars_result r = std::to_chars(exponent, exponent + sizeof exponent, shown < 0 ? -shown : shown);
        w.Put(exponent, static_cast<size_t>(r.ptr - exponent));
    } else if (n <= 0) {
        w.Put("0.", 2);
        // 0.05 has the digit 5 and n = -1, so one zero follows the point.
        w.Repeat('0', -n);
        w.Put(d.digits, static_cast<size_t>(k));
    } else if (k > n) {
        w.Put(d.digits, static_cast<size_t>(n));
        w.Put('.');
        w.Put(d.digits + n, static_cast<size_t>(k - n));
    } else {
        w.Put(d.digits, static_cast<size_t>(k));
        // 1500 has the digits 15 and n = 4, so two zeros fill the places up to the point.
        w.Repeat('0', n - k);
    }
    if (w.overflow) return nullptr;
    *w.at = '\0';
    return w.at;
}
