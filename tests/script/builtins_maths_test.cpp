// Maths, random-number and conversion built-ins, the family's registration, and the argument-count rule,
// called through the function table. Single-precision results are checked bit for bit against the float
// steps computed by Python.
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstring>
#include <set>
#include <sstream>

#include "builtins_call.h"
#include "platform/memory.h"
#include "platform/random.h"
#include "script/value_convert.h"
#include "support/test_support.h"

namespace {

using namespace builtintest;

// The fixed registration lists: compiled games call built-ins by table index, so order and counts matter.
const char* kMathList =
    "is_bool 1 is_real 1 is_string 1 is_array 1 is_undefined 1 is_int32 1 is_int64 1 is_ptr 1 is_vec3 1 "
    "is_vec4 1 is_matrix 1 array_length_1d 1 array_length_2d 2 array_height_2d 1 array_get 2 array_set 3 "
    "array_set_pre 3 array_set_post 3 array_get_2D 2 array_set_2D 3 array_set_2D_pre 3 array_set_2D_post 3 "
    "random 1 random_range 2 irandom 1 irandom_range 2 random_use_old_version 1 random_set_seed 1 "
    "random_get_seed 0 randomize 0 abs 1 round 1 floor 1 ceil 1 sign 1 frac 1 sqrt 1 sqr 1 exp 1 ln 1 log2 1 "
    "log10 1 sin 1 cos 1 tan 1 arcsin 1 arccos 1 arctan 1 arctan2 2 dsin 1 dcos 1 dtan 1 darcsin 1 darccos 1 "
    "darctan 1 darctan2 2 degtorad 1 radtodeg 1 power 2 logn 2 min -1 max -1 min3 3 max3 3 mean -1 median -1 "
    "choose -1 clamp 3 lerp 3 real 1 string 1 int64 1 ptr 1 string_format 3 chr 1 ansi_char 1 ord 1 "
    "string_length 1 string_pos 2 string_copy 3 string_char_at 2 string_ord_at 2 string_byte_length 1 "
    "string_byte_at 2 string_set_byte_at 3 string_delete 3 string_insert 3 string_lower 1 string_upper 1 "
    "string_repeat 2 string_letters 1 string_digits 1 string_lettersdigits 1 string_replace 3 "
    "string_replace_all 3 string_count 2 point_distance 4 point_direction 4 lengthdir_x 2 lengthdir_y 2 "
    "point_distance_3d 6 dot_product 4 dot_product_normalised 4 dot_product_3d 6 dot_product_3d_normalised 6 "
    "math_set_epsilon 1 math_get_epsilon 0 angle_difference 1";

// Same form as the list above: a name, then its argument count. A built-in added to the family
// needs its pair at the same position here and a new total in the registration test.
const char* kDateList =
    "date_current_datetime 0 date_current_date 0 date_current_time 0 date_create_datetime 6 "
    "date_create_date 3 date_create_time 3 date_valid_datetime 6 date_valid_date 3 date_valid_time 3 "
    "date_inc_year 2 date_inc_month 2 date_inc_week 2 date_inc_day 2 date_inc_hour 2 date_inc_minute 2 "
    "date_inc_second 2 date_get_year 1 date_get_month 1 date_get_week 1 date_get_day 1 date_get_hour 1 "
    "date_get_minute 1 date_get_second 1 date_get_weekday 1 date_get_day_of_year 1 date_get_hour_of_year 1 "
    "date_get_minute_of_year 1 date_get_second_of_year 1 date_year_span 2 date_month_span 2 date_week_span 2 "
    "date_day_span 2 date_hour_span 2 date_minute_span 2 date_second_span 2 date_compare_datetime 2 "
    "date_compare_date 2 date_compare_time 2 date_date_of 1 date_time_of 1 date_datetime_string 1 "
    "date_date_string 1 date_time_string 1 date_days_in_month 1 date_days_in_year 1 date_leap_year 1 "
    "date_is_today 1 date_set_timezone 1 date_get_timezone 0";

// Reads name and count pairs until one fails to parse: "power 2 logn 2" gives two entries. Bad
// text ends the list early instead of raising an error, so the registration check compares the
// number of entries as well. A count of -1 is kept as it is; it belongs to routines such as min
// and mean that take any number of arguments.
std::vector<std::pair<std::string, int32_t>> ParseList(const char* list) {
    std::vector<std::pair<std::string, int32_t>> entries;
    std::istringstream in(list);
    std::string name;
    int32_t count;
    while (in >> name >> count) entries.emplace_back(name, count);
    return entries;
}

// Registers a family through init and compares only the stretch of the table this added. Starting
// from the present end makes the check independent of what earlier tests have registered.
void ExpectRegisteredInOrder(void (*init)(), const char* list, size_t expected) {
    auto entries = ParseList(list);
    // Pins the list itself, so that an entry lost from both the list and the table does not pass
    // unnoticed.
    ASSERT_EQ(entries.size(), expected);
    int32_t first = Code_Function_Count();
    init();
    // Must hold before the loop, which fetches entries by index up to this count.
    ASSERT_EQ(Code_Function_Count(), first + static_cast<int32_t>(expected));
    for (size_t i = 0; i < entries.size(); i++) {
        BuiltinFunction* entry = Code_Function_Get(first + static_cast<int32_t>(i));
        EXPECT_STREQ(entry->name, entries[i].first.c_str()) << "entry " << i;
        EXPECT_EQ(entry->argCount, entries[i].second) << entries[i].first;
    }
}

TEST(BuiltinRegistration, FamiliesRegisterTheirNamesInOrderWithTheirCounts) {
    // The lambda captures nothing and so converts to the plain function pointer that init expects.
    ExpectRegisteredInOrder([] { Builtin_Register(Math_BuiltinRows()); }, kMathList, 108);
    ExpectRegisteredInOrder([] { Builtin_Register(Date_BuiltinRows()); }, kDateList, 49);
}

// Every built-in, called with no arguments at all (a null argument array), reads nothing it was not given.
TEST(BuiltinArguments, NoRoutineReadsPastTheCountItWasGiven) {
    // These read a missing argument as undefined, which they must refuse (fatal), or build a date in 1900.
    const std::set<std::string> fatalWhenEmpty = {"real", "int64", "ptr", "array_set_post", "date_create_datetime",
                                                  "date_create_date"};
    OutputCapture output;
    double epsilon = g_Script.values.Math_Epsilon;  // math_set_epsilon() sets it to 0
    for (const char* list : {kMathList, kDateList}) {
        for (auto& [name, count] : ParseList(list)) {
            if (fatalWhenEmpty.count(name)) continue;
            Result r = Call(name.c_str());
            // Call presets the result to real 0, so an unset kind could only have been written by
            // the routine.
            EXPECT_NE(r.kind(), VALUE_UNSET) << name;
        }
    }
    // The loop also called the setters for the tolerance and the time zone. Both settings are
    // global, so they are put back here for later checks and tests.
    g_Script.values.Math_Epsilon = epsilon;
    g_Script.builtins.Date_UseLocalTime = true;
    // Missing trailing arguments read as 0.
    EXPECT_EQ(CallReal("angle_difference", {Real(30)}), 30);
    // With the missing arguments as 0 these are 5 to the power 0, which is 1; 5 clamped between 1
    // and an upper limit of 0, which is 0; and the distance from (3, 4) to the origin, which is 5.
    EXPECT_EQ(CallReal("power", {Real(5)}), 1);
    EXPECT_EQ(CallReal("clamp", {Real(5), Real(1)}), 0);
    EXPECT_EQ(CallReal("point_distance", {Real(3), Real(4)}), 5);
}

// ---- rounding and elementary functions ----

TEST(BuiltinMaths, RoundingAndElementaryFunctions) {
    // In the rounding rows, ties go to the even neighbour, so 2.5 gives 2 and 3.5 gives 4. A value
    // outside the 32-bit range gives -2147483648 whatever its sign, as 3e9 and -3e9 show.
    struct Case {
        const char* name;
        // As many arguments as the call passes, which may be none. The median of an even number of
        // values is the upper of the two middle ones, not their average: 4, 1, 3, 2 gives 3.
        std::vector<double> args;
        // Compared exactly. For log2 and logn it is therefore written as the same quotient of
        // logarithms, and degtorad expects pi rounded to a float. Where clamp's limits are
        // swapped, as in (5, 10, 0), the upper limit wins.
        double expected;
    } cases[] = {
        {"round", {2.5}, 2},
        {"round", {3.5}, 4},
        {"round", {-2.5}, -2},
        {"round", {-2.6}, -3},
        {"round", {3e9}, -2147483648.0},
        {"round", {-3e9}, -2147483648.0},
        {"floor", {-1.5}, -2},
        {"ceil", {-1.5}, -1},
        {"frac", {-1.25}, -0.25},
        {"frac", {3.75}, 0.75},
        {"sign", {-0.1}, -1},
        {"sign", {0}, 0},
        {"sign", {7}, 1},
        {"abs", {-3}, 3},
        {"sqr", {-3}, 9},
        {"sqrt", {16}, 4},
        {"exp", {0}, 1},
        {"ln", {1}, 0},
        {"log10", {1000}, 3},
        {"log2", {8}, std::log(8.0) / std::log(2.0)},
        {"logn", {3, 81}, std::log(81.0) / std::log(3.0)},
        {"power", {2, 10}, 1024},
        {"power", {-8, 1.0 / 3}, std::pow(-8.0, 1.0 / 3)},  // NaN passes through
        {"ln", {0}, -INFINITY},
        {"degtorad", {180}, 3.1415927410125732},
        {"radtodeg", {3.1415927410125732}, 180},
        {"clamp", {5, 10, 0}, 0},
        {"clamp", {5, 0, 10}, 5},
        {"clamp", {-5, 0, 10}, 0},
        {"lerp", {10, 20, 0.25}, 12.5},
        {"mean", {}, 0},
        {"mean", {1, 2, 3, 4}, 2.5},
        {"median", {}, 0},
        {"median", {4, 1, 3, 2}, 3},
        {"median", {5, -1, 3}, 3},
        {"dot_product", {1, 2, 3, 4}, 11},
        {"dot_product_3d", {1, 2, 3, 4, 5, 6}, 32},
    };
    for (const Case& c : cases) {
        std::vector<RValue> args;
        for (double d : c.args) args.push_back(Real(d));
        double r = CallReal(c.name, std::move(args));
        // NaN is unequal even to itself, so the cube root of -8 through power needs its own check.
        if (std::isnan(c.expected))
            EXPECT_TRUE(std::isnan(r)) << c.name;
        else
            EXPECT_EQ(r, c.expected) << c.name << "(" << (c.args.empty() ? 0 : c.args[0]) << ")";
    }
    // A number given as a string is read as a number by the [real] arguments.
    EXPECT_EQ(CallReal("sqr", {String("3")}), 9);
}

TEST(BuiltinMaths, DomainErrorsReportAndGiveZero) {
    // The degree forms report under the plain names: a bad darcsin argument names arcsin in its
    // message.
    struct Case {
        const char* name;
        double arg;
        const char* message;
    } cases[] = {{"sqrt", -1, "Cannot apply sqrt to negative number."},
                 {"arcsin", 1.5, "Error in function arcsin()."},
                 {"darcsin", -2, "Error in function arcsin()."},
                 {"arccos", 2, "Error in function arccos()."},
                 {"darccos", -1.01, "Error in function arccos()."}};
    for (const Case& c : cases) {
        // A new capture for each case, so that the message of an earlier row cannot satisfy this
        // one.
        OutputCapture output;
        Result r = Call(c.name, {Real(c.arg)});
        EXPECT_EQ(r.kind(), VALUE_REAL);
        EXPECT_EQ(r.real(), 0) << c.name;
        EXPECT_NE(output.text().find(c.message), std::string::npos) << c.name << ": " << output.text();
        // The error is reported but the call goes on, which is why a real 0 comes back at all.
        EXPECT_EQ(output.text().find("FATAL"), std::string::npos) << c.name;
    }
    OutputCapture output;
    // 1 is the edge of the domain and still allowed. The expected value goes through float,
    // because the built-in answers in single precision.
    EXPECT_EQ(CallReal("arcsin", {Real(1)}), static_cast<float>(std::asin(1.0)));
    EXPECT_EQ(output.text(), "");
}

TEST(BuiltinMaths, MinMaxAndChooseKeepTheChosenValue) {
    // The string "2" and the real 2 compare as equal, and the earlier one is kept with its own
    // kind. text() would show a kind number if the real had been picked.
    Result r = Call("min", {Real(3), String("2"), Real(2)});
    EXPECT_EQ(r.text(), "2");  // the first of the equal smallest
    // 7.0000001 exceeds 7 by less than the default tolerance of 0.00001 and is still chosen, so
    // max goes by the exact values here.
    EXPECT_EQ(CallReal("max", {Real(3), Real(7), Real(7.0000001), Real(-1)}), 7.0000001);
    EXPECT_EQ(Call("max").kind(), VALUE_REAL);
    EXPECT_EQ(CallReal("max"), 0);
    EXPECT_EQ(CallReal("min3", {Real(5), Real(-4), Real(1)}), -4);
    EXPECT_EQ(CallReal("max3", {Real(5), Real(-4), Real(1)}), 5);
    // The chosen argument keeps its kind: the int64 5 is not turned into a real.
    EXPECT_EQ(Call("min", {Int64(5), Real(9)}).kind(), VALUE_INT64);

    EXPECT_EQ(CallReal("choose"), 0);
    RValue a = String("a");
    RValue b = String("b");
    std::set<std::string> seen;
    for (int i = 0; i < 64; i++) {
        // Call releases its arguments, so each round passes extra references. a and b stay valid
        // until they are freed after the loop.
        Result chosen = Call("choose", {Share(a), Share(b)});
        ASSERT_EQ(chosen.kind(), VALUE_STRING);
        // Compares pointers: the chosen string is shared with the argument, not duplicated.
        EXPECT_TRUE(chosen.value().val.string == a.val.string || chosen.value().val.string == b.val.string);
        seen.insert(chosen.text());
    }
    // With a fair choice, the chance that 64 draws all give the same string is 2 in 2^64.
    EXPECT_EQ(seen.size(), 2u);
    RValue_Free(&a);
    RValue_Free(&b);
}

TEST(BuiltinMaths, ListFormsFollowTheBuiltinRules) {
    RValue values[] = {Real(3), String("2"), Real(2)};
    // The list forms take an array of pointers to values, where the built-ins take an array of
    // values.
    RValue* list[] = {&values[0], &values[1], &values[2]};
    RValue result = Real(0);
    // As with min above, the string comes before the equal real 2 and is the one kept.
    Math_MinOfList(&result, 3, list);
    EXPECT_EQ(RValue_Kind(&result), VALUE_STRING);
    Math_MaxOfList(&result, 3, list);
    EXPECT_EQ(result.val.real, 3);
    // A list of one, starting at the third pointer, leaves the random choice only values[2].
    Math_ChooseFromList(&result, 1, list + 2);
    EXPECT_EQ(result.val.real, 2);
    RValue_Free(&result);
    RValue_Free(&values[1]);
}

// ---- random numbers ----

TEST(BuiltinRandom, RangesAreInclusiveAndReachEveryValue) {
    // A fixed seed gives the same draws in each run, so the demand below that every value turns up
    // cannot fail by chance on some days only.
    Call("random_set_seed", {Real(12345)});
    // lo and hi are the inclusive bounds. A negative limit counts down from 0, so irandom(-3)
    // covers -3 to 0, and irandom_range takes its bounds in either order.
    struct Case {
        const char* name;
        std::vector<double> args;
        int64_t lo, hi;
    } cases[] = {{"irandom", {0}, 0, 0},          {"irandom", {3}, 0, 3},
                 {"irandom", {-3}, -3, 0},        {"irandom_range", {5, 1}, 1, 5},
                 {"irandom_range", {-2, 2}, -2, 2}, {"irandom_range", {7, 7}, 7, 7}};
    for (const Case& c : cases) {
        std::set<int64_t> seen;
        for (int i = 0; i < 400; i++) {
            std::vector<RValue> args;
            for (double d : c.args) args.push_back(Real(d));
            double r = CallReal(c.name, std::move(args));
            // The number must be whole before the cast below, which would otherwise hide a
            // fraction.
            ASSERT_EQ(r, std::trunc(r));
            ASSERT_GE(r, c.lo) << c.name;
            ASSERT_LE(r, c.hi) << c.name;
            seen.insert(static_cast<int64_t>(r));
        }
        // All draws lie between lo and hi, so this many different values means that none was
        // missed: -2 to 2 needs five.
        EXPECT_EQ(seen.size(), static_cast<size_t>(c.hi - c.lo + 1)) << c.name;
    }
    for (int i = 0; i < 200; i++) {
        // Unlike the integer forms, the real ones leave out the far end: random(10) can give 0 but
        // not 10. For -10 this is mirrored, and random_range puts swapped bounds in order first.
        double r = CallReal("random", {Real(10)});
        EXPECT_TRUE(r >= 0 && r < 10) << r;
        double n = CallReal("random", {Real(-10)});
        EXPECT_TRUE(n <= 0 && n > -10) << n;
        double q = CallReal("random_range", {Real(5), Real(1)});
        EXPECT_TRUE(q >= 1 && q < 5) << q;
    }
}

// The ends of the int64 range: no overflow (the sanitizer would stop it) and results inside the range.
TEST(BuiltinRandom, WideRangesStayInside) {
    for (int i = 0; i < 50; i++) {
        // The width of this range is 2^64 - 1, which does not fit a signed 64-bit integer. Any
        // number is a correct result, so only NaN can be ruled out.
        double r = CallReal("irandom_range", {Int64(INT64_MIN), Int64(INT64_MAX)});
        EXPECT_FALSE(std::isnan(r));
        // The draw is made modulo n + 1, and that sum does not fit an int64 for this n.
        double big = CallReal("irandom", {Int64(INT64_MAX)});
        EXPECT_GE(big, 0);
        double low = CallReal("irandom", {Int64(INT64_MIN)});
        EXPECT_LE(low, 0);
        double near = CallReal("irandom_range", {Int64(INT64_MAX - 2), Int64(INT64_MAX)});
        // Doubles just below 2^63 are 1024 apart, so all three possible values round to 2^63. The
        // bound is therefore set a little lower and not at INT64_MAX - 2.
        EXPECT_GE(near, 9.2233720368547e18);
    }
}

// Two draws, low word first, the second with bit 31 cleared; the remainder of the 63-bit number.
TEST(BuiltinRandom, Int64DrawsFollowTheGenerator) {
    for (int64_t n : {int64_t(1000), int64_t(7), int64_t(1) << 40, int64_t(-1000)}) {
        // The same seed is set before each of the three computations, so the draws made by hand,
        // Random_Int64 and irandom all start from the same state.
        Random_Seed(99);
        uint64_t lo = Random_Next();
        uint64_t hi = Random_Next() & 0x7FFFFFFF;
        uint64_t r = (hi << 32) | lo;
        uint64_t magnitude = n < 0 ? uint64_t(-n) : uint64_t(n);
        // The remainder is taken of the magnitude and the sign is put back afterwards, so -1000
        // gives 0 down to -999.
        int64_t expected = static_cast<int64_t>(r % magnitude) * (n < 0 ? -1 : 1);
        Random_Seed(99);
        EXPECT_EQ(Random_Int64(n), expected) << n;
        Random_Seed(99);
        // irandom(n) draws modulo n + 1.
        int64_t expectedIrandom = static_cast<int64_t>(r % (magnitude + 1)) * (n < 0 ? -1 : 1);
        // For n = 7 this is r % 8, which makes 7 itself reachable. The results stay within 2^40,
        // so they are exact as doubles.
        EXPECT_EQ(CallReal("irandom", {Real(static_cast<double>(n))}), static_cast<double>(expectedIrandom));
    }
}

TEST(BuiltinRandom, SeedsReadBackUnsignedAndRepeatTheSequence) {
    Call("random_set_seed", {Real(-1)});
    // The seed is kept as 32 bits and read back without a sign, so -1 becomes 2^32 - 1.
    EXPECT_EQ(CallReal("random_get_seed"), 4294967295.0);
    Call("random_set_seed", {Real(42)});
    // The elements of a braced list are evaluated from left to right, so the draws happen in the
    // written order. The replay below must make the same calls in that order, because each one
    // moves the generator on.
    double first[3] = {CallReal("random", {Real(1)}), CallReal("irandom", {Real(1000)}),
                       CallReal("random_range", {Real(3), Real(9)})};
    Call("random_set_seed", {Real(42)});
    EXPECT_EQ(CallReal("random", {Real(1)}), first[0]);
    EXPECT_EQ(CallReal("irandom", {Real(1000)}), first[1]);
    EXPECT_EQ(CallReal("random_range", {Real(3), Real(9)}), first[2]);

    double seed = CallReal("randomize");
    EXPECT_GE(seed, -2147483648.0);
    EXPECT_LE(seed, 2147483647.0);
    // randomize answers the seed with a sign and random_get_seed without one. Going through
    // uint32_t and then int32_t brings both to the same form: 4294967291 and -5 are the same seed.
    EXPECT_EQ(static_cast<int32_t>(static_cast<uint32_t>(CallReal("random_get_seed"))), static_cast<int32_t>(seed));

}

// ---- single precision: trigonometry and geometry ----

TEST(BuiltinMaths, SpecifiedFloatResults) {
    const double pi = 3.141592653589793;
    // As a float, pi is slightly too large and its sine is about -8.7e-8. Results smaller than
    // 0.00001 in size are given as 0.
    EXPECT_EQ(CallReal("sin", {Real(pi)}), 0.0);
    EXPECT_EQ(CallReal("dcos", {Real(90)}), 0.0);
    EXPECT_EQ(CallReal("dsin", {Real(180)}), 0.0);
    EXPECT_EQ(CallReal("dsin", {Real(30)}), 0.5);
    EXPECT_EQ(CallReal("darctan2", {Real(1), Real(1)}), 45);
    // The y axis points down while angles grow counterclockwise, so a target at y + 10 lies at 270
    // degrees and one at y - 10 at 90.
    EXPECT_EQ(CallReal("point_direction", {Real(0), Real(0), Real(0), Real(10)}), 270);
    EXPECT_EQ(CallReal("point_direction", {Real(0), Real(0), Real(0), Real(-10)}), 90);
    EXPECT_EQ(CallReal("point_direction", {Real(0), Real(0), Real(-10), Real(0)}), 180);
    double east = CallReal("point_direction", {Real(0), Real(0), Real(10), Real(0)});
    EXPECT_EQ(east, 0);
    // The angle is negated on the way out, so due east gives -0.0. The comparison with 0 above
    // accepts either sign; only the sign bit shows it.
    EXPECT_TRUE(std::signbit(east));
    EXPECT_EQ(CallReal("point_direction", {Real(5), Real(5), Real(5), Real(5)}), 0);
    EXPECT_EQ(CallReal("lengthdir_x", {Real(3), Real(90)}), 0);
    EXPECT_EQ(CallReal("lengthdir_y", {Real(10), Real(180)}), 0);
    EXPECT_EQ(CallReal("lengthdir_y", {Real(10), Real(30)}), -5);
    // A length is made whole only when its fractional part is below 0.0001 in size. 4.9999995 has
    // the fraction 0.9999995, so it stays as it is and does not become 5.
    EXPECT_EQ(CallReal("lengthdir_x", {Real(10), Real(60)}), static_cast<double>(4.9999995f));
    // The steps are 10 - 350 = -340, plus 540 is 200, modulo 360 is 200, minus 180 is 20.
    EXPECT_EQ(CallReal("angle_difference", {Real(10), Real(350)}), 20);
    EXPECT_EQ(CallReal("angle_difference", {Real(350), Real(10)}), -20);
    // The half turn comes out as -180: 180 + 540 is 720, which leaves 0 modulo 360. The results
    // thus run from -180 up to but not including 180.
    EXPECT_EQ(CallReal("angle_difference", {Real(180), Real(0)}), -180);
    EXPECT_EQ(CallReal("point_distance", {Real(1), Real(1), Real(4), Real(5)}), 5);
    EXPECT_EQ(CallReal("point_distance_3d", {Real(0), Real(0), Real(0), Real(2), Real(3), Real(6)}), 7);
    EXPECT_EQ(CallReal("dot_product_normalised", {Real(3), Real(0), Real(7), Real(0)}), 1);
    // A vector of length zero makes this 0 / 0, and the NaN is passed on to the script.
    EXPECT_TRUE(std::isnan(CallReal("dot_product_normalised", {Real(0), Real(0), Real(1), Real(0)})));
}

// The float steps written out independently in Python, over a spread of inputs.
const char* kFloatReference = R"PY(
import math, struct, sys
def f(x):
    return struct.unpack('<f', struct.pack('<f', x))[0]
PI = 3.1415927410125732
def snap(r):
    r = f(r)
    return 0.0 if abs(r) < f(0.00001) else r
def whole(v):
    frac, w = math.modf(v)
    return w if abs(frac) < f(0.0001) else v
def direction(x1, y1, x2, y2):
    dx, dy = f(x2 - x1), f(y2 - y1)
    if dx == 0: return 270.0 if dy > 0 else (90.0 if dy < 0 else 0.0)
    a = f(f(math.atan2(dy, dx)) * 180 / PI)
    return f(360 - a) if a > 0 else -a
def todeg(r): return f(f(r) * 180 / PI)
def torad(d): return f(d * PI / 180)
out = []
for line in sys.stdin:
    name, *a = line.split()
    a = [f(float(x)) for x in a]
    if name == 'sin': r = snap(math.sin(a[0]))
    elif name == 'cos': r = snap(math.cos(a[0]))
    elif name == 'tan': r = snap(math.tan(a[0]))
    elif name == 'dsin': r = snap(math.sin(torad(a[0])))
    elif name == 'dcos': r = snap(math.cos(torad(a[0])))
    elif name == 'dtan': r = snap(math.tan(torad(a[0])))
    elif name == 'arctan': r = snap(math.atan(a[0]))
    elif name == 'darctan': r = snap(todeg(math.atan(a[0])))
    elif name == 'darcsin': r = snap(todeg(math.asin(a[0])))
    elif name == 'darccos': r = snap(todeg(math.acos(a[0])))
    elif name == 'arctan2': r = snap(math.atan2(a[0], a[1]))
    elif name == 'darctan2': r = snap(todeg(math.atan2(a[0], a[1])))
    elif name == 'point_direction': r = direction(*a)
    elif name == 'point_distance':
        dx, dy = f(a[2] - a[0]), f(a[3] - a[1])
        r = f(math.sqrt(f(dx * dx + dy * dy)))
    elif name == 'lengthdir_x': r = whole(f(f(math.cos(torad(a[1]))) * a[0]))
    elif name == 'lengthdir_y': r = whole(f(-(f(math.sin(torad(a[1]))) * a[0])))
    elif name == 'angle_difference':
        t = f(math.fmod(f(a[0] - a[1]), 360))
        t = f(t + 540)
        r = f(math.fmod(t, 360)) - 180
    elif name == 'dot_product_normalised':
        n = a[0] * a[2] + a[1] * a[3]
        r = n / (f(math.sqrt(f(a[0] * a[0] + a[1] * a[1]))) * f(math.sqrt(f(a[2] * a[2] + a[3] * a[3]))))
    out.append(struct.pack('<d', r).hex())
print('\n'.join(out))
)PY";

// Every case goes to the reference in one run, and the answers are matched up by position. A new
// function therefore needs a branch in the Python program as well as its rows here.
TEST(BuiltinMaths, SinglePrecisionStepsMatchAnIndependentReference) {
    struct Case {
        std::string name;
        std::vector<double> args;
    };
    std::vector<Case> cases;
    // 1e-6 lies under the threshold for rounding to zero, and 0.1 and 100.3 have no exact float,
    // so the order of the rounding steps shows.
    const double samples[] = {0, 0.1, -0.5, 1, 1.5707963267948966, 3.141592653589793, 2.5, -7.25, 100.3, 1e-6};
    for (const char* name : {"sin", "cos", "tan", "arctan", "darctan"})
        for (double x : samples) cases.push_back({name, {x}});
    // Kept within -1 to 1, because Python's asin and acos raise an error outside that range and
    // the whole run would fail.
    for (const char* name : {"darcsin", "darccos"})
        for (double x : {-1.0, -0.7, 0.0, 0.3, 0.5, 0.99, 1.0}) cases.push_back({name, {x}});
    for (const char* name : {"dsin", "dcos", "dtan"})
        for (double d : {0.0, 1.0, 30.0, 45.0, 60.0, 90.0, 135.0, 180.0, 270.0, 359.0, -45.0, 720.5, 33.3})
            cases.push_back({name, {d}});
    // The fourth entry has equal x values and takes the vertical branch of point_direction. The
    // third has points so close together that the rounding of each difference to float matters.
    const double points[][4] = {{0, 0, 3, 4},  {1.5, -2, 7.25, 9}, {100, 100, 99.9, 100.1}, {-5, 3, -5, -8},
                                {0, 0, 1, 1},  {10, 0, 0, 10},     {0.1, 0.2, 0.3, 0.4},    {1e4, 1e4, -3e3, 7}};
    for (const auto& p : points) {
        cases.push_back({"point_direction", {p[0], p[1], p[2], p[3]}});
        cases.push_back({"point_distance", {p[0], p[1], p[2], p[3]}});
        cases.push_back({"arctan2", {p[1], p[0]}});
        cases.push_back({"darctan2", {p[3], p[2]}});
        // The added 1 keeps both vectors from having length zero, which would stop the reference
        // with a division by zero.
        cases.push_back({"dot_product_normalised", {p[0] + 1, p[1], p[2], p[3] + 1}});
    }
    for (double length : {1.0, 3.0, 10.0, 64.5, 1000.0})
        for (double dir : {0.0, 30.0, 45.0, 60.0, 90.0, 120.0, 180.0, 225.0, 270.0, 300.0, 17.3}) {
            cases.push_back({"lengthdir_x", {length, dir}});
            cases.push_back({"lengthdir_y", {length, dir}});
        }
    // Angles beyond a full turn test the remainder of negative differences. For -720 and 350 the
    // difference -1070 leaves -350, adding 540 gives 190, and the result is 10.
    for (double a : {0.0, 10.0, 350.0, 180.0, -720.0, 45.5, 1000.25})
        for (double b : {0.0, 10.0, 350.0, 90.0, -30.0})
            cases.push_back({"angle_difference", {a, b}});

    std::ostringstream input;
    // 17 significant digits are enough for any double to be read back exactly, so both sides start
    // from the same input.
    input.precision(17);
    for (const Case& c : cases) {
        input << c.name;
        for (double d : c.args) input << ' ' << d;
        input << '\n';
    }
    cltest::TempDir dir;
    cltest::WriteFile(dir / "in.txt", input.str());
    int status = 0;
    std::string expected = cltest::RunCommand(
        cltest::PythonCommand() + "-c " + cltest::ShellQuote(kFloatReference) + " < " + cltest::ShellQuote(dir / "in.txt"), &status);
    ASSERT_EQ(status, 0);
    std::istringstream lines(expected);
    for (const Case& c : cases) {
        std::string hex;
        // Stops at a missing line, after which cases and answers would no longer belong together.
        ASSERT_TRUE(std::getline(lines, hex));
        std::vector<RValue> args;
        for (double d : c.args) args.push_back(Real(d));
        double r = CallReal(c.name.c_str(), std::move(args));
        // Compares the eight bytes of the double, so -0.0 and 0.0 count as different. The
        // reference packs little-endian, and the host has to store doubles the same way.
        EXPECT_EQ(cltest::ToHex(&r, sizeof r), hex) << c.name << " " << c.args[0] << " -> " << r;
        // These two end with a step in double, a division and a subtraction of 180, so their
        // results need not fit a float.
        if (c.name != "dot_product_normalised" && c.name != "angle_difference") {
            EXPECT_EQ(static_cast<double>(static_cast<float>(r)), r) << c.name << ": a float result";
        }
    }
}

TEST(BuiltinMathsDeathTest, FloatArgumentsRefuseStrings) {
    // sqr accepts the string "3" as a number, but sin ends the process on one. In the pattern a
    // dot matches any character, so the punctuation round the value is left open.
    EXPECT_EXIT(Call("sin", {String("1")}), testing::ExitedWithCode(1), "sin argument 1 incorrect type .1. expecting a Number .KXGF.");
}

// ---- tolerance and conversions ----

TEST(BuiltinMaths, EpsilonChangesOnlyWithinItsRange) {
    double saved = g_Script.values.Math_Epsilon;
    // Expects the default, so every test that changes the tolerance has to put it back.
    EXPECT_EQ(CallReal("math_get_epsilon"), 0.00001);
    // 1 and -0.1 are refused without any effect, while 0 and 0.25 below are accepted.
    Call("math_set_epsilon", {Real(1)});
    Call("math_set_epsilon", {Real(-0.1)});
    EXPECT_EQ(g_Script.values.Math_Epsilon, 0.00001);
    Call("math_set_epsilon", {Real(0)});
    EXPECT_EQ(CallReal("math_get_epsilon"), 0);
    Call("math_set_epsilon", {Real(0.25)});
    EXPECT_EQ(g_Script.values.Math_Epsilon, 0.25);
    g_Script.values.Math_Epsilon = saved;
}

TEST(BuiltinConversions, RealStringInt64AndPtr) {
    // The number at the start is used and the rest ignored; text with no number at its start gives
    // 0 and is no error.
    EXPECT_EQ(CallReal("real", {String("12abc")}), 12);
    EXPECT_EQ(CallReal("real", {String("abc")}), 0);
    EXPECT_EQ(CallReal("real", {String("  -1.5e2x")}), -150);
    EXPECT_EQ(CallReal("real", {String("0x10")}), 0);  // decimal only
    EXPECT_EQ(CallReal("real", {Int32(-4)}), -4);

    // Whole numbers print without decimals, however large, and other reals with two. Rounding
    // keeps the sign, so -0.004 gives "-0.00".
    struct TextCase {
        RValue value;
        const char* text;
    } texts[] = {{Real(2), "2"},         {Real(2.5), "2.50"}, {Real(1.0 / 3), "0.33"}, {Real(-0.004), "-0.00"},
                 {Real(NAN), "NaN"},     {Real(1e15), "1000000000000000"}, {Int32(-7), "-7"},
                 {String("as is"), "as is"}};
    // Call releases the value it is given. The string row gives up its only reference here, so the
    // table needs no freeing afterwards and each row can be used once.
    for (TextCase& c : texts) EXPECT_EQ(CallText("string", {c.value}), c.text);

    Result i = Call("int64", {String("123456789012")});
    EXPECT_EQ(i.kind(), VALUE_INT64);
    // The number is larger than 32 bits can hold, so a narrower step on the way would show.
    EXPECT_EQ(i.value().val.int64, 123456789012);
    // Fractions are cut off towards zero: -2.9 gives -2, not -3.
    EXPECT_EQ(Call("int64", {Real(-2.9)}).value().val.int64, -2);

    // Pointers keep all 64 bits.
    Result p = Call("ptr", {Pointer(0x7ffd12345678abcdull)});
    EXPECT_EQ(p.kind(), VALUE_PTR);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p.value().val.pointer), 0x7ffd12345678abcdull);
    // Text is read as hexadecimal without a prefix, so "1ff" is 511, while real() above reads
    // decimal only.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(Call("ptr", {String("1ff")}).value().val.pointer), 0x1ffu);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(Call("ptr", {Real(2.9)}).value().val.pointer), 2u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(Call("ptr", {Int64(0x123456789)}).value().val.pointer), 0x123456789u);

    RValue value = Real(2.5);
    // Returns a new buffer that belongs to the caller, who must release it with CL_FREE.
    char* text = RValue_ToNewString(&value);
    EXPECT_STREQ(text, "2.50");
    CL_FREE(text);
}

TEST(BuiltinConversionsDeathTest, KindsThatDoNotConvertAreFatal) {
    // A bool is refused and not read as 1. An undefined value is refused by ptr as well, which is
    // why a call without arguments is fatal there too.
    EXPECT_EXIT(Call("real", {Bool(true)}), testing::ExitedWithCode(1), "real argument incorrect type");
    EXPECT_EXIT(Call("ptr", {Undefined()}), testing::ExitedWithCode(1), "argument incorrect type");
}

// Number text ignores the process locale, even one with a decimal comma.
TEST(BuiltinConversions, NumberTextIgnoresTheProcessLocale) {
    // With a null name setlocale only answers the current setting. The text belongs to the C
    // library and a later call may overwrite it, so it is copied before the locale is changed.
    std::string saved = setlocale(LC_ALL, nullptr);
    // A failed setlocale leaves the locale as it was, so nothing has to be restored before the
    // skip.
    if (!setlocale(LC_ALL, "de_DE.UTF-8")) GTEST_SKIP() << "de_DE.UTF-8 is not generated";
    EXPECT_EQ(CallText("string", {Real(2.5)}), "2.50");
    // The 4 and the 2 make six characters in all, with the point counted among them: two spaces
    // and then 3.14.
    EXPECT_EQ(CallText("string_format", {Real(3.14159), Real(4), Real(2)}), "  3.14");
    // A parser that followed the German locale would stop at the point and give 1.
    EXPECT_EQ(CallReal("real", {String("1.5")}), 1.5);
    setlocale(LC_ALL, saved.c_str());
}

}  // namespace
