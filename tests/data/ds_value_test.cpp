// Element values: comparison under the container precision, value records and the hex texts.
#include <cmath>
#include <cstring>

#include "data/ds_fixtures.h"
#include "data/ds_list.h"
#include "platform/stream.h"
#include "support/test_support.h"

using namespace dstest;

namespace {

struct CompareCase {
    const char* name;
    Val a, b;
    double precision;
    int expected;
};

TEST_F(DsTest, ValueCompareFollowsTheKindPairRules) {
    int marker[2];
    // Reals are compared as floats: 16777217 has no float of its own and rounds to 16777216, so
    // that pair is equal. 1e300 becomes infinity, and infinity minus infinity is not a number,
    // which passes no test for equal or smaller and leaves 1. The difference must be below the
    // precision, so 0.0 rejects even identical reals. An int64 on either side truncates a real 5.9
    // to 5; an int32 does not.
    const CompareCase cases[] = {
        {"reals equal as floats", R(16777216), R(16777217), kDsDefaultPrecision, 0},
        {"reals past float range never equal", R(1e300), R(1e300), kDsDefaultPrecision, 1},
        {"negative infinity pair", R(-1e300), R(-1e300), kDsDefaultPrecision, 1},
        {"precision 0: identical reals differ", R(1), R(1), 0.0, 1},
        {"within precision", R(1), R(1.000000001), kDsDefaultPrecision, 0},
        {"smaller real", R(1), R(2), kDsDefaultPrecision, -1},
        {"larger real", R(3), R(2), kDsDefaultPrecision, 1},
        {"coarse precision", R(1), R(1.4), 0.5, 0},
        {"bool and real", B(true), R(1), kDsDefaultPrecision, 0},
        {"int64 5 against real 5.9 (truncated)", I64(5), R(5.9), kDsDefaultPrecision, 0},
        {"real 5.9 against int64 5", R(5.9), I64(5), kDsDefaultPrecision, 0},
        {"int32 5 against real 5.9", I32(5), R(5.9), kDsDefaultPrecision, -1},
        {"real 5.9 against int32 5", R(5.9), I32(5), kDsDefaultPrecision, 1},
        {"int32 2 against real 2", I32(2), R(2), kDsDefaultPrecision, 0},
        {"int32 against int64", I32(2), I64(3), kDsDefaultPrecision, -1},
        {"int64 against int32", I64(-1), I32(-1), kDsDefaultPrecision, 0},
        {"bool against int32", B(true), I32(1), kDsDefaultPrecision, 0},
        {"int32 against bool", I32(2), B(true), kDsDefaultPrecision, 1},
        {"real far below int64 range", R(-1e300), I64(0), kDsDefaultPrecision, -1},
        {"undefined pair", U(), U(), kDsDefaultPrecision, 0},
        {"same pointer", P(&marker[0]), P(&marker[0]), kDsDefaultPrecision, 0},
        {"lower pointer first gives 1", P(&marker[0]), P(&marker[1]), kDsDefaultPrecision, 1},
        {"higher pointer first gives -1", P(&marker[1]), P(&marker[0]), kDsDefaultPrecision, -1},
        {"equal strings", S("abc"), S("abc"), kDsDefaultPrecision, 0},
        {"upper case sorts first", S("Banana"), S("apple"), kDsDefaultPrecision, -1},
        {"bytes compare unsigned", S("\xC3\xA9"), S("z"), kDsDefaultPrecision, 1},
        {"string without text", S(nullptr), S(""), kDsDefaultPrecision, 1},
        {"real against string", R(5), S("5"), kDsDefaultPrecision, 1},
        {"string against real", S("5"), R(5), kDsDefaultPrecision, 1},
        {"undefined against real", U(), R(0), kDsDefaultPrecision, 1},
        {"marked real compares as a real", Marked(3, kDsMarkMap), R(3), kDsDefaultPrecision, 0},
    };
    for (const CompareCase& c : cases) EXPECT_EQ(Value_Compare(&c.a, &c.b, c.precision), c.expected) << c.name;

    // The result 1 is also the answer for pairs without an order, such as a string and a real, so
    // it does not prove that the first value is larger, and swapping the arguments need not flip
    // the sign.
    Val array = Array({R(1)});
    EXPECT_EQ(Value_Compare(&array, &array, kDsDefaultPrecision), 1) << "an array never equals itself";
}

// The expected bytes of a list text, built by Python's struct module.
const char* kListReference = R"PY(
import struct
def real(d): return struct.pack('<id', 0, d)
def text(s):
    b = s.encode('utf-8')
    return struct.pack('<ii', 1, len(b)) + b
records = [
    real(2.5),
    text('h\u00e9llo'),
    struct.pack('<i', 7),            # int32: kind word only
    struct.pack('<i', 5),            # undefined
    struct.pack('<iii', 2, 1, 2) + real(1) + text('x'),
    struct.pack('<I', 0x40000000),   # a real marked as a nested list
    struct.pack('<i', 10),           # int64
    struct.pack('<i', 13),           # bool
    struct.pack('<i', 3),            # pointer
    struct.pack('<ii', 1, 0),        # string without text
]
print((struct.pack('<ii', 301, len(records)) + b''.join(records)).hex().upper(), end='')
)PY";

// The expected text comes from a separate program, so a mistake shared by writer and reader would
// still show. The items here and the Python records have to stay in the same order.
TEST_F(DsTest, ListTextMatchesIndependentlyPackedRecords) {
    CDS_List list;
    const Val items[] = {R(2.5),          S("h\xC3\xA9llo"), I32(7), U(),     Array({R(1), S("x")}),
                         Marked(4, kDsMarkList), I64(-3),      B(true), P(&list), S(nullptr)};
    for (const Val& v : items) list.Add(&v);
    const std::string text = Take(list.WriteToString());
    EXPECT_EQ(text, cltest::RunPython(kListReference));

    // Kinds without a record payload come back with a zero payload; marks survive, their number not.
    CDS_List back;
    // The second argument picks the record form: false reads what WriteToString produces, true the
    // legacy form in which a record has both a number and a text.
    ASSERT_TRUE(back.ReadFromString(text.c_str(), false));
    ASSERT_EQ(back.Size(), 10);
    // The 7, the -3, the true and the address are not in the text, so they read as 0, 0, false and
    // null. The marked real is just its kind word, so the mark stays and its 4 becomes 0. The
    // string without text was written with length 0 and returns as an empty string.
    const char* expected[] = {"2.5",   "\"h\xC3\xA9llo\"", "i32:0", "undefined", "array",
                              "marked64:0", "i64:0", "false", "ptr", "\"\""};
    for (int32_t i = 0; i < 10; i++) EXPECT_EQ(Show(back.GetItem(i)), expected[i]) << i;
    const RValueArray* array = back.GetItem(4)->val.array;
    ASSERT_TRUE(array);
    ASSERT_EQ(array->rowCount, 1);
    ASSERT_EQ(array->rows[0].length, 2);
    EXPECT_EQ(Show(&array->rows[0].values[0]), "1");
    EXPECT_EQ(Show(&array->rows[0].values[1]), "\"x\"");
    EXPECT_EQ(back.GetItem(8)->val.pointer, nullptr);
    // Reading again what was read gives the same text, except the payloads that were dropped.
    CDS_List again;
    // The temporary string lives until the end of the full expression, so its characters stay
    // valid during the read.
    ASSERT_TRUE(again.ReadFromString(Take(back.WriteToString()).c_str(), false));
    EXPECT_EQ(Take(again.WriteToString()), Take(back.WriteToString()));
}

TEST_F(DsTest, DocumentedTextForms) {
    CDS_List list;
    EXPECT_EQ(Take(list.WriteToString()), "2D01000000000000");
    Val one = R(1), ab = S("ab");
    list.Add(&one);
    list.Add(&ab);
    EXPECT_EQ(Take(list.WriteToString()), "2D0100000200000000000000000000000000F03F01000000020000006162");

    CDS_List back;
    ASSERT_TRUE(back.ReadFromString("2d0100000200000000000000000000000000f03f01000000020000006162", false))
        << "digits of either case are read";
    EXPECT_EQ(Show(back.GetItem(0)), "1");
    EXPECT_EQ(Show(back.GetItem(1)), "\"ab\"");
}

TEST_F(DsTest, ArrayThatContainsItselfIsWrittenOnceAndEnds) {
    Val array = Array({R(1)});
    // The record holds a reference to itself: element [0][1] is the array.
    Array_SetElement(&array.v, &array.v, Array_PackIndex(0, 1));
    // The store must have widened the row to two, or there would be no cycle to write.
    ASSERT_EQ(array.v.val.array->rows[0].length, 2);
    CDS_List list;
    list.Add(&array);
    // Following the inner reference again would never end, so the writer has to notice an array it
    // is already inside and give it a row count of 0.
    const std::string text = Take(list.WriteToString());
    // 301, 1 entry, array with 1 row of 2: the real 1, then the inner repeat written without rows.
    EXPECT_EQ(text, "2D01000001000000" "02000000" "01000000" "02000000" "00000000000000000000F03F" "0200000000000000");
    // Break the cycle so the test's values can be freed.
    Val zero = R(0);
    Array_SetElement(&array.v, &zero.v, Array_PackIndex(0, 1));
}

// A legacy record carries kind, real, length and text in full, whatever its kind. The reader keeps
// the text alone, so the real 7 with a text of length 0 becomes an empty string.
TEST_F(DsTest, LegacyRecordsReadAsTheirText) {
    // kind 0, real 7, text of length 0; then kind 1, real 0, text "hi".
    const std::string text = "2D01000002000000"
                             "00000000" "0000000000001C40" "00000000"
                             "01000000" "0000000000000000" "02000000" "6869";
    CDS_List list;
    ASSERT_TRUE(list.ReadFromString(text.c_str(), true));
    ASSERT_EQ(list.Size(), 2);
    EXPECT_EQ(Show(list.GetItem(0)), "\"\"");
    EXPECT_EQ(Show(list.GetItem(1)), "\"hi\"");
}

TEST_F(DsTest, ShortTextsReadZerosForWhatIsMissing) {
    // Two entries announced, one real present: the second record reads as the real 0, and a string
    // whose length runs past the end takes the bytes that remain.
    CDS_List list;
    // The 25 bytes are a header of 8, a real record of 12, the kind word 1 and a single length
    // byte. The three absent length bytes count as zeros, which makes the length 16; no text bytes
    // follow, and the read still succeeds.
    ASSERT_TRUE(list.ReadFromString("2D010000020000000000000000000000000000400100000010", false));
    ASSERT_EQ(list.Size(), 2);
    EXPECT_EQ(Show(list.GetItem(0)), "2");
    EXPECT_EQ(Show(list.GetItem(1)), "\"\"") << "length 16 announced, one byte 0x10 left, then no bytes";
}

struct HexCase {
    double real;
    const char* digits;
};

// Digits run from the high byte down, so 1 is 3FF0 with six zero bytes dropped, 2 is 40 with seven
// dropped, and 0.1 needs all 16 digits. Hex_WriteReal returns the end of what it wrote and the
// caller adds the terminator, hence 17 characters.
TEST_F(DsTest, HexRealFieldsDropTrailingZeroBytes) {
    const HexCase cases[] = {{0, ""}, {1, "3FF0"}, {2, "40"}, {100, "4059"}, {-1.5, "BFF8"}, {0.1, "3FB999999999999A"}};
    for (const HexCase& c : cases) {
        Val v = R(c.real);
        char out[17] = {};
        *Hex_WriteReal(out, &v) = '\0';
        EXPECT_STREQ(out, c.digits) << c.real;
        const char* cursor = out;
        EXPECT_EQ(Hex_ReadReal(&cursor), c.real) << c.digits;
        EXPECT_EQ(*cursor, '\0');
    }
    // An int32 payload owns its low four bytes: 1 is the number 1, written down to its last byte.
    Val i = I32(1);
    // The 1 sits in the lowest byte, which is written last, so there is no trailing zero byte to
    // drop and the seven leading ones stay.
    char out[17] = {};
    *Hex_WriteReal(out, &i) = '\0';
    EXPECT_STREQ(out, "0000000000000001");
}

struct HexReadCase {
    const char* field;
    // Compared as a bit pattern, so a tiny double is checked digit for digit.
    uint64_t bits;
    size_t stop;  // where the cursor ends
};

TEST_F(DsTest, HexFieldReadersStopAtDelimitersWhateverTheField) {
    const HexReadCase reals[] = {
        {"", 0, 0},
        {":40", 0, 0},
        {"40,", 0x4000000000000000ull, 2},
        {"4", 0x4000000000000000ull, 1},  // a lone digit is a high nibble
        {"123", 0x1230000000000000ull, 3},
        {"0102030405060708090A", 0x0102030405060708ull, 20},  // digits past 16 are skipped
    };
    // Absent low digits count as zero: 123 is the byte 12 and then a high nibble 3, giving 1230
    // and zeros. After 16 digits the cursor still moves on to the end of the field, at 20, so a
    // following field would not start in the middle of this one.
    for (const HexReadCase& c : reals) {
        const char* cursor = c.field;
        const double d = Hex_ReadReal(&cursor);
        uint64_t bits;
        memcpy(&bits, &d, sizeof bits);
        EXPECT_EQ(bits, c.bits) << c.field;
        EXPECT_EQ(size_t(cursor - c.field), c.stop) << c.field;
    }
    const char* field = "616263:";
    // The string is allocated for the caller, who frees it with CL_FREE.
    char* text = Hex_ReadString(&field);
    EXPECT_STREQ(text, "abc");
    EXPECT_EQ(*field, ':');
    CL_FREE(text);
    // Unlike a real field, text needs whole pairs: 61 and 62 are read, and the lone 6 adds no
    // character.
    const char* odd = "61626";
    text = Hex_ReadString(&odd);
    EXPECT_STREQ(text, "ab");
    EXPECT_EQ(*odd, '6') << "the odd digit is left at the cursor";
    CL_FREE(text);
}

}  // namespace
