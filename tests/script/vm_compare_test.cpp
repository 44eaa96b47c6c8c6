// Comparisons with the epsilon rule, immediate pushes, branches, discards, duplication and exchange.
#include "script/value_convert.h"
#include "vm_fixture.h"

using namespace vmtest;

namespace {

// These values go into the comparison field of the VM_OP_SET word. Zero is left out, and the table
// below uses it as a kind that yields 0 even for equal operands.
enum { LT = 1, LE = 2, EQ = 3, NE = 4, GE = 5, GT = 6 };

// Runs one comparison on a fresh stack and returns its bool result as 0 or 1.
int32_t Compare(const Entry& left, const Entry& right, uint32_t kind) {
    Stack s;
    s.Push(left);
    s.Push(right);
    // The right operand was pushed last and lies on top, so its type comes first in the word and
    // the left operand's second. With the two swapped, entries of different widths would be read
    // wrongly.
    s.Exec(Word(VM_OP_SET, right.type, left.type, kind));
    Entry got = s.Pop(VM_TYPE_BOOL);
    // An empty stack after the result is popped shows that the comparison consumed both operands.
    EXPECT_EQ(s.Depth(), 0u);
    return static_cast<int32_t>(got.i);
}

TEST(VmCompare, PairsAndEpsilon) {
    struct Case {
        const char* what;
        Entry left, right;
        uint32_t kind;
        int32_t want;
    };
    // The first two rows bracket the default epsilon: a difference of 0.000001 counts as equal,
    // one of 0.00002 does not. In the overflow row the true difference is 4294967295, which
    // wrapped to 32 bits would be -1 and make GT false. Bool 1 minus 1.5 is -0.5, which truncates
    // to 0 and so compares equal. Pairs that cannot be compared give 0 for every kind tried here
    // except NE, which gives 1. In the byte order row 0xC3 is 195, above 'z' at 122; as a signed
    // byte it would be negative and sort below.
    const Case cases[] = {
        {"reals within epsilon are equal", D(1.0), D(1.000001), EQ, 1},
        {"1 < 1.00002", D(1.0), D(1.00002), LT, 1},
        {"int32 min < 1", I(-2147483647 - 1), I(1), LT, 1},
        {"int32 difference does not overflow", I(2147483647), I(-2147483647 - 1), GT, 1},
        {"bool 1 equals 1.5 (difference truncates)", B(1), D(1.5), EQ, 1},
        {"int64 against real", L(3), D(3.0), EQ, 1},
        {"int64 order", L(INT64_MIN), L(INT64_MAX), LT, 1},
        {"string variable with real is not comparable: eq", VS("1"), VR(1), EQ, 0},
        {"string variable with real is not comparable: ne", VS("1"), VR(1), NE, 1},
        {"a text orders neither below nor above a number", VS("1"), VR(2), LT, 0},
        {"a number orders neither below nor above a text", VR(2), VS("1"), GT, 0},
        {"int32 variable with a text: le", VI(1), VS("1"), LE, 0},
        {"int64 variable with a text: ne", VL(1), VS("1"), NE, 1},
        {"bool variable with a text: ge", VB(1), VS(""), GE, 0},
        {"two undefined are equal", VK(VALUE_UNDEFINED), VK(VALUE_UNDEFINED), EQ, 1},
        {"undefined against 0 is not comparable", VK(VALUE_UNDEFINED), VR(0), EQ, 0},
        {"texts by unsigned bytes", VS("\xc3\xa9"), VS("z"), GT, 1},
        {"texts equal", S("abc"), VS("abc"), EQ, 1},
        {"texts less", S("abc"), S("abd"), LT, 1},
        {"le on equal texts", S("abc"), S("abc"), LE, 1},
        {"ge", D(2), I(3), GE, 0},
        {"bool against string with a record", B(1), S("x"), EQ, 1},
        {"kind 0 is no comparison", D(1), D(1), 0, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Compare(c.left, c.right, c.kind), c.want) << c.what;
    // Checked once after all rows, so a string record left behind by any of them shows up here.
    EXPECT_EQ(StringHandle_Count(), 0u);
}

TEST(VmCompare, EpsilonIsProcessWide) {
    // The epsilon is global state shared with the other tests, so it must be put back at the end.
    // The EXPECT macros do not leave the function on failure, so the restoring line is still
    // reached.
    double saved = g_Script.values.Math_Epsilon;
    g_Script.values.Math_Epsilon = 0.0;
    EXPECT_EQ(Compare(D(1.0), D(1.000001), EQ), 0);
    EXPECT_EQ(Compare(D(1.0), D(1.000001), LT), 1);
    g_Script.values.Math_Epsilon = 1.0;
    // The difference of 3 and 4 is exactly 1, so this also fixes that the bound is inclusive.
    EXPECT_EQ(Compare(I(3), I(4), EQ), 1) << "the epsilon applies to integers too";
    g_Script.values.Math_Epsilon = saved;
}

TEST(VmCompare, ArraysCompareByIdentity) {
    RValue a{}, b{}, zero{};
    // Storing an element turns the zeroed value into an array holding one reference, which the
    // count at the end relies on.
    Array_SetElement(&a, &zero, 0);
    Array_SetElement(&b, &zero, 0);
    auto compare = [](const RValue& x, const RValue& y) {
        RValue cx, cy;
        // The comparison releases the values it pops. Pushing x and y themselves would give away
        // the references that a and b still need, so copies are pushed instead.
        RValue_CopyNew(&cx, &x);
        RValue_CopyNew(&cy, &y);
        Stack s;
        s.PushValue(cx);
        s.PushValue(cy);
        s.Exec(Word(VM_OP_SET, VM_TYPE_VARIABLE, VM_TYPE_VARIABLE, EQ));
        return s.Pop(VM_TYPE_BOOL).i;
    };
    EXPECT_EQ(compare(a, a), 1) << "the same array";
    EXPECT_EQ(compare(a, b), 0) << "equal elements, different arrays";
    EXPECT_EQ(a.val.array->refCount, 1) << "the comparison released its copies";
    RValue_Free(&a);
    RValue_Free(&b);
}

// Arrays, pointers and objects pair with bool entries (a comparison's result) as int32 values do, by their
// whole 64-bit address; an int64 does not.
TEST(VmCompare, IdentitiesMeetBoolEntries) {
    auto pointer = [](uint64_t address) {
        RValue v{};
        v.kind = VALUE_PTR;
        v.val.int64 = static_cast<int64_t>(address);
        return v;
    };
    // Puts the flag as a bool entry on the chosen side and the value on the other. The value
    // pushed is consumed, so the caller hands over a reference with it.
    auto compare = [](const RValue& left, bool leftIsBool, const RValue& right, bool rightIsBool, uint32_t kind,
                      int32_t flag) {
        Stack s;
        if (leftIsBool) s.Push(B(flag));
        else s.PushValue(left);
        if (rightIsBool) s.Push(B(flag));
        else s.PushValue(right);
        s.Exec(Word(VM_OP_SET, rightIsBool ? VM_TYPE_BOOL : VM_TYPE_VARIABLE,
                    leftIsBool ? VM_TYPE_BOOL : VM_TYPE_VARIABLE, kind));
        return static_cast<int32_t>(s.Pop(VM_TYPE_BOOL).i);
    };
    struct Case {
        const char* what;
        RValue value;
        bool boolOnLeft;
        int32_t flag;
        uint32_t kind;
        int32_t want;
    };
    RValue array{}, zero{};
    Array_SetElement(&array, &zero, 0);
    RValue int64{};
    int64.kind = VALUE_INT64;
    // Carries the same payload as pointer(1), so the differing results for EQ show that the kind
    // decides, not the bits.
    int64.val.int64 = 1;
    // 0x100000001 has 1 in its low 32 bits, so a comparison of the low half alone would call it
    // equal to true.
    const Case cases[] = {
        {"ptr(1) == true", pointer(1), false, 1, EQ, 1},
        {"ptr(0) == false", pointer(0), false, 0, EQ, 1},
        {"true == ptr(1)", pointer(1), true, 1, EQ, 1},
        {"ptr(2) > true", pointer(2), false, 1, GT, 1},
        {"true < ptr(2)", pointer(2), true, 1, LT, 1},
        {"ptr(1) != true", pointer(1), false, 1, NE, 0},
        {"all 64 bits count", pointer(0x100000001u), false, 1, EQ, 0},
        {"an array is above true", array, false, 1, GT, 1},
        {"an array is not true", array, false, 1, NE, 1},
        {"an int64 is not comparable with a bool entry: eq", int64, false, 1, EQ, 0},
        {"an int64 is not comparable with a bool entry: ne", int64, false, 1, NE, 1},
    };
    for (const Case& c : cases) {
        RValue copy;
        RValue_CopyNew(&copy, &c.value);
        // The same copy is passed for both sides, but the two flags are opposites, so it is pushed
        // once and its one reference is released once.
        EXPECT_EQ(compare(copy, c.boolOnLeft, copy, !c.boolOnLeft, c.kind, c.flag), c.want) << c.what;
    }
    EXPECT_EQ(array.val.array->refCount, 1) << "the comparisons released their copies";
    RValue_Free(&array);
}

TEST(VmCompare, MalformedVariable) {
    ErrorCapture capture;
    Stack s;
    s.Push(VR(1));
    s.Push(VK(VALUE_NULL));
    s.Exec(Word(VM_OP_SET, VM_TYPE_VARIABLE, VM_TYPE_VARIABLE, EQ));
    // The error does not stop the instruction from leaving a bool behind, so the stack stays
    // balanced and the pop is valid.
    EXPECT_EQ(s.Pop(VM_TYPE_BOOL).i, 0);
    EXPECT_NE(capture.Text().find("DoSet :1: Malformed variable"), std::string::npos);
}

TEST(VmStack, DupForms) {
    {
        Stack s;
        s.Push(VS("ab"));
        // The record is read in place from the top of the stack, without popping, so its count can
        // be checked while both values are still there.
        RValueString* record = VM_LoadValue(s.sp).val.string;
        s.Exec(Word(VM_OP_DUP, VM_TYPE_VARIABLE, 0, 0, 0));
        EXPECT_EQ(record->refCount, 2) << "a duplicated value takes a reference";
        EXPECT_EQ(s.Pop(VM_TYPE_VARIABLE).s, "ab");
        EXPECT_EQ(s.Pop(VM_TYPE_VARIABLE).s, "ab");
    }
    {
        Stack s;
        s.Push(VR(1));
        s.Push(VR(2));
        // The last argument is the number of entries to copy less one. The pair is copied as a
        // block, so from the top the values read 2, 1, 2, 1 rather than 2, 2, 1, 1.
        s.Exec(Word(VM_OP_DUP, VM_TYPE_VARIABLE, 0, 0, 1));
        double order[4];
        for (double& d : order) d = s.Pop(VM_TYPE_VARIABLE).d;
        EXPECT_EQ(order[0], 2);
        EXPECT_EQ(order[1], 1);
        EXPECT_EQ(order[2], 2);
        EXPECT_EQ(order[3], 1);
    }
    {
        Stack s;
        s.Push(VR(1));
        s.Push(VR(2));
        s.Exec(Word(VM_OP_DUP, VM_TYPE_VARIABLE, 0, 0, 0x0111));
        // Two values of 16 bytes are still all there is: this form moves entries and adds none.
        EXPECT_EQ(s.Depth(), 32u);
        EXPECT_EQ(s.Pop(VM_TYPE_VARIABLE).d, 1) << "reorder 0x0111 exchanges the two top values";
        EXPECT_EQ(s.Pop(VM_TYPE_VARIABLE).d, 2);
    }
    {
        Stack s;
        s.Push(S("xy"));
        s.Exec(Word(VM_OP_DUP, VM_TYPE_STRING, 0, 0, 0));
        EXPECT_EQ(StringHandle_Count(), 2u) << "a string entry is copied into its own record";
        EXPECT_EQ(s.Pop(VM_TYPE_STRING).s, "xy");
        EXPECT_EQ(s.Pop(VM_TYPE_STRING).s, "xy");
    }
    {
        Stack s;
        s.Push(I(5));
        s.Push(D(2.5));
        s.Exec(Word(VM_OP_DUP, VM_TYPE_INT32, 0, 0, 1));  // two 4-byte entries: the double's halves
        // 4 bytes for the int32 and 8 for each of the two doubles. The int32 at the bottom is not
        // touched.
        EXPECT_EQ(s.Depth(), 20u);
        EXPECT_EQ(s.Pop(VM_TYPE_DOUBLE).d, 2.5);
        EXPECT_EQ(s.Pop(VM_TYPE_DOUBLE).d, 2.5);
        EXPECT_EQ(s.Pop(VM_TYPE_INT32).i, 5);
    }
}

TEST(VmStack, DupGrowsTheStackFirst) {
    Stack s;
    // Fill the block until fewer than 1024 bytes remain, then duplicate 16 values at once.
    while (s.sp - s.context.stack >= 1100) s.Push(VR(7));
    // The loop stops with 1084 to 1099 bytes free, as each push takes 16. Sixteen copies need 256
    // more, which would leave at most 843 in the old block.
    size_t depth = s.Depth();
    // Kept for comparing addresses and never read through, since growing replaces the block.
    uint8_t* oldBlock = s.context.stack;
    s.Exec(Word(VM_OP_DUP, VM_TYPE_VARIABLE, 0, 0, 15));
    EXPECT_NE(s.context.stack, oldBlock);
    EXPECT_GE(s.sp - s.context.stack, VM_STACK_MARGIN);
    EXPECT_EQ(s.Depth(), depth + 256);
    // Reading through s.sp shows that the stack pointer followed the move and that the contents
    // came along.
    EXPECT_EQ(VM_LoadValue(s.sp).val.real, 7);
}

TEST(VmStack, ExchangeAndPopz) {
    Stack s;
    s.Push(VR(1));
    s.Push(VR(2));
    s.Exec(Word(VM_OP_POP, VM_TYPE_IMMEDIATE, VM_TYPE_VARIABLE, 0, 4));  // d = 16 bytes, no adjustment
    EXPECT_EQ(s.Pop(VM_TYPE_VARIABLE).d, 1);
    EXPECT_EQ(s.Pop(VM_TYPE_VARIABLE).d, 2);

    s.Push(D(1));
    s.Push(S("gone"));
    s.Push(VS("also gone"));
    s.Push(B(1));
    // Each discard names the type of the entry now on top, in reverse order of the pushes, because
    // the type tells how many bytes to drop and whether a string must be released.
    s.Exec(Word(VM_OP_POPZ, VM_TYPE_BOOL));
    s.Exec(Word(VM_OP_POPZ, VM_TYPE_VARIABLE));
    s.Exec(Word(VM_OP_POPZ, VM_TYPE_STRING));
    s.Exec(Word(VM_OP_POPZ, VM_TYPE_DOUBLE));
    EXPECT_EQ(s.Depth(), 0u);
    EXPECT_EQ(StringHandle_Count(), 0u);
}

TEST(VmStack, ArrayIndexCheck) {
    struct Case {
        int32_t index;
        const char* message;
    };
    // 31999 and 0 are the two ends of the accepted range, and 32000 and -1 lie just outside it. A
    // null message means that no error text at all is expected.
    const Case cases[] = {{31999, nullptr}, {0, nullptr}, {32000, "Array index must be < 32000"},
                          {-1, "Array index must be +'ve"}};
    for (const Case& c : cases) {
        // A new capture for each index keeps the text of one case from satisfying or spoiling the
        // next.
        ErrorCapture capture;
        Stack s;
        s.Push(I(c.index));
        s.Exec(Word(VM_OP_BREAK, 0, 0, 0, -1));
        // This holds for rejected indices too: the check reports them but neither removes nor
        // clamps the value.
        EXPECT_EQ(s.Pop(VM_TYPE_INT32).i, c.index) << "the index stays on the stack";
        std::string text = capture.Text();
        if (c.message) EXPECT_NE(text.find(c.message), std::string::npos) << c.index;
        else EXPECT_EQ(text, "") << c.index;
    }
}

}  // namespace
