// Maths, random-number and conversion built-ins, and the registration list of the whole family (with the
// type-test, array and string built-ins). Trigonometry and geometry run in single precision, rounding to
// float exactly where the results games were made against rounded.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <vector>

#include "platform/crt.h"
#include "platform/memory.h"
#include "platform/pi.h"
#include "platform/random.h"
#include "platform/timing.h"
#include "script/argument_helpers.h"
#include "script/builtin_in_place.h"
#include "script/builtins.h"
#include "script/builtins_internal.h"
#include "script/runtime_error.h"
#include "script/value_convert.h"
#include "script/vm_operands.h"

// ---- random numbers ----

namespace {

// Two generator steps: a non-negative 63-bit number.
uint64_t Draw63() {
    // The low half is drawn first, in a statement of its own. That fixes the order of the two
    // steps, so a given seed keeps giving the same numbers.
    uint64_t lo = Random_Next();
    // Bit 31 of the second draw is masked off because the shift would carry it into bit 63. With
    // it clear, the result can be cast to int64_t without turning negative.
    uint64_t hi = Random_Next() & 0x7FFFFFFFu;
    return (hi << 32) | lo;
}

// A draw modulo m; m == 0 stands for 2^64 (the whole 64-bit range), which leaves the draw as it is.
uint64_t DrawBelow(uint64_t m) {
    uint64_t r = Draw63();
    // The test also keeps a zero modulus away from the division. Since the draw has 63 bits, the
    // result fits a signed 64-bit integer for every m.
    return m ? r % m : r;
}

}  // namespace

// Gives a number from 0 to |n| - 1 that carries the sign of n. With n = -5 and a draw of 13, the
// remainder is 13 % 5 = 3 and the result is -3.
int64_t Random_Int64(int64_t n) {
    uint64_t r = Draw63();
    if (n == 0) return 0;  // not a valid modulus; the draws are still taken
    // The negation is done unsigned because INT64_MIN has no positive int64 counterpart. Its
    // magnitude becomes 2^63, which is larger than any draw, so the remainder is then the draw
    // itself.
    uint64_t magnitude = n < 0 ? 0 - static_cast<uint64_t>(n) : static_cast<uint64_t>(n);
    int64_t v = static_cast<int64_t>(r % magnitude);
    // v is at most 2^63 - 1, so negating it cannot overflow.
    return n < 0 ? -v : v;
}

CL_BUILTIN(F_Random) { Result_Real(result, Random_Real(1.0) * Arg_Real(argc, args, 0)); }

CL_BUILTIN(F_RandomRange) {
    double a = Arg_Real(argc, args, 0);
    double b = Arg_Real(argc, args, 1);
    // The bounds are put in order first, so they may be passed either way round. For (10, 2) lo is
    // 2 and hi is 10, and a draw of 0.5 gives 2 + 0.5 * 8 = 6.
    double hi = b > a ? b : a;
    double lo = b > a ? a : b;
    Result_Real(result, lo + Random_Real(1.0) * (hi - lo));
}

// 0 .. n inclusive; the width n + 1 is taken unsigned so that the ends of the int64 range do not overflow.
CL_BUILTIN(F_IRandom) {
    int64_t n = Arg_Int64(argc, args, 0);
    int64_t r;
    // A negative n mirrors the range: 9 draws below 10 and gives 0 to 9, while -9 draws below the
    // same 10 and negates, giving -9 to 0. For INT64_MIN the width is 2^63 + 1, and the draw still
    // fits before it is negated.
    if (n >= 0)
        r = static_cast<int64_t>(DrawBelow(static_cast<uint64_t>(n) + 1));
    else
        r = -static_cast<int64_t>(DrawBelow((0 - static_cast<uint64_t>(n)) + 1));
    // The script gets a real, so whole numbers beyond 2^53 are rounded to the nearest double.
    Result_Real(result, static_cast<double>(r));
}

// lo .. hi inclusive, in unsigned 64-bit steps: a range as wide as the whole int64 range still gives a
// number inside it.
CL_BUILTIN(F_IRandomRange) {
    int64_t a = Arg_Int64(argc, args, 0);
    int64_t b = Arg_Int64(argc, args, 1);
    // Either argument may be the larger one; from here on lo <= hi holds, which the unsigned width
    // below needs.
    int64_t lo = a >= b ? b : a;
    int64_t hi = a >= b ? a : b;
    // For -3 and 4 this is 4 - (-3) + 1 = 8 possible values. For the two ends of the int64 range
    // it wraps to 0, the case DrawBelow takes as 2^64.
    uint64_t width = static_cast<uint64_t>(hi) - static_cast<uint64_t>(lo) + 1;
    // The offset is added unsigned, where wrapping is defined, and then cast back. With lo = -3, a
    // draw of 5 gives 2.
    Result_Real(result, static_cast<double>(static_cast<int64_t>(static_cast<uint64_t>(lo) + DrawBelow(width))));
}

CL_BUILTIN(F_RandomSetSeed) { Random_Seed(Arg_Int32(argc, args, 0)); }

// The seed is reported unsigned, so -1 reads back as 4294967295. F_Randomize returns the same bits
// as a signed number.
CL_BUILTIN(F_RandomGetSeed) { Result_Real(result, static_cast<uint32_t>(Random_GetSeed())); }

CL_BUILTIN(F_Randomize) {
    uint64_t v = static_cast<uint64_t>(Timing_Microseconds()) + static_cast<uint64_t>(Timing_GetStartCount());
    uint32_t lo = static_cast<uint32_t>(v);
    uint32_t hi = static_cast<uint32_t>(v >> 32);
    // Folds the 64-bit time into 32 bits. The low 16 bits also go into the upper half, so that
    // times close together give seeds that differ there too. For v = 0x100020003, hi + lo is
    // 0x20004, the xor with 0x2 gives 0x20006, and the xor with 0x30000 gives 0x10006.
    uint32_t seed = (hi + lo) ^ static_cast<uint32_t>((v >> 16) & 0xFFFF) ^ (lo << 16);
    Random_Seed(static_cast<int32_t>(seed));
    Result_Real(result, static_cast<int32_t>(seed));
}

// Values of 1 and above switch the old generator on; 0 and negative values switch it off.
CL_BUILTIN(F_RandomUseOldVersion) { Random_UseOldVersion(Arg_Int32(argc, args, 0) > 0); }

// ---- choosing among values ----

namespace {

// The first value whose number is strictly below (above) every earlier one. `at(i)` gives value i and
// `number(i)` reads its number (through the argument helpers, so that a refused kind names argument i).
template <typename At, typename Number>
void PickExtreme(RValue* result, int32_t count, At at, Number number, bool smallest) {
    // With nothing to pick from, result stays as the caller set it.
    if (count <= 0) return;
    int32_t best = 0;
    // Each number is read once, in ascending order, so if several values are refused the first of
    // them is met first.
    double bestNumber = number(0);
    for (int32_t i = 1; i < count; i++) {
        double n = number(i);
        // The strict comparison keeps the earliest of equal values: the smallest of 3, 1, 1 is the
        // one at index 1. A comparison with NaN is false, so a NaN after the first place is never
        // picked.
        if (smallest ? n < bestNumber : n > bestNumber) {
            best = i;
            bestNumber = n;
        }
    }
    // The original value is copied, not bestNumber, so the pick is not reduced to the double it
    // was compared by.
    RValue_Copy(result, at(best));
}

void PickFromList(RValue* result, int32_t count, RValue** list, bool smallest) {
    // The entries are separate pointers rather than one array, so each is read as argument 0 of
    // its own.
    PickExtreme(
        result, count, [list](int32_t i) { return list[i]; }, [list](int32_t i) { return KXGetReal(list[i], 0); },
        smallest);
}

void PickFromArgs(RValue* result, int32_t argc, RValue* args, bool smallest) {
    // Here the values are the call's own arguments, and the index goes through to Arg_Real so that
    // an error names the right one.
    PickExtreme(
        result, argc, [argc, args](int32_t i) { return Arg_Value(argc, args, i); }, [argc, args](int32_t i) { return Arg_Real(argc, args, i); },
        smallest);
}

}  // namespace

void Math_MinOfList(RValue* result, int32_t count, RValue** list) { PickFromList(result, count, list, true); }
void Math_MaxOfList(RValue* result, int32_t count, RValue** list) { PickFromList(result, count, list, false); }

void Math_ChooseFromList(RValue* result, int32_t count, RValue** list) {
    // Tested before the draw, so an empty list neither moves the generator on nor touches result.
    if (count <= 0) return;
    RValue_Copy(result, list[Random_Int(count)]);
}

// Also registered as min3. The one routine serves both names because it goes by argc rather than
// by a fixed count.
CL_BUILTIN(F_Min) { PickFromArgs(&result, argc, args, true); }
CL_BUILTIN(F_Max) { PickFromArgs(&result, argc, args, false); }

CL_BUILTIN(F_Choose) {
    // A call without arguments takes no draw and leaves result alone.
    if (argc <= 0) return;
    Result_Copy(result, Arg_Value(argc, args, Random_Int(argc)));
}

// ---- rounding, powers and statistics ----

CL_BUILTIN(F_Abs) { Result_Real(result, std::fabs(Arg_Real(argc, args, 0))); }

CL_BUILTIN(F_Sign) {
    double x = Arg_Real(argc, args, 0);
    // Negative zero is not below 0 and equals 0, so it gives plain 0.
    Result_Real(result, x < 0 ? -1.0 : (x == 0 ? 0.0 : 1.0));
}

// Rounding goes through an int32, unlike floor and ceil, which stay in double throughout.
CL_BUILTIN(F_Round) { Result_Real(result, Crt_RoundToInt32(Arg_Real(argc, args, 0))); }
CL_BUILTIN(F_Floor) { Result_Real(result, std::floor(Arg_Real(argc, args, 0))); }

namespace {
// abs and floor of a real or an int32 where it lies (function_table.h), read as Arg_Real reads it.
template <double (*kOf)(double)>
uint8_t* OfRealInPlace(uint8_t* sp, int32_t n) {
    // Null hands the call back to the ordinary routine; the stack entry has not been changed at
    // that point.
    if (n != 1) return nullptr;
    RValue x;
    // sp is a plain byte pointer, so the entry is copied out and back bytewise instead of being
    // accessed through an RValue pointer. The copy owns nothing, as just reals and int32s get past
    // the kind test.
    memcpy(static_cast<void*>(&x), sp, sizeof x);
    double value;
    // Infinities and NaN count as 0, so abs of an infinity is 0 here.
    if (RValue_Kind(&x) == VALUE_REAL) value = std::isfinite(x.val.real) ? x.val.real : 0.0;
    else if (RValue_Kind(&x) == VALUE_INT32) value = x.val.int32;
    else return nullptr;
    // The int32 was widened to double beforehand, so abs of -2147483648 gives 2147483648 without
    // overflow. The entry becomes a real whichever kind it had.
    x.val.real = kOf(value);
    x.flags = 0;
    x.kind = VALUE_REAL;
    // The result takes the slot of the argument, so the stack pointer handed back is the one that
    // came in.
    memcpy(sp, &x, sizeof x);
    return sp;
}
// std::fabs and std::floor are overloaded; these wrappers give the template argument one plain
// function of double each.
double AbsOf(double x) { return std::fabs(x); }
double FloorOf(double x) { return std::floor(x); }
}  // namespace
CL_BUILTIN(F_Ceil) { Result_Real(result, std::ceil(Arg_Real(argc, args, 0))); }

CL_BUILTIN(F_Frac) {
    double whole;
    // modf cuts towards zero and the fraction keeps the sign: -2.75 gives -0.75, not 0.25.
    Result_Real(result, std::modf(Arg_Real(argc, args, 0), &whole));
}

CL_BUILTIN(F_Sqr) {
    double x = Arg_Real(argc, args, 0);
    Result_Real(result, x * x);
}

CL_BUILTIN(F_Sqrt) {
    double x = Arg_Real(argc, args, 0);
    // The error path returns without writing a number. Zero passes and has the root 0.
    if (x < 0) {
        Code_RuntimeError("Cannot apply sqrt to negative number.", false);
        return;
    }
    Result_Real(result, std::sqrt(x));
}

CL_BUILTIN(F_Exp) { Result_Real(result, std::exp(Arg_Real(argc, args, 0))); }
CL_BUILTIN(F_Ln) { Result_Real(result, std::log(Arg_Real(argc, args, 0))); }
CL_BUILTIN(F_Log10) { Result_Real(result, std::log10(Arg_Real(argc, args, 0))); }
// Kept as a quotient of natural logarithms; std::log2 may round the last digit differently.
CL_BUILTIN(F_Log2) { Result_Real(result, std::log(Arg_Real(argc, args, 0)) / std::log(2.0)); }

CL_BUILTIN(F_LogN) {
    // The base is the first argument: logn(2, 8) is ln 8 / ln 2 = 3.
    double n = Arg_Real(argc, args, 0);
    Result_Real(result, std::log(Arg_Real(argc, args, 1)) / std::log(n));
}

CL_BUILTIN(F_Power) { Result_Real(result, std::pow(Arg_Real(argc, args, 0), Arg_Real(argc, args, 1))); }
// The multiplication comes before the division, as it does in F_RadToDeg. Folding the factor into
// one constant could change the last digit.
CL_BUILTIN(F_DegToRad) { Result_Real(result, Arg_Real(argc, args, 0) * kPiFloatWidened / 180.0); }
CL_BUILTIN(F_RadToDeg) { Result_Real(result, Arg_Real(argc, args, 0) * 180.0 / kPiFloatWidened); }

CL_BUILTIN(F_Clamp) {
    double value = Arg_Real(argc, args, 0);
    double lo = Arg_Real(argc, args, 1);
    double hi = Arg_Real(argc, args, 2);
    // The lower bound is applied first and the upper one last, so the upper bound wins when they
    // are crossed: for (5, 10, 3) m is 10 and the result is 3.
    double m = lo > value ? lo : value;
    Result_Real(result, hi < m ? hi : m);
}

CL_BUILTIN(F_Lerp) {
    double a = Arg_Real(argc, args, 0);
    double b = Arg_Real(argc, args, 1);
    double t = Arg_Real(argc, args, 2);
    // t is not limited to 0 to 1: from 10 to 20 with t = 1.5 the result is 25.
    Result_Real(result, a + t * (b - a));
}

CL_BUILTIN(F_Mean) {
    // Returning here avoids dividing 0 by 0 when there are no arguments.
    if (argc <= 0) return;
    double sum = 0;
    for (int32_t i = 0; i < argc; i++) sum += Arg_Real(argc, args, i);
    Result_Real(result, sum / argc);
}

CL_BUILTIN(F_Median) {
    // An empty vector has no middle element to read, so this must come before the indexing at the
    // end.
    if (argc <= 0) return;
    std::vector<double> values(static_cast<size_t>(argc));
    for (int32_t i = 0; i < argc; i++) values[static_cast<size_t>(i)] = Arg_Real(argc, args, i);
    // NaN (a string that is no number) sorts last, which keeps the order strict for the sort.
    std::sort(values.begin(), values.end(),
              [](double a, double b) { return !std::isnan(a) && (std::isnan(b) || a < b); });
    // An even count takes the upper of the two middle values and does not average them: for 1, 2,
    // 3, 4 the index is 2 and the result is 3. NaN entries count towards argc.
    Result_Real(result, values[static_cast<size_t>(argc / 2)]);
}

// ---- trigonometry, in single precision ----

namespace {

// The library functions in double precision on float arguments, rounded to float (their float overloads
// would round differently).
float Sin(float x) { return static_cast<float>(std::sin(static_cast<double>(x))); }
float Cos(float x) { return static_cast<float>(std::cos(static_cast<double>(x))); }
float Tan(float x) { return static_cast<float>(std::tan(static_cast<double>(x))); }
// Callers test InArcDomain first; outside [-1, 1] std::asin and std::acos give NaN.
float ArcSin(float x) { return static_cast<float>(std::asin(static_cast<double>(x))); }
float ArcCos(float x) { return static_cast<float>(std::acos(static_cast<double>(x))); }
float ArcTan(float x) { return static_cast<float>(std::atan(static_cast<double>(x))); }
float ArcTan2(float y, float x) { return static_cast<float>(std::atan2(static_cast<double>(y), static_cast<double>(x))); }

// Results this close to 0 are 0, so that sin(pi) and dcos(90) come out exact.
double SnapTrig(float r) { return std::fabs(r) < 0.00001f ? 0.0 : static_cast<double>(r); }

// The 180.0 brings the division into double, and the quotient is then rounded to float: 90 gives
// about 1.5707964, slightly more than a true quarter turn.
float DegreesToRadians(float degrees) { return static_cast<float>(degrees * kPiFloatWidened / 180.0); }
float RadiansToDegrees(float radians) { return static_cast<float>(radians * 180.0 / kPiFloatWidened); }

// Arc sine and cosine: the domain is [-1, 1]; outside it the named error and real 0.
bool InArcDomain(float x, const char* message) {
    // Written as a test for being inside, so that NaN, which fails both comparisons, is refused as
    // well.
    if (x >= -1.0f && x <= 1.0f) return true;
    Code_RuntimeError(message, false);
    return false;
}

}  // namespace

CL_BUILTIN(F_Sin) { Result_Real(result, SnapTrig(Sin(Arg_Float(argc, args, 0)))); }
CL_BUILTIN(F_Cos) { Result_Real(result, SnapTrig(Cos(Arg_Float(argc, args, 0)))); }
CL_BUILTIN(F_Tan) { Result_Real(result, SnapTrig(Tan(Arg_Float(argc, args, 0)))); }
CL_BUILTIN(F_DSin) { Result_Real(result, SnapTrig(Sin(DegreesToRadians(Arg_Float(argc, args, 0))))); }
// For 90 the rounded angle has a cosine of about -0.00000004, which SnapTrig turns into 0.
CL_BUILTIN(F_DCos) { Result_Real(result, SnapTrig(Cos(DegreesToRadians(Arg_Float(argc, args, 0))))); }
// Just results near 0 are snapped, so 90 degrees gives a very large negative number and not an
// error.
CL_BUILTIN(F_DTan) { Result_Real(result, SnapTrig(Tan(DegreesToRadians(Arg_Float(argc, args, 0))))); }

CL_BUILTIN(F_ArcSin) {
    float x = Arg_Float(argc, args, 0);
    // When the domain test fails nothing is stored here, so result keeps what it held on entry.
    if (InArcDomain(x, "Error in function arcsin().")) Result_Real(result, SnapTrig(ArcSin(x)));
}

CL_BUILTIN(F_ArcCos) {
    float x = Arg_Float(argc, args, 0);
    if (InArcDomain(x, "Error in function arccos().")) Result_Real(result, SnapTrig(ArcCos(x)));
}

CL_BUILTIN(F_DArcSin) {
    float x = Arg_Float(argc, args, 0);
    // The snap comes after the conversion, so its threshold is 0.00001 of a degree here, not of a
    // radian. The error text is the same as that of arcsin.
    if (InArcDomain(x, "Error in function arcsin().")) Result_Real(result, SnapTrig(RadiansToDegrees(ArcSin(x))));
}

CL_BUILTIN(F_DArcCos) {
    float x = Arg_Float(argc, args, 0);
    if (InArcDomain(x, "Error in function arccos().")) Result_Real(result, SnapTrig(RadiansToDegrees(ArcCos(x))));
}

CL_BUILTIN(F_ArcTan) { Result_Real(result, SnapTrig(ArcTan(Arg_Float(argc, args, 0)))); }
CL_BUILTIN(F_DArcTan) { Result_Real(result, SnapTrig(RadiansToDegrees(ArcTan(Arg_Float(argc, args, 0))))); }

CL_BUILTIN(F_ArcTan2) {
    // The vertical part is the first argument, in the order std::atan2 takes it.
    float y = Arg_Float(argc, args, 0);
    float x = Arg_Float(argc, args, 1);
    Result_Real(result, SnapTrig(ArcTan2(y, x)));
}

CL_BUILTIN(F_DArcTan2) {
    float y = Arg_Float(argc, args, 0);
    float x = Arg_Float(argc, args, 1);
    // The plain mathematical angle between -180 and 180: y = 1, x = 0 gives 90. PointDirection
    // instead turns the sign round for a y axis that points down.
    Result_Real(result, SnapTrig(RadiansToDegrees(ArcTan2(y, x))));
}

// ---- geometry ----

namespace {

// The end point comes first, and swapping the two flips the sign that PointDirection depends on.
// The subtraction is done in double and rounded to float once.
float Difference(float to, float from) { return static_cast<float>(static_cast<double>(to) - from); }

// Sum of squares rounded to float, then its root rounded to float.
float FloatLength(double squares) {
    // Both roundings matter: taking the root of the unrounded sum can change the last digit of the
    // float.
    return static_cast<float>(std::sqrt(static_cast<double>(static_cast<float>(squares))));
}

float PointDirection(float x1, float y1, float x2, float y2) {
    float dx = Difference(x2, x1);
    float dy = Difference(y2, y1);
    // Straight up or down is answered without the arc tangent, which gives exact angles. With y
    // growing downwards, a positive dy is 270. Two equal points give 0.
    if (dx == 0.0f) return dy > 0 ? 270.0f : (dy < 0 ? 90.0f : 0.0f);
    float a = RadiansToDegrees(ArcTan2(dy, dx));
    // Turns the sign round for the downward y axis and brings negative results into positive ones.
    // From (0, 0) to (1, 1) a is 45 and the direction 315; to (1, -1) a is -45 and the direction
    // 45.
    return a > 0 ? static_cast<float>(360.0 - a) : -a;
}

// A result that lies within 0.0001 above a whole number (in magnitude) is that whole number.
float SnapToWhole(float v) {
    float whole;
    // modf cuts towards zero, so 2.00005 becomes 2 and -2.00005 becomes -2, while 1.99995 has the
    // fraction 0.99995 and stays as it is.
    float fraction = std::modf(v, &whole);
    return std::fabs(fraction) < 0.0001f ? whole : v;
}

float LengthDirX(float length, float direction) {
    float rad = DegreesToRadians(direction);
    // The cosine is not snapped by itself; the snap applies to the product. At 90 degrees a length
    // of 10 gives about -0.0000004, which becomes 0, but a length of 10000 gives about -0.0004,
    // which stays.
    return SnapToWhole(static_cast<float>(static_cast<double>(Cos(rad)) * length));
}

// y grows downwards.
float LengthDirY(float length, float direction) {
    float rad = DegreesToRadians(direction);
    // The minus sign makes 90 degrees point up: a length of 10 gives -10.
    return SnapToWhole(static_cast<float>(-(static_cast<double>(Sin(rad)) * length)));
}

double NormalisedDot(const float* a, const float* b, int32_t dimensions) {
    double dot = 0, squaresA = 0, squaresB = 0;
    for (int32_t i = 0; i < dimensions; i++) {
        dot += static_cast<double>(a[i]) * b[i];
        squaresA += static_cast<double>(a[i]) * a[i];
        squaresB += static_cast<double>(b[i]) * b[i];
    }
    // The dot product stays in double while each length is rounded to float first. For (3, 4) with
    // itself this is 25 / (5 * 5) = 1.
    return dot / (static_cast<double>(FloatLength(squaresA)) * FloatLength(squaresB));
}

}  // namespace

CL_BUILTIN(F_PointDistance) {
    // The arguments are x1, y1, x2, y2, so each axis pairs an argument with the one two places on.
    // For (0, 0, 3, 4) the squares add up to 25 and the distance is 5.
    float dx = Difference(Arg_Float(argc, args, 2), Arg_Float(argc, args, 0));
    float dy = Difference(Arg_Float(argc, args, 3), Arg_Float(argc, args, 1));
    Result_Real(result, FloatLength(static_cast<double>(dx) * dx + static_cast<double>(dy) * dy));
}

CL_BUILTIN(F_PointDistance3D) {
    float dx = Difference(Arg_Float(argc, args, 3), Arg_Float(argc, args, 0));
    float dy = Difference(Arg_Float(argc, args, 4), Arg_Float(argc, args, 1));
    float dz = Difference(Arg_Float(argc, args, 5), Arg_Float(argc, args, 2));
    // Summed in double and rounded just in FloatLength; differences of 1, 2 and 2 give 9 and then
    // 3.
    double squares = static_cast<double>(dx) * dx + static_cast<double>(dy) * dy + static_cast<double>(dz) * dz;
    Result_Real(result, FloatLength(squares));
}

CL_BUILTIN(F_PointDirection) {
    Result_Real(result, PointDirection(Arg_Float(argc, args, 0), Arg_Float(argc, args, 1), Arg_Float(argc, args, 2),
                                     Arg_Float(argc, args, 3)));
}

CL_BUILTIN(F_LengthDirX) { Result_Real(result, LengthDirX(Arg_Float(argc, args, 0), Arg_Float(argc, args, 1))); }
CL_BUILTIN(F_LengthDirY) { Result_Real(result, LengthDirY(Arg_Float(argc, args, 0), Arg_Float(argc, args, 1))); }

CL_BUILTIN(F_AngleDifference) {
    float d = Difference(Arg_Float(argc, args, 0), Arg_Float(argc, args, 1));
    float t = static_cast<float>(std::fmod(static_cast<double>(d), 360.0));
    // The first fmod leaves t between -360 and 360. Adding 540, a full turn plus a half, makes it
    // positive, so that the second fmod gives 0 up to 360 and taking off 180 centres the range on
    // 0.
    t = static_cast<float>(t + 540.0);
    // The result runs from -180 up to but not including 180. For 350 and 10 the steps are 340,
    // 880, 160 and then -20; for a difference of 180 they are 720, 0 and then -180.
    Result_Real(result, static_cast<double>(static_cast<float>(std::fmod(static_cast<double>(t), 360.0))) - 180.0);
}

CL_BUILTIN(F_DotProduct) {
    // The plain dot products read and compute in double; just the normalised forms work on floats.
    double x1 = Arg_Real(argc, args, 0), y1 = Arg_Real(argc, args, 1);
    double x2 = Arg_Real(argc, args, 2), y2 = Arg_Real(argc, args, 3);
    Result_Real(result, x1 * x2 + y1 * y2);
}

CL_BUILTIN(F_DotProduct3D) {
    double x1 = Arg_Real(argc, args, 0), y1 = Arg_Real(argc, args, 1), z1 = Arg_Real(argc, args, 2);
    double x2 = Arg_Real(argc, args, 3), y2 = Arg_Real(argc, args, 4), z2 = Arg_Real(argc, args, 5);
    Result_Real(result, x1 * x2 + y1 * y2 + z1 * z2);
}

CL_BUILTIN(F_DotProductNormalised) {
    // Brace initialisers are evaluated left to right, so the arguments are read in order.
    float a[2] = {Arg_Float(argc, args, 0), Arg_Float(argc, args, 1)};
    float b[2] = {Arg_Float(argc, args, 2), Arg_Float(argc, args, 3)};
    Result_Real(result, NormalisedDot(a, b, 2));
}

CL_BUILTIN(F_DotProduct3DNormalised) {
    float a[3] = {Arg_Float(argc, args, 0), Arg_Float(argc, args, 1), Arg_Float(argc, args, 2)};
    float b[3] = {Arg_Float(argc, args, 3), Arg_Float(argc, args, 4), Arg_Float(argc, args, 5)};
    Result_Real(result, NormalisedDot(a, b, 3));
}

// ---- tolerance and conversions ----

CL_BUILTIN(F_MathSetEpsilon) {
    double e = Arg_Real(argc, args, 0);
    // A value outside [0, 1), or NaN, is ignored without an error and the former tolerance stays
    // in force.
    if (e >= 0 && e < 1) g_Script.values.Math_Epsilon = e;
}

CL_BUILTIN(F_MathGetEpsilon) { Result_Real(result, g_Script.values.Math_Epsilon); }

CL_BUILTIN(F_Real) { Result_Real(result, RValue_ToReal(Arg_Value(argc, args, 0))); }
// real (x) of a real or a text where it lies: the number in place, as the routine reads it; the text let go.
static uint8_t* RealInPlace(uint8_t* sp, int32_t n) {
    if (n != 1) return nullptr;
    const uint32_t kind = InPlace_Kind(sp, 0);
    // Other kinds are turned away before anything is taken from the stack, so the ordinary routine
    // finds the entry intact.
    if (kind != VALUE_REAL && kind != VALUE_STRING) return nullptr;
    RValue value = InPlace_Value(sp, 0);
    // The conversion has to come before the free, because it still reads the text.
    const RValue out = InPlace_RealValue(RValue_ToReal(&value));
    RValue_Free(&value);
    // The number overwrites the slot, so no reference to the released text is left on the stack.
    return InPlace_Put(sp, out);
}

CL_BUILTIN(F_String) {
    TextBuffer text{};
    RValue_ToString(&text, Arg_Value(argc, args, 0));
    // The result is set while the buffer is still alive; freeing it first would pass on released
    // memory. An empty buffer has no base and gives an empty string.
    Result_String(result, text.base ? text.base : "");
    TextBuffer_Free(&text);
}

CL_BUILTIN(F_Int64) { Result_Int64(result, RValue_ToInt64(Arg_Value(argc, args, 0))); }
// int64 (x) of a real, an int32 or an int64 where it lies (function_table.h): its int64 in place, as the routine
// gives it (a real truncated). Null for other kinds, which the routine converts or refuses.
static uint8_t* Int64InPlace(uint8_t* sp, int32_t n) {
    if (n != 1) return nullptr;
    const uint32_t kind = VM_EntryKind(sp);
    if (kind != VALUE_REAL && kind != VALUE_INT32 && kind != VALUE_INT64) return nullptr;
    // The number is read according to the old kind, so it has to be converted before the kind word
    // below is overwritten. A real of 3.9 becomes 3.
    VM_Store(sp, VM_NumberInt64(sp, VM_NumberClassOfKind(kind)));
    VM_Store<uint32_t>(sp + 8, 0);  // no flags
    VM_Store<uint32_t>(sp + 12, VALUE_INT64);
    return sp;
}

// The whole pointer: addresses above 4 GiB survive the round trip.
CL_BUILTIN(F_Ptr) { Result_Pointer(result, RValue_ToPointer(Arg_Value(argc, args, 0))); }

// Returns a zero-terminated copy from CL_ALLOC that belongs to the caller. A value without text
// gives an empty string, not null.
char* RValue_ToNewString(const RValue* value) {
    TextBuffer text{};
    RValue_ToString(&text, value);
    const char* source = text.base ? text.base : "";
    size_t length = strlen(source);
    char* copy = static_cast<char*>(CL_ALLOC(length + 1));
    // The extra byte brings the terminator along, so an empty source still copies one byte.
    memcpy(copy, source, length + 1);
    TextBuffer_Free(&text);
    return copy;
}

// ---- registration ----

namespace {

// Order and counts are fixed: compiled games call built-ins by their index in the table. The counts are
// kept as they always were, even where a routine reads more (array_get_2D, the array_set_2D forms,
// angle_difference).
constexpr BuiltinEntry kMathFunctions[] = {
    {"is_bool", F_IsBool, 1, 0},
    {"is_real", F_IsReal, 1, 0},
    {"is_string", F_IsString, 1, 0},
    {"is_array", F_IsArray, 1, 0},
    {"is_undefined", F_IsUndefined, 1, 0},
    {"is_int32", F_IsInt32, 1, 0},
    {"is_int64", F_IsInt64, 1, 0},
    {"is_ptr", F_IsPtr, 1, 0},
    {"is_vec3", F_IsVec3, 1, 0},
    {"is_vec4", F_IsVec4, 1, 0},
    {"is_matrix", F_IsMatrix, 1, 0},
    {"array_length_1d", F_ArrayLength1D, 1, 0},
    {"array_length_2d", F_ArrayLength2D, 2, 0},
    {"array_height_2d", F_ArrayHeight2D, 1, 0},
    {"array_get", F_ArrayGet, 2, 0, F_ArrayGetInPlace},
    {"array_set", F_ArraySet, 3, 0},
    {"array_set_pre", F_ArraySetPre, 3, 0},
    {"array_set_post", F_ArraySetPost, 3, 0},
    {"array_get_2D", F_ArrayGet2D, 2, 0},
    {"array_set_2D", F_ArraySet2D, 3, 0},
    {"array_set_2D_pre", F_ArraySet2DPre, 3, 0},
    {"array_set_2D_post", F_ArraySet2DPost, 3, 0},
    {"random", F_Random, 1, 0},
    {"random_range", F_RandomRange, 2, 0},
    {"irandom", F_IRandom, 1, 0},
    {"irandom_range", F_IRandomRange, 2, 0},
    {"random_use_old_version", F_RandomUseOldVersion, 1, 0},
    {"random_set_seed", F_RandomSetSeed, 1, 0},
    {"random_get_seed", F_RandomGetSeed, 0, 0},
    {"randomize", F_Randomize, 0, 0},
    {"abs", F_Abs, 1, 0, OfRealInPlace<AbsOf>},
    {"round", F_Round, 1, 0},
    {"floor", F_Floor, 1, 0, OfRealInPlace<FloorOf>},
    {"ceil", F_Ceil, 1, 0},
    {"sign", F_Sign, 1, 0},
    {"frac", F_Frac, 1, 0},
    {"sqrt", F_Sqrt, 1, 0},
    {"sqr", F_Sqr, 1, 0},
    {"exp", F_Exp, 1, 0},
    {"ln", F_Ln, 1, 0},
    {"log2", F_Log2, 1, 0},
    {"log10", F_Log10, 1, 0},
    {"sin", F_Sin, 1, 0},
    {"cos", F_Cos, 1, 0},
    {"tan", F_Tan, 1, 0},
    {"arcsin", F_ArcSin, 1, 0},
    {"arccos", F_ArcCos, 1, 0},
    {"arctan", F_ArcTan, 1, 0},
    {"arctan2", F_ArcTan2, 2, 0},
    {"dsin", F_DSin, 1, 0},
    {"dcos", F_DCos, 1, 0},
    {"dtan", F_DTan, 1, 0},
    {"darcsin", F_DArcSin, 1, 0},
    {"darccos", F_DArcCos, 1, 0},
    {"darctan", F_DArcTan, 1, 0},
    {"darctan2", F_DArcTan2, 2, 0},
    {"degtorad", F_DegToRad, 1, 0},
    {"radtodeg", F_RadToDeg, 1, 0},
    {"power", F_Power, 2, 0},
    {"logn", F_LogN, 2, 0},
    {"min", F_Min, -1, 0},
    {"max", F_Max, -1, 0},
    {"min3", F_Min, 3, 0},
    {"max3", F_Max, 3, 0},
    {"mean", F_Mean, -1, 0},
    {"median", F_Median, -1, 0},
    {"choose", F_Choose, -1, 0},
    {"clamp", F_Clamp, 3, 0},
    {"lerp", F_Lerp, 3, 0},
    {"real", F_Real, 1, 0, RealInPlace},
    {"string", F_String, 1, 0},
    {"int64", F_Int64, 1, 0, Int64InPlace},
    {"ptr", F_Ptr, 1, 0},
    {"string_format", F_StringFormat, 3, 0},
    {"chr", F_Chr, 1, 0},
    {"ansi_char", F_AnsiChar, 1, 0},
    {"ord", F_Ord, 1, 0},
    {"string_length", F_StringLength, 1, 0, StringLength_InPlace},
    {"string_pos", F_StringPos, 2, 0, StringPos_InPlace},
    {"string_copy", F_StringCopy, 3, 0, StringCopy_InPlace},
    {"string_char_at", F_StringCharAt, 2, 0, StringCharAt_InPlace},
    {"string_ord_at", F_StringOrdAt, 2, 0, StringOrdAt_InPlace},
    {"string_byte_length", F_StringByteLength, 1, 0},
    {"string_byte_at", F_StringByteAt, 2, 0},
    {"string_set_byte_at", F_StringSetByteAt, 3, 0},
    {"string_delete", F_StringDelete, 3, 0},
    {"string_insert", F_StringInsert, 3, 0},
    {"string_lower", F_StringLower, 1, 0},
    {"string_upper", F_StringUpper, 1, 0},
    {"string_repeat", F_StringRepeat, 2, 0},
    {"string_letters", F_StringLetters, 1, 0},
    {"string_digits", F_StringDigits, 1, 0},
    {"string_lettersdigits", F_StringLettersDigits, 1, 0},
    {"string_replace", F_StringReplace, 3, 0},
    {"string_replace_all", F_StringReplaceAll, 3, 0},
    {"string_count", F_StringCount, 2, 0},
    {"point_distance", F_PointDistance, 4, 0},
    {"point_direction", F_PointDirection, 4, 0},
    {"lengthdir_x", F_LengthDirX, 2, 0},
    {"lengthdir_y", F_LengthDirY, 2, 0},
    {"point_distance_3d", F_PointDistance3D, 6, 0},
    {"dot_product", F_DotProduct, 4, 0},
    {"dot_product_normalised", F_DotProductNormalised, 4, 0},
    {"dot_product_3d", F_DotProduct3D, 6, 0},
    {"dot_product_3d_normalised", F_DotProduct3DNormalised, 6, 0},
    {"math_set_epsilon", F_MathSetEpsilon, 1, 0},
    {"math_get_epsilon", F_MathGetEpsilon, 0, 0},
    {"angle_difference", F_AngleDifference, 1, 0},
};
// Stops the build when a row is added or dropped by accident. It cannot notice two rows that
// changed places, which would shift indices just as badly.
static_assert(std::size(kMathFunctions) == 108);

}  // namespace

// The table has static storage, so the span stays valid for the whole run.
std::span<const BuiltinEntry> Math_BuiltinRows() { return kMathFunctions; }
