// Whole runs of hand-assembled code: results, branches, loops, stack growth and the end of code.
#include <cstring>
#include <memory>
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

// Runs `words` laid from byte `entry` of a block that ends with them (nothing past it), through the prepared
// form (entered on a word boundary), the loop without one, each word by its handler (entered off one), or the
// debug loop; the result.
enum class LoopPath { Prepared, Decoded, Debug };
RValue RunExactBlock(const std::vector<uint32_t>& words, LoopPath path) {
    const int32_t entry = path == LoopPath::Decoded ? 2 : 0;
    const size_t size = static_cast<size_t>(entry) + 4 * words.size();
    std::unique_ptr<uint8_t[]> block(new uint8_t[size]);
    memset(block.get(), 0, size);
    for (size_t i = 0; i < words.size(); i++) VM_WriteU32(block.get() + entry + 4 * i, words[i]);
    VMCodeView view{nullptr, block.get(), static_cast<int32_t>(size), entry, "csl_test", nullptr, nullptr};
    RValue result{};
    RValue_SetUndefined(&result);
    g_Script.run.debuggerConnected = path == LoopPath::Debug;
    VM_RunView(view, nullptr, nullptr, &result, nullptr, 0, nullptr, 0, nullptr);
    g_Script.run.debuggerConnected = 0;
    return result;
}

TEST(VmLoop, AnInstructionThatReadsAnOperandItDoesNotCarryEndsTheCode) {
    // Each handler here reads operand bytes its form does not carry: as the code's last instruction they
    // would lie past the code, before others they would be theirs. Every loop ends the code at it, with
    // what was pushed before it as the result.
    const struct {
        const char* name;
        uint32_t word;
    } cases[] = {
        {"opcode 0, a double push without the operand bit", 0x00000000u},
        {"push.d without the operand bit", Word(VM_OP_PUSH, VM_TYPE_DOUBLE) & ~0x40000000u},
        {"push.e without the operand bit", Word(VM_OP_PUSH, VM_TYPE_INT64) & ~0x40000000u},
        {"push.i without the operand bit", Word(VM_OP_PUSH, VM_TYPE_INT32) & ~0x40000000u},
        {"push.s without the operand bit", Word(VM_OP_PUSH, VM_TYPE_STRING) & ~0x40000000u},
        {"pushglb without the operand bit", Word(VM_OP_PUSHG, VM_TYPE_VARIABLE) & ~0x40000000u},
        {"call.i without the operand bit", Word(VM_OP_CALL, VM_TYPE_INT32) & ~0x40000000u},
        {"pushloc of a type that carries no operand", Word(VM_OP_PUSHL, VM_TYPE_IMMEDIATE)},
    };
    const uint32_t push7 = Word(VM_OP_PUSHI, VM_TYPE_IMMEDIATE, 0, 0, 7);
    const uint32_t push9 = Word(VM_OP_PUSHI, VM_TYPE_IMMEDIATE, 0, 0, 9);
    for (const auto& c : cases) {
        for (LoopPath path : {LoopPath::Prepared, LoopPath::Decoded, LoopPath::Debug}) {
            SCOPED_TRACE(testing::Message() << c.name << ", loop " << static_cast<int>(path));
            for (const std::vector<uint32_t>& words : {std::vector<uint32_t>{push7, c.word}, {push7, c.word, push9, push9}}) {
                RValue r = RunExactBlock(words, path);
                EXPECT_EQ(RValue_Kind(&r), VALUE_REAL) << words.size() << " words";
                EXPECT_EQ(r.val.real, 7) << words.size() << " words";
                RValue_Free(&r);
            }
        }
    }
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
