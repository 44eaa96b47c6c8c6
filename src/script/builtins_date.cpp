// Date built-ins. A date is a real counting days (the fraction is the time of day) from 30 December 1899
// 00:00 UTC; calendar work goes through the C-runtime module on whole seconds since 1970, within the
// runtime's time range.
#include <clocale>
#include <cmath>
#include <ctime>
#include <iterator>
#include <locale.h>

#include "platform/crt.h"
#include "script/builtins.h"
#include "script/builtins_internal.h"
#include "script/runtime_error.h"

namespace {

// Turns day-count reals into whole seconds since 1970, breaks those into calendar fields and
// converts the outcome back to a real. Date_UseLocalTime in g_Script.builtins is the shared state:
// it picks local time or UTC when a date is created, read field by field or written as text.
// Adding amounts stays in UTC whatever it says, and spans and comparisons work on the reals
// without any breakdown. The table at the end ties script names to the routines, and
// Date_BuiltinRows hands it out for registration.
constexpr double kUnixEpochDays = 25569.0;  // 1 January 1970 in date reals
// An integer on purpose of its users: SecondsIntoYear(t, 1) / kSecondsPerDay drops the time of
// day, while Date_SecondsToDays divides a double by it and keeps the fraction.
constexpr int32_t kSecondsPerDay = 86400;
constexpr int32_t kMonthDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

// month0 counts from 0 and indexes the table unchecked, so callers must keep it within 0..11. Only
// month 1 (February) looks at the year: 29 for 2024, 28 for 2023.
int32_t DaysInMonth(int32_t year, int32_t month0) {
    return month0 == 1 && Date_IsLeapYear(year) ? 29 : kMonthDays[month0];
}

// The month range is tested before DaysInMonth is called, since that call indexes a 12-entry
// table. 29 February passes for 2024 and fails for 2023; years before 1970 fail whatever the day.
bool IsValidDate(int32_t day, int32_t month, int32_t year) {
    if (year < 1970 || month < 1 || month > 12 || day < 1) return false;
    return day <= DaysInMonth(year, month - 1);
}

// Second 60 is refused, so a leap second does not count as a valid time.
bool IsValidTime(int32_t hour, int32_t minute, int32_t second) {
    return hour >= 0 && hour <= 23 && minute >= 0 && minute <= 59 && second >= 0 && second <= 59;
}

// Seconds from the start of the year to the given moment (month 1-12).
int32_t SecondsIntoYear(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute, int32_t second) {
    int32_t days = 0;
    // Adds the full months before this one; the m < 12 bound keeps the table index in range for a
    // larger month. For 1 March 2024 the sum is 31 + 29 = 60 days.
    for (int32_t m = 0; m < month - 1 && m < 12; m++) days += DaysInMonth(year, m);
    // The day counts from 1, hence the - 1: midnight on 1 March 2024 gives 60 * 86400 = 5184000. A
    // whole leap year is 31622400 seconds, well inside int32.
    return (((days + day - 1) * 24 + hour) * 60 + minute) * 60 + second;
}

// dayOffset 1 shifts the result by a full day, so that dividing by the seconds of a day numbers 1
// January as 1 and not 0. The sum uses calendar fields alone, so every day counts 24 hours even if
// the local clock changed during it.
int32_t SecondsIntoYear(const struct tm& t, int32_t dayOffset) {
    return SecondsIntoYear(t.tm_year + 1900, t.tm_mon + 1, t.tm_mday + dayOffset, t.tm_hour, t.tm_min, t.tm_sec);
}

int64_t CurrentSeconds() { return static_cast<int64_t>(time(nullptr)); }

// The date argument i broken down by the time-zone setting.
bool BreakDownArg(int32_t argc, RValue* args, int32_t i, struct tm* out) {
    return Date_BreakDown(Date_DaysToSeconds(Arg_Real(argc, args, i)), out);
}

// Saturates instead of wrapping: a month of INT32_MIN less 1 stays INT32_MIN and does not turn
// into a large positive month.
int32_t ClampToInt(int64_t v) {
    return static_cast<int32_t>(v < INT32_MIN ? INT32_MIN : (v > INT32_MAX ? INT32_MAX : v));
}

// Follows the same setting as Date_BreakDown, so a date made from fields reads back in the zone it
// was made in, as long as the setting has not changed in between.
int64_t MakeSeconds(struct tm* fields) {
    return g_Script.builtins.Date_UseLocalTime ? Crt_MakeTime(fields) : Crt_MakeGmTime(fields);
}

// Year and month come in as 64-bit values so that the subtractions below cannot overflow before
// they are clamped.
void CreateDate(RValue& result, int64_t year, int64_t month, int32_t day, int32_t hour, int32_t minute,
                int32_t second) {
    struct tm fields = {};
    // tm_year counts from 1900, and earlier years are raised to it: 1850 gives -50, stored as 0.
    fields.tm_year = ClampToInt(year - 1900 < 0 ? 0 : year - 1900);
    fields.tm_mon = ClampToInt(month - 1);
    fields.tm_mday = day;
    fields.tm_hour = hour;
    fields.tm_min = minute;
    fields.tm_sec = second;
    fields.tm_isdst = -1;  // the conversion decides
    int64_t seconds = MakeSeconds(&fields);
    // -1 is the conversion's failure answer. This path reports the error and returns without
    // writing result.
    if (seconds == -1) {
        KXError("invalid date conversion - dates earlier than 1 Jan 1970 will be incorrect");
        return;
    }
    Result_Real(result, Date_SecondsToDays(seconds));
}

// Adds n to one field of the date broken down in UTC (whatever the zone setting) and lets the UTC
// conversion normalise the overflow.
void AddToField(RValue& result, int32_t argc, RValue* args, int (tm::*field), int64_t scale) {
    struct tm t;
    // Breaking down in UTC pairs with Crt_MakeGmTime below; mixing in a local conversion would
    // shift the date by the zone offset.
    if (!Crt_GmTime(Date_DaysToSeconds(Arg_Real(argc, args, 0)), &t)) {
        Result_Real(result, -1);
        return;
    }
    // Computed in 64 bits because the scaled amount can exceed an int: 400000000 weeks is
    // 2800000000 days. Such a sum fails the range test below and leaves seconds at -1.
    int64_t raised = static_cast<int64_t>(t.*field) + static_cast<int64_t>(Arg_Int32(argc, args, 1)) * scale;
    int64_t seconds = -1;  // what the conversion answers for a time it cannot represent
    if (raised >= INT32_MIN && raised <= INT32_MAX) {
        t.*field = static_cast<int32_t>(raised);
        seconds = Crt_MakeGmTime(&t);
    }
    Result_Real(result, Date_SecondsToDays(seconds));
}

// Reads one field; `missing` when the date cannot be broken down.
template <typename Read>
void ReadField(RValue& result, int32_t argc, RValue* args, double missing, Read read) {
    struct tm t;
    // read runs only after a successful breakdown, so it never sees an unfilled t.
    Result_Real(result, BreakDownArg(argc, args, 0, &t) ? static_cast<double>(read(t)) : missing);
}

// The absolute difference makes the argument order irrelevant. factor is units per day, and
// nothing is rounded: dates 1.5 days apart give 36 with factor 24.
void Span(RValue& result, int32_t argc, RValue* args, double factor) {
    Result_Real(result, std::fabs(Arg_Real(argc, args, 0) - Arg_Real(argc, args, 1)) * factor);
}

// modf cuts toward zero, so the fraction keeps the sign of d: 2.75 gives 0.75 and -1.25 gives
// -0.25.
double Fraction(double d) {
    double whole;
    return std::modf(d, &whole);
}

// 0 equal, 1 when the first is larger, -1 otherwise.
double Order(double first, double second) { return first == second ? 0 : (second < first ? 1 : -1); }

// Dates as text in the user's own locale, through a locale object of this call only.
void FormatDate(RValue& result, int32_t argc, RValue* args, const char* format) {
    struct tm t;
    if (!BreakDownArg(argc, args, 0, &t)) {
        Result_String(result, "invalid time");
        return;
    }
    // An empty name selects the locale from the user's environment; if that cannot be built, the
    // plain C locale stands in.
    locale_t locale = newlocale(LC_ALL_MASK, "", static_cast<locale_t>(0));
    if (!locale) locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    char text[1024];
    size_t length = locale ? strftime_l(text, sizeof text, format, &t, locale) : 0;
    // strftime_l answers 0 when the text does not fit and then leaves the buffer contents
    // unspecified, so the NUL goes at 0 and the result is empty. The same happens when no locale
    // could be made.
    text[length < sizeof text ? length : 0] = 0;
    if (locale) freelocale(locale);
    Result_String(result, text);
}

}  // namespace

// ---- shared helpers ----

double Date_SecondsToDays(int64_t seconds) {
    // Second 1 becomes 1.5 / 86400 + 25569; going back gives about 1.5, which truncates to 1.
    // Without the half, a rounding error just below 1 would truncate to 0.
    return (static_cast<double>(seconds) + 0.5) / kSecondsPerDay + kUnixEpochDays;
}

// 25570.5 is 1.5 days after the epoch, so 129600 seconds: noon on 2 January 1970.
int64_t Date_DaysToSeconds(double days) { return Crt_DoubleToInt64((days - kUnixEpochDays) * kSecondsPerDay); }

// Century years need a multiple of 400: 2000 is a leap year, 1900 is not.
bool Date_IsLeapYear(int32_t year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

bool Date_BreakDown(int64_t seconds, struct tm* out) {
    return g_Script.builtins.Date_UseLocalTime ? Crt_LocalTime(seconds, out) : Crt_GmTime(seconds, out);
}

void Date_GetCurrentTm(struct tm* out) {
    // On failure the caller still gets defined fields, all zero, rather than uninitialised ones.
    if (!Date_BreakDown(CurrentSeconds(), out)) *out = tm{};
}

int64_t Date_TmToSeconds(const struct tm* fields) {
    int64_t year = static_cast<int64_t>(fields->tm_year) + 1900;
    int64_t days = 0;
    // Whole years are summed one by one from 1970, then whole months, then days. For 1 March 1972
    // that is 365 + 365 + 31 + 29 = 790 days, or 68256000 seconds.
    for (int64_t y = 1970; y < year; y++) days += Date_IsLeapYear(static_cast<int32_t>(y)) ? 366 : 365;
    for (int32_t m = 0; m < fields->tm_mon && m < 12; m++) days += DaysInMonth(static_cast<int32_t>(year), m);
    days += fields->tm_mday - 1;
    return ((days * 24 + fields->tm_hour) * 60 + fields->tm_min) * 60 + fields->tm_sec;
}

// ---- current time and creation ----

CL_BUILTIN(F_DateCurrentDatetime) { Result_Real(result, Date_SecondsToDays(CurrentSeconds())); }

CL_BUILTIN(F_DateCreateDatetime) {
    CreateDate(result, Arg_Int32(argc, args, 0), Arg_Int32(argc, args, 1), Arg_Int32(argc, args, 2),
               Arg_Int32(argc, args, 3), Arg_Int32(argc, args, 4), Arg_Int32(argc, args, 5));
}

// Midnight here is midnight in the zone the setting selects.
CL_BUILTIN(F_DateCreateDate) {
    CreateDate(result, Arg_Int32(argc, args, 0), Arg_Int32(argc, args, 1), Arg_Int32(argc, args, 2), 0, 0, 0);
}

// A time alone is that time of the current day.
CL_BUILTIN(F_DateCreateTime) {
    struct tm today;
    Date_GetCurrentTm(&today);
    // Adding 1900 and 1 undoes the subtractions in CreateDate. Today's fields and the new date use
    // the same zone setting, so the day matches the user's calendar.
    CreateDate(result, static_cast<int64_t>(today.tm_year) + 1900, static_cast<int64_t>(today.tm_mon) + 1,
               today.tm_mday, Arg_Int32(argc, args, 0), Arg_Int32(argc, args, 1), Arg_Int32(argc, args, 2));
}

// ---- validity ----

CL_BUILTIN(F_DateValidDatetime) {
    // Scripts pass year, month, day while IsValidDate takes day, month, year, hence the indices 2,
    // 1, 0.
    bool valid = IsValidDate(Arg_Int32(argc, args, 2), Arg_Int32(argc, args, 1), Arg_Int32(argc, args, 0)) &&
                 IsValidTime(Arg_Int32(argc, args, 3), Arg_Int32(argc, args, 4), Arg_Int32(argc, args, 5));
    Result_Real(result, valid ? 1 : 0);
}

CL_BUILTIN(F_DateValidDate) {
    bool valid = IsValidDate(Arg_Int32(argc, args, 2), Arg_Int32(argc, args, 1), Arg_Int32(argc, args, 0));
    Result_Real(result, valid ? 1 : 0);
}

CL_BUILTIN(F_DateValidTime) {
    bool valid = IsValidTime(Arg_Int32(argc, args, 0), Arg_Int32(argc, args, 1), Arg_Int32(argc, args, 2));
    Result_Real(result, valid ? 1 : 0);
}

// ---- adding amounts ----

CL_BUILTIN(F_DateIncYear) { AddToField(result, argc, args, &tm::tm_year, 1); }
// The day of the month is left as it is, so 31 January 2023 plus one month is 31 February, which
// normalises to 3 March.
CL_BUILTIN(F_DateIncMonth) { AddToField(result, argc, args, &tm::tm_mon, 1); }
CL_BUILTIN(F_DateIncWeek) { AddToField(result, argc, args, &tm::tm_mday, 7); }
CL_BUILTIN(F_DateIncDay) { AddToField(result, argc, args, &tm::tm_mday, 1); }
// With both conversions in UTC, one hour is exactly 3600 seconds, even across a local clock
// change.
CL_BUILTIN(F_DateIncHour) { AddToField(result, argc, args, &tm::tm_hour, 1); }
CL_BUILTIN(F_DateIncMinute) { AddToField(result, argc, args, &tm::tm_min, 1); }
CL_BUILTIN(F_DateIncSecond) { AddToField(result, argc, args, &tm::tm_sec, 1); }

// ---- reading fields ----

CL_BUILTIN(F_DateGetYear) { ReadField(result, argc, args, -1, [](const tm& t) { return t.tm_year + 1900; }); }
CL_BUILTIN(F_DateGetMonth) { ReadField(result, argc, args, -1, [](const tm& t) { return t.tm_mon + 1; }); }
// Weeks are blocks of seven days from 1 January, numbered from 0 and unrelated to weekdays: 1 to 7
// January give 0, 31 December gives 52.
CL_BUILTIN(F_DateGetWeek) { ReadField(result, argc, args, -1, [](const tm& t) { return t.tm_yday / 7; }); }
CL_BUILTIN(F_DateGetDay) { ReadField(result, argc, args, -1, [](const tm& t) { return t.tm_mday; }); }
CL_BUILTIN(F_DateGetHour) { ReadField(result, argc, args, -1, [](const tm& t) { return t.tm_hour; }); }
CL_BUILTIN(F_DateGetMinute) { ReadField(result, argc, args, -1, [](const tm& t) { return t.tm_min; }); }
CL_BUILTIN(F_DateGetSecond) { ReadField(result, argc, args, -1, [](const tm& t) { return t.tm_sec; }); }
// Counts from 0 for Sunday to 6 for Saturday.
CL_BUILTIN(F_DateGetWeekday) { ReadField(result, argc, args, -1, [](const tm& t) { return t.tm_wday; }); }

CL_BUILTIN(F_DateGetDayOfYear) {
    ReadField(result, argc, args, 0, [](const tm& t) { return SecondsIntoYear(t, 1) / kSecondsPerDay; });
}
// Hours completed since the year began, from 0: 05:30 on 2 January gives 24 + 5 = 29.
CL_BUILTIN(F_DateGetHourOfYear) {
    ReadField(result, argc, args, 0, [](const tm& t) { return SecondsIntoYear(t, 0) / 3600; });
}
CL_BUILTIN(F_DateGetMinuteOfYear) {
    ReadField(result, argc, args, 0, [](const tm& t) { return SecondsIntoYear(t, 0) / 60; });
}
CL_BUILTIN(F_DateGetSecondOfYear) {
    ReadField(result, argc, args, 0, [](const tm& t) { return SecondsIntoYear(t, 0); });
}

// ---- spans ----

CL_BUILTIN(F_DateYearSpan) { Span(result, argc, args, 0.0027378507871321013); }
// The factor is 12 / 365.25, an average month of 30.4375 days, so a span of 31 days gives about
// 1.0185.
CL_BUILTIN(F_DateMonthSpan) { Span(result, argc, args, 0.03285420944558522); }
CL_BUILTIN(F_DateWeekSpan) { Span(result, argc, args, 0.14285714285714285); }
CL_BUILTIN(F_DateDaySpan) { Span(result, argc, args, 1); }
CL_BUILTIN(F_DateHourSpan) { Span(result, argc, args, 24); }
CL_BUILTIN(F_DateMinuteSpan) { Span(result, argc, args, 1440); }
CL_BUILTIN(F_DateSecondSpan) { Span(result, argc, args, 86400); }

// ---- comparisons ----

CL_BUILTIN(F_DateCompareDatetime) { Result_Real(result, Order(Arg_Real(argc, args, 0), Arg_Real(argc, args, 1))); }
CL_BUILTIN(F_DateCompareDate) { Result_Real(result, Order(Arg_Int32(argc, args, 0), Arg_Int32(argc, args, 1))); }
// Only the fractions count, so 25569.75 orders after 30000.25 despite its earlier day.
CL_BUILTIN(F_DateCompareTime) {
    Result_Real(result, Order(Fraction(Arg_Real(argc, args, 0)), Fraction(Arg_Real(argc, args, 1))));
}

// ---- parts, text and calendar facts ----

CL_BUILTIN(F_DateDateOf) { Result_Real(result, Crt_DoubleToInt32(Arg_Real(argc, args, 0))); }
CL_BUILTIN(F_DateTimeOf) { Result_Real(result, Fraction(Arg_Real(argc, args, 0))); }

CL_BUILTIN(F_DateDatetimeString) { FormatDate(result, argc, args, "%c"); }
CL_BUILTIN(F_DateDateString) { FormatDate(result, argc, args, "%x"); }
CL_BUILTIN(F_DateTimeString) { FormatDate(result, argc, args, "%X"); }

CL_BUILTIN(F_DateDaysInMonth) {
    ReadField(result, argc, args, 0, [](const tm& t) { return DaysInMonth(t.tm_year + 1900, t.tm_mon); });
}
// A date that cannot be broken down still answers 365, the length of a common year.
CL_BUILTIN(F_DateDaysInYear) {
    ReadField(result, argc, args, 365, [](const tm& t) { return Date_IsLeapYear(t.tm_year + 1900) ? 366 : 365; });
}
CL_BUILTIN(F_DateLeapYear) {
    ReadField(result, argc, args, 0, [](const tm& t) { return Date_IsLeapYear(t.tm_year + 1900) ? 1 : 0; });
}

CL_BUILTIN(F_DateIsToday) {
    struct tm date, now;
    // The && order matters: the fields are compared only once both breakdowns have filled them.
    // Both use the same zone setting, so the day changes at that zone's midnight.
    bool same = BreakDownArg(argc, args, 0, &date) && Date_BreakDown(CurrentSeconds(), &now) &&
                date.tm_year == now.tm_year && date.tm_mon == now.tm_mon && date.tm_yday == now.tm_yday;
    Result_Real(result, same ? 1 : 0);
}

// Any zone number but 0 (local) selects UTC.
CL_BUILTIN(F_DateSetTimezone) { g_Script.builtins.Date_UseLocalTime = Arg_Int32(argc, args, 0) == 0; }
// Gives the numbers date_set_timezone takes, so a script can save the setting and restore it.
CL_BUILTIN(F_DateGetTimezone) { Result_Real(result, g_Script.builtins.Date_UseLocalTime ? 0 : 1); }

// ---- registration ----

namespace {

// The three date_current names share one routine, so date_current_date carries the time of day
// too. The first number in each row is the count of arguments the routine reads.
constexpr BuiltinEntry kDateFunctions[] = {
    {"date_current_datetime", F_DateCurrentDatetime, 0, 0},
    {"date_current_date", F_DateCurrentDatetime, 0, 0},
    {"date_current_time", F_DateCurrentDatetime, 0, 0},
    {"date_create_datetime", F_DateCreateDatetime, 6, 0},
    {"date_create_date", F_DateCreateDate, 3, 0},
    {"date_create_time", F_DateCreateTime, 3, 0},
    {"date_valid_datetime", F_DateValidDatetime, 6, 0},
    {"date_valid_date", F_DateValidDate, 3, 0},
    {"date_valid_time", F_DateValidTime, 3, 0},
    {"date_inc_year", F_DateIncYear, 2, 0},
    {"date_inc_month", F_DateIncMonth, 2, 0},
    {"date_inc_week", F_DateIncWeek, 2, 0},
    {"date_inc_day", F_DateIncDay, 2, 0},
    {"date_inc_hour", F_DateIncHour, 2, 0},
    {"date_inc_minute", F_DateIncMinute, 2, 0},
    {"date_inc_second", F_DateIncSecond, 2, 0},
    {"date_get_year", F_DateGetYear, 1, 0},
    {"date_get_month", F_DateGetMonth, 1, 0},
    {"date_get_week", F_DateGetWeek, 1, 0},
    {"date_get_day", F_DateGetDay, 1, 0},
    {"date_get_hour", F_DateGetHour, 1, 0},
    {"date_get_minute", F_DateGetMinute, 1, 0},
    {"date_get_second", F_DateGetSecond, 1, 0},
    {"date_get_weekday", F_DateGetWeekday, 1, 0},
    {"date_get_day_of_year", F_DateGetDayOfYear, 1, 0},
    {"date_get_hour_of_year", F_DateGetHourOfYear, 1, 0},
    {"date_get_minute_of_year", F_DateGetMinuteOfYear, 1, 0},
    {"date_get_second_of_year", F_DateGetSecondOfYear, 1, 0},
    {"date_year_span", F_DateYearSpan, 2, 0},
    {"date_month_span", F_DateMonthSpan, 2, 0},
    {"date_week_span", F_DateWeekSpan, 2, 0},
    {"date_day_span", F_DateDaySpan, 2, 0},
    {"date_hour_span", F_DateHourSpan, 2, 0},
    {"date_minute_span", F_DateMinuteSpan, 2, 0},
    {"date_second_span", F_DateSecondSpan, 2, 0},
    {"date_compare_datetime", F_DateCompareDatetime, 2, 0},
    {"date_compare_date", F_DateCompareDate, 2, 0},
    {"date_compare_time", F_DateCompareTime, 2, 0},
    {"date_date_of", F_DateDateOf, 1, 0},
    {"date_time_of", F_DateTimeOf, 1, 0},
    {"date_datetime_string", F_DateDatetimeString, 1, 0},
    {"date_date_string", F_DateDateString, 1, 0},
    {"date_time_string", F_DateTimeString, 1, 0},
    {"date_days_in_month", F_DateDaysInMonth, 1, 0},
    {"date_days_in_year", F_DateDaysInYear, 1, 0},
    {"date_leap_year", F_DateLeapYear, 1, 0},
    {"date_is_today", F_DateIsToday, 1, 0},
    {"date_set_timezone", F_DateSetTimezone, 1, 0},
    {"date_get_timezone", F_DateGetTimezone, 0, 0},
};
// Adding or dropping a row stops the build until this count is changed with it.
static_assert(std::size(kDateFunctions) == 49);

}  // namespace

// The span views a constant array with static storage, so it stays valid for the whole run.
std::span<const BuiltinEntry> Date_BuiltinRows() { return kDateFunctions; }
