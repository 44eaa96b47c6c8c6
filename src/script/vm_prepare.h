// The prepared form of a code: made once from the loaded words, it tells the loop for every word position
// where to go (the word's handler slot, or a superinstruction that carries out a whole common run of
// instructions at once), how long the instruction there is and the constant a run pushes. The words
// themselves stay as loaded: the disassembler, line tables, breakpoints and the debugger read them.
//
// Each step is 16 bytes. Beside its handler and length it holds how far its run reaches and the span of the
// step it falls through to, so the loop finds the next step without first reading the current one, and the
// run's operands decoded once: the int32 constant, the locals' slot numbers, the branch target (checked once,
// here), and for a compare-and-branch whether the branch is taken on each outcome. A superinstruction whose
// values are not the common kinds runs only its first instruction and leaves pc on its run's last instruction,
// as single steps do. While a debugger is connected the loop decodes the words directly.
#pragma once
#include <cstdint>

// Where the loop goes for a step. Below kStepFirstSuper: the handler slot (low five bits of the opcode).
// The superinstructions are named from the instructions of their run, first to last.
enum VMStepLabel : uint8_t {
    kStepFirstSuper = 32,
    // push.v local; push.v local; add.v.v; pop.v.v local
    kStepPushLocal_PushLocal_AddVV_PopLocal = kStepFirstSuper,
    // push.v local; push int32 constant; add.i.v; pop.v.v local
    kStepPushLocal_PushInt_AddIV_PopLocal,
    // push.v local; push int32 constant; set.i.v <comparison>; bt/bf
    kStepPushLocal_PushInt_SetIV_Branch,
    // push.v self.x; push int32 constant; add.i.v; pop.v.v self.x
    kStepPushSelf_PushInt_AddIV_PopSelf,
    // push.v local; push.d constant; mul.d.v, add.d.v or sub.d.v (or push.l and the .l.v forms, with
    // kStepInt64Constant)
    kStepPushLocal_PushDouble_ArithDV,
    // set.<type>.v <comparison>; bt/bf (whatever pushed the operands)
    kStepSet_Branch,
    // push.v local; conv.v.i; push.v local[] (an element of a local array, indexed by a local)
    kStepPushLocal_ConvVI_PushElement,
    // push.v local; conv.v.i; pop.v.v local[] (the value below the run into an element)
    kStepPushLocal_ConvVI_PopElement,
    // add.v.v, sub.v.v or mul.v.v; pop.v.v local
    kStepArithVV_PopLocal,
    // push int32 constant; push.v local[] (an element of a local array at a constant index)
    kStepPushInt_PushElement,
    // push int32 constant; pop.v.v local[] (the value below the run into an element at a constant index)
    kStepPushInt_PopElement,
    // push int32 constant; add.i.v, sub.i.v or mul.i.v (with the variable below the run)
    kStepPushInt_ArithIV,
    // push.v self.<built-in variable>; push int32 constant; set.i.v <comparison>; bt/bf
    kStepPushBuiltin_PushInt_SetIV_Branch,
    // push.v self.<built-in variable>; push int32 constant; add.i.v, sub.i.v or mul.i.v (then a call.i,
    // kStepThenCall)
    kStepPushBuiltin_PushInt_ArithIV,
    // push.v local; push.v local (where the second push starts no run of its own)
    kStepPushLocal_PushLocal,
    // push.v local, then the runs above that start with a local push and leave one value more or less
    kStepPushLocal_PushLocal_PushDouble_ArithDV,
    kStepPushLocal_PushLocal_ConvVI_PushElement,
    kStepPushLocal_PushLocal_ConvVI_PopElement,
    // push.v self.<built-in variable> alone (where no run starts with it; then a ret.v, kStepThenReturn)
    kStepPushBuiltin,
    // push.v local; push.d or push.l constant; set.d.v or set.l.v <comparison>; bt/bf (kStepInt64Constant
    // for push.l)
    kStepPushLocal_PushWide_Set_Branch,
    // push.v local; push.v local; set.v.v <comparison>; bt/bf
    kStepPushLocal_PushLocal_Set_Branch,
    // push.v local; push.s constant; set.s.v <comparison>; bt/bf
    kStepPushLocal_PushString_Set_Branch,
    // push.v local; conv.v.b; bt/bf (a branch on a local's truth)
    kStepPushLocal_ConvVB_Branch,
    // set.<type>.<type> <comparison>; conv.b.v; pop.v.v local (a comparison's outcome kept in a local)
    kStepSet_ConvBV_PopLocal,
    // push int32 constant; div.i.i, rem.i.i or mod.i.i (with the int32 below the run)
    kStepPushInt_DivisionII,
    // push.v local; push int32 constant (where the second push starts no run of its own)
    kStepPushLocal_PushInt,
    // push int32 constant; div.i.i, rem.i.i or mod.i.i; conv.i.v (the quotient or remainder as a value)
    kStepPushInt_DivisionII_ConvIV,
    // push.v local; push int32 constant; set.i.v <comparison>; conv.b.v; pop.v.v local
    kStepPushLocal_PushInt_SetIV_ConvBV_PopLocal,
    // push.v local; push.v local; add/sub/mul/mod.v.v; push.v local; set.v.v <comparison>; bt/bf (a product
    // of two locals against a third, say)
    kStepPushLocal_PushLocal_ArithVV_PushLocal_Set_Branch,
    // push.v local; push.v local; add/sub/mul/mod.v.v; push.v local; add/sub/mul.v.v; pop.v.v local (the
    // destination's slot number in `constant`)
    kStepPushLocal_PushLocal_ArithVV_PushLocal_ArithVV_PopLocal,
    // push.v local; push.v local; add/sub/mul/mod.v.v; push int32 constant; set.i.v <comparison>; bt/bf
    kStepPushLocal_PushLocal_ArithVV_PushInt_SetIV_Branch,
    // push.v local; push.s constant; add.s.v; pop.v.v local (a text joined onto a local)
    kStepPushLocal_PushString_AddSV_PopLocal,
    // push.v local; conv.v.i; push int32 constant; div.i.i, rem.i.i or mod.i.i; conv.i.v (a local's int32
    // divided by a constant, as a value)
    kStepPushLocal_ConvVI_PushInt_DivisionII_ConvIV,
    // push.v local, then the run above
    kStepPushLocal_PushLocal_ConvVI_PushInt_DivisionII_ConvIV,
    kStepLabelCount
};

// Locals a run names are kept as their slot numbers; runs are made only for the first slots, the ones
// the loop's slot cache covers.
constexpr int32_t kStepLocalSlots = 16;

enum VMStepFlags : uint8_t {
    // The run is followed by an unconditional branch, which the step takes too (to `target`).
    kStepThenBranch = 1,
    // The run (whose value is the last argument) ends in a call (call.i), or its value is returned (ret.v):
    // the step goes on into that instruction's own handling.
    kStepThenCall = 2,
    kStepThenReturn = 4,
    // The run's 8-byte constant is an int64 (push.l), not a double.
    kStepInt64Constant = 8,
};
// A compare-and-branch run keeps, from this bit of its flags up, whether its branch is taken for each
// outcome of the comparison: bit 0 less, bit 1 equal (within the epsilon), bit 2 greater.
constexpr uint32_t kStepTakenShift = 4;

// One word position of the code. A run's operands are decoded here once: its locals' slot numbers, its
// constant, and where its branch goes.
struct VMStep {
    uint8_t label;     // VMStepLabel or handler slot
    uint8_t length;    // bytes of the instruction at this position; 0: its operand runs past the code's end
    uint8_t span;      // bytes of the whole run a superinstruction covers (the instruction's own otherwise)
    uint8_t nextSpan;  // the span of the step this one falls through to (0 when none: the code ends)
    int32_t constant;  // the int32 constant a superinstruction's run pushes (or the index of its text)
    int32_t target;    // where the run's own branch, or the branch after it, goes: a whole instruction or the end
    // slot numbers of the locals the run names, in the order they appear (for a run that starts with a
    // built-in variable of self: 1 + the argument it reads, 0 when it reads none)
    uint8_t local[3];
    uint8_t flags;     // VMStepFlags
};
static_assert(sizeof(VMStep) == 16, "a step is two words of the prepared form");

// The steps of one code, for the positions 4*k from its start (instructions are whole words long and
// branches move by whole words, so code entered at a word boundary never reaches other positions).
struct VMPrepared {
    const uint8_t* bytes = nullptr;  // the words it was made from
    int32_t size = 0;
    int32_t count = 0;  // steps
    VMStep* steps = nullptr;  // count steps, then one of length 0 at the code's end
    uint32_t argumentLayout = 0;  // the built-in table's layout it read the arguments' numbers from
};

// Prepares the words at bytes (size bytes). Never null.
VMPrepared* VM_Prepare(const uint8_t* bytes, int32_t size);
void VM_FreePrepared(VMPrepared* prepared);
