/*
 * Converts between millisecond time values and calendar fields, working in doubles. Taking a value
 * apart starts from the day number: the year is estimated from it and corrected, then come the day
 * within the year, the month and the date. Building one goes through JS_Date_MakeDay and
 * JS_Date_MakeTime, whose results JS_Date_MakeDate joins. A field that is not finite turns into
 * NaN in these building steps and stays NaN to the end. Date.UTC and the text parser use the
 * building half, the ISO formatter the other.
 */
#include "script/js_date.h"

#include <bit>
#include <cmath>
#include <cstdio>
#include <ctime>

namespace {

double Date_Remainder(double a, double b) { return std::fmod(a, b); }

// Mathematical modulo: 0 .. b - 1 for positive b.
double Date_Modulo(double a, double b) {
    // fmod takes the sign of its first operand, so a negative remainder is moved up by b: month -1
    // with b = 12 gives -1, then 11.
    const double r = std::fmod(a, b);
    return r < 0 ? r + b : r;
}

bool Date_NotFinite(double x) { return !std::isfinite(x); }

// Counts for a common year; code that uses the table adds the leap day itself from March (index 2)
// on.
constexpr double kDaysBeforeMonth[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};

// Reads count decimal digits at *text into *field; leaves both alone when they are not all there.
bool Date_ReadDigits(const char*& text, int count, double* field) {
    int value = 0;
    for (int i = 0; i < count; ++i) {
        // The terminator is not a digit either, so a short text fails here before anything past
        // its end is read.
        const char c = text[i];
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
    }
    text += count;
    *field = value;
    return true;
}

bool Date_ReadChar(const char*& text, char expected) {
    if (*text != expected) return false;
    ++text;
    return true;
}

}  // namespace

// Fixing the bits fixes sign and payload, which a NaN produced by arithmetic would leave to the
// platform.
double JS_DateNaN() { return std::bit_cast<double>(0x7FFFFFFFFFFFFFFFull); }

// Floor, not truncation, keeps times before 1970 on their own day: -1 ms is day -1, not day 0.
double JS_Date_Day(double t) { return std::floor(t / kMsPerDay); }
double JS_Date_TimeWithinDay(double t) { return Date_Remainder(t, kMsPerDay); }

double JS_Date_DaysInYear(double y) {
    if (Date_Remainder(y, 4) != 0) return 365;
    // Century years are leap only when divisible by 400: 1900 has 365 days, 2000 has 366.
    if (Date_Remainder(y, 100) == 0 && Date_Remainder(y, 400) != 0) return 365;
    return 366;
}

double JS_Date_DayFromYear(double y) {
    // 365 days a year plus the leap days passed since 1970. The offsets make a leap day count from
    // the following year on. For 2001: 365 * 31 = 11315, plus 8, minus 1, plus 1 gives day 11323.
    return 365 * (y - 1970) + std::floor((y - 1969) / 4) - std::floor((y - 1901) / 100) +
           std::floor((y - 1601) / 400);
}

double JS_Date_TimeFromYear(double y) { return JS_Date_DayFromYear(y) * kMsPerDay; }

double JS_Date_YearFromTime(double t) {
    if (Date_NotFinite(t)) return JS_DateNaN();
    // The mean Gregorian year gives the year or one next to it; a few checked steps settle it. Beyond the
    // doubles' integer range the steps change nothing, so they are bounded rather than looped to a fixpoint.
    double y = std::floor(JS_Date_Day(t) / 365.2425) + 1970;
    for (int i = 0; i < 4 && JS_Date_TimeFromYear(y) > t; ++i) y -= 1;
    // Day 365 is 1 January 1971, yet 365 / 365.2425 floors to 0 and estimates 1970; this step
    // moves it to 1971.
    for (int i = 0; i < 4 && JS_Date_TimeFromYear(y + 1) <= t; ++i) y += 1;
    return y;
}

double JS_Date_InLeapYear(double t) { return JS_Date_DaysInYear(JS_Date_YearFromTime(t)) == 366 ? 1 : 0; }

double JS_Date_DayWithinYear(double t) { return JS_Date_Day(t) - JS_Date_DayFromYear(JS_Date_YearFromTime(t)); }

double JS_Date_MonthFromTime(double t) {
    const double d = JS_Date_DayWithinYear(t);
    // Added to the bounds after January, this shifts them by the leap day: zero-based day 59 is 29
    // February in a leap year and 1 March otherwise.
    const double leap = JS_Date_InLeapYear(t);
    if (d >= 0 && d < 31) return 0;
    if (d >= 31 && d < 59 + leap) return 1;
    for (int m = 2; m < 12; ++m) {
        const double end = m == 11 ? 365 : kDaysBeforeMonth[m + 1];
        if (d >= kDaysBeforeMonth[m] + leap && d < end + leap) return m;
    }
    // Comparisons with NaN are false, so a NaN day ends up here, as does a day number outside the
    // year.
    return -1;
}

double JS_Date_DateFromTime(double t) {
    const double d = JS_Date_DayWithinYear(t);
    const double leap = JS_Date_InLeapYear(t);
    const double m = JS_Date_MonthFromTime(t);
    if (m == 0) return d + 1;
    if (m == 1) return d - 30;
    // Month -1 is no valid table index, so December stands in for it; a NaN day still gives NaN.
    const int month = (m >= 2 && m <= 11) ? static_cast<int>(m) : 11;
    // Makes the zero-based day a date counted from 1: 1 March of a leap year is day 60, and 60 -
    // (59 - 1) - 1 = 1.
    return d - (kDaysBeforeMonth[month] - 1) - leap;
}

// Day 0 was a Thursday, which is 4 when Sunday is 0.
double JS_Date_WeekDay(double t) { return Date_Remainder(JS_Date_Day(t) + 4, 7); }
double JS_Date_LocalTime(double t) { return t; }
double JS_Date_ToUTC(double t) { return t; }
double JS_Date_HourFromTime(double t) { return Date_Remainder(std::floor(t / kMsPerHour), 24); }
double JS_Date_MinFromTime(double t) { return Date_Remainder(std::floor(t / kMsPerMinute), 60); }
double JS_Date_SecFromTime(double t) { return Date_Remainder(std::floor(t / kMsPerSecond), 60); }
double JS_Date_MsFromTime(double t) { return Date_Remainder(t, kMsPerSecond); }

double JS_Date_MakeTime(double hour, double min, double sec, double ms) {
    if (Date_NotFinite(hour) || Date_NotFinite(min) || Date_NotFinite(sec) || Date_NotFinite(ms)) return JS_DateNaN();
    return std::floor(hour) * kMsPerHour + std::floor(min) * kMsPerMinute + std::floor(sec) * kMsPerSecond +
           std::floor(ms);
}

double JS_Date_MakeDay(double year, double month, double date) {
    if (Date_NotFinite(year) || Date_NotFinite(month) || Date_NotFinite(date)) return JS_DateNaN();
    const double y = std::floor(year);
    const double m = std::floor(month);
    const double dt = std::floor(date);
    // Months outside 0 to 11 carry into the year: 2023 with month 14 becomes 2024 with month 2,
    // and month -1 becomes December of 2022.
    const double ym = y + std::floor(m / 12);
    const int mn = static_cast<int>(Date_Modulo(m, 12));
    double before = kDaysBeforeMonth[mn];
    // The leap test must use the carried year ym, not the year passed in.
    if (mn >= 2 && JS_Date_DaysInYear(ym) == 366) before += 1;
    // The date counts from 1 and is not limited to the month, so date 0 names the last day of the
    // month before.
    return JS_Date_DayFromYear(ym) + before + dt - 1;
}

double JS_Date_MakeDate(double day, double time) {
    if (Date_NotFinite(day) || Date_NotFinite(time)) return JS_DateNaN();
    return day * kMsPerDay + time;
}

double JS_Date_TimeClip(double t) {
    if (Date_NotFinite(t) || std::fabs(t) > kDateTimeLimit) return JS_DateNaN();
    return std::floor(t);
}

double JS_Date_CurrentTime() { return static_cast<double>(std::time(nullptr)) * 1000.0; }

double JS_Date_ParseText(const char* text) {
    double year = 1970, month = 1, day = 1, hour = 0, minute = 0, second = 0, millisecond = 0;
    double sign = 1, offsetHours = 0, offsetMinutes = 0;
    const char* p = text ? text : "";
    // Each step needs the ones before it; the first that does not match ends the reading.
    [&] {
        // Returning leaves only the lambda, so the fields read so far still reach the computation
        // below: "2024-05" gives 1 May at midnight.
        if (!Date_ReadDigits(p, 4, &year)) return;
        if (!Date_ReadChar(p, '-') || !Date_ReadDigits(p, 2, &month)) return;
        if (!Date_ReadChar(p, '-') || !Date_ReadDigits(p, 2, &day)) return;
        if (!Date_ReadChar(p, 'T') || !Date_ReadDigits(p, 2, &hour)) return;
        if (!Date_ReadChar(p, ':') || !Date_ReadDigits(p, 2, &minute)) return;
        if (!Date_ReadChar(p, ':') || !Date_ReadDigits(p, 2, &second)) return;
        if (!Date_ReadChar(p, ':') || !Date_ReadDigits(p, 3, &millisecond)) return;
        if (*p == '+' || *p == '-') {
            if (*p == '-') sign = -1;
            ++p;
        } else {
            return;
        }
        if (!Date_ReadDigits(p, 2, &offsetHours)) return;
        if (!Date_ReadChar(p, ':') || !Date_ReadDigits(p, 2, &offsetMinutes)) return;
    }();
    const double dayNumber = JS_Date_MakeDay(year, month - 1, day);
    const double time = JS_Date_MakeTime(hour, minute, second, millisecond);
    const double t = JS_Date_MakeDate(dayNumber, time);
    return t + sign * JS_Date_MakeTime(offsetHours, offsetMinutes, 0, 0);
}

bool JS_Date_FormatISO(double t, char* buffer, int32_t size) {
    // 28 bytes hold a sign, six year digits, the 20 characters after them and the terminator.
    if (Date_NotFinite(t) || buffer == nullptr || size < 28) return false;
    // Year, month and day stay doubles: far from 1970 the year outgrows any integer type and, where the time
    // value's precision is coarser than a day, the month and day carry what the arithmetic gives.
    const double year = JS_Date_YearFromTime(t);
    const double month = JS_Date_MonthFromTime(t) + 1;
    const double date = JS_Date_DateFromTime(t);
    // The modulo keeps the fields from going negative before 1970: t = -1 is written as
    // 1969-12-31T23:59:59.999Z.
    const int hours = static_cast<int>(Date_Modulo(std::floor(t / kMsPerHour), 24));
    const int minutes = static_cast<int>(Date_Modulo(std::floor(t / kMsPerMinute), 60));
    const int seconds = static_cast<int>(Date_Modulo(std::floor(t / kMsPerSecond), 60));
    const int ms = static_cast<int>(Date_Modulo(t, kMsPerSecond));
    const int written = std::snprintf(buffer, static_cast<size_t>(size), "%04.0f-%02.0f-%02.0fT%02d:%02d:%02d.%03dZ",
                                      year, month, date, hours, minutes, seconds, ms);
    // snprintf returns the length the whole text needs, so a value of size or more means the text
    // in the buffer was cut short.
    return written > 0 && written < size;
}

CL_BUILTIN(JS_Date_Now) { Result_Real(result, JS_Date_CurrentTime()); }

CL_BUILTIN(JS_Date_UTC) {
    const double defaults[7] = {0, 0, 1, 0, 0, 0, 0};
    double field[7];
    for (int32_t i = 0; i < 7; ++i) field[i] = i < argc ? Arg_Real(argc, args, i) : defaults[i];
    // Years 0 to 99 mean 1900 to 1999; a call without arguments takes year 0 and so starts from
    // 1900.
    if (!std::isnan(field[0]) && field[0] >= 0 && field[0] <= 99) field[0] += 1900;
    const double day = JS_Date_MakeDay(field[0], field[1], field[2]);
    const double time = JS_Date_MakeTime(field[3], field[4], field[5], field[6]);
    Result_Real(result, JS_Date_TimeClip(JS_Date_MakeDate(day, time)));
}

CL_BUILTIN(JS_Date_Parse) {
    const char* text = argc > 0 ? Arg_StringOrNull(argc, args, 0) : nullptr;
    Result_Real(result, JS_Date_ParseText(text));
}
