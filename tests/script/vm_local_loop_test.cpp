// Loops over local variables as compiled scripts lay them out: the runs of instructions the loop carries
// out at once must give what the single steps give, and must step aside when any part is uncommon.
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "script/builtin_variables.h"
#include "script/object.h"
#include "script/variable_names.h"
#include "variables_fixtures.h"
#include "vm_fixture.h"

using namespace vmtest;

namespace {

constexpr uint32_t kPlainRef = 0xA0000000u;    // whole variable, target in the word
constexpr uint32_t kIndexedRef = 0x20000000u;  // element: index on the stack
constexpr int32_t kS = 100000, kI = 100001, kT = 100002, kA = 100003;

enum ConstantForm { PUSHI, PUSH_INT32, PUSH_E };

class LocalLoop : public ::testing::Test {
protected:
    void SetUp() override {
        g_Script.variables.localVariableMax = 4;
        locals = VM_CreateLocals(4);
    }
    void TearDown() override { KXObjectBase_Free(locals); }

    static void Constant(Code& c, ConstantForm form, int32_t v) {
        switch (form) {
        case PUSHI: c.Op(Word(VM_OP_PUSHI, VM_TYPE_IMMEDIATE, 0, 0, v)); break;
        case PUSH_INT32: c.Op(Word(VM_OP_PUSH, VM_TYPE_INT32)).Op(static_cast<uint32_t>(v)); break;
        case PUSH_E: c.Op(Word(VM_OP_PUSH, VM_TYPE_IMMEDIATE, 0, 0, v)); break;
        }
    }
    // Both forms of a whole-local push the assembler makes.
    static void PushLocal(Code& c, int32_t id, bool shortForm) {
        if (shortForm) c.Var(VM_OP_PUSHL, VM_TYPE_VARIABLE, 0, TARGET_LOCAL, kPlainRef | id);
        else c.Var(VM_OP_PUSH, VM_TYPE_VARIABLE, 0, TARGET_LOCAL, kPlainRef | id);
    }
    static void PopLocal(Code& c, int32_t id) { c.Var(VM_OP_POP, VM_TYPE_VARIABLE, VM_TYPE_VARIABLE, TARGET_LOCAL, kPlainRef | id); }
    static void SetReal(Code& c, int32_t id, int16_t v) {
        c.PushI(v).Op(Word(VM_OP_CONV, VM_TYPE_INT32, VM_TYPE_VARIABLE));
        PopLocal(c, id);
    }

    RValue* Local(int32_t id) { return locals->GetSlot(id - kVariableIdBase); }

    KXObjectBase* locals = nullptr;
};

// i = 0; s = 0; top: if (!(i cmp n)) goto done (or: if (i cmp' n) goto done); s = s + i; i = i + 1; goto top
TEST_F(LocalLoop, CountedLoopsGiveTheSumsOfTheirSteps) {
    struct Case {
        uint32_t branch;
        uint32_t comparison;  // 1 lt, 2 le, 3 eq, 4 ne, 5 ge, 6 gt
        ConstantForm form;
        bool shortPush;
        uint32_t counterStart;  // branch counter before the run: near a message pump or not
        int32_t iterations;
    };
    const Case cases[] = {
        {VM_OP_BF, 1, PUSHI, true, 0, 50},        {VM_OP_BF, 2, PUSH_INT32, false, 0, 51},
        {VM_OP_BF, 4, PUSH_E, true, 4090, 50},    {VM_OP_BT, 5, PUSH_INT32, true, 4095, 50},
        {VM_OP_BT, 6, PUSHI, false, 8190, 51},    {VM_OP_BT, 3, PUSH_E, false, 0, 50},
        {VM_OP_BF, 6, PUSHI, true, 0, 0},  // i > 50 is false at once
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << "branch " << k.branch << " comparison " << k.comparison << " form " << k.form);
        Code c;
        c.locals = locals;
        SetReal(c, kI, 0);
        SetReal(c, kS, 0);
        int32_t top = static_cast<int32_t>(c.Here());
        PushLocal(c, kI, k.shortPush);
        Constant(c, k.form, 50);
        c.Op(Word(VM_OP_SET, VM_TYPE_INT32, VM_TYPE_VARIABLE, k.comparison));
        size_t exit = c.Here();
        c.Branch(k.branch, 0);
        PushLocal(c, kS, k.shortPush);
        PushLocal(c, kI, !k.shortPush);
        c.Op(Word(VM_OP_ADD, VM_TYPE_VARIABLE, VM_TYPE_VARIABLE));
        PopLocal(c, kS);
        PushLocal(c, kI, k.shortPush);
        Constant(c, k.form, 1);
        c.Op(Word(VM_OP_ADD, VM_TYPE_INT32, VM_TYPE_VARIABLE));
        PopLocal(c, kI);
        c.Branch(VM_OP_B, top);
        c.Patch(exit, static_cast<int32_t>(c.Here()));
        PushLocal(c, kS, true);

        g_Script.vm.branchCounter = k.counterStart;
        RValue r = c.Run();
        double sum = 0.5 * k.iterations * (k.iterations - 1);
        EXPECT_EQ(RValue_Kind(&r), VALUE_REAL);
        EXPECT_EQ(r.val.real, sum);
        EXPECT_EQ(Local(kI)->val.real, k.iterations);
        EXPECT_EQ(RValue_Kind(Local(kI)), VALUE_REAL);
        EXPECT_EQ(g_Script.vm.branchCounter - k.counterStart, static_cast<uint32_t>(2 * k.iterations + 1))
            << "every branch counts once";
    }
}

// A loop's test at the edges of the epsilon rule: a local against an int32, a 16-bit, a double or an int64
// constant or another local, each comparison steering bf and bt and kept in a local as a bool. Within the
// epsilon (its edge included) the two are equal; NaN makes every comparison false, ne too.
TEST_F(LocalLoop, LoopTestsAtTheEpsilonEdge) {
    enum Right { INT32, IMMEDIATE, DOUBLE, INT64, LOCAL };
    struct Case {
        const char* what;
        uint32_t kind;  // of the local on the left
        double real;
        int64_t int64;
        Right right;
        double k;  // the right side (an int64 constant: kInt64)
        int64_t kInt64;
        double epsilon;
        const char* want;  // lt le eq ne ge gt
    };
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    const double below = std::nextafter(9.75, 0.0), above = std::nextafter(10.25, 11.0);
    const int64_t two53 = int64_t{1} << 53;
    const Case cases[] = {
        {"9.75 vs 10 at the edge", VALUE_REAL, 9.75, 0, INT32, 10, 0, 0.25, "011010"},
        {"just below the edge", VALUE_REAL, below, 0, INT32, 10, 0, 0.25, "110100"},
        {"10.25 vs 10 at the edge", VALUE_REAL, 10.25, 0, IMMEDIATE, 10, 0, 0.25, "011010"},
        {"just above the edge", VALUE_REAL, above, 0, IMMEDIATE, 10, 0, 0.25, "000111"},
        {"epsilon 0: equal", VALUE_REAL, 10, 0, INT32, 10, 0, 0.0, "011010"},
        {"epsilon 0: one step above", VALUE_REAL, std::nextafter(10.0, 11.0), 0, INT32, 10, 0, 0.0, "000111"},
        {"epsilon 0: one step below", VALUE_REAL, std::nextafter(10.0, 9.0), 0, DOUBLE, 10, 0, 0.0, "110100"},
        {"the default epsilon: 10.00001 equals 10", VALUE_REAL, 10.00001, 0, INT32, 10, 0, 0.00001, "011010"},
        {"the default epsilon: 10.00002 does not", VALUE_REAL, 10.00002, 0, DOUBLE, 10, 0, 0.00001, "000111"},
        {"0.1 + 0.2 against 0.3", VALUE_REAL, 0.1 + 0.2, 0, DOUBLE, 0.3, 0, 0.00001, "011010"},
        {"0.1 + 0.2 against 0.3, epsilon 0", VALUE_REAL, 0.1 + 0.2, 0, DOUBLE, 0.3, 0, 0.0, "000111"},
        {"-0 against 0", VALUE_REAL, -0.0, 0, INT32, 0, 0, 0.0, "011010"},
        {"NaN against an int32", VALUE_REAL, nan, 0, INT32, 10, 0, 0.25, "000000"},
        {"NaN against a double", VALUE_REAL, nan, 0, DOUBLE, 10, 0, 0.0, "000000"},
        {"NaN against a local", VALUE_REAL, nan, 0, LOCAL, 10, 0, 0.00001, "000000"},
        {"infinity", VALUE_REAL, inf, 0, INT32, 10, 0, 0.25, "000111"},
        {"minus infinity", VALUE_REAL, -inf, 0, INT64, 0, 10, 0.25, "110100"},
        {"locals at the edge", VALUE_REAL, 9.75, 0, LOCAL, 10, 0, 0.25, "011010"},
        {"locals past the edge", VALUE_REAL, below, 0, LOCAL, 10, 0, 0.25, "110100"},
        {"int32 9 vs 10, epsilon 0.5", VALUE_INT32, 0, 9, INT32, 10, 0, 0.5, "110100"},
        {"int32 10 vs 10.5 at the edge", VALUE_INT32, 0, 10, DOUBLE, 10.5, 0, 0.5, "011010"},
        {"int32 against a local", VALUE_INT32, 0, 11, LOCAL, 10, 0, 0.0, "000111"},
        {"int64 max against -1", VALUE_INT64, 0, INT64_MAX, INT32, -1, 0, 0.00001, "000111"},
        {"int64 2^53+1 against int64 2^53: exact", VALUE_INT64, 0, two53 + 1, INT64, 0, two53, 0.0, "000111"},
        {"int64 2^53+1 against double 2^53: as reals", VALUE_INT64, 0, two53 + 1, DOUBLE, 9007199254740992.0, 0, 0.0,
         "011010"},
        {"bool against 1", VALUE_BOOL, 1, 0, IMMEDIATE, 1, 0, 0.0, "011010"},
    };
    const double saved = g_Script.values.Math_Epsilon;
    for (const Case& k : cases) {
        RValue left{};
        left.kind = k.kind;
        if (k.kind == VALUE_INT32) left.val.int64 = static_cast<uint32_t>(static_cast<int32_t>(k.int64));
        else if (k.kind == VALUE_INT64) left.val.int64 = k.int64;
        else left.val.real = k.real;
        for (uint32_t comparison = 1; comparison <= 6; comparison++) {
            const bool want = k.want[comparison - 1] == '1';
            // 0, 1: the branch (bf, bt) on the outcome; 2: the outcome kept in a local, then pushed
            for (int use = 0; use < 3; use++) {
                SCOPED_TRACE(testing::Message() << k.what << ", comparison " << comparison << ", use " << use);
                *Local(kI) = left;
                RValue right{};
                right.kind = VALUE_REAL;
                right.val.real = k.k;
                *Local(kA) = right;
                Code c;
                c.locals = locals;
                PushLocal(c, kI, use == 1);
                uint32_t type = VM_TYPE_VARIABLE;
                switch (k.right) {
                case INT32: Constant(c, PUSH_INT32, static_cast<int32_t>(k.k)), type = VM_TYPE_INT32; break;
                case IMMEDIATE: Constant(c, PUSH_E, static_cast<int32_t>(k.k)), type = VM_TYPE_INT32; break;
                case DOUBLE: c.PushD(k.k), type = VM_TYPE_DOUBLE; break;
                case INT64: {
                    uint32_t half[2];
                    memcpy(half, &k.kInt64, 8);
                    c.Op(Word(VM_OP_PUSH, VM_TYPE_INT64)).Op(half[0]).Op(half[1]);
                    type = VM_TYPE_INT64;
                    break;
                }
                case LOCAL: PushLocal(c, kA, use != 1); break;
                }
                c.Op(Word(VM_OP_SET, type, VM_TYPE_VARIABLE, comparison));
                if (use == 2) {
                    c.Op(Word(VM_OP_CONV, VM_TYPE_BOOL, VM_TYPE_VARIABLE));
                    PopLocal(c, kT);
                    PushLocal(c, kT, true);
                } else {
                    // taken: 1 for bt, 0 for bf, so that the result is the comparison's outcome either way
                    const size_t jump = c.Here();
                    c.Branch(use == 1 ? VM_OP_BT : VM_OP_BF, 0);
                    c.PushI(use == 1 ? 0 : 1);
                    const size_t skip = c.Here();
                    c.Branch(VM_OP_B, 0);
                    c.Patch(jump, static_cast<int32_t>(c.Here()));
                    c.PushI(use == 1 ? 1 : 0);
                    c.Patch(skip, static_cast<int32_t>(c.Here()));
                    c.Op(Word(VM_OP_CONV, VM_TYPE_INT32, VM_TYPE_VARIABLE));
                }
                g_Script.values.Math_Epsilon = k.epsilon;
                RValue r = c.Run();
                g_Script.values.Math_Epsilon = saved;
                EXPECT_EQ(RValue_Kind(&r), use == 2 ? VALUE_BOOL : VALUE_REAL);
                EXPECT_EQ(r.val.real, want ? 1.0 : 0.0);
            }
        }
    }
}

TEST_F(LocalLoop, UncommonValuesTakeTheSingleSteps) {
    // s = "1"; i = 0; while (i < 3) { s = s + s; i = i + 1 }: text values, and a pop over a text.
    Code c;
    c.locals = locals;
    c.PushI(1).Op(Word(VM_OP_CONV, VM_TYPE_INT32, VM_TYPE_STRING)).Op(Word(VM_OP_CONV, VM_TYPE_STRING, VM_TYPE_VARIABLE));
    PopLocal(c, kS);
    SetReal(c, kI, 0);
    int32_t top = static_cast<int32_t>(c.Here());
    PushLocal(c, kI, true);
    Constant(c, PUSHI, 3);
    c.Op(Word(VM_OP_SET, VM_TYPE_INT32, VM_TYPE_VARIABLE, 1));
    size_t exit = c.Here();
    c.Branch(VM_OP_BF, 0);
    PushLocal(c, kS, true);
    PushLocal(c, kS, false);
    c.Op(Word(VM_OP_ADD, VM_TYPE_VARIABLE, VM_TYPE_VARIABLE));
    PopLocal(c, kS);
    PushLocal(c, kI, true);
    Constant(c, PUSHI, 1);
    c.Op(Word(VM_OP_ADD, VM_TYPE_INT32, VM_TYPE_VARIABLE));
    PopLocal(c, kI);
    c.Branch(VM_OP_B, top);
    c.Patch(exit, static_cast<int32_t>(c.Here()));
    // t = t + 1 where t holds a bool: the sum keeps the bool kind, which only the single steps give.
    c.PushI(1).Op(Word(VM_OP_CONV, VM_TYPE_INT32, VM_TYPE_BOOL)).Op(Word(VM_OP_CONV, VM_TYPE_BOOL, VM_TYPE_VARIABLE));
    PopLocal(c, kT);
    PushLocal(c, kT, true);
    Constant(c, PUSHI, 1);
    c.Op(Word(VM_OP_ADD, VM_TYPE_INT32, VM_TYPE_VARIABLE));
    PopLocal(c, kT);
    c.Run();
    ASSERT_EQ(RValue_Kind(Local(kS)), VALUE_STRING);
    EXPECT_STREQ(Local(kS)->val.string->text, "11111111");
    EXPECT_EQ(RValue_Kind(Local(kT)), VALUE_BOOL);
    EXPECT_EQ(Local(kT)->val.real, 2.0);
}

TEST_F(LocalLoop, RunCutShortByTheEndOfCodeStopsWhereTheSingleStepsStop) {
    // i = 5; push i; push 1; add.i.v; pop.v.v local.i with its reference word cut off: the code ends
    // after the add, whose value is the result, and i keeps 5.
    Code c;
    c.locals = locals;
    SetReal(c, kI, 5);
    PushLocal(c, kI, true);
    Constant(c, PUSHI, 1);
    c.Op(Word(VM_OP_ADD, VM_TYPE_INT32, VM_TYPE_VARIABLE));
    c.Op(Word(VM_OP_POP, VM_TYPE_VARIABLE, VM_TYPE_VARIABLE, 0, TARGET_LOCAL));
    RValue r = c.Run();
    EXPECT_EQ(RValue_Kind(&r), VALUE_REAL);
    EXPECT_EQ(r.val.real, 6);
    EXPECT_EQ(Local(kI)->val.real, 5);

    // The same with the compare-and-branch run: the branch word is missing, the comparison's bool is left.
    Code d;
    d.locals = locals;
    PushLocal(d, kI, true);
    Constant(d, PUSH_INT32, 9);
    d.Op(Word(VM_OP_SET, VM_TYPE_INT32, VM_TYPE_VARIABLE, 1));
    r = d.Run();
    EXPECT_EQ(RValue_Kind(&r), VALUE_BOOL);
    EXPECT_EQ(r.val.real, 1.0);
}

TEST_F(LocalLoop, ArrayElementsReadInALoop) {
    // a[i] = i * 2 for i < 20 (element writes), then s = the sum of a[0..19] (element reads).
    Code c;
    c.locals = locals;
    SetReal(c, kI, 0);
    int32_t top = static_cast<int32_t>(c.Here());
    PushLocal(c, kI, true);
    Constant(c, PUSHI, 20);
    c.Op(Word(VM_OP_SET, VM_TYPE_INT32, VM_TYPE_VARIABLE, 1));
    size_t exit = c.Here();
    c.Branch(VM_OP_BF, 0);
    PushLocal(c, kI, true);
    c.PushI(2).Op(Word(VM_OP_MUL, VM_TYPE_INT32, VM_TYPE_VARIABLE));
    PushLocal(c, kI, true);
    c.Op(Word(VM_OP_CONV, VM_TYPE_VARIABLE, VM_TYPE_INT32));
    c.Var(VM_OP_POP, VM_TYPE_VARIABLE, VM_TYPE_VARIABLE, TARGET_LOCAL, kIndexedRef | kA);
    PushLocal(c, kI, true);
    Constant(c, PUSHI, 1);
    c.Op(Word(VM_OP_ADD, VM_TYPE_INT32, VM_TYPE_VARIABLE));
    PopLocal(c, kI);
    c.Branch(VM_OP_B, top);
    c.Patch(exit, static_cast<int32_t>(c.Here()));
    SetReal(c, kS, 0);
    for (int16_t i = 0; i < 20; i++) {
        PushLocal(c, kS, true);
        c.PushI(i).Var(VM_OP_PUSH, VM_TYPE_VARIABLE, 0, TARGET_LOCAL, kIndexedRef | kA);
        c.Op(Word(VM_OP_ADD, VM_TYPE_VARIABLE, VM_TYPE_VARIABLE));
        PopLocal(c, kS);
    }
    PushLocal(c, kS, true);
    RValue r = c.Run();
    EXPECT_EQ(r.val.real, 380);
    ASSERT_EQ(RValue_Kind(Local(kA)), VALUE_ARRAY);
    EXPECT_EQ(Local(kA)->val.array->owner, Local(kA)) << "a read marks the holder as the array's owner";
}

class SelfLoop : public scripttest::ScriptStateTest {};

// self.<to> = self.<from> + 3, five times, over values of several kinds: reals take the combined run,
// other kinds the single steps, and both must leave what the single steps define.
TEST_F(SelfLoop, InstanceVariableCountersKeepTheirKinds) {
    g_Script.variables.instanceVariableCount = 4;
    g_Script.variables.localVariableMax = 4;
    struct Case {
        uint32_t kind;
        double real;
        int64_t int64;
        int32_t to;
        ConstantForm form;
        double wantReal;
        int64_t wantInt64;
    };
    const Case cases[] = {
        {VALUE_REAL, 10, 0, kS, PUSHI, 25, 0},
        {VALUE_REAL, 10, 0, kS, PUSH_INT32, 25, 0},
        {VALUE_REAL, 10, 0, kT, PUSHI, 13, 0},  // into another variable: the source never changes
        {VALUE_BOOL, 1, 0, kS, PUSHI, 16, 0},
        {VALUE_INT64, 0, 40, kS, PUSH_E, 0, 55},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << k.kind << " into " << k.to << " form " << k.form);
        CInstance* self = AddInstance(100001, 0);
        RValue start{};
        start.kind = k.kind;
        if (k.kind == VALUE_INT64) start.val.int64 = k.int64;
        else start.val.real = k.real;
        ASSERT_TRUE(Variable_SetValue_Direct(self, kS, ARRAY_NO_INDEX, &start));
        KXObjectBase* locals = VM_CreateLocals(4);

        Code c;
        c.self = c.other = self;
        c.locals = locals;
        c.PushI(0).Op(Word(VM_OP_CONV, VM_TYPE_INT32, VM_TYPE_VARIABLE));
        c.Var(VM_OP_POP, VM_TYPE_VARIABLE, VM_TYPE_VARIABLE, TARGET_LOCAL, kPlainRef | kI);
        int32_t top = static_cast<int32_t>(c.Here());
        c.Var(VM_OP_PUSHL, VM_TYPE_VARIABLE, 0, TARGET_LOCAL, kPlainRef | kI);
        c.PushI(5).Op(Word(VM_OP_SET, VM_TYPE_INT32, VM_TYPE_VARIABLE, 1));
        size_t exit = c.Here();
        c.Branch(VM_OP_BF, 0);
        c.Var(VM_OP_PUSH, VM_TYPE_VARIABLE, 0, TARGET_SELF, kPlainRef | kS);
        switch (k.form) {
        case PUSHI: c.Op(Word(VM_OP_PUSHI, VM_TYPE_IMMEDIATE, 0, 0, 3)); break;
        case PUSH_INT32: c.Op(Word(VM_OP_PUSH, VM_TYPE_INT32)).Op(3); break;
        case PUSH_E: c.Op(Word(VM_OP_PUSH, VM_TYPE_IMMEDIATE, 0, 0, 3)); break;
        }
        c.Op(Word(VM_OP_ADD, VM_TYPE_INT32, VM_TYPE_VARIABLE));
        c.Var(VM_OP_POP, VM_TYPE_VARIABLE, VM_TYPE_VARIABLE, TARGET_SELF, kPlainRef | k.to);
        c.Var(VM_OP_PUSHL, VM_TYPE_VARIABLE, 0, TARGET_LOCAL, kPlainRef | kI);
        c.PushI(1).Op(Word(VM_OP_ADD, VM_TYPE_INT32, VM_TYPE_VARIABLE));
        c.Var(VM_OP_POP, VM_TYPE_VARIABLE, VM_TYPE_VARIABLE, TARGET_LOCAL, kPlainRef | kI);
        c.Branch(VM_OP_B, top);
        c.Patch(exit, static_cast<int32_t>(c.Here()));
        c.Run();

        RValue* got = self->GetSlot(k.to - kVariableIdBase);
        EXPECT_EQ(RValue_Kind(got), k.kind);
        if (k.kind == VALUE_INT64) EXPECT_EQ(got->val.int64, k.wantInt64);
        else EXPECT_EQ(got->val.real, k.wantReal);
        KXObjectBase_Free(locals);
    }
}

}  // namespace
