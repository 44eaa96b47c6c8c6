// Conversion between kinds, equality and hashing as map keys, text and debug print, and the saved form
// checked against Python's struct packing.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <sstream>

#include "platform/crt.h"
#include "platform/digest.h"
#include "platform/memory.h"
#include "script/array.h"
#include "script/value_convert.h"
#include "script_fixtures.h"
#include "support/test_support.h"

using namespace scripttest;

namespace {

// Pins down how script values convert, compare, hash, print and save, mostly through tables that
// pair an input with its expected result. Values come from the fixture helpers or from
// MakeConvertArray, while Printed and ConvertSaved capture the print and save output as strings.
// Where the expected text or bytes follow a general rule, a Python script computes them at test
// time. A table entry is a plain copy that takes no reference, so each test releases a string or
// array through its named variable once the table is done with.
constexpr double kConvertInf = std::numeric_limits<double>::infinity();
const double kConvertNaN = std::nan("");

// An array value built from rows of values, the way other subsystems fill a record: the values are
// copied, the record has no owner until a holder first touches it. The caller frees the result.
RValue MakeConvertArray(const std::vector<std::vector<RValue>>& rows) {
    RValue a = Kind(VALUE_ARRAY);
    RValueArray* record = Array_Create(nullptr);
    a.val.array = record;
    // No rows gives a record without a row block. A list holding one empty row goes on instead and
    // gets a block with rowCount 1.
    if (rows.empty()) return a;
    record->rows = static_cast<RValueArrayRow*>(CL_CALLOC(sizeof(RValueArrayRow) * rows.size()));
    record->rowCount = static_cast<int32_t>(rows.size());
    for (size_t r = 0; r < rows.size(); r++) {
        // An empty row keeps what the zeroed allocation gave it: length 0 and no values block.
        if (rows[r].empty()) continue;
        record->rows[r].length = static_cast<int32_t>(rows[r].size());
        record->rows[r].values = static_cast<RValue*>(CL_CALLOC(sizeof(RValue) * rows[r].size()));
        // The cells are raw storage, so this must be the copy that does not release an old value
        // first. Strings and arrays are shared by reference, which is why callers still free the
        // values they passed in.
        for (size_t i = 0; i < rows[r].size(); i++) RValue_CopyNew(&record->rows[r].values[i], &rows[r][i]);
    }
    return a;
}

// Runs the debug print into a string console. Its format differs from that of Text, so the two are
// tested apart.
std::string Printed(const RValue& v) {
    StringConsole console;
    RValue_Print(&console, &v);
    return console.text;
}

// The result holds raw bytes, zero bytes included, so compare it by size and content and never as
// a C string.
std::string ConvertSaved(const RValue& v) {
    MemorySink sink;
    RValue_Serialise(&v, &sink);
    return sink.bytes;
}

}  // namespace

// Checks each value against all three conversions at once, because the same input can give three
// different answers. A text is the clearest case: it is read as decimal for the real and the
// int64, but as hexadecimal for the pointer.
TEST(ValueConvert, ConversionsBetweenKinds) {
    RValue s25 = String("2.5"), sHex = String("0x10"), sTen = String("10"), sWord = String("abc");
    RValue sNeg = String(" -42xyz"), sNull = String(nullptr);
    struct Case {
        const char* name;
        RValue value;
        double real;
        int64_t int64;
        uintptr_t pointer;
    };
    // Reals lose their fraction toward zero, so -2.7 gives -2, and NaN or 1e30 gives INT64_MIN.
    // The text "10" is 10 as a number and 0x10, or 16, as a pointer. "0x10" is 0 as a number
    // because decimal reading stops at the x. " -42xyz" shows that a leading blank is skipped and
    // that reading ends at the first character that does not fit. A string without text or without
    // a record counts as zero.
    const Case cases[] = {
        {"real 2.7", Real(2.7), 2.7, 2, 2},
        {"real -2.7", Real(-2.7), -2.7, -2, uintptr_t(-2)},
        {"real NaN", Real(kConvertNaN), kConvertNaN, INT64_MIN, uintptr_t(INT64_MIN)},
        {"real 1e30", Real(1e30), 1e30, INT64_MIN, uintptr_t(INT64_MIN)},
        {"string 2.5", s25, 2.5, 2, 0x2},
        {"string 0x10", sHex, 0.0, 0, 0x10},
        {"string 10", sTen, 10.0, 10, 0x10},
        {"string abc", sWord, 0.0, 0, 0xABC},
        {"string -42", sNeg, -42.0, -42, uintptr_t(-0x42)},
        {"string null text", sNull, 0.0, 0, 0},
        {"string no record", EmptyString(), 0.0, 0, 0},
        {"int32 -5", Int32(-5), -5.0, -5, uintptr_t(-5)},
        {"int64", Int64(1ll << 40), 1099511627776.0, 1ll << 40, uintptr_t(1) << 40},
        {"pointer", Pointer(0x7FFF12345678), double(0x7FFF12345678), 0x7FFF12345678, 0x7FFF12345678},
    };
    for (const Case& c : cases) {
        double r = RValue_ToReal(&c.value);
        // NaN is unequal to itself, so it needs its own check.
        if (std::isnan(c.real)) EXPECT_TRUE(std::isnan(r)) << c.name;
        else EXPECT_EQ(r, c.real) << c.name;
        EXPECT_EQ(RValue_ToInt64(&c.value), c.int64) << c.name;
        EXPECT_EQ(reinterpret_cast<uintptr_t>(RValue_ToPointer(&c.value)), c.pointer) << c.name;
    }
    for (RValue* v : {&s25, &sHex, &sTen, &sWord, &sNeg, &sNull}) RValue_Free(v);
}

// Every fatal case runs in a forked child of its own, all from this process.
TEST(ValueConvert, KindsThatDoNotConvertAreFatal) {
    // Kinds that none of the three conversions accepts. With three cases for each of the six, plus
    // the overflow below, 19 cases run.
    const RValue wrong[] = {Bool(true), Undefined(), Kind(VALUE_OBJECT), Kind(VALUE_NULL), Kind(VALUE_ARRAY),
                            Kind(VALUE_UNSET)};
    struct Case {
        std::string name;
        std::function<void()> run;
        const char* message;
    };
    std::vector<Case> cases;
    for (const RValue& v : wrong) {
        const std::string kind = " of kind " + std::to_string(v.kind);
        // The lambda refers to the element of wrong itself, not to a loop copy, so it stays valid
        // when it runs after the loop.
        cases.push_back({"RValue_ToReal" + kind, [&v] { RValue_ToReal(&v); }, "argument incorrect type"});
        cases.push_back({"RValue_ToInt64" + kind, [&v] { RValue_ToInt64(&v); }, "argument incorrect type"});
        cases.push_back({"RValue_ToPointer" + kind, [&v] { RValue_ToPointer(&v); }, "argument incorrect type"});
    }
    // INT64_MAX is 2^63 - 1 and needs 63 significant bits. A double holds 53, so the value would
    // change and the conversion refuses it.
    RValue big = Int64(INT64_MAX);
    cases.push_back({"RValue_ToReal of INT64_MAX", [&big] { RValue_ToReal(&big); }, "conversion results in loss of data"});
    std::vector<std::function<void()>> runs;
    // Keeps the order of cases, so outcome i belongs to case i below.
    for (const Case& c : cases) runs.push_back(c.run);
    const std::vector<cltest::FatalOutcome> outcomes = cltest::RunFatalCases(runs);
    // Stops here on a mismatch, because the loop indexes outcomes by the size of cases.
    ASSERT_EQ(outcomes.size(), cases.size());
    for (size_t i = 0; i < cases.size(); ++i) {
        EXPECT_FALSE(outcomes[i].returned) << cases[i].name << " returned";
        EXPECT_EQ(outcomes[i].exitCode, 1) << cases[i].name << ": " << outcomes[i].err;
        EXPECT_THAT(outcomes[i].err, testing::ContainsRegex(cases[i].message)) << cases[i].name;
    }
    // Size alone is not the limit: 2^62 is far above 2^53, but as a power of two it fits a double
    // exactly and converts.
    RValue exact = Int64(1ll << 62);
    EXPECT_EQ(RValue_ToReal(&exact), 4611686018427387904.0);
}

// Equality depends on the kind: reals compare within Math_Epsilon, strings by text, arrays by
// record. HashesOfEveryKind is the other half of what a map key needs, since keys that compare
// equal must also hash alike to be found.
TEST(ValueConvert, EqualityOfMapKeys) {
    RValue a1 = String("same"), a2 = String("same"), b = String("other"), n1 = String(nullptr);
    RValue n2 = String(nullptr), empty = String("");
    // arr1 and arr2 are separate records without rows, arr3 and arr4 separate records with the
    // same single element. The table tells the two pairs apart.
    RValue arr1 = MakeConvertArray({}), arr2 = MakeConvertArray({}), arr3 = MakeConvertArray({{Real(1)}}), arr4 = MakeConvertArray({{Real(1)}});
    // Must be a valid value before RValue_Copy, which releases what its destination held.
    RValue arr3Copy = Undefined();
    RValue_Copy(&arr3Copy, &arr3);
    RValue markedReal = Real(1.0);
    // Sets the top bit of the kind word, which equality must ignore.
    markedReal.kind |= 0x80000000u;
    struct Case {
        const char* name;
        RValue a, b;
        bool equal;
    };
    // 1.000009 lies 0.000009 from 1.0 and counts as equal, while 1.00002 lies 0.00002 away and
    // does not. An infinity is unequal to itself, as a test on the difference gives: infinity
    // minus infinity is NaN. Kinds must match, so a real 1.0 is not an int32 1. Bools and nulls
    // are unequal even to a like value, but two undefined values are equal.
    const Case cases[] = {
        {"reals within epsilon", Real(1.0), Real(1.000009), true},
        {"reals beyond epsilon", Real(1.0), Real(1.00002), false},
        {"NaN", Real(kConvertNaN), Real(kConvertNaN), false},
        {"infinities", Real(kConvertInf), Real(kConvertInf), false},
        {"marked kind word", markedReal, Real(1.0), true},
        {"real and int32", Real(1.0), Int32(1), false},
        {"equal texts, two records", a1, a2, true},
        {"different texts", a1, b, false},
        {"no record and no record", EmptyString(), EmptyString(), true},
        {"no record and text", EmptyString(), empty, false},
        {"null texts", n1, n2, true},
        {"null text and empty text", n1, empty, true},
        {"two empty arrays", arr1, arr2, true},
        {"equal elements, two records", arr3, arr4, false},
        {"shared record", arr3, arr3Copy, true},
        {"undefined", Undefined(), Undefined(), true},
        {"int32", Int32(-3), Int32(-3), true},
        {"int32 differs", Int32(-3), Int32(3), false},
        {"int64", Int64(1ll << 40), Int64(1ll << 40), true},
        {"int64 high word", Int64(1ll << 40), Int64(1ll << 41), false},
        {"pointers differ above 4 GiB", Pointer(0x100000010), Pointer(0x200000010), false},
        {"pointers", Pointer(0x100000010), Pointer(0x100000010), true},
        {"bools", Bool(true), Bool(true), false},
        {"nulls", Kind(VALUE_NULL), Kind(VALUE_NULL), false},
    };
    for (const Case& c : cases) EXPECT_EQ(RValue_Equal(&c.a, &c.b), c.equal) << c.name;

    // The epsilon is global state that other tests in this process share, so it is put back below.
    // The check in between is an EXPECT, which lets the test reach that line even when it fails.
    double saved = g_Script.values.Math_Epsilon;
    g_Script.values.Math_Epsilon = 0.5;
    // These differ by 0.4, inside the epsilon of 0.5 but far outside the usual one.
    RValue x = Real(1.0), y = Real(1.4);
    EXPECT_TRUE(RValue_Equal(&x, &y));
    g_Script.values.Math_Epsilon = saved;
    for (RValue* v : {&a1, &a2, &b, &n1, &n2, &empty, &arr1, &arr2, &arr3, &arr4, &arr3Copy}) RValue_Free(v);
}

TEST(ValueConvert, HashesOfEveryKind) {
    // s1 and s2 hold the same text in two records, which shows that the hash comes from the text
    // and not from the address.
    RValue s1 = String("abc"), s2 = String("abc"), sNull = String(nullptr), sEmpty = String("");
    // The runtime's CRC-32 is zlib's CRC-32 without the final complement.
    int32_t crc = static_cast<int32_t>(
        std::stoul(cltest::RunPython("import zlib; print(zlib.crc32(b'abc') ^ 0xFFFFFFFF)")));
    RValue arrEmpty = MakeConvertArray({});
    RValue arr = MakeConvertArray({{Real(1)}});
    struct Case {
        const char* name;
        RValue value;
        int32_t hash;
    };
    // A real hashes as its whole part, with INT32_MIN for NaN and anything beyond int32. An int64
    // gives only its low word, so 0x100000005 hashes to 5. A pointer combines its halves by
    // exclusive or: 3 ^ 5 is 6.
    const Case cases[] = {
        {"real", Real(3.7), 3},
        {"negative real", Real(-3.7), -3},
        {"real out of range", Real(1e10), INT32_MIN},
        {"NaN", Real(kConvertNaN), INT32_MIN},
        {"string", s1, crc},
        {"null text hashes as empty text", sNull, static_cast<int32_t>(CRC32_String(""))},
        {"no record", EmptyString(), 0},
        {"array without rows", arrEmpty, 0},
        {"undefined", Undefined(), 0},
        {"int32", Int32(-1), -1},
        {"int64 low word", Int64(0x100000005ll), 5},
        {"pointer folds both words", Pointer(0x0000000300000005ull), 6},
    };
    for (const Case& c : cases) EXPECT_EQ(RValue_Hash(&c.value), c.hash) << c.name;
    EXPECT_EQ(RValue_Hash(&s1), RValue_Hash(&s2));
    // Equality treats a null text and an empty text as the same key, so their hashes have to agree
    // as well.
    EXPECT_EQ(RValue_Hash(&sEmpty), RValue_Hash(&sNull));
    // Only required to be nonzero, which sets an array with rows apart from one without.
    EXPECT_NE(RValue_Hash(&arr), 0);
    for (RValue* v : {&s1, &s2, &sNull, &sEmpty, &arrEmpty, &arr}) RValue_Free(v);
}

// Prints a list of edge values with Text and compares the whole output with Python's. 1e19 is a
// whole number but lies above 2^63, so it gets two decimals, while -2^63 just fits and prints as
// an integer. 0.125 is an exact tie at two decimals and becomes 0.12, and -0.0 prints as 0.
TEST(ValueConvert, TextOfRealsMatchesPython) {
    const std::vector<double> values = {3.0,    2.5,     -2.5,    0.125,  0.375,   -0.0,   1e20,  1e19,
                                        -1e19,  1e300,   -9223372036854775808.0, 9223372036854774784.0,
                                        0.005,  1.005,   123456.789, -0.001, 4503599627370495.5,
                                        kConvertInf,   -kConvertInf,   kConvertNaN,    1e-300};
    std::vector<std::string> args;
    std::string ours;
    for (double v : values) {
        char hex[64];
        // Hexadecimal floating text carries every bit of the double, so Python starts from exactly
        // the same value. Decimal text could round it. Infinities and NaN come out as words, which
        // the script parses separately.
        snprintf(hex, sizeof hex, "%a", v);
        args.push_back(hex);
        // The newline matches the one that Python's print adds after each value.
        ours += Text(Real(v)) + "\n";
    }
    // Whole numbers that survive the trip through int64 print as integers, the rest with two decimals.
    std::string expected = cltest::RunPython(R"PY(
import sys
for h in sys.argv[1:]:
    v = float(h) if h in ('nan', '-nan', 'inf', '-inf') else float.fromhex(h)
    if v != v: print('NaN')
    elif v == int(v) if abs(v) != float('inf') else False:
        i = int(v)
        print(i if -2**63 <= i < 2**63 else '%.2f' % v)
    else: print('%.2f' % v)
)PY", args);
    EXPECT_EQ(ours, expected);
}

TEST(ValueConvert, TextOfEveryKind) {
    RValue str = String("héllo"), nullText = String(nullptr);
    RValue nullObject = Kind(VALUE_OBJECT);
    RValue marked = Int32(12);
    // A mark in the upper bits of the kind word must not change the text, unlike in the debug
    // print.
    marked.kind |= 0x40000000u;
    struct Case {
        const char* name;
        RValue value;
        const char* text;
    };
    const Case cases[] = {
        {"bool true", Bool(true), "1"},
        {"bool false", Bool(false), "0"},
        {"string", str, "héllo"},
        {"string without text", nullText, ""},
        {"string without record", EmptyString(), ""},
        {"pointer", Pointer(0xABCDEF), "0000000000ABCDEF"},
        {"int32", Int32(-7), "-7"},
        {"int32 marked", marked, "12"},
        {"int64", Int64(INT64_MIN), "-9223372036854775808"},
        {"undefined", Undefined(), "undefined"},
        {"null object", nullObject, "null"},
        {"null", Kind(VALUE_NULL), ""},
        {"unset", Kind(VALUE_UNSET), ""},
        {"array without record", Kind(VALUE_ARRAY), "{  }"},
    };
    for (const Case& c : cases) EXPECT_EQ(Text(c.value), c.text) << c.name;

    // An array opens with "{ " and closes with " }", and every row is followed by ", ". That is
    // why two blanks stand before the last brace, and why an array without rows is "{  }".
    RValue one = MakeConvertArray({{Real(1), Real(2)}});
    EXPECT_EQ(Text(one), "{ { 1,2 },  }");
    RValue empty = MakeConvertArray({});
    EXPECT_EQ(Text(empty), "{  }");
    // Covers a text, an empty row and a nested array in one value. The nested array appears with
    // its own braces inside its row.
    RValue two = MakeConvertArray({{str, Real(0.5)}, {}, {one}});
    EXPECT_EQ(Text(two), "{ { héllo,0.50 }, {  }, { { { 1,2 },  } },  }");
    for (RValue* v : {&str, &nullText, &one, &empty, &two}) RValue_Free(v);
}

TEST(ValueConvert, TextStopsAtRecordsAlreadyVisited) {
    RValue a = MakeConvertArray({{Real(1)}});
    Array_SetElement(&a, &a, 1);  // the owner writes in place: a holds itself
    // The element shares the record of a and is not a copy. Without that there would be no cycle
    // to test.
    ASSERT_EQ(a.val.array->rows[0].values[1].val.array, a.val.array);
    // The inner occurrence prints like an array without rows, which is what ends the recursion.
    EXPECT_EQ(Text(a), "{ { 1,{  } },  }");
    EXPECT_EQ(Text(a), "{ { 1,{  } },  }");  // marks do not outlive their conversion

    // A record met twice in one conversion is entered once.
    RValue b = MakeConvertArray({{Real(5)}});
    // Both cells hold the same record with no cycle involved. The first prints in full and the
    // second as "{  }".
    RValue pair = MakeConvertArray({{b, b}});
    EXPECT_EQ(Text(pair), "{ { { { 5 },  },{  } },  }");
    // Printed alone, b shows its element again, so the marks on nested records are cleared too.
    EXPECT_EQ(Text(b), "{ { 5 },  }");

    RValue zero = Real(0);
    Array_SetElement(&a, &zero, 1);  // break the cycle so the record can go
    for (RValue* v : {&a, &b, &pair}) RValue_Free(v);
}

TEST(ValueConvert, TextBufferGrowsAndStaysTerminated) {
    // All members zero is the starting state; the first append allocates the block.
    TextBuffer buffer{};
    // Even an empty text has to leave a readable, terminated string behind.
    TextBuffer_Append(&buffer, "");
    ASSERT_NE(buffer.base, nullptr);
    EXPECT_STREQ(buffer.base, "");
    std::string expected;
    for (int i = 0; i < 200; i++) {
        // Piece lengths run from 0 to 16 and repeat, 1574 characters in all, so growth is met at
        // varying fill levels.
        std::string piece(static_cast<size_t>(i % 17), char('a' + i % 26));
        TextBuffer_Append(&buffer, piece.c_str());
        expected += piece;
        // The cursor stays on the terminator, so its distance from base is the length of the text.
        ASSERT_EQ(buffer.cursor - buffer.base, static_cast<ptrdiff_t>(expected.size()));
        // Strictly less, because the terminator needs a place of its own.
        ASSERT_LT(expected.size(), buffer.capacity);
    }
    EXPECT_EQ(std::string(buffer.base), expected);
    TextBuffer_Free(&buffer);
    EXPECT_EQ(buffer.base, nullptr);
}

// The debug print quotes strings, writes reals with six decimals and spells out bools. A whole
// real prints as an integer only within int32, so 3e9, above 2147483647, keeps its decimals.
TEST(ValueConvert, DebugPrintOfEveryKind) {
    RValue str = String("abc");
    RValue markedReal = Real(1.0);
    // Here the mark does matter: the print finds no known kind in the marked word and writes
    // nothing.
    markedReal.kind |= 0x80000000u;
    struct Case {
        const char* name;
        RValue value;
        const char* printed;
    };
    const Case cases[] = {
        {"whole real", Real(3.0), "3"},
        {"real", Real(2.5), "2.500000"},
        {"negative zero", Real(-0.0), "0"},
        {"beyond int32", Real(3e9), "3000000000.000000"},
        {"NaN", Real(kConvertNaN), "nan"},
        {"string", str, "\"abc\""},
        {"pointer", Pointer(0x10), "0000000000000010"},
        {"int32", Int32(-4), "-4"},
        {"int64", Int64(-(1ll << 50)), "-1125899906842624"},
        {"bool true", Bool(true), "true"},
        {"bool false", Bool(false), "false"},
        {"undefined", Undefined(), "undefined"},
        {"unset", Kind(VALUE_UNSET), "unset"},
        {"null", Kind(VALUE_NULL), ""},
        {"marked kind word prints nothing", markedReal, ""},
        {"array without record", Kind(VALUE_ARRAY), "{  }"},
    };
    for (const Case& c : cases) EXPECT_EQ(Printed(c.value), c.printed) << c.name;
    // A bool keeps its payload as a double. NaN in that place prints as true.
    RValue nanBool = Bool(true);
    nanBool.val.real = kConvertNaN;
    EXPECT_EQ(Printed(nanBool), "true");

    // Elements are joined by " ,", and each row ends with "},  ", so the spacing differs from that
    // of Text.
    RValue grid = MakeConvertArray({{Real(1), Real(2)}, {Real(3)}});
    EXPECT_EQ(Printed(grid), "{ { 1 ,2},  { 3},   }");
    // Rows and elements beyond 30 are cut.
    std::vector<std::vector<RValue>> rows(31, std::vector<RValue>{Real(0)});
    // One past the limit in both directions: 31 rows, the first with 31 elements.
    rows[0] = std::vector<RValue>(31, Real(1));
    RValue big = MakeConvertArray(rows);
    std::string printed = Printed(big);
    std::string firstRow = "{ 1";
    // Thirty elements are expected in total, the one above and 29 from this loop, followed by the
    // dots for the cut one.
    for (int i = 1; i < 30; i++) firstRow += " ,1";
    firstRow += " ... },  ";
    // The 2 is the length of the array's opening "{ ".
    EXPECT_EQ(printed.substr(0, 2 + firstRow.size()), "{ " + firstRow);
    const std::string ending = "{ 0},   ...  }";
    // Guards the subtraction below, which would wrap around if the output were shorter than the
    // ending.
    ASSERT_GT(printed.size(), ending.size());
    EXPECT_EQ(printed.substr(printed.size() - ending.size()), ending);
    for (RValue* v : {&str, &grid, &big}) RValue_Free(v);
}

// A saved value is a 32-bit little-endian kind followed by its payload: 8 bytes for a real, bool
// or int64, 4 for an int32, the text and a zero byte for a string. An array writes its row count,
// then for each row a length and the elements, each saved the same way.
TEST(ValueConvert, SavedFormMatchesPythonStructPacking) {
    RValue str = String("hé");
    RValue arr = MakeConvertArray({{Real(1.5)}, {}});
    // Nine values are joined without separators, because each saved form shows its own end. A
    // string without a record saves as a lone terminator. The marked undefined value keeps its
    // mark as 0x40000005, and a pointer saves its kind only.
    const std::string ours = ConvertSaved(Real(-2.25)) + ConvertSaved(str) + ConvertSaved(EmptyString()) + ConvertSaved(arr) +
                             ConvertSaved(Int32(-2)) + ConvertSaved(Int64(-(1ll << 40))) + ConvertSaved(Bool(true)) +
                             ConvertSaved(Kind(VALUE_UNDEFINED | 0x40000000u)) + ConvertSaved(Pointer(0x1234));
    std::string expected = cltest::RunPython(R"PY(
import struct
b = struct.pack('<id', 0, -2.25)
b += struct.pack('<i', 1) + 'hé'.encode() + b'\0'
b += struct.pack('<i', 1) + b'\0'
b += struct.pack('<iii', 2, 2, 1) + struct.pack('<id', 0, 1.5) + struct.pack('<i', 0)
b += struct.pack('<ii', 7, -2)
b += struct.pack('<iq', 10, -(1 << 40))
b += struct.pack('<id', 13, 1.0)
b += struct.pack('<I', 0x40000005)
b += struct.pack('<i', 3)
print(b.hex())
)PY");
    // The added newline matches Python's print.
    EXPECT_EQ(cltest::ToHex(ours.data(), ours.size()) + "\n", expected);
    RValue_Free(&str);
    RValue_Free(&arr);
}

TEST(ValueConvert, SavedValuesReadBackWithKindAndValue) {
    RValue str = String("text"), inner = MakeConvertArray({{Int32(3)}});
    RValue arr = MakeConvertArray({{Real(1), str}, {}, {inner, Int64(1ll << 62), Bool(false)}});
    RValue marked = Int32(99);
    // The mark is part of the saved kind word and has to come back with it.
    marked.kind |= 0x80000000u;
    const RValue cases[] = {Real(-0.5), str, Int32(INT32_MIN), Int64(INT64_MIN), Bool(true), Bool(false),
                            Undefined(), arr, marked, Kind(VALUE_NULL)};
    for (const RValue& original : cases) {
        std::string bytes = ConvertSaved(original);
        MemorySource source(bytes);
        RValue back = Undefined();
        // Set before reading, so that the check below can tell whether the reader touches the
        // flags.
        back.flags = 6;
        ASSERT_TRUE(RValue_Deserialise(&back, &source)) << original.kind;
        // The reader must use up exactly the bytes of one value, or whatever follows it in a
        // stream would be misread.
        EXPECT_EQ(source.Position(), bytes.size());
        EXPECT_EQ(back.kind, original.kind);
        EXPECT_EQ(back.flags, 6u) << "flags are not part of the saved form";
        EXPECT_EQ(ConvertSaved(back), bytes) << "the value read back saves the same bytes";
        uint32_t kind = RValue_Kind(&original);
        // Strings and arrays come back in new records, so their payload pointers differ by nature;
        // the comparison of saved bytes covers them. Other kinds must match in all eight payload
        // bytes.
        if (kind != VALUE_ARRAY && kind != VALUE_STRING) {
            EXPECT_EQ(back.val.int64, original.val.int64) << original.kind;
        }
        RValue_Free(&back);
    }
    // The array read back has the same shape, and owns its nested arrays.
    MemorySource source(ConvertSaved(arr));
    RValue back = Undefined();
    ASSERT_TRUE(RValue_Deserialise(&back, &source));
    RValueArray* record = back.val.array;
    EXPECT_EQ(record->owner, &back);
    ASSERT_EQ(record->rowCount, 3);
    EXPECT_EQ(record->rows[0].length, 2);
    EXPECT_EQ(record->rows[1].length, 0);
    EXPECT_EQ(record->rows[1].values, nullptr);
    // A nested record is owned by the cell that holds it, not by the outer value.
    EXPECT_EQ(record->rows[2].values[0].val.array->owner, &record->rows[2].values[0]);
    EXPECT_EQ(Text(back), Text(arr));
    RValue_Free(&back);

    // Pointers do not outlive the process: the kind comes back without its payload.
    MemorySource pointer(ConvertSaved(Pointer(0x1234)));
    RValue p = Undefined();
    ASSERT_TRUE(RValue_Deserialise(&p, &pointer));
    EXPECT_EQ(p.kind, VALUE_PTR);
    EXPECT_EQ(p.val.pointer, nullptr);
    for (RValue* v : {&str, &inner, &arr}) RValue_Free(v);
}

TEST(ValueConvert, DamagedSavedDataFailsCleanly) {
    RValue str = String("abc"), inner = MakeConvertArray({{Int64(5)}, {}});
    RValue arr = MakeConvertArray({{Real(1), str}, {inner}, {Bool(true)}});
    // The element inside arr keeps its own reference, so the nested record lives on.
    RValue_Free(&inner);
    const std::string whole = ConvertSaved(arr);
    // Every cut-short copy fails and leaves an undefined value (the sanitizer checks nothing leaks into
    // freed memory on the way).
    for (size_t n = 0; n < whole.size(); n++) {
        MemorySource source(whole.substr(0, n));
        // Starts with a string so that a failed read also has to deal with an old value. The
        // result is undefined and holds no payload, so nothing is freed here.
        RValue back = String("old");
        back.flags = 1;
        EXPECT_FALSE(RValue_Deserialise(&back, &source)) << n;
        EXPECT_EQ(back.kind, VALUE_UNDEFINED) << n;
        EXPECT_EQ(back.flags, 1u);
    }

    // Writes a number as the reader expects it, lowest byte first: 1 becomes 01 00 00 00 and -5
    // becomes FB FF FF FF.
    auto le32 = [](int32_t v) {
        std::string b(4, '\0');
        for (int i = 0; i < 4; i++) b[size_t(i)] = char(uint32_t(v) >> (8 * i));
        return b;
    };
    // The fourth entry claims 0x7FFFFFFF elements but supplies one complete real, so reading
    // starts well and then runs out. At 16 bytes a value, such a row would need about 32 GiB.
    const std::string damaged[] = {
        le32(VALUE_ARRAY) + le32(-1),                               // negative row count
        le32(VALUE_ARRAY) + le32(1) + le32(-5),                     // negative row length
        le32(VALUE_ARRAY) + le32(0x7FFFFFFF) + le32(0),             // a huge count with no data behind it
        le32(VALUE_ARRAY) + le32(1) + le32(0x7FFFFFFF) + le32(0) + std::string(8, '\0'),
        le32(VALUE_STRING) + "no terminator",
    };
    for (const std::string& bytes : damaged) {
        MemorySource source(bytes);
        RValue back = Undefined();
        EXPECT_FALSE(RValue_Deserialise(&back, &source));
        EXPECT_EQ(back.kind, VALUE_UNDEFINED);
    }

    // Nesting deeper than the reader accepts.
    std::string deep;
    // Every level takes 12 bytes: the array kind, one row, and one element, which is the next
    // level. The whole input is only 60000 bytes long.
    for (int i = 0; i < 5000; i++) deep += le32(VALUE_ARRAY) + le32(1) + le32(1);
    MemorySource source(deep);
    RValue back = Undefined();
    EXPECT_FALSE(RValue_Deserialise(&back, &source));
    RValue_Free(&str);
    RValue_Free(&arr);
}

TEST(ValueConvert, SavingAnArrayThatHoldsItselfEnds) {
    RValue a = MakeConvertArray({{Real(1)}});
    // Makes the array its own second element, so a writer that simply followed the elements would
    // never finish.
    Array_SetElement(&a, &a, 1);
    std::string bytes = ConvertSaved(a);
    MemorySource source(bytes);
    RValue back = Undefined();
    ASSERT_TRUE(RValue_Deserialise(&back, &source));
    EXPECT_EQ(Text(back), "{ { 1,{  } },  }");  // the inner occurrence comes back without rows
    RValue zero = Real(0);
    // Only a needs its cycle broken before release. The copy read back holds a separate inner
    // array without rows.
    Array_SetElement(&a, &zero, 1);
    RValue_Free(&a);
    RValue_Free(&back);
}
