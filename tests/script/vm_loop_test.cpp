// Whole runs of hand-assembled code: results, branches, loops, stack growth and the end of code.
#include <vector>

#include "vm_fixture.h"

using namespace vmtest;

namespace {

TEST(VmLoop, ResultIsTheValueLeftOnTop) {
    RValue r = Code().PushD(2.5).Op(Word(VM_OP_CONV, VM_TYPE_DOUBLE, VM_TYPE_VARIABLE)).Run();
    EXPECT_EQ(RValue_Kind(&r), VALUE_REAL);
    EXPECT_EQ(r.val.real, 2.5);

    r = Code().PushI(7).Run();
    EXPECT_EQ(RValue_Kind(&r), VALUE_REAL) << "a typed entry becomes a value";
    EXPECT_EQ(r.val.real, 7);

    r = Code().PushI(7).Op(Word(VM_OP_POPZ, VM_TYPE_INT32)).Run();
    EXPECT_EQ(RValue_Kind(&r), VALUE_UNDEFINED) << "nothing above the bottom frame leaves the result alone";

    r = Code().PushD(1).Op(Word(VM_OP_RET, VM_TYPE_DOUBLE)).PushD(99).Run();
    EXPECT_EQ(r.val.real, 1) << "ret at depth 0 ends the code with the top entry";

    r = Code().PushD(1).Op(Word(VM_OP_EXIT, VM_TYPE_INT32)).PushD(99).Run();
    EXPECT_EQ(RValue_Kind(&r), VALUE_UNDEFINED) << "exit at depth 0 leaves no result";
}

TEST(VmLoop, CountingLoopWithBranches) {
    // acc = 0; i = 0; while (i < 1000) { acc += i * 0.5; i += 1 }  kept on the stack as [i, acc].
    Code c;
    c.PushD(0).PushD(0);  // acc, i (i on top)
    size_t top = c.Here();
    c.Op(Word(VM_OP_DUP, VM_TYPE_DOUBLE, 0, 0, 0));  // acc i i
    c.PushD(1000);
    c.Op(Word(VM_OP_SET, VM_TYPE_DOUBLE, VM_TYPE_DOUBLE, 1));  // i < 1000
    size_t exitBranch = c.Here();
    c.Branch(VM_OP_BF, 0);
    // Stack top first: [i, acc].
    c.Op(Word(VM_OP_DUP, VM_TYPE_DOUBLE, 0, 0, 0));                    // [i, i, acc]
    c.PushD(0.5).Op(Word(VM_OP_MUL, VM_TYPE_DOUBLE, VM_TYPE_DOUBLE));  // [h, i, acc]
    c.Op(Word(VM_OP_POP, VM_TYPE_IMMEDIATE, VM_TYPE_DOUBLE, 0, 2));    // [i, h, acc]
    c.Op(Word(VM_OP_POP, VM_TYPE_IMMEDIATE, VM_TYPE_DOUBLE, 0, 4));    // [h, acc, i]
    c.Op(Word(VM_OP_ADD, VM_TYPE_DOUBLE, VM_TYPE_DOUBLE));             // [acc', i]
    c.Op(Word(VM_OP_POP, VM_TYPE_IMMEDIATE, VM_TYPE_DOUBLE, 0, 2));    // [i, acc']
    c.PushD(1).Op(Word(VM_OP_ADD, VM_TYPE_DOUBLE, VM_TYPE_DOUBLE));  // acc' i+1
    c.Branch(VM_OP_B, static_cast<int32_t>(top));
    c.Patch(exitBranch, static_cast<int32_t>(c.Here()));
    c.Op(Word(VM_OP_POPZ, VM_TYPE_DOUBLE));
    c.Op(Word(VM_OP_CONV, VM_TYPE_DOUBLE, VM_TYPE_VARIABLE));
    RValue r = c.Run();
    EXPECT_EQ(r.val.real, 0.5 * 999 * 1000 / 2);
}

TEST(VmLoop, StackGrowsPastItsFirstBlock) {
    // 3000 doubles pushed, then summed back down: 24000 bytes, more than the first block.
    Code c;
    c.PushD(0);
    for (int i = 1; i <= 3000; i++) c.PushD(i);
    for (int i = 1; i <= 3000; i++) c.Op(Word(VM_OP_ADD, VM_TYPE_DOUBLE, VM_TYPE_DOUBLE));
    c.Op(Word(VM_OP_CONV, VM_TYPE_DOUBLE, VM_TYPE_VARIABLE));
    RValue r = c.Run();
    EXPECT_EQ(r.val.real, 3000.0 * 3001 / 2);
}

TEST(VmLoop, HandlerSlotComesFromTheLowFiveBits) {
    // Opcode 0x25 runs slot 5's handler (pop): here its exchange form, a no-op exchange of distance 0.
    RValue r = Code().PushD(4).Op(0x25000000u | VM_TYPE_IMMEDIATE << 16).Op(Word(VM_OP_CONV, 0, VM_TYPE_VARIABLE)).Run();
    EXPECT_EQ(r.val.real, 4);
}

TEST(VmLoop, CodeThatRunsOffItsEndOrBranchesOutsideEnds) {
    // A branch far outside the code and an operand cut off by the end both end the run cleanly.
    RValue r = Code().PushD(3).Op(Word(VM_OP_CONV, 0, VM_TYPE_VARIABLE)).Branch(VM_OP_B, -100000).Run();
    EXPECT_EQ(RValue_Kind(&r), VALUE_UNDEFINED);
    Code cut;
    cut.Op(Word(VM_OP_PUSH, VM_TYPE_DOUBLE));  // its 8 operand bytes are missing
    r = cut.Run();
    EXPECT_EQ(RValue_Kind(&r), VALUE_UNDEFINED);
}

TEST(VmLoop, BranchCounterPumpsMessages) {
    uint32_t before = g_Script.vm.branchCounter;
    Code c;
    c.PushI(0).Op(Word(VM_OP_POPZ, VM_TYPE_INT32));
    for (int i = 0; i < 10; i++) c.Branch(VM_OP_B, static_cast<int32_t>(c.Here() + 1));
    c.Run();
    EXPECT_EQ(g_Script.vm.branchCounter - before, 10u);
}

}  // namespace
