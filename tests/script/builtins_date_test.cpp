// Date built-ins under UTC and under a zone with daylight saving, with Python's time and calendar modules
// as the reference for the calendar work and for the locale's date texts.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <sstream>

#include "builtins_call.h"
#include "support/test_support.h"

namespace {

using namespace builtintest;

// Half a second as a fraction of a day. Date reals count days, with 1 Jan 1970 as 25569, and one
// made from whole seconds carries this extra: second 0 is 25569 + kHalfSecond.
constexpr double kHalfSecond = 0.5 / 86400;

// Runs with TZ set to a zone and the date built-ins in local or UTC mode; restores both afterwards.
class DateTest : public testing::Test {
protected:
    // tzset must follow setenv, because that is when the C library takes up the new TZ. The zone
    // and the mode are separate settings: a test can set Berlin and still work in UTC, which is
    // how it shows that UTC mode does not look at the zone.
    void UseZone(const char* zone, bool local) {
        setenv("TZ", zone, 1);
        tzset();
        Call("date_set_timezone", {Real(local ? 0 : 1)});
    }
    // Both settings are process-wide and would reach later tests. This also runs when an ASSERT
    // ended the test early, and tzset is needed again so that the C library drops the zone it last
    // took up.
    void TearDown() override {
        g_Script.builtins.Date_UseLocalTime = true;
        unsetenv("TZ");
        tzset();
    }

    // The reference's answers, one line per input line.
    static std::vector<std::string> Python(const std::string& program, const std::string& input) {
        // The directory has to exist until the command has run, since the shell reads in.txt from
        // it.
        cltest::TempDir dir;
        cltest::WriteFile(dir / "in.txt", input);
        int status = 0;
        std::string out = cltest::RunCommand(
            cltest::PythonCommand() + "-c " + cltest::ShellQuote(program) + " < " + cltest::ShellQuote(dir / "in.txt"), &status);
        // ASSERT cannot be used in a function that returns a value, so a failed run only records
        // the error and returns the lines it got. Callers check the number of lines before they
        // index them.
        EXPECT_EQ(status, 0) << out;
        std::vector<std::string> lines;
        std::istringstream in(out);
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }
};

// Month and day count from 1 and the time defaults to midnight. The fields are read in the mode
// set at the time of the call, local or UTC, and a moment outside the supported range ends the
// process instead of giving a value.
double Date(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
    return CallReal("date_create_datetime", {Real(y), Real(mo), Real(d), Real(h), Real(mi), Real(s)});
}

// Calendar fields from a date real, in the order the reference prints them.
std::string Fields(double date) {
    // The order must match the fields list in the reference program, as the two are compared as
    // one string: weekday comes seventh, week eighth, and the leap-year flag last.
    const char* names[] = {"date_get_year",   "date_get_month",  "date_get_day",     "date_get_hour",
                           "date_get_minute", "date_get_second", "date_get_weekday", "date_get_week",
                           "date_get_day_of_year", "date_get_hour_of_year", "date_get_minute_of_year",
                           "date_get_second_of_year", "date_days_in_month", "date_days_in_year",
                           "date_leap_year"};
    std::string text;
    for (const char* name : names) {
        if (!text.empty()) text += ' ';
        // The cast prints 2021 and not 2021.000000, which is how the reference prints its
        // integers.
        text += std::to_string(static_cast<int64_t>(CallReal(name, {Real(date)})));
    }
    return text;
}

// Creates each moment by the zone's own conversion and prints the date real's seconds and the fields read
// back; "refused" where the conversion cannot represent the moment.
const char* kCalendarReference = R"PY(
import calendar, sys, time
for line in sys.stdin:
    mode, *f = line.split()
    y, mo, d, h, mi, s = map(int, f)
    if mode == 'local':
        secs = int(time.mktime((y, mo, d, h, mi, s, 0, 0, -1)))
        t = time.localtime(secs)
    else:
        y += (mo - 1) // 12  # timegm takes months only within the year
        mo = (mo - 1) % 12 + 1
        secs = calendar.timegm((y, mo, d, h, mi, s, 0, 0, 0))
        t = time.gmtime(secs)
    leap = calendar.isleap(t.tm_year)
    mdays = calendar.monthrange(t.tm_year, t.tm_mon)[1]
    into = ((t.tm_yday - 1) * 24 + t.tm_hour) * 3600 + t.tm_min * 60 + t.tm_sec
    fields = [t.tm_year, t.tm_mon, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec, (t.tm_wday + 1) % 7,
              (t.tm_yday - 1) // 7, t.tm_yday, into // 3600, into // 60, into, mdays, 366 if leap else 365,
              1 if leap else 0]
    print(secs, ' '.join(map(str, fields)))
)PY";

// The fields as a script would pass them, not necessarily a real calendar day: {2024, 13, 1}
// stands for 1 Jan 2025 and {2024, 2, 30} for 1 Mar 2024.
struct Moment {
    int y, mo, d, h, mi, s;
};

// Ordinary days, leap days, year ends, both daylight-saving changes of Europe/Berlin (a missing and a
// repeated hour), out-of-range fields that the conversion normalises, and the ends of the time range.
const Moment kMoments[] = {
    {1970, 1, 2, 0, 0, 0},   {1970, 1, 1, 12, 0, 0},  {1999, 12, 31, 23, 59, 59}, {2000, 2, 29, 12, 30, 15},
    {2004, 12, 31, 23, 0, 0}, {2021, 3, 28, 1, 59, 59}, {2021, 3, 28, 2, 30, 0},   {2021, 3, 28, 3, 0, 0},
    {2021, 10, 31, 2, 30, 0}, {2021, 10, 31, 3, 30, 0}, {2023, 1, 7, 9, 0, 0},     {2023, 1, 8, 0, 30, 0},
    {2024, 2, 30, 0, 0, 0},  {2024, 13, 1, 0, 0, 0},   {2024, 6, 15, 25, 61, 70},  {2100, 3, 1, 0, 0, 0},
    {2999, 12, 31, 12, 0, 0}, {2038, 1, 19, 3, 14, 8},
};

// Sends all moments to the reference in one run, then walks them again in the same order beside
// the answer lines. The caller must already have chosen the zone and a mode that agrees with
// local; the zone parameter only labels failures, and the reference takes its zone from the TZ
// variable.
void CheckAgainstReference(const char* zone, bool local) {
    std::ostringstream input;
    for (const Moment& m : kMoments)
        input << (local ? "local" : "utc") << ' ' << m.y << ' ' << m.mo << ' ' << m.d << ' ' << m.h << ' ' << m.mi
              << ' ' << m.s << '\n';
    cltest::TempDir dir;
    cltest::WriteFile(dir / "in.txt", input.str());
    int status = 0;
    std::string out = cltest::RunCommand(
        cltest::PythonCommand() + "-c " + cltest::ShellQuote(kCalendarReference) + " < " + cltest::ShellQuote(dir / "in.txt"), &status);
    ASSERT_EQ(status, 0) << out;
    std::istringstream lines(out);
    for (const Moment& m : kMoments) {
        int64_t seconds;
        std::string fields;
        // Extraction stops right after the seconds, so getline still sees the separating space,
        // which substr(1) removes. For 2 Jan 1970 in UTC the line splits into 86400 and a text
        // that starts with "1970 1 2".
        lines >> seconds;
        std::getline(lines, fields);
        fields = fields.substr(1);
        double date = Date(m.y, m.mo, m.d, m.h, m.mi, m.s);
        std::string shown = std::string(zone) + (local ? " local " : " utc ") + std::to_string(m.y) + "-" +
                            std::to_string(m.mo) + "-" + std::to_string(m.d) + " " + std::to_string(m.h) + ":" +
                            std::to_string(m.mi) + ":" + std::to_string(m.s);
        // The comparison is exact, so the operations keep this order: add the half second, divide,
        // then add the days. Second 86400 gives 86400.5 / 86400 + 25569, just above 25570.
        // Rearranging the sum could change the last bit.
        EXPECT_EQ(date, (static_cast<double>(seconds) + 0.5) / 86400 + 25569) << shown;
        // Reading the fields back tests the other direction as well, and shows how out-of-range
        // input was normalised.
        EXPECT_EQ(Fields(date), fields) << shown;
    }
}

TEST_F(DateTest, CalendarMatchesTheReferenceInUtc) {
    UseZone("UTC", false);
    CheckAgainstReference("UTC", false);
    // UTC mode ignores the process's zone.
    UseZone("Europe/Berlin", false);
    // The reference uses timegm and gmtime for these lines, so the expected numbers are the same
    // as in the first run although TZ now names Berlin.
    CheckAgainstReference("Europe/Berlin", false);
}

TEST_F(DateTest, CalendarMatchesTheReferenceInALocalZoneWithDaylightSaving) {
    UseZone("Europe/Berlin", true);
    CheckAgainstReference("Europe/Berlin", true);
    // A zone west of UTC, so the offset has the other sign. The moments around Berlin's clock
    // changes are ordinary times here, because New York changes on other days.
    UseZone("America/New_York", true);
    CheckAgainstReference("America/New_York", true);
}

TEST_F(DateTest, DatesCarryHalfASecondAndRoundTrip) {
    UseZone("UTC", false);
    double date = Date(1970, 1, 2);
    // 2 Jan 1970 is one day after day 25569.
    EXPECT_EQ(date, 25570 + kHalfSecond);
    EXPECT_EQ(CallReal("date_get_year", {Real(date)}), 1970);
    EXPECT_EQ(CallReal("date_get_day", {Real(date)}), 2);
    EXPECT_EQ(CallReal("date_create_date", {Real(1970), Real(1), Real(2)}), date);
    // Every second of a day converts back to itself.
    double base = Date(2022, 5, 17);
    // A step of 7 shares no factor with 60, so all values of the second and minute fields turn up
    // among the 12343 samples.
    for (int s = 0; s < 86400; s += 7) {
        // Splits the second of the day into fields: 3661 becomes 1 hour, 1 minute, 1 second.
        double made = Date(2022, 5, 17, s / 3600, s / 60 % 60, s % 60);
        ASSERT_EQ(Date_DaysToSeconds(made), Date_DaysToSeconds(base) + s) << s;
    }
    EXPECT_EQ(Date_SecondsToDays(0), 25569 + kHalfSecond);
    // struct tm counts years from 1900 and months from 0, so 124 is 2024 and 1 is February. Fields
    // left at zero mean minute 0 and second 0.
    struct tm fields = {};
    fields.tm_year = 124;
    fields.tm_mon = 1;
    fields.tm_mday = 29;
    fields.tm_hour = 13;
    EXPECT_EQ(Date_TmToSeconds(&fields), 1709211600);  // 2024-02-29 13:00 UTC
}

TEST_F(DateTest, AddingAmountsWorksInUtcAndNormalises) {
    UseZone("Europe/Berlin", true);  // adding ignores the zone
    const char* reference = R"PY(
import calendar, sys
for line in sys.stdin:
    field, n, *f = line.split()
    n = int(n)
    y, mo, d, h, mi, s = map(int, f)
    if field == 'year': y += n
    elif field == 'month': mo += n
    elif field == 'week': d += 7 * n
    elif field == 'day': d += n
    elif field == 'hour': h += n
    elif field == 'minute': mi += n
    else: s += n
    # calendar.timegm normalises months beyond 12 only through the day count: fold them first
    y += (mo - 1) // 12
    mo = (mo - 1) % 12 + 1
    secs = calendar.timegm((y, mo, 1, 0, 0, 0, 0, 0, 0)) + (d - 1) * 86400 + h * 3600 + mi * 60 + s
    print(secs)
)PY";
    // The rows aim at overflow from one field into the next. 31 Jan 2021 plus a month is 31
    // February, which runs on to 3 March and is not cut back to the 28th; 29 Feb 2024 plus a year
    // becomes 1 Mar 2025; month -13 from March 2024 is February 2023.
    struct Case {
        const char* field;
        int n;
        Moment from;
    } cases[] = {{"month", 1, {2021, 1, 31, 10, 0, 0}},  {"month", 1, {2024, 1, 31, 10, 0, 0}},
                 {"month", -13, {2024, 3, 15, 0, 0, 0}}, {"year", 1, {2024, 2, 29, 0, 0, 0}},
                 {"week", 3, {2021, 12, 20, 5, 0, 0}},   {"day", 1, {2021, 3, 27, 12, 0, 0}},
                 {"day", -400, {2021, 3, 27, 12, 0, 0}}, {"hour", 49, {2021, 10, 30, 23, 0, 0}},
                 {"minute", -61, {2000, 1, 1, 0, 30, 0}}, {"second", 86401, {1999, 12, 31, 0, 0, 0}}};
    std::ostringstream input;
    for (const Case& c : cases)
        input << c.field << ' ' << c.n << ' ' << c.from.y << ' ' << c.from.mo << ' ' << c.from.d << ' ' << c.from.h
              << ' ' << c.from.mi << ' ' << c.from.s << '\n';
    std::vector<std::string> expected = Python(reference, input.str());
    // Guards expected[i] below, since a failed run may return fewer lines than there are cases.
    ASSERT_EQ(expected.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); i++) {
        const Case& c = cases[i];
        // The start date is built in UTC because the reference reads the same fields as UTC.
        // Building it in local mode would shift it by Berlin's offset.
        Call("date_set_timezone", {Real(1)});
        double from = Date(c.from.y, c.from.mo, c.from.d, c.from.h, c.from.mi, c.from.s);
        Call("date_set_timezone", {Real(0)});  // local mode: the sum is still made in UTC
        std::string name = std::string("date_inc_") + c.field;
        double to = CallReal(name.c_str(), {Real(from), Real(c.n)});
        // Date_SecondsToDays puts the same half second on the reference's whole seconds, so the
        // two reals can be compared exactly.
        EXPECT_EQ(to, Date_SecondsToDays(std::stoll(expected[i]))) << name << " " << c.n;
    }
    // Across the spring change in local mode a day is still exactly 86400 seconds.
    double before = Date(2021, 3, 27, 12, 0, 0);
    // The loop left the mode local. Berlin skips an hour on 28 Mar 2021, so noon to noon on the
    // wall clock would be only 82800 seconds; the sum lands at 13:00 local time instead.
    double after = CallReal("date_inc_day", {Real(before), Real(1)});
    EXPECT_EQ(Date_DaysToSeconds(after) - Date_DaysToSeconds(before), 86400);
}

TEST_F(DateTest, OutsideTheRangeAnswersWithoutAMessage) {
    UseZone("UTC", false);
    OutputCapture output;
    const double early = 20000;  // a day in 1954
    for (const char* name : {"date_get_year", "date_get_month", "date_get_week", "date_get_day", "date_get_hour",
                             "date_get_minute", "date_get_second", "date_get_weekday"})
        EXPECT_EQ(CallReal(name, {Real(early)}), -1) << name;
    // These answer 0 where the group above answers -1, so there is no single value that marks a
    // bad date for all readers.
    for (const char* name : {"date_get_day_of_year", "date_get_hour_of_year", "date_get_minute_of_year",
                             "date_get_second_of_year", "date_days_in_month", "date_leap_year", "date_is_today"})
        EXPECT_EQ(CallReal(name, {Real(early)}), 0) << name;
    // Here the answer is the length of a common year, neither 0 nor -1.
    EXPECT_EQ(CallReal("date_days_in_year", {Real(early)}), 365);
    EXPECT_EQ(CallText("date_datetime_string", {Real(early)}), "invalid time");
    EXPECT_EQ(CallText("date_time_string", {Real(early)}), "invalid time");
    EXPECT_EQ(CallReal("date_inc_day", {Real(early), Real(1)}), -1);
    // Past the year 3000, and sums that leave the range.
    const double late = 25569 + 32535216000.0 / 86400 + 1;
    // late is 2 Jan 3001: 32535216000 / 86400 is 376565, and adding 25569 and 1 gives day 402135.
    EXPECT_EQ(CallReal("date_get_year", {Real(late)}), -1);
    // So many days do not fit a 64-bit count of seconds, yet the answer must be the ordinary
    // out-of-range one.
    EXPECT_EQ(CallReal("date_get_year", {Real(1e300)}), -1);
    // A sum that leaves the range answers with the date real of second -1. That is not the plain
    // -1 above, which is the answer when the starting date itself is out of range.
    double refused = Date_SecondsToDays(-1);
    EXPECT_EQ(CallReal("date_inc_year", {Real(Date(2999, 6, 1)), Real(2)}), refused);
    EXPECT_EQ(CallReal("date_inc_year", {Real(Date(2000, 6, 1)), Real(-31)}), refused);
    // The largest 32-bit amount is about 68 years in seconds, so the sum stays in range and must
    // come out whole.
    EXPECT_EQ(CallReal("date_inc_second", {Real(Date(2000, 6, 1)), Real(2147483647)}),
              Date_SecondsToDays(Date_DaysToSeconds(Date(2000, 6, 1)) + 2147483647));
    // 2000 + 2147483647 does not fit in 32 bits. It has to be refused and must not wrap round to a
    // year that looks possible.
    EXPECT_EQ(CallReal("date_inc_year", {Real(Date(2000, 6, 1)), Real(2147483647)}), refused);
    EXPECT_EQ(output.text(), "");
}

// The checks answer 0 or 1 and do not end the process on bad fields. 1900 is no leap year and 2000
// is one, by the rule of 100 and 400. Year 5000 is valid here although creating a date that late
// is fatal, and second 60 is refused.
TEST_F(DateTest, Validity) {
    struct Case {
        const char* name;
        std::vector<double> args;
        double expected;
    } cases[] = {
        {"date_valid_date", {1969, 12, 31}, 0},   {"date_valid_date", {2000, 2, 29}, 1},
        {"date_valid_date", {1900, 2, 29}, 0},    {"date_valid_date", {2023, 2, 29}, 0},
        {"date_valid_date", {2023, 4, 31}, 0},    {"date_valid_date", {2023, 13, 1}, 0},
        {"date_valid_date", {2023, 1, 0}, 0},     {"date_valid_date", {-5, 1, 1}, 0},
        {"date_valid_date", {5000, 1, 1}, 1},     {"date_valid_time", {24, 0, 0}, 0},
        {"date_valid_time", {23, 59, 59}, 1},     {"date_valid_time", {0, 60, 0}, 0},
        {"date_valid_time", {0, 0, -1}, 0},       {"date_valid_datetime", {2000, 2, 29, 23, 59, 59}, 1},
        {"date_valid_datetime", {2000, 2, 29, 23, 59, 60}, 0},
        {"date_valid_datetime", {2001, 2, 29, 0, 0, 0}, 0},
    };
    for (const Case& c : cases) {
        std::vector<RValue> args;
        for (double d : c.args) args.push_back(Real(d));
        // Every row has at least three arguments, which this message relies on.
        EXPECT_EQ(CallReal(c.name, std::move(args)), c.expected) << c.name << " " << c.args[0] << "," << c.args[1]
                                                                  << "," << c.args[2];
    }
}

TEST_F(DateTest, SpansComparisonsAndParts) {
    UseZone("UTC", false);
    double a = Date(2020, 1, 1, 6, 0, 0);
    // 365.25 days is the span that must come out as exactly one year and as twelve months of
    // 30.4375 days each.
    double b = a + 365.25;
    // A span has no sign: swapping the dates gives the same number, as the reversed minute span
    // below shows too.
    EXPECT_EQ(CallReal("date_day_span", {Real(a), Real(b)}), CallReal("date_day_span", {Real(b), Real(a)}));
    EXPECT_DOUBLE_EQ(CallReal("date_year_span", {Real(a), Real(b)}), 1);
    EXPECT_DOUBLE_EQ(CallReal("date_month_span", {Real(a), Real(b)}), 12);
    EXPECT_DOUBLE_EQ(CallReal("date_week_span", {Real(a), Real(a + 14)}), 2);
    EXPECT_DOUBLE_EQ(CallReal("date_hour_span", {Real(a), Real(a + 0.5)}), 12);
    EXPECT_DOUBLE_EQ(CallReal("date_minute_span", {Real(a + 1), Real(a)}), 1440);
    EXPECT_DOUBLE_EQ(CallReal("date_second_span", {Real(a), Real(a + 1)}), 86400);

    // Two moments share a day and two share a time of day, so each comparison meets a pair that
    // differs only in the part it must ignore.
    double morning = Date(2020, 5, 5, 8, 0, 0);
    double evening = Date(2020, 5, 5, 20, 0, 0);
    double nextMorning = Date(2020, 5, 6, 8, 0, 0);
    struct Case {
        const char* name;
        double x, y, expected;
    } cases[] = {{"date_compare_datetime", morning, evening, -1}, {"date_compare_datetime", evening, morning, 1},
                 {"date_compare_datetime", morning, morning, 0},  {"date_compare_date", morning, evening, 0},
                 {"date_compare_date", nextMorning, evening, 1},  {"date_compare_date", morning, nextMorning, -1},
                 {"date_compare_time", morning, nextMorning, 0},  {"date_compare_time", evening, nextMorning, 1},
                 {"date_compare_time", morning, evening, -1}};
    for (const Case& c : cases)
        EXPECT_EQ(CallReal(c.name, {Real(c.x), Real(c.y)}), c.expected) << c.name << " " << c.x << " " << c.y;

    // 5 May 2020 is 18387 days after 1 Jan 1970, and 18387 + 25569 is 43956. The day part carries
    // no half second.
    EXPECT_EQ(CallReal("date_date_of", {Real(evening)}), 43956);
    EXPECT_EQ(CallReal("date_time_of", {Real(evening)}), evening - 43956);
    // The half second stays in the time part. A tolerance is needed because doubles near 43956 are
    // about 7e-12 apart, and the subtraction keeps that rounding.
    EXPECT_NEAR(CallReal("date_time_of", {Real(evening)}), 20.0 / 24 + kHalfSecond, 1e-9);
    // The day of the year counts from 1, but the hour and the week count from 0. Weeks run from 1
    // January whatever its weekday: day 7 gives (7 - 1) / 7 = 0 and day 8 gives 1.
    EXPECT_EQ(CallReal("date_get_day_of_year", {Real(Date(2021, 1, 1, 0, 30))}), 1);
    EXPECT_EQ(CallReal("date_get_hour_of_year", {Real(Date(2021, 1, 1, 0, 30))}), 0);
    EXPECT_EQ(CallReal("date_get_week", {Real(Date(2021, 1, 7))}), 0);
    EXPECT_EQ(CallReal("date_get_week", {Real(Date(2021, 1, 8))}), 1);
}

TEST_F(DateTest, TimezoneSetting) {
    // Relies on local mode at the start, which is how TearDown leaves it.
    EXPECT_EQ(CallReal("date_get_timezone"), 0);
    Call("date_set_timezone", {Real(5)});  // any non-zero zone number is UTC
    EXPECT_EQ(CallReal("date_get_timezone"), 1);
    EXPECT_FALSE(g_Script.builtins.Date_UseLocalTime);
    Call("date_set_timezone", {Real(0)});
    EXPECT_EQ(CallReal("date_get_timezone"), 0);

    UseZone("Asia/Kolkata", true);  // +05:30 all year
    // The date real fixes a moment, and the mode only decides how its fields are read: noon in
    // Kolkata reads as 06:30 once the mode is UTC.
    double date = Date(2022, 7, 1, 12, 0, 0);
    EXPECT_EQ(CallReal("date_get_hour", {Real(date)}), 12);
    Call("date_set_timezone", {Real(1)});
    EXPECT_EQ(CallReal("date_get_hour", {Real(date)}), 6);
    EXPECT_EQ(CallReal("date_get_minute", {Real(date)}), 30);
}

TEST_F(DateTest, CurrentTimeAndToday) {
    UseZone("Europe/Berlin", true);
    double now = 0, date = 0, time = 0;
    // The clock may tick between two of the calls, so unequal values are no failure until five
    // attempts have gone by.
    for (int attempt = 0; attempt < 5; attempt++) {  // all three within the same second
        now = CallReal("date_current_datetime");
        date = CallReal("date_current_date");
        time = CallReal("date_current_time");
        if (now == date && date == time) break;
    }
    EXPECT_EQ(now, date);
    EXPECT_EQ(now, time);
    // The system clock is read after the built-ins, so it may be slightly ahead of now.
    EXPECT_NEAR(now, Date_SecondsToDays(static_cast<int64_t>(::time(nullptr))), 2.0 / 86400);
    EXPECT_EQ(CallReal("date_is_today", {Real(now)}), 1);
    EXPECT_EQ(CallReal("date_is_today", {Real(now - 1)}), 0);
    EXPECT_EQ(CallReal("date_is_today", {Real(now + 366)}), 0);  // same day of another year

    // A time alone is that time of today.
    double at = CallReal("date_create_time", {Real(7), Real(8), Real(9)});
    // Made and read back in the same local mode, so the hours agree whatever the zone's offset is
    // today.
    EXPECT_EQ(CallReal("date_get_hour", {Real(at)}), 7);
    EXPECT_EQ(CallReal("date_get_minute", {Real(at)}), 8);
    EXPECT_EQ(CallReal("date_get_second", {Real(at)}), 9);
    EXPECT_EQ(CallReal("date_is_today", {Real(at)}), 1);

    struct tm current;
    Date_GetCurrentTm(&current);
    // tm_year counts from 1900, while the built-in answers the full year.
    EXPECT_EQ(current.tm_year + 1900, CallReal("date_get_year", {Real(now)}));
}

// The three texts use the user's locale (the environment's), through a locale object of the call alone.
TEST_F(DateTest, TextsFollowTheUsersLocale) {
    UseZone("Europe/Berlin", true);
    const char* reference = R"PY(
import locale, sys, time
try:
    locale.setlocale(locale.LC_ALL, '')
except locale.Error:
    locale.setlocale(locale.LC_ALL, 'C')
for line in sys.stdin:
    fmt, secs = line.split()
    print(time.strftime(fmt, time.localtime(int(secs))))
)PY";
    // The first date lies just after Berlin's spring change, the second at a year's end, and the
    // third in the afternoon, where 12-hour and 24-hour locales differ.
    const double dates[] = {Date(2021, 3, 28, 3, 4, 5), Date(1999, 12, 31, 23, 59, 59), Date(2024, 7, 9, 14, 0, 0)};
    std::ostringstream input;
    // Each date gives three lines, in the order %c, %x, %X. The loop below takes them in that
    // order as the date-and-time, date and time texts, so both must change together.
    for (double d : dates)
        for (const char* fmt : {"%c", "%x", "%X"}) input << fmt << ' ' << Date_DaysToSeconds(d) << '\n';
    std::vector<std::string> expected = Python(reference, input.str());
    ASSERT_EQ(expected.size(), 9u);
    size_t i = 0;
    for (double d : dates) {
        EXPECT_EQ(CallText("date_datetime_string", {Real(d)}), expected[i++]);
        EXPECT_EQ(CallText("date_date_string", {Real(d)}), expected[i++]);
        EXPECT_EQ(CallText("date_time_string", {Real(d)}), expected[i++]);
    }
}

TEST_F(DateTest, TextsInAGermanLocale) {
    setenv("LC_ALL", "de_DE.UTF-8", 1);
    UseZone("UTC", false);
    // An empty name makes newlocale use the environment, here the LC_ALL just set, and it returns
    // null if that locale is not installed. It only builds an object and leaves the process's
    // locale alone.
    locale_t probe = newlocale(LC_ALL_MASK, "", static_cast<locale_t>(0));
    if (!probe) {
        // GTEST_SKIP returns from the test, so the variable has to be removed first.
        unsetenv("LC_ALL");
        GTEST_SKIP() << "de_DE.UTF-8 is not generated";
    }
    freelocale(probe);
    EXPECT_EQ(CallText("date_date_string", {Real(Date(2021, 3, 28, 3, 4, 5))}), "28.03.2021");
    EXPECT_EQ(CallText("date_time_string", {Real(Date(2021, 3, 28, 3, 4, 5))}), "03:04:05");
    // TearDown does not cover LC_ALL. The checks above are EXPECTs, so this line is reached even
    // when one of them fails.
    unsetenv("LC_ALL");
}

TEST_F(DateTest, CreationOutsideTheRangeIsFatal) {
    UseZone("UTC", false);
    // EXPECT_EXIT runs the statement in a child process and matches its exit code and error
    // output, so the test program survives. This moment is second -1, the last one before the
    // range begins.
    EXPECT_EXIT(Date(1969, 12, 31, 23, 59, 59), testing::ExitedWithCode(1),
                "invalid date conversion - dates earlier than 1 Jan 1970 will be incorrect");
    // Midnight of this day is second 32535216000, which is already too late.
    EXPECT_EXIT(Date(3001, 1, 1), testing::ExitedWithCode(1), "invalid date conversion");
    EXPECT_EXIT(CallReal("date_create_date", {Real(-5), Real(1), Real(1)}), testing::ExitedWithCode(1),
                "invalid date conversion");
}

}  // namespace
