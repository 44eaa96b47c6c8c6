// Date arithmetic of the object layer: time values are doubles counting milliseconds since
// 1970-01-01T00:00:00 UTC. There are no time zones: local time is universal time.
#pragma once
#include <cstdint>

#include "script/builtin.h"

constexpr double kMsPerDay = 86400000.0;
constexpr double kMsPerHour = 3600000.0;
constexpr double kMsPerMinute = 60000.0;
constexpr double kMsPerSecond = 1000.0;
constexpr double kDateTimeLimit = 8.64e15;

// The NaN an invalid date holds (bits 0x7FFFFFFFFFFFFFFF).
double JS_DateNaN();

double JS_Date_Day(double t);
double JS_Date_TimeWithinDay(double t);
double JS_Date_DaysInYear(double y);
double JS_Date_DayFromYear(double y);
double JS_Date_TimeFromYear(double y);
// Computed in closed form, so any finite time value answers at once; NaN for NaN or an infinity.
double JS_Date_YearFromTime(double t);
double JS_Date_InLeapYear(double t);
double JS_Date_DayWithinYear(double t);
double JS_Date_MonthFromTime(double t);  // 0..11, -1 for a time value with no month
double JS_Date_DateFromTime(double t);
double JS_Date_WeekDay(double t);
double JS_Date_LocalTime(double t);
double JS_Date_ToUTC(double t);
double JS_Date_HourFromTime(double t);
double JS_Date_MinFromTime(double t);
double JS_Date_SecFromTime(double t);
double JS_Date_MsFromTime(double t);
double JS_Date_MakeTime(double hour, double min, double sec, double ms);
double JS_Date_MakeDay(double year, double month, double date);
double JS_Date_MakeDate(double day, double time);
double JS_Date_TimeClip(double t);
double JS_Date_CurrentTime();

// The time value that the text's leading "yyyy-mm-ddThh:mm:ss:mmm+hh:mm" fields name; missing fields keep
// their defaults (1970-01-01T00:00:00:000+00:00) and matching stops at the first character that does not fit.
double JS_Date_ParseText(const char* text);

// "yyyy-mm-ddThh:mm:ss.mmmZ" for any finite time value: the year takes as many digits as it needs (a minus
// sign before it), the others their fixed width. False for NaN and the infinities, and when the text does not
// fit (28 bytes cover every year of six digits; 1024 bytes any double).
bool JS_Date_FormatISO(double t, char* buffer, int32_t size);

// Date.now, Date.UTC and Date.parse.
CL_BUILTIN(JS_Date_Now);
CL_BUILTIN(JS_Date_UTC);
CL_BUILTIN(JS_Date_Parse);
