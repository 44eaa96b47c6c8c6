// The plain built-in families: type tests, arrays, maths, random numbers, strings and dates. Their
// rows, and the helpers other modules share with them.
#pragma once
#include <cstdint>
#include <ctime>
#include <span>

#include "script/builtin.h"
#include "script/script_state.h"

struct RValue;
struct RValueString;

// The type-test, array, maths, random, conversion and string rows (108 names, in their fixed order): the
// whole maths family.
std::span<const BuiltinEntry> Math_BuiltinRows();
// The 49 date rows, from date_current_datetime to date_get_timezone, in their fixed order: the end of the
// miscellaneous family.
std::span<const BuiltinEntry> Date_BuiltinRows();

// ---- random numbers and maths ----

// r mod |n| with the sign of n, r a fresh non-negative 63-bit draw (two generator steps). n must not be 0.
int64_t Random_Int64(int64_t n);

// The text that string(value) gives, in a new memory-manager block of exactly its size (CL_FREE it).
char* RValue_ToNewString(const RValue* value);

// min, max and choose over a list of value references: the result is a copy of the chosen value (real 0
// for an empty list).
void Math_MinOfList(RValue* result, int32_t count, RValue** list);
void Math_MaxOfList(RValue* result, int32_t count, RValue** list);
void Math_ChooseFromList(RValue* result, int32_t count, RValue** list);

// ---- strings ----

// The text repeated count times, in a new memory-manager block (CL_FREE it, or hand it to a string value);
// a count of 0 or less, or an empty text, gives the empty text. A result longer than any string built-in
// builds is not made: the error "WHO : resulting string is too long" is reported (not fatal) and the empty
// text given.
char* String_Repeat(const char* text, int64_t count, const char* who);

// Gives a string record a new text block of n + 1 bytes (length n, NUL at n), its old text freed, count 1.
void RValueString_InitBuffer(RValueString* record, int32_t n);

// ---- dates ----

// Date reals count days from 30 December 1899 00:00 UTC; every one made here carries half a second so
// that converting back by truncation gives the seconds it was made from.
double Date_SecondsToDays(int64_t seconds);
int64_t Date_DaysToSeconds(double days);
bool Date_IsLeapYear(int32_t year);
// Broken-down time of seconds since 1970, local or UTC as Date_UseLocalTime says; false outside the
// runtime's time range.
bool Date_BreakDown(int64_t seconds, struct tm* out);
// The current time broken down the same way (the current_* built-in variables read it).
void Date_GetCurrentTm(struct tm* out);
// Seconds since 1970 of a UTC broken-down time with normalised fields.
int64_t Date_TmToSeconds(const struct tm* fields);
