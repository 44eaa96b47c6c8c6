// The C runtime behaviour games observe: rand(), number text against Python's C-style formatting, decimal
// parsing, locale independence, the time range and x86 float-to-integer results.
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/crt.h"
#include "support/test_support.h"

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
const double kNaN = std::nan("");

// The longest text built through here is the greatest double under %.20f: 309 digits, a point and
// 20 more digits make 330 characters, well inside 600. A format with a much larger precision would
// be cut at the buffer size and fail its comparison.
std::string Format(const char* format, double value) {
    char buffer[600];
    Crt_Snprintf(buffer, sizeof buffer, format, value);
    return buffer;
}

// Exact text of a double for Python's float.fromhex (nan and infinities by name).
std::string HexOf(double v) {
    // NaN gets one fixed spelling here, since the host's printf may put a sign in front of it and
    // the Python script looks for exactly this name.
    if (std::isnan(v)) return "nan";
    if (std::isinf(v)) return v < 0 ? "-inf" : "inf";
    char buffer[64];
    // %a writes the mantissa in hexadecimal, so nothing is rounded and Python rebuilds the same
    // bits. This is the host's snprintf, not the function under test.
    snprintf(buffer, sizeof buffer, "%a", v);
    return buffer;
}

}  // namespace

TEST(CrtRand, MatchesTheGeneratorFormula) {
    // Each thread starts as after srand(1); the well-known first outputs of that seed.
    std::vector<int32_t> first;
    // The generator state belongs to the thread, so a fresh thread shows the unseeded sequence
    // even if an earlier test seeded this one. The join must come before the vector is read. From
    // state 1 the first step gives 1 * 214013 + 2531011 = 2745024, and 2745024 >> 16 is 41.
    std::thread([&] {
        for (int i = 0; i < 5; i++) first.push_back(Crt_Rand());
    }).join();
    EXPECT_EQ(first, (std::vector<int32_t>{41, 18467, 6334, 26500, 19169}));

    // Against the formula computed independently, over a seed that wraps the 32-bit state.
    Crt_Srand(0xDEADBEEF);
    std::vector<int32_t> ours;
    for (int i = 0; i < 1000; i++) ours.push_back(Crt_Rand());
    // Python integers do not wrap, so the script masks the state to 32 bits after each step. The
    // 0x7FFF mask leaves 15 bits, so no output exceeds 32767.
    std::string expected = cltest::RunPython(
        "s=0xDEADBEEF\n"
        "out=[]\n"
        "for i in range(1000):\n"
        "  s=(s*214013+2531011)&0xFFFFFFFF\n"
        "  out.append(str((s>>16)&0x7FFF))\n"
        "print(' '.join(out))\n");
    std::ostringstream got;
    for (size_t i = 0; i < ours.size(); i++) got << (i ? " " : "") << ours[i];
    EXPECT_EQ(got.str() + "\n", expected);
    for (int32_t v : ours) EXPECT_LE(v, CRT_RAND_MAX);
}

TEST(CrtFormat, FloatsMatchPythonWithThreeDigitExponents) {
    const std::vector<std::string> formats = {
        "%g",    "%e",     "%E",     "%G",     "%f",    "%.2f",    "%.0f",    "%.15g",   "%.17g",   "%.3e",
        "%+g",   "% g",    "%#g",    "%#.3g",  "%#.0f", "%#.0e",   "%12.4e",  "%-12g",   "%012.3f", "%012e",
        "%+012.2e", "%.0e", "%.20f", "%10.3G", "%.0g",  "%#.10g", "%-+14.3e"};
    // Many values sit on an edge. 1e-4 and 1e-5 lie on either side of the point where %g changes
    // to an exponent, as do 123456 and 1234567 at precision 6. 999999.5 rounds up to 1e+006 under
    // %g, and 0.5, 2.5 and 9.5 are exact ties when no decimals are kept.
    const std::vector<double> values = {0.0,  -0.0,     1.0,       -1.5,    0.5,     2.5,   1e20,    1e-5,
                                        1e-4, 123456.0, 1234567.0, 1e100,   1e-300,  5e-324, 1.7976931348623157e308,
                                        0.1,  3.14159265358979, -123.456, 999999.5, 9.5, kInf, -kInf, kNaN};
    std::vector<std::string> args;
    std::string ours;
    for (const std::string& f : formats)
        for (double v : values) {
            // The script splits the argument at '|', so a format added to the list must not
            // contain that character. Both sides are built in this same loop order, which the
            // line-by-line comparison relies on.
            args.push_back(f + "|" + HexOf(v));
            ours += f + " " + HexOf(v) + " [" + Format(f.c_str(), v) + "]\n";
        }
    // Python gives the digits; the oracle widens the exponent to three digits and applies the field width
    // itself (the wider exponent takes one place of the padding, as the original runtime does).
    const char* oracle = R"PY(
import re, sys
out = []
for a in sys.argv[1:]:
    f, h = a.split('|')
    v = float(h) if h in ('nan', 'inf', '-inf') else float.fromhex(h)
    m = re.fullmatch(r'%([-+ #0]*)(\d*)(\.\d+)?([a-zA-Z])', f)
    flags, width, prec, conv = m.group(1), m.group(2), m.group(3) or '', m.group(4)
    core = ('%' + flags.replace('-', '').replace('0', '') + prec + conv) % v
    if conv in 'eEgG':
        core = re.sub(r'([eE][+-])(\d+)$', lambda x: x.group(1) + x.group(2).zfill(3), core)
    w = int(width or 0)
    if len(core) < w:
        if '-' in flags: core = core.ljust(w)
        elif '0' in flags and v == v and abs(v) != float('inf'):
            sign = core[0] if core[0] in '+- ' else ''
            core = sign + core[len(sign):].rjust(w - len(sign), '0')
        else: core = core.rjust(w)
    out.append('%s %s [%s]' % (f, h, core))
print('\n'.join(out))
)PY";
    int status = 0;
    std::string expected = cltest::RunPython(oracle, args, &status);
    // A script that failed would leave partial output, so stop here instead of reporting many
    // misleading differences.
    ASSERT_EQ(status, 0);
    std::istringstream a(ours), b(expected);
    std::string la, lb;
    while (std::getline(b, lb)) {
        ASSERT_TRUE(std::getline(a, la));
        EXPECT_EQ(la, lb);
    }
    // Our text must end where Python's does. This also catches empty Python output, with which the
    // loop above would compare nothing.
    EXPECT_FALSE(std::getline(a, la));
}

TEST(CrtFormat, NamedExamplesAndOtherConversions) {
    struct Case {
        std::string got, expected;
    };
    char b[128];
    // volatile makes the compiler load the pointer at run time instead of treating the null as a
    // known constant for %s.
    const char* volatile noText = nullptr;
    // Calls share one buffer, but each returns its own string copy, so building the table below
    // does not overwrite earlier results.
    auto F = [&](auto... args) {
        Crt_Snprintf(b, sizeof b, args...);
        return std::string(b);
    };
    // Rows with less obvious rules: %hhd keeps the low byte, 300 - 256 = 44, and %hu the low 16
    // bits, 70000 - 65536 = 4464. A precision switches off zero padding for integers, so %08.3d of
    // 5 is padded with spaces. A negative '*' width means left-justified. %#x of 0 has no prefix.
    // %p gives 16 upper-case digits without 0x. An unknown or unfinished conversion such as %q or
    // %5 is copied as it stands.
    const Case cases[] = {
        {F("%g", 1e20), "1e+020"},
        {F("%e", 1e20), "1.000000e+020"},
        {F("%g", 1e-5), "1e-005"},
        {F("%g", 1e100), "1e+100"},
        {F("%.2f", 2.5), "2.50"},
        {F("%d|%5d|%-5d|%05d|%+d|% d", 42, 42, 42, -42, 7, 7), "42|   42|42   |-0042|+7| 7"},
        {F("%.3d|%8.3d|%08.3d", 5, -5, 5), "005|    -005|     005"},
        {F("%x|%X|%#x|%#X|%o|%#o|%#x", 255u, 255u, 255u, 255u, 8u, 8u, 0u), "ff|FF|0xff|0XFF|10|010|0"},
        {F("%lld|%llu", -9223372036854775807LL - 1, 18446744073709551615ULL),
         "-9223372036854775808|18446744073709551615"},
        {F("%hhd|%hu", 300, 70000), "44|4464"},
        {F("%u", 4294967295u), "4294967295"},
        {F("%s|%.2s|%5s|%-5s|", "abc", "abc", "ab", "ab"), "abc|ab|   ab|ab   |"},
        {F("%s", noText), "(null)"},
        {F("%c%c", 'o', 'k'), "ok"},
        {F("%*d|%-*d|%.*f", 4, 1, 4, 2, 1, 0.25), "   1|2   |0.2"},
        {F("%*d", -3, 1), "1  "},
        {F("%p", reinterpret_cast<void*>(uintptr_t{0x12AB})), "00000000000012AB"},
        {F("%p", static_cast<void*>(nullptr)), "0000000000000000"},
        {F("100%% %q"), "100% %q"},
        {F("%.2f|%f", kInf, -kInf), "inf|-inf"},
        {F("%E|%G", kNaN, 1e-10), "NAN|1E-010"},
        {F("%a", 1.0), "0x1p+0"},
        {F("%5"), "%5"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.got, c.expected);
}

TEST(CrtFormat, TruncatesLikeSnprintfAndReportsTheFullLength) {
    char b[8];
    // The filler shows afterwards which bytes the call left alone.
    memset(b, 'x', sizeof b);
    EXPECT_EQ(Crt_Snprintf(b, 5, "%g|%s", 1e20, "tail"), 11);  // "1e+020|tail"
    EXPECT_STREQ(b, "1e+0");
    EXPECT_EQ(b[5], 'x');  // nothing written past the given size
    // With size 0 the buffer may be null, and the call just measures the text.
    EXPECT_EQ(Crt_Snprintf(nullptr, 0, "%d", 12345), 5);
    // Size 1 has room for the terminator alone, yet the result is still the full length of 5.
    EXPECT_EQ(Crt_Snprintf(b, 1, "%d", 12345), 5);
    EXPECT_STREQ(b, "");
    // A huge width is counted, not written.
    EXPECT_EQ(Crt_Snprintf(b, sizeof b, "%*d", 1000000, 1), 1000000);
    EXPECT_STREQ(b, "       ");
}

TEST(CrtLocale, NumberTextAndParsingIgnoreACommaDecimalLocale) {
    const char* previous = setlocale(LC_ALL, nullptr);
    // A later setlocale call may overwrite the text behind the returned pointer, so the name is
    // copied before the locale changes.
    std::string saved = previous ? previous : "C";
    // A failed setlocale leaves the locale as it was, so skipping here needs no restore.
    if (!setlocale(LC_ALL, "de_DE.UTF-8")) GTEST_SKIP() << "locale de_DE.UTF-8 is not generated on this machine";
    char b[64];
    snprintf(b, sizeof b, "%.2f", 2.5);
    // The host's snprintf proves that the comma locale is really in force. Without this check the
    // test could pass in a locale that uses a point anyway.
    bool commaLocale = std::string(b) == "2,50";
    std::string text = Format("%.2f", 2.5) + " " + Format("%g", 1234.5) + " " + Format("%e", 0.5) + " " +
                       Format("%#.0f", 3.0);
    const char* end = nullptr;
    double parsed = Crt_StrToDouble("2.75", &end);
    double parsedComma = Crt_StrToDouble("2,75", nullptr);
    double parsedAtof = Crt_Atof("1.5e3");
    // The locale is process-wide, so it is restored before the first assertion. A failed ASSERT
    // returns at once and would otherwise leave the comma locale active for later tests.
    setlocale(LC_ALL, saved.c_str());

    ASSERT_TRUE(commaLocale) << "the test locale does not use a decimal comma";
    EXPECT_EQ(text, "2.50 1234.5 5.000000e-001 3.");
    EXPECT_EQ(parsed, 2.75);
    EXPECT_EQ(*end, '\0');
    // The comma is no decimal point for the parser, so 2,75 ends after the 2.
    EXPECT_EQ(parsedComma, 2.0);
    EXPECT_EQ(parsedAtof, 1500.0);
}

TEST(CrtParse, DecimalOnlyStrToDouble) {
    struct Case {
        const char* text;
        double value;
        int consumed;
    };
    // The consumed count includes leading blanks, so two spaces, a tab, a newline and -7 make 6.
    // An exponent without digits is given back: 1e+ consumes just the 1. Hexadecimal stops at the
    // x, names such as inf consume nothing, and d works as an exponent letter. Overflow gives
    // infinity and underflow zero, with the whole number consumed. 9007199254740993 is 2^53 + 1,
    // halfway between two doubles, and goes to the even one.
    const Case cases[] = {
        {"12.5abc", 12.5, 4},       {"  \t\n-7", -7.0, 6},     {"+.5", 0.5, 3},        {"5.", 5.0, 2},
        {"0x10", 0.0, 1},           {"0X1p3", 0.0, 1},         {"inf", 0.0, 0},        {"-infinity", 0.0, 0},
        {"nan", 0.0, 0},            {"NAN(123)", 0.0, 0},      {"1e5", 1e5, 3},        {"1E-2x", 0.01, 4},
        {"1d5", 1e5, 3},            {"2D+2", 200.0, 4},        {"1e", 1.0, 1},         {"1e+", 1.0, 1},
        {"1ex5", 1.0, 1},           {".", 0.0, 0},             {"-", 0.0, 0},          {"", 0.0, 0},
        {"1,5", 1.0, 1},            {"1e400", kInf, 5},        {"-1e400", -kInf, 6},   {"1e-400", 0.0, 6},
        {"4.9e-324", 5e-324, 8},    {"0.1", 0.1, 3},           {"9007199254740993", 9007199254740992.0, 16},
        {"1.7976931348623157e308", 1.7976931348623157e308, 22},
        {"999999999999999", 999999999999999.0, 15}, {"-123456789012345;", -123456789012345.0, 16},
        {"12345678901234567890", 12345678901234567890.0, 20}, {"+0012x", 12.0, 5}, {"7 8", 7.0, 1},
    };
    for (const Case& c : cases) {
        const char* end = nullptr;
        double v = Crt_StrToDouble(c.text, &end);
        EXPECT_EQ(v, c.value) << c.text;
        EXPECT_EQ(end - c.text, c.consumed) << c.text;
    }
    // -0.0 compares equal to 0.0, so the sign bit has to be tested by itself.
    EXPECT_TRUE(std::signbit(Crt_StrToDouble("-0", nullptr)));
    EXPECT_EQ(Crt_StrToDouble(nullptr, nullptr), 0.0);
    EXPECT_EQ(Crt_Atof("  3.25 apples"), 3.25);

    // A long mantissa rounds exactly as Python reads it.
    std::string longText = "0." + std::string(400, '3') + "e1";
    // float.hex prints 13 hexadecimal digits, while %a may drop trailing zeros. The texts can be
    // compared here because the value, about 3.33, has a mantissa ending in a nonzero digit. A
    // value such as 1.0 would differ in text though not in bits.
    std::string expected = cltest::RunPython("import sys; print(float.hex(float(sys.argv[1])))", {longText});
    EXPECT_EQ(HexOf(Crt_Atof(longText.c_str())) + "\n", expected);
}

TEST(CrtParse, IntegersClampAndStopAtTheFirstNonDigit) {
    struct Case {
        const char* text;
        int base;
        int64_t value;
        int consumed;
    };
    // A number out of range is clamped but its digits are still consumed: 9223372036854775808 is
    // one above INT64_MAX and yields INT64_MAX with 19 characters read. The 0x prefix counts only
    // in base 16 with a digit after it, so 0xg reads the 0 alone. A lone sign consumes nothing.
    const Case cases[] = {
        {"123abc", 10, 123, 3},
        {"  -42", 10, -42, 5},
        {"0x10", 10, 0, 1},
        {"0x10", 16, 16, 4},
        {"10", 16, 16, 2},
        {"-ff", 16, -255, 3},
        {"0xg", 16, 0, 1},
        {"9223372036854775807", 10, INT64_MAX, 19},
        {"9223372036854775808", 10, INT64_MAX, 19},
        {"-9223372036854775808", 10, INT64_MIN, 20},
        {"-99999999999999999999", 10, INT64_MIN, 21},
        {"", 10, 0, 0},
        {"+", 10, 0, 0},
        {"z", 36, 35, 1},
    };
    for (const Case& c : cases) {
        const char* end = nullptr;
        EXPECT_EQ(Crt_StrToInt64(c.text, &end, c.base), c.value) << c.text;
        EXPECT_EQ(end - c.text, c.consumed) << c.text;
    }
    EXPECT_EQ(Crt_Atoi("  +17x"), 17);
    // The 32-bit form clamps to its own range instead of keeping the low 32 bits of a wider
    // result.
    EXPECT_EQ(Crt_Atoi("99999999999"), INT32_MAX);
    EXPECT_EQ(Crt_Atoi("-99999999999"), INT32_MIN);
    EXPECT_EQ(Crt_Atoi("1.9"), 1);
    EXPECT_EQ(Crt_Atoi(nullptr), 0);
}

TEST(CrtTime, RangeIs1970To3000) {
    // A fixed zone makes the local-time calls below independent of the machine's setting. tzset
    // makes the C library take up the changed variable.
    setenv("TZ", "UTC0", 1);
    tzset();
    struct tm t {};
    ASSERT_TRUE(Crt_GmTime(0, &t));
    EXPECT_EQ(t.tm_year, 70);
    EXPECT_EQ(t.tm_mday, 1);
    ASSERT_TRUE(Crt_GmTime(CRT_TIME_MAX, &t));
    EXPECT_EQ(t.tm_year + 1900, 3000);
    EXPECT_EQ(t.tm_mon, 11);
    EXPECT_EQ(t.tm_mday, 31);
    // 86399 is 23:59:59, so the limit is the last second of the year 3000.
    EXPECT_EQ(t.tm_hour * 3600 + t.tm_min * 60 + t.tm_sec, 86399);

    struct tm untouched {};
    untouched.tm_year = 12345;
    // The values next to both ends of the range, then the extremes of the type. The marker year
    // set above must survive, which shows that a refused time leaves the output alone.
    for (int64_t bad : {int64_t{-1}, CRT_TIME_MAX + 1, INT64_MIN, INT64_MAX}) {
        EXPECT_FALSE(Crt_GmTime(bad, &untouched)) << bad;
        EXPECT_FALSE(Crt_LocalTime(bad, &untouched)) << bad;
    }
    EXPECT_EQ(untouched.tm_year, 12345);

    // Making times: normalises the fields, and fails outside the range.
    struct tm m {};
    m.tm_year = 100;  // 2000-01-31 + 1 day
    m.tm_mday = 32;
    // January 32 becomes February 1: 946684800 for the start of 2000 plus 31 * 86400 is 949363200.
    // The structure is corrected as well, with month 1 meaning February.
    EXPECT_EQ(Crt_MakeGmTime(&m), 949363200);
    EXPECT_EQ(m.tm_mon, 1);
    EXPECT_EQ(m.tm_mday, 1);
    struct tm late {};
    // The first second of 3001 is one past the limit.
    late.tm_year = 3001 - 1900;
    late.tm_mday = 1;
    EXPECT_EQ(Crt_MakeGmTime(&late), -1);
    struct tm early {};
    early.tm_year = 69;
    early.tm_mon = 11;
    early.tm_mday = 31;
    // 23:00 on this day would be -3600, so a result of -1 is the failure value and not the
    // computed time.
    early.tm_hour = 23;
    EXPECT_EQ(Crt_MakeGmTime(&early), -1);
    EXPECT_EQ(Crt_MakeTime(&early), -1);

    // Local time two hours east of UTC: the first local midnight is before the range starts.
    setenv("TZ", "XYZ-2", 1);
    tzset();
    struct tm local {};
    ASSERT_TRUE(Crt_LocalTime(0, &local));
    EXPECT_EQ(local.tm_hour, 2);
    struct tm midnight {};
    midnight.tm_year = 70;
    midnight.tm_mday = 1;
    // -1 lets the library decide whether daylight saving applies.
    midnight.tm_isdst = -1;
    // Local midnight is 22:00 UTC on the day before, or -7200.
    EXPECT_EQ(Crt_MakeTime(&midnight), -1);
    midnight.tm_hour = 3;
    // 03:00 local is 01:00 UTC, hence 3600.
    EXPECT_EQ(Crt_MakeTime(&midnight), 3600);
    // The test zone is taken out again so that later tests do not run in it.
    unsetenv("TZ");
    tzset();
}

TEST(CrtFloatToInt, X86ResultsForNaNAndOutOfRange) {
    struct Case {
        double value;
        int32_t trunc32, round32;
        int64_t trunc64, round64;
    };
    // Rounding sends ties to the even neighbour, 1.5 and 2.5 both to 2. A result that does not fit
    // becomes the minimum of the type, whatever its sign: 2147483647.9 truncates to INT32_MAX, but
    // rounds to 2147483648 and so gives INT32_MIN. Out-of-range values are neither clamped nor
    // wrapped, and NaN takes the same path. 9223372036854774784 is 2^63 - 1024, the largest double
    // that still fits in 64 bits.
    const Case cases[] = {
        {0.0, 0, 0, 0, 0},
        {-0.5, 0, 0, 0, 0},
        {0.5, 0, 0, 0, 0},
        {1.5, 1, 2, 1, 2},
        {2.5, 2, 2, 2, 2},
        {-1.5, -1, -2, -1, -2},
        {-2.5, -2, -2, -2, -2},
        {2.6, 2, 3, 2, 3},
        {-2.6, -2, -3, -2, -3},
        {2147483647.9, INT32_MAX, INT32_MIN, 2147483647, 2147483648},
        {2147483647.4, INT32_MAX, INT32_MAX, 2147483647, 2147483647},
        {2147483648.0, INT32_MIN, INT32_MIN, 2147483648, 2147483648},
        {-2147483648.9, INT32_MIN, INT32_MIN, -2147483648, -2147483649},
        {-2147483648.4, INT32_MIN, INT32_MIN, -2147483648, -2147483648},
        {-2147483649.0, INT32_MIN, INT32_MIN, -2147483649, -2147483649},
        {9.2233720368547748e18, INT32_MIN, INT32_MIN, 9223372036854774784, 9223372036854774784},
        {9223372036854775808.0, INT32_MIN, INT32_MIN, INT64_MIN, INT64_MIN},
        {-9223372036854775808.0, INT32_MIN, INT32_MIN, INT64_MIN, INT64_MIN},
        {1e300, INT32_MIN, INT32_MIN, INT64_MIN, INT64_MIN},
        {kInf, INT32_MIN, INT32_MIN, INT64_MIN, INT64_MIN},
        {-kInf, INT32_MIN, INT32_MIN, INT64_MIN, INT64_MIN},
        {kNaN, INT32_MIN, INT32_MIN, INT64_MIN, INT64_MIN},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Crt_DoubleToInt32(c.value), c.trunc32) << c.value;
        EXPECT_EQ(Crt_RoundToInt32(c.value), c.round32) << c.value;
        EXPECT_EQ(Crt_DoubleToInt64(c.value), c.trunc64) << c.value;
        EXPECT_EQ(Crt_RoundToInt64(c.value), c.round64) << c.value;
    }
}
