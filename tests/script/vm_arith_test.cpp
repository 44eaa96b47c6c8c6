// Arithmetic, bitwise, negation and conversion instructions, one word at a time on a real value stack.
#include <cmath>
#include <limits>
#include <sstream>

#include "builtins_call.h"
#include "support/test_support.h"
#include "vm_fixture.h"

using namespace vmtest;

namespace {

// Runs single instruction words on a value stack and checks what they leave there. A test pushes
// its operands, builds a word from the opcode and their types, executes it and pops the result as
// the type it expects, then compares that with a table row or with figures worked out by Python.
// Refused operands are checked through the reported text, so the capture object has to exist
// before the word runs. String tests also look at reference counts or the count of string handles,
// to see that operands are released.
struct BinaryCase {
    const char* what;
    uint32_t opcode;
    // The left operand is pushed first and so lies under the right one.
    Entry left, right;
    Entry want;
    uint32_t extra = 0;  // extra bits of the word (bit 15 of shr)
};

// Runs one two-operand word and returns its result. The caller names the result type, since it
// follows from the pair and not from one operand alone: an int32 with a double can give a double.
Entry Run2(uint32_t opcode, const Entry& left, const Entry& right, uint32_t resultType, uint32_t extra = 0) {
    Stack s;
    s.Push(left);
    s.Push(right);
    // The word takes the type of the top entry, the right operand, before that of the one below
    // it.
    s.Exec(Word(opcode, right.type, left.type) | extra);
    Entry got = s.Pop(resultType);
    EXPECT_EQ(s.Depth(), 0u) << "the result replaces both operands";
    return got;
}

TEST(VmArith, BinaryPairs) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Bitwise rows drop the fraction first: 7.9 and -1.5 become 7 & -1 = 7. A 32-bit shift uses
    // the count mod 32, so 33 shifts by 1, but a 64-bit shift past the width gives 0, or -1 for a
    // negative value shifted right. With bit 15 set, shr treats -8 as 0xFFFFFFF8, and one place
    // right gives 0x7FFFFFFC = 2147483644. Two bools count as true only when exactly 1, so 1 and 2
    // give 0.
    const BinaryCase cases[] = {
        {"int32 add wraps", VM_OP_ADD, I(2147483647), I(1), I(-2147483647 - 1)},
        {"int32 variable plus double entry is a real value", VM_OP_ADD, VI(2), D(0.5), VR(2.5)},
        {"double plus int64", VM_OP_ADD, D(1.5), L(2), D(3.5)},
        {"int64 add wraps", VM_OP_ADD, L(INT64_MAX), I(1), L(INT64_MIN)},
        {"strings concatenate", VM_OP_ADD, VS("ab"), VS("cd"), VS("abcd")},
        {"string entries concatenate", VM_OP_ADD, S("x"), S("yz"), S("xyz")},
        {"bool variable keeps kind bool", VM_OP_ADD, VB(1), D(1), VB(2)},
        {"int32 sub", VM_OP_SUB, I(-2147483647 - 1), I(1), I(2147483647)},
        {"real sub", VM_OP_SUB, VR(5.25), VR(0.25), VR(5)},
        {"int32 mul wraps", VM_OP_MUL, I(65536), I(65536), I(0)},
        {"number times text repeats", VM_OP_MUL, D(3), VS("ab"), VS("ababab")},
        {"int times text", VM_OP_MUL, I(2), S("xy"), S("xyxy")},
        {"negative count gives empty text", VM_OP_MUL, D(-4), VS("ab"), VS("")},
        {"fractional count truncates", VM_OP_MUL, D(2.9), VS("a"), VS("aa")},
        {"int32 div truncates", VM_OP_DIV, I(7), I(2), I(3)},
        {"negative int32 div truncates toward zero", VM_OP_DIV, I(-7), I(2), I(-3)},
        {"int32 min by -1 wraps", VM_OP_DIV, I(-2147483647 - 1), I(-1), I(-2147483647 - 1)},
        {"double by int", VM_OP_DIV, D(7), I(2), D(3.5)},
        {"double by zero is infinite", VM_OP_DIV, D(1), D(0), D(std::numeric_limits<double>::infinity())},
        {"int64 div", VM_OP_DIV, L(-9), I(2), L(-4)},
        {"rem of reals is the truncated quotient", VM_OP_REM, D(7.9), D(2.5), D(3)},
        {"rem int32", VM_OP_REM, I(-7), I(2), I(-3)},
        {"rem int32 by double", VM_OP_REM, I(7), D(2.9), D(3)},
        {"rem int64", VM_OP_REM, L(100), L(7), L(14)},
        {"mod of reals follows the left sign", VM_OP_MOD, D(-7.5), I(2), D(-1.5)},
        {"mod int32", VM_OP_MOD, I(-7), I(3), I(-1)},
        {"mod int32 min by -1", VM_OP_MOD, I(-2147483647 - 1), I(-1), I(0)},
        {"mod int64", VM_OP_MOD, L(7), I(-3), L(1)},
        // A NaN divisor is not below the floor: the remainder is NaN, for every pair with a real.
        {"mod of reals by NaN", VM_OP_MOD, D(7.5), D(nan), D(nan)},
        {"mod of real values by NaN", VM_OP_MOD, VR(7.5), VR(nan), VR(nan)},
        {"mod of int32 by NaN", VM_OP_MOD, I(7), D(nan), D(nan)},
        {"mod of int64 by a NaN value", VM_OP_MOD, L(7), VR(nan), VR(nan)},
        {"mod of a bool value by NaN", VM_OP_MOD, VB(1), D(nan), VB(nan)},
        {"and int32", VM_OP_AND, I(12), I(10), I(8)},
        {"and truncates reals", VM_OP_AND, D(7.9), D(-1.5), D(7)},
        {"and of bools needs both exactly 1", VM_OP_AND, B(1), B(2), B(0)},
        {"or of bools", VM_OP_OR, B(1), B(2), B(1)},
        {"or of bool 2 with a real counts the bool as 0", VM_OP_OR, B(2), D(4), D(4)},
        {"and of bool with a real uses its value", VM_OP_AND, B(3), D(6.5), D(2)},
        {"xor of bools", VM_OP_XOR, B(2), B(1), B(0)},
        {"xor int64", VM_OP_XOR, L(0xF0), I(0xFF), L(0x0F)},
        {"shl in 32 bits takes the count mod 32", VM_OP_SHL, I(1), I(33), I(2)},
        {"shl by a real count gives a real", VM_OP_SHL, I(3), D(2), D(12)},
        {"shl int64 by 64 gives 0", VM_OP_SHL, L(1), I(64), L(0)},
        {"shl int64 by 63", VM_OP_SHL, L(1), I(63), L(INT64_MIN)},
        {"shr keeps the sign", VM_OP_SHR, I(-8), I(1), I(-4)},
        {"logical shr fills with zeros", VM_OP_SHR, I(-8), I(1), I(2147483644), 0x8000},
        {"shr int64 by 70 of a negative gives -1", VM_OP_SHR, L(-5), I(70), L(-1)},
        {"shr int64 by 70 of a positive gives 0", VM_OP_SHR, L(5), I(70), L(0)},
        {"logical shr in 64 bits", VM_OP_SHR, L(-1), I(60), L(15), 0x8000},
        {"shr of a real", VM_OP_SHR, D(-9.5), I(1), D(-5)},
        {"and of int32 variables stays int32", VM_OP_AND, VI(12), VI(10), VI(8)},
        {"and of a real variable with an int64 truncates it", VM_OP_AND, VR(-1.5), L(0xFFFFFFFFFFLL), VR(1099511627775.0)},
        {"or of a bool variable with an int64 keeps the bool kind", VM_OP_OR, VB(1), L(6), VB(7)},
        {"xor of an int32 variable and a constant", VM_OP_XOR, VI(-1), I(5), VI(-6)},
        {"or of real variables truncates both", VM_OP_OR, VR(4.7), VR(-1.2), VR(-1)},
        {"and of an int32 and a real variable is a real", VM_OP_AND, VI(7), VR(6.5), VR(6)},
        {"xor of a bool and an int32 variable keeps the bool kind", VM_OP_XOR, VB(3), VI(1), VB(2)},
        {"shl of an int32 variable takes the count mod 32", VM_OP_SHL, VI(1), I(33), VI(2)},
        {"shr of an int32 variable keeps the sign", VM_OP_SHR, VI(-8), I(1), VI(-4)},
        {"logical shr of an int32 variable", VM_OP_SHR, VI(-8), I(1), VI(2147483644), 0x8000},
    };
    for (const BinaryCase& c : cases) {
        uint32_t resultType = c.want.type;
        Entry got = Run2(c.opcode, c.left, c.right, resultType, c.extra);
        EXPECT_TRUE(SameEntry(got, c.want)) << c.what << ": got " << Describe(got) << ", want " << Describe(c.want);
    }
    // The count is read after the whole table, so a handle lost by an earlier row fails here too.
    EXPECT_EQ(StringHandle_Count(), 0u) << "every string entry's handle was given back";
}

struct ErrorCase {
    const char* what;
    uint32_t opcode;
    Entry left, right;
    // Searched for anywhere in the report, so a row holds only the part that must appear. The
    // wording and the :1: or :2: mark differ between instructions and operand sides, so rows
    // cannot borrow each other's text.
    const char* message;
    uint32_t extra = 0;
};

// Integer division by zero is refused, unlike the real case above. VM_OP_REM refuses 5 by 0.5, a
// divisor whose whole part is 0, and VM_OP_MOD refuses 1e-11 as too close to zero.
TEST(VmArith, RefusedOperandsReportTheirMessage) {
    const ErrorCase cases[] = {
        {"string with real", VM_OP_ADD, VS("a"), VR(1), "DoAdd :: Execution Error"},
        {"array right", VM_OP_ADD, VR(1), VK(VALUE_ARRAY), "DoAdd :1: illegal array use"},
        {"undefined left", VM_OP_ADD, VK(VALUE_UNDEFINED), VR(1), "DoAdd :2: undefined value"},
        {"null is malformed", VM_OP_ADD, VK(VALUE_NULL), VR(1), "DoAdd :2: Malformed variable"},
        {"float entries are not added", VM_OP_ADD, F(1), F(2), "DoAdd :: Execution Error"},
        {"sub refuses strings", VM_OP_SUB, VS("a"), VS("b"), "DoSub :: Execution Engine - Cannot operate on string type"},
        {"sub pair message", VM_OP_SUB, B(1), B(1), "DoSub:: Execution Error"},
        {"mul with the text on the left", VM_OP_MUL, VS("ab"), D(3), "DoMul :: Execution Error"},
        {"mul right array: bare text", VM_OP_MUL, D(1), VK(VALUE_ARRAY), "illegal array use"},
        {"mul left array is malformed", VM_OP_MUL, VK(VALUE_ARRAY), D(1), "Variable is malformed"},
        {"int32 divide by zero", VM_OP_DIV, I(1), I(0), "DoDiv :: Divide by zero"},
        {"int64 divide by zero", VM_OP_DIV, L(1), L(0), "DoDiv :: Divide by zero"},
        {"div string variable right", VM_OP_DIV, D(1), VS("x"), "DoDiv :1: Execution Engine - Cannot operate on string type"},
        {"div string variable left", VM_OP_DIV, VS("x"), D(1), "DoDiv :: Execution Engine - Cannot operate on string type"},
        {"rem by a divisor below 1", VM_OP_REM, D(5), D(0.5), "DoRem :: Divide by zero"},
        {"rem int by zero", VM_OP_REM, I(5), I(0), "DoRem :: Divide by zero"},
        {"mod by a tiny divisor", VM_OP_MOD, D(5), D(1e-11), "DoMod :: Divide by zero"},
        {"mod int64 by zero", VM_OP_MOD, L(5), I(0), "DoMod :: Divide by zero"},
        {"and string entry", VM_OP_AND, S("a"), I(1), "DoAnd :: Execution Engine - Cannot operate on string type"},
        {"or string entry left", VM_OP_OR, S("a"), I(1), "DoOr :2: Execution Engine - Cannot operate on string type"},
        {"or string entry right", VM_OP_OR, I(1), S("a"), "DoOr :: Execution Engine - Cannot operate on string type"},
        {"xor string entry right", VM_OP_XOR, I(1), S("a"), "DoXor :1: Execution Engine - Cannot operate on string type"},
        {"shl pointer right", VM_OP_SHL, I(1), VK(VALUE_PTR), "DoShl :: illegal pointer use"},
        {"shr string left", VM_OP_SHR, VS("a"), I(1), "DoShr :2: Execution Engine - Cannot operate on string type"},
        {"xor bool with real", VM_OP_XOR, B(1), D(1), "DoXor :: Execution Error"},
    };
    for (const ErrorCase& c : cases) {
        std::string text;
        {
            // Comes before the stack and the instruction and lasts for one row, so a report cannot
            // satisfy a later row.
            ErrorCapture capture;
            Stack s;
            s.Push(c.left);
            s.Push(c.right);
            s.Exec(Word(c.opcode, c.right.type, c.left.type) | c.extra);
            // A pair with a variable operand still leaves a variable entry, which is popped and
            // must be a real. Pairs of plain entries are not popped, and nothing is claimed about
            // what they leave.
            bool anyVar = c.left.type == VM_TYPE_VARIABLE || c.right.type == VM_TYPE_VARIABLE;
            if (anyVar) {
                Entry got = s.Pop(VM_TYPE_VARIABLE);
                EXPECT_EQ(got.kind, VALUE_REAL) << c.what << ": a refused pair leaves a plain value";
            }
            text = capture.Text();
        }
        EXPECT_NE(text.find(c.message), std::string::npos) << c.what << ": report was: " << text;
    }
    EXPECT_EQ(StringHandle_Count(), 0u);
}

TEST(VmArith, StringOperandsAreReleasedOnceTheResultIsBuilt) {
    RValue shared{};
    RValue_MakeString(&shared, "ab");
    shared.kind = VALUE_STRING;
    RValueString* record = shared.val.string;
    record->refCount = 2;  // the stack entry holds one reference, this test the other
    Stack s;
    // The push takes over one of the two references set above instead of adding a third.
    s.PushValue(shared);
    s.Push(VS("cd"));
    s.Exec(Word(VM_OP_ADD, VM_TYPE_VARIABLE, VM_TYPE_VARIABLE));
    // The add has dropped the entry's reference once: 2 would mean a leak, 0 a record let go while
    // this test still holds it.
    EXPECT_EQ(record->refCount, 1);
    Entry got = s.Pop(VM_TYPE_VARIABLE);
    EXPECT_EQ(got.s, "abcd");
    RValue_Free(&shared);
}

// A repetition too long to make is refused aloud: the empty text, never a shorter one.
TEST(VmArith, HugeRepeatIsBounded) {
    builtintest::OutputCapture output;
    Stack s;
    // Repeating four characters 1e18 times asks for 4e18 bytes, which still fits in a signed
    // 64-bit integer, so the length has to be checked against a limit and not just for overflow.
    s.Push(D(1e18));
    s.Push(VS("abcd"));
    s.Exec(Word(VM_OP_MUL, VM_TYPE_VARIABLE, VM_TYPE_DOUBLE));
    RValue v = VM_LoadValue(s.sp);
    ASSERT_EQ(RValue_Kind(&v), VALUE_STRING);
    EXPECT_STREQ(RValue_GetCString(&v), "");
    EXPECT_NE(output.text().find("DoMul : resulting string is too long"), std::string::npos) << output.text();
    s.Pop(VM_TYPE_VARIABLE);
}

// Reals against Python's fmod and truncating division, for mod and rem over many sign combinations.
TEST(VmArith, ModAndRemAgreeWithPython) {
    std::vector<std::pair<double, double>> pairs;
    const double values[] = {7.5, -7.5, 2, -2, 0.75, 1e15 + 0.5, -3.25, 123456.789, 5e-3, 1.5};
    // Divisors smaller than 1 in size are left out because VM_OP_REM refuses them, so 0.75 and
    // 0.005 serve only as dividends. Eight of the ten values remain as divisors, which makes 80
    // pairs.
    for (double a : values)
        for (double b : values)
            if (std::fabs(b) >= 1) pairs.push_back({a, b});
    std::ostringstream program;
    // Seventeen digits carry a double through text unchanged, so Python works on the same
    // operands.
    program.precision(17);
    program << "import math\npairs=[";
    for (auto& p : pairs) program << "(" << p.first << "," << p.second << "),";
    // Python's // rounds down, so the quotient is taken from absolute values and the sign put back
    // after: for -7.5 and 2, 7 // 2 = 3 becomes -3, where -7 // 2 would give -4.
    program << "]\nfor a,b in pairs:\n"
               "    ta,tb=math.trunc(a),math.trunc(b)\n"
               "    q=abs(ta)//abs(tb)*(1 if (ta<0)==(tb<0) else -1)\n"
               "    print(repr(math.fmod(a,b)), repr(float(q)))\n";
    std::string out = cltest::RunPython(program.str());
    std::istringstream lines(out);
    for (auto& p : pairs) {
        std::string fm, qt;
        ASSERT_TRUE(static_cast<bool>(lines >> fm >> qt)) << out;
        Entry mod = Run2(VM_OP_MOD, D(p.first), D(p.second), VM_TYPE_DOUBLE);
        Entry rem = Run2(VM_OP_REM, D(p.first), D(p.second), VM_TYPE_DOUBLE);
        // Compared without tolerance, since fmod is exact and the repr text reads back as the same
        // double.
        EXPECT_EQ(mod.d, std::stod(fm)) << p.first << " mod " << p.second;
        // Adding 0.0 turns a negative zero into a plain one, as a quotient such as 0.75 by -2 can
        // carry a sign on its zero.
        EXPECT_EQ(rem.d + 0.0, std::stod(qt) + 0.0) << p.first << " rem " << p.second;
    }
}

TEST(VmArith, NegAndNot) {
    struct Case {
        const char* what;
        uint32_t opcode;
        Entry in, want;
    };
    // VM_OP_NOT on a number drops the fraction and flips all bits, so 5.7 becomes ~5 = -6. A bool
    // entry is negated logically, 2 giving 0, but a bool variable has its bits flipped: ~1 = -2.
    // Negating the lowest int32 wraps back to itself.
    const Case cases[] = {
        {"neg double", VM_OP_NEG, D(2.5), D(-2.5)},
        {"neg int32 min wraps", VM_OP_NEG, I(-2147483647 - 1), I(-2147483647 - 1)},
        {"neg bool entry", VM_OP_NEG, B(1), B(-1)},
        {"neg int64", VM_OP_NEG, L(5), L(-5)},
        {"neg bool variable stays bool", VM_OP_NEG, VB(1), VB(-1)},
        {"neg int32 variable", VM_OP_NEG, VI(7), VI(-7)},
        {"neg float", VM_OP_NEG, F(2.5f), F(-2.5f)},
        {"not double", VM_OP_NOT, D(5.7), D(-6)},
        {"not int32", VM_OP_NOT, I(0), I(-1)},
        {"not int64", VM_OP_NOT, L(-1), L(0)},
        {"not bool is logical", VM_OP_NOT, B(2), B(0)},
        {"not bool zero", VM_OP_NOT, B(0), B(1)},
        {"not bool variable complements", VM_OP_NOT, VB(1), VB(-2)},
        {"not float", VM_OP_NOT, F(2.5f), F(-3)},
    };
    for (const Case& c : cases) {
        Stack s;
        s.Push(c.in);
        s.Exec(Word(c.opcode, c.in.type));
        Entry got = s.Pop(c.want.type);
        EXPECT_TRUE(SameEntry(got, c.want)) << c.what << ": got " << Describe(got);
        EXPECT_EQ(s.Depth(), 0u) << c.what;
    }
    const std::pair<Entry, const char*> errors[] = {
        {VS("a"), "DoNeg :1: Execution Engine - Cannot operate on string type"},
        {S("a"), "DoNeg :: Execution Engine - Cannot operate on string type"},
        {VK(VALUE_ARRAY), "DoNeg :1: illegal array use"},
    };
    for (auto& [entry, message] : errors) {
        ErrorCapture capture;
        Stack s;
        s.Push(entry);
        s.Exec(Word(VM_OP_NEG, entry.type));
        s.Pop(entry.type);
        EXPECT_NE(capture.Text().find(message), std::string::npos) << message;
    }
    ErrorCapture capture;
    Stack s;
    s.Push(VK(VALUE_PTR));
    s.Exec(Word(VM_OP_NOT, VM_TYPE_VARIABLE));
    s.Pop(VM_TYPE_VARIABLE);
    EXPECT_NE(capture.Text().find("DoNot :: Malformed variable"), std::string::npos);
}

TEST(VmArith, Conversions) {
    struct Case {
        const char* what;
        Entry in;
        Entry want;
    };
    // A number is true above 0.5, so 0.5 and -1 are false. NaN becomes the lowest int32, and an
    // int64 keeps its low 32 bits: 0x100000005 gives 5. Text is read as far as it makes a number,
    // so "  2.5e1x" is 25, while True with a capital is not a true bool. An int32 or double put in
    // a variable becomes a real; a bool entry stays a bool, but a bool variable converted to a
    // variable becomes a real.
    const Case cases[] = {
        {"d to i truncates", D(-2.7), I(-2)},
        {"d to i of NaN", D(std::numeric_limits<double>::quiet_NaN()), I(-2147483647 - 1)},
        {"d to b at 0.5 is false", D(0.5), B(0)},
        {"d to b above 0.5", D(0.6), B(1)},
        {"d to l", D(-1e12 - 0.5), L(-1000000000000)},
        {"d to f", D(0.1), F(0.1f)},
        {"d to v is a real", D(4.5), VR(4.5)},
        {"d to s with %g", D(0.1), S("0.1")},
        {"d to s keeps six digits", D(1234567.0), S("1.23457e+006")},
        {"f to d", F(0.25f), D(0.25)},
        {"i to d", I(-3), D(-3)},
        {"i to v is a real", I(7), VR(7)},
        {"i to b", I(-1), B(0)},
        {"i to s", I(-42), S("-42")},
        {"l to i keeps the low bits", L(0x100000005LL), I(5)},
        {"l to s", L(-9000000000LL), S("-9000000000")},
        {"b to v is a bool", B(3), VB(1)},
        {"b to s", B(0), S("false")},
        {"b to d", B(5), D(1)},
        {"s to d", S("  2.5e1x"), D(25)},
        {"s to i", S("-12abc"), I(-12)},
        {"s to b needs exactly true", S("True"), B(0)},
        {"s to b", S("true"), B(1)},
        {"s to v moves the record", S("hi"), VS("hi")},
        {"s to s", S("hi"), S("hi")},
        {"real variable to i", VR(9.99), I(9)},
        {"bool variable to d", VB(1), D(1)},
        {"bool variable to v becomes real", VB(1), VR(1)},
        {"int32 variable to s", VI(12), S("12")},
        {"int64 variable to d", VL(1LL << 40), D(1099511627776.0)},
        {"string variable to s", VS("abc"), S("abc")},
        {"string variable to d", VS("3.5"), D(3.5)},
        {"undefined to b", VK(VALUE_UNDEFINED), B(0)},
        {"null to d", VK(VALUE_NULL), D(0)},
    };
    for (const Case& c : cases) {
        Stack s;
        s.Push(c.in);
        // The source type comes first in the word, the target type second.
        s.Exec(Word(VM_OP_CONV, c.in.type, c.want.type));
        Entry got = s.Pop(c.want.type);
        EXPECT_TRUE(SameEntry(got, c.want)) << c.what << ": got " << Describe(got);
        EXPECT_EQ(s.Depth(), 0u) << c.what;
    }
    EXPECT_EQ(StringHandle_Count(), 0u);

    const std::pair<Entry, const char*> errors[] = {
        {VK(VALUE_UNSET), "DoConv :1: Could not find variable"},
        {VK(VALUE_ARRAY), "DoConv :1: illegal array use"},
        {VK(VALUE_OBJECT), "DoConv :1: Malformed variable"},
    };
    for (auto& [entry, message] : errors) {
        ErrorCapture capture;
        Stack s;
        s.Push(entry);
        s.Exec(Word(VM_OP_CONV, VM_TYPE_VARIABLE, VM_TYPE_DOUBLE));
        // A refused conversion leaves a variable entry, not the double that was asked for.
        s.Pop(VM_TYPE_VARIABLE);
        EXPECT_NE(capture.Text().find(message), std::string::npos) << message;
    }
}

// Number text against Python's C-style %g (exponents widened to three digits, as the runtime prints them).
TEST(VmArith, NumberTextAgreesWithPython) {
    // The values straddle the points where %g changes form: 100000 prints in full, 1e6 as 1e+006
    // and 1e-5 as 1e-005.
    const double values[] = {0, -0.5, 1.0 / 3, 100000, 1e6, 123456789, 1e-5, 2.5e-7, -1e300, 0.1 + 0.2, 65536.5};
    std::ostringstream program;
    program.precision(17);
    program << "import re\nfor v in [";
    for (double v : values) program << v << ",";
    // The pattern needs exactly two exponent digits at the end, so 1e+06 gains a zero while
    // -1e+300 is left alone. Writing the group as \g<1> keeps the 0 after it from being read as
    // part of the group number.
    program << "]: print(re.sub(r'e([+-])(\\d\\d)$', r'e\\g<1>0\\2', '%g' % v))\n";
    std::istringstream lines(cltest::RunPython(program.str()));
    for (double v : values) {
        std::string want;
        ASSERT_TRUE(static_cast<bool>(lines >> want));
        Stack s;
        s.Push(D(v));
        s.Exec(Word(VM_OP_CONV, VM_TYPE_DOUBLE, VM_TYPE_STRING));
        EXPECT_EQ(s.Pop(VM_TYPE_STRING).s, want) << v;
    }
}

}  // namespace
