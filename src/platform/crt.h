// The C runtime behaviour that games can observe, kept as the game's original platform gave it: the rand()
// generator, number text and number parsing that ignore the user's locale, the 1970..3000 time range and
// the x86 results of float-to-integer conversion.
#pragma once
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <ctime>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/console.h"  // CL_PRINTF

// rand()/srand(): state = state * 214013 + 2531011, output (state >> 16) & 0x7FFF. Each thread has its own
// state, starting as after srand(1).
constexpr int32_t CRT_RAND_MAX = 0x7FFF;
void Crt_Srand(uint32_t seed);
int32_t Crt_Rand();

// printf-style formatting into a buffer, with snprintf's truncation and result (the length the whole text
// needs). Always the "C" locale. Exponents of %e, %E, %g and %G have at least three digits ("1e+020"); %p
// prints 16 upper-case hex digits; a null %s prints "(null)"; %n writes nothing.
int Crt_Snprintf(char* buffer, size_t size, const char* format, ...) CL_PRINTF(3, 4);
int Crt_Vsnprintf(char* buffer, size_t size, const char* format, va_list args);

// Decimal text to double: white space, sign, digits with an optional '.', and an exponent introduced by
// e, E, d or D. No hexadecimal forms, no "inf" or "nan" words. *end (when given) is set past the number,
// or to the start of the text when there is none (result 0). Overflow gives +-HUGE_VAL.
double Crt_StrToDouble(const char* text, const char** end);
// The same with the exponent introduced by e or E only, as the C library reads it: "2d2" is 2.
double Crt_StrToDoubleE(const char* text, const char** end);
double Crt_Atof(const char* text);
// White space, sign, digits; clamped to the int32 range. Null text gives 0.
int32_t Crt_Atoi(const char* text);
// White space, sign, digits of the base (2..36; base 16 also takes a "0x" prefix); clamped to the int64
// range. *end as for Crt_StrToDouble.
int64_t Crt_StrToInt64(const char* text, const char** end, int base);

// Times the runtime accepts: 1970-01-01 00:00:00 to 3000-12-31 23:59:59 UTC, in seconds since 1970.
constexpr int64_t CRT_TIME_MIN = 0;
constexpr int64_t CRT_TIME_MAX = 32535215999;
// Break a time down; false (and *out untouched) outside the range.
bool Crt_LocalTime(int64_t time, struct tm* out);
bool Crt_GmTime(int64_t time, struct tm* out);
// Normalise *fields and give the time they name (local or UTC); -1 outside the range.
int64_t Crt_MakeTime(struct tm* fields);
int64_t Crt_MakeGmTime(struct tm* fields);

// Float to integer as x86 converts: NaN and results outside the range give INT32_MIN / INT64_MIN.
// Truncating toward zero; outside the type's range (NaN included) the most negative value.
// On x86-64 that is the truncating conversion instruction itself, which gives exactly these results.
inline int32_t Crt_DoubleToInt32(double value) {
#if defined(__SSE2__)
    return _mm_cvttsd_si32(_mm_set_sd(value));
#else
    if (value > -2147483649.0 && value < 2147483648.0) return static_cast<int32_t>(value);  // NaN fails the test
    return INT32_MIN;
#endif
}
inline int64_t Crt_DoubleToInt64(double value) {
#if defined(__SSE2__) && defined(__x86_64__)
    return _mm_cvttsd_si64(_mm_set_sd(value));
#else
    if (value >= -9223372036854775808.0 && value < 9223372036854775808.0) return static_cast<int64_t>(value);
    return INT64_MIN;
#endif
}
int32_t Crt_RoundToInt32Fraction(double value);
// Nearest, ties to even; a whole number in range (the common case) needs no rounding.
inline int32_t Crt_RoundToInt32(double value) {
    if (value >= -2147483648.0 && value <= 2147483647.0) {
        const int32_t whole = static_cast<int32_t>(value);
        if (static_cast<double>(whole) == value) return whole;
    }
    return Crt_RoundToInt32Fraction(value);
}
int64_t Crt_RoundToInt64(double value);   // nearest, ties to even
