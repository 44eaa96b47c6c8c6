// Date arithmetic of the object layer against Python's proleptic Gregorian day numbers.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>

#include "script/js_date.h"
#include "script/value.h"
#include "support/test_support.h"

namespace {

// Days from 1970-01-01 for each first day of a year from -10000 to 10000, with its leap flag. datetime
// covers years 1..9999; outside them the closed formula is checked against datetime where both apply and
// then used for the remaining years.
constexpr const char* kYearProgram = R"PY(
import datetime
EPOCH = datetime.date(1970, 1, 1).toordinal()
def days_before(y):  # days from 0001-01-01 to y-01-01 in the proleptic calendar
    p = y - 1
    return 365 * p + p // 4 - p // 100 + p // 400
for y in range(1, 10000):
    assert datetime.date(y, 1, 1).toordinal() - 1 == days_before(y)
for y in range(-10000, 10001):
    leap = 1 if (y % 4 == 0 and (y % 100 != 0 or y % 400 == 0)) else 0
    print(y, days_before(y) + 1 - EPOCH, leap)
)PY";

// Compares the bit pattern, so one exact NaN passes: sign clear and the other 63 bits set.
// std::isnan would accept any NaN and hide a routine that returns a different one.
bool IsDateNaN(double x) { return std::bit_cast<uint64_t>(x) == 0x7FFFFFFFFFFFFFFFull; }

// Python supplies the first day number and leap flag of each year. The test walks the year day by
// day from there, checking the forward direction (DayFromYear, MakeDay) and the reverse
// (YearFromTime, MonthFromTime, DateFromTime) against the same running count.
TEST(JsStdDate, EveryDayOfTwentyThousandYears) {
    int status = -1;
    const std::string reference = cltest::RunPython(kYearProgram, {}, &status);
    ASSERT_EQ(status, 0);
    std::istringstream lines(reference);
    long long year, first, leap;
    long long checkedDays = 0, failures = 0;
    static constexpr int kMonthDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    while (lines >> year >> first >> leap) {
        const double y = static_cast<double>(year);
        // These are ASSERTs because a wrong year start or length would make the day loop below
        // report hundreds of follow-on failures.
        ASSERT_EQ(JS_Date_DayFromYear(y), static_cast<double>(first)) << year;
        ASSERT_EQ(JS_Date_DaysInYear(y), leap ? 366.0 : 365.0) << year;
        // Runs on across the months without a reset, so each month's MakeDay is checked against
        // the summed lengths before it. For 1970 it is 0 at January, 31 at February and 59 at
        // March.
        long long day = first;
        for (int month = 0; month < 12; ++month) {
            // Months count from 0, so month 1 is February and takes the leap day.
            const int length = kMonthDays[month] + (month == 1 ? static_cast<int>(leap) : 0);
            ASSERT_EQ(JS_Date_MakeDay(y, month, 1), static_cast<double>(day)) << year << "-" << month;
            for (int date = 1; date <= length; ++date, ++day) {
                // Noon and the last millisecond of the day both lie in it.
                for (double t : {static_cast<double>(day) * kMsPerDay + 43200000.0,
                                 static_cast<double>(day) * kMsPerDay + kMsPerDay - 1}) {
                    if (JS_Date_YearFromTime(t) != y || JS_Date_MonthFromTime(t) != month ||
                        JS_Date_DateFromTime(t) != date) {
                        // The first ten mismatches are printed in full; later ones are just
                        // counted, which keeps a systematic error from flooding the log. The final
                        // check on failures still fails the test.
                        if (++failures <= 10)
                            ADD_FAILURE() << year << "-" << month + 1 << "-" << date << " read back as "
                                          << JS_Date_YearFromTime(t) << "-" << JS_Date_MonthFromTime(t) + 1 << "-"
                                          << JS_Date_DateFromTime(t);
                    }
                }
                ++checkedDays;
            }
        }
    }
    EXPECT_EQ(failures, 0);
    // Guards against a reference that ends early, which would leave the loop with nothing to
    // compare. 20001 years of 365 days alone give 7300365.
    EXPECT_GT(checkedDays, 7300000);
}

// Month arguments and results count from 0, while dates count from 1. The expected values are
// whole numbers that a double holds exactly, so plain equality is enough.
TEST(JsStdDate, ArithmeticEdges) {
    // One millisecond before the epoch belongs to 1969, so the division into days has to round
    // down, not toward zero.
    EXPECT_EQ(JS_Date_YearFromTime(-1), 1969);
    EXPECT_EQ(JS_Date_YearFromTime(0), 1970);
    // 1970 has 365 * 86400000 = 31536000000 milliseconds, so this is its last one and the next
    // line is the first of 1971.
    EXPECT_EQ(JS_Date_YearFromTime(31535999999.0), 1970);
    EXPECT_EQ(JS_Date_YearFromTime(31536000000.0), 1971);
    // 951782400000 is day 11016, 29 February 2000: a leap day in a century year divisible by 400.
    EXPECT_EQ(JS_Date_YearFromTime(951782400000.0), 2000);
    EXPECT_EQ(JS_Date_MonthFromTime(951782400000.0), 1);
    EXPECT_EQ(JS_Date_DateFromTime(951782400000.0), 29);
    EXPECT_EQ(JS_Date_MakeDay(2000, 2, 1), 11017);
    EXPECT_EQ(JS_Date_MakeDay(1970, 10, 1), 304);
    // Months outside 0..11 carry into the neighbouring year: -1 is December 1969, 31 days before
    // the epoch, and 12 is January 1971, day 365.
    EXPECT_EQ(JS_Date_MakeDay(1970, -1, 1), -31);
    EXPECT_EQ(JS_Date_MakeDay(1970, 12, 1), 365);
    // Fractions are cut off before the calendar arithmetic, leaving year 1970, month 0, date 1,
    // which is day 0.
    EXPECT_EQ(JS_Date_MakeDay(1970.9, 0.5, 1.7), 0);
    // The limit itself is still a valid time. One more millisecond is out, and 8.64e15 + 1 is
    // below 2^53, so the double really differs.
    EXPECT_EQ(JS_Date_TimeClip(8.64e15), 8.64e15);
    EXPECT_TRUE(IsDateNaN(JS_Date_TimeClip(8.64e15 + 1)));
    // A fractional time rounds down, so -1.5 becomes -2 and not -1.
    EXPECT_EQ(JS_Date_TimeClip(-1.5), -2);
    EXPECT_TRUE(IsDateNaN(JS_Date_TimeClip(NAN)));
    EXPECT_TRUE(IsDateNaN(JS_Date_MakeTime(1, INFINITY, 0, 0)));
    EXPECT_TRUE(IsDateNaN(JS_Date_MakeDay(NAN, 0, 1)));
    EXPECT_TRUE(IsDateNaN(JS_Date_MakeDate(0, -INFINITY)));
    // Every field loses its fraction before it is scaled: 1 hour, 2 minutes, 3 seconds and 4
    // milliseconds make 3723004.
    EXPECT_EQ(JS_Date_MakeTime(1.5, 2.5, 3.5, 4.5), 3600000 + 120000 + 3000 + 4);
    EXPECT_EQ(JS_Date_WeekDay(0), 4);  // a Thursday
    EXPECT_EQ(JS_Date_HourFromTime(3600000 * 25.0), 1);
    // Far outside the clipped range the year still comes at once and stays finite.
    EXPECT_TRUE(std::isfinite(JS_Date_YearFromTime(1e300)));
    EXPECT_TRUE(std::isfinite(JS_Date_YearFromTime(-1e300)));
    EXPECT_TRUE(std::isnan(JS_Date_YearFromTime(INFINITY)));
}

// Parsing is lenient: missing fields fall back to the start of their unit, and text without a
// four-digit year gives 0 instead of NaN. Milliseconds count after a colon, as in 23:59:59:999,
// but the .500 after a point is left out.
TEST(JsStdDate, ParseReadsTheLeadingFields) {
    const struct {
        const char* text;
        double time;
    } cases[] = {
        {"2000-01-01T00:00:00:000+01:00", 946688400000.0},
        {"2000-01-01T00:00:00:000-01:30", 946684800000.0 - 5400000.0},
        {"2000-01-01", 946684800000.0},
        {"2000-01-01T00:00:00.500", 946684800000.0},
        {"2000-01-01T12", 946684800000.0 + 12 * 3600000.0},
        {"2000-1", 946684800000.0},
        {"abc", 0},
        {"200", 0},
        {"", 0},
        {"1999-12-31T23:59:59:999", 946684799999.0},
    };
    for (const auto& c : cases) EXPECT_EQ(JS_Date_ParseText(c.text), c.time) << c.text;
    EXPECT_EQ(JS_Date_ParseText(nullptr), 0);
}

// Expected texts cover years of four and six digits, the sign, and times one millisecond beyond
// the clip range, which are still formatted.
TEST(JsStdDate, IsoTextStaysInItsBuffer) {
    const struct {
        double time;
        const char* text;
    } cases[] = {
        {0, "1970-01-01T00:00:00.000Z"},
        {-1, "1969-12-31T23:59:59.999Z"},
        {951782400000.0 + 3723004, "2000-02-29T01:02:03.004Z"},
        {8.64e15, "275760-09-13T00:00:00.000Z"},
        {-8.64e15, "-271821-04-20T00:00:00.000Z"},
        // Finite times past the range format as well.
        {8.64e15 + 1, "275760-09-13T00:00:00.001Z"},
        {-8.64e15 - 1, "-271821-04-19T23:59:59.999Z"},
    };
    for (const auto& c : cases) {
        // 28 bytes is the exact fit for the longest text here: -271821-04-20T00:00:00.000Z has 27
        // characters, plus the NUL.
        char buffer[28];
        ASSERT_TRUE(JS_Date_FormatISO(c.time, buffer, sizeof buffer)) << c.text;
        EXPECT_STREQ(buffer, c.text);
    }
    char buffer[64];
    for (double bad : {double(NAN), double(INFINITY), -double(INFINITY)}) EXPECT_FALSE(JS_Date_FormatISO(bad, buffer, sizeof buffer));
    // The text for time 0 needs 25 bytes with its NUL, yet 27 is refused, so the room demanded
    // does not shrink for a short year.
    EXPECT_FALSE(JS_Date_FormatISO(0, buffer, 27));
    // A year of hundreds of digits needs more room than 64 bytes; 1024 hold any double's text.
    EXPECT_FALSE(JS_Date_FormatISO(1e300, buffer, sizeof buffer));
    char wide[1024];
    ASSERT_TRUE(JS_Date_FormatISO(-1.7976931348623157e308, wide, sizeof wide));
    EXPECT_EQ(wide[0], '-');
    // The largest double is about 5.7e297 years in milliseconds, so the year alone has close to
    // 300 digits.
    EXPECT_GT(std::strlen(wide), 290u);
}

// The functions are called directly with the native routine signature, bypassing the object
// set-up. The seven arguments are real zeros that the steps below overwrite one by one; argc tells
// the routine how many to read.
TEST(JsStdDate, ConstructorFunctions) {
    RValue args[7];
    for (RValue& a : args) {
        a.kind = VALUE_REAL;
        a.flags = 0;
        a.val.real = 0;
    }
    RValue result{};
    result.kind = VALUE_REAL;
    // Year 99 is taken as 1999, whose first millisecond is 915148800000. The next step passes 100,
    // which stays the year 100, so the shorthand ends at 99.
    args[0].val.real = 99;
    JS_Date_UTC(result, nullptr, nullptr, 2, args);
    EXPECT_EQ(result.val.real, 915148800000.0);
    args[0].val.real = 100;
    JS_Date_UTC(result, nullptr, nullptr, 2, args);
    EXPECT_EQ(result.val.real, JS_Date_MakeDay(100, 0, 1) * kMsPerDay);
    args[0].val.real = 2000;
    args[1].val.real = 1;
    args[2].val.real = 29;
    args[3].val.real = 1;
    JS_Date_UTC(result, nullptr, nullptr, 4, args);
    EXPECT_EQ(result.val.real, 951782400000.0 + 3600000);
    // A finite but enormous year must end as the exact NaN checked by IsDateNaN, not as a huge
    // finite time.
    args[0].val.real = 1e300;
    JS_Date_UTC(result, nullptr, nullptr, 1, args);
    EXPECT_TRUE(IsDateNaN(result.val.real));
    JS_Date_Now(result, nullptr, nullptr, 0, args);
    EXPECT_GT(result.val.real, 1.7e12);
    // The current time comes in whole seconds, so the millisecond part is zero.
    EXPECT_EQ(std::fmod(result.val.real, 1000.0), 0);
}

}  // namespace
