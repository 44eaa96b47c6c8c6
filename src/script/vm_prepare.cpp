// Preparing code for the loop: each word position gets its handler slot and instruction length, and runs of
// instructions that compiled loops repeat get a superinstruction, decided here once rather than by looking
// at the following words each time the loop passes.
#include "script/vm_prepare.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>
#include <vector>

#include "platform/memory.h"
#include "script/bytecode.h"
#include "script/builtin_variables.h"
#include "script/script_state.h"
#include "script/vm.h"
#include "script/vm_operands.h"

namespace {

// Function ids of scripts called by number: the script's number from the base (the id past the last is
// script_execute's own).
constexpr uint32_t kScriptIdBase = 100000;
constexpr uint32_t kScriptIdCount = 399999;

constexpr uint32_t kRefMask = 0xE0000000u;
constexpr uint32_t kRefPlain = 0xA0000000u;  // a whole numbered variable, the target in the word
constexpr uint32_t kRefIndexed = 0x20000000u;  // an element: the index on the stack, the target in the word
constexpr uint32_t kRefPlainOnStack = 0x80000000u;  // a whole numbered variable, the target on the stack

// The length of an instruction by the rule, for each opcode and first data type of its word (all that the rule
// reads of it): looked up once for every word position.
constexpr std::array<uint8_t, 256 * 16> kInstructionLengths = [] {
    std::array<uint8_t, 256 * 16> lengths{};
    for (uint32_t op = 0; op < 256; op++)
        for (uint32_t type = 0; type < 16; type++)
            lengths[op << 4 | type] = static_cast<uint8_t>(VM_InstructionLength(op << 24 | type << 16));
    return lengths;
}();

struct Reader {
    const uint8_t* bytes;
    int32_t size;
    // The steps, whose lengths are all filled in before anything else is read (count steps and the one past the
    // last word).
    const VMStep* steps;
    int32_t count;
    // The positions q where a whole word lies are those below this, taken unsigned (so that none below 0 is).
    uint32_t wordsEnd;

    Reader(const uint8_t* b, int32_t s, const VMStep* st, int32_t c)
        : bytes(b), size(s), steps(st), count(c), wordsEnd(s >= 4 ? static_cast<uint32_t>(s - 3) : 0) {}

    // The word at q, false past the end.
    bool Word(int32_t q, uint32_t* w) const {
        if (static_cast<uint32_t>(q) >= wordsEnd) return false;
        *w = VM_ReadU32(bytes + q);
        return true;
    }
    // The word at q and the one after it (its reference or operand), false past the end.
    bool Words(int32_t q, uint32_t* w, uint32_t* next) const { return Word(q, w) && Word(q + 4, next); }
    // The word at q, 0 past the end.
    uint32_t At(int32_t q) const { return static_cast<uint32_t>(q) < wordsEnd ? VM_ReadU32(bytes + q) : 0; }
    // Bytes of the instruction at q; 0 when it, or its operand, runs past the end, or it cannot run.
    int32_t LengthOfWord(int32_t q) const {
        uint32_t w;
        if (!Word(q, &w)) return 0;
        const int32_t length = kInstructionLengths[(w >> 24) << 4 | VM_WordType1(w)];
        return length <= size - q ? length : 0;
    }
    // The same, as the step at q keeps it.
    int32_t Length(int32_t q) const {
        if (static_cast<uint32_t>(q) > static_cast<uint32_t>(4 * count) || (q & 3)) return LengthOfWord(q);
        return steps[q / 4].length;
    }
};

// The opcode and both data types of the word at q (its upper half), 0 past the end.
inline uint32_t Form(const Reader& r, int32_t q) { return r.At(q) >> 16; }

constexpr uint32_t FormOf(uint8_t op, uint32_t type1, uint32_t type2) {
    return static_cast<uint32_t>(op) << 8 | type2 << 4 | type1;
}
constexpr uint32_t kPopVarVar = FormOf(kOpPop, kTypeVariable, kTypeVariable);
constexpr uint32_t kPopIntVar = FormOf(kOpPop, kTypeInt32, kTypeVariable);  // the value on top, the index below
constexpr uint32_t kRefClearConfigurable = 1u << 28;  // pop.i.v: the value stored loses its configurable bit
constexpr uint32_t kAddIntVar = FormOf(kOpAdd, kTypeInt32, kTypeVariable);
constexpr uint32_t kSubIntVar = FormOf(kOpSub, kTypeInt32, kTypeVariable);
constexpr uint32_t kSetIntVar = FormOf(kOpSet, kTypeInt32, kTypeVariable);
constexpr uint32_t kSetVarVar = FormOf(kOpSet, kTypeVariable, kTypeVariable);
constexpr uint32_t kSetStringVar = FormOf(kOpSet, kTypeString, kTypeVariable);
constexpr uint32_t kConvVarInt = FormOf(kOpConv, kTypeVariable, kTypeInt32);
constexpr uint32_t kConvIntVar = FormOf(kOpConv, kTypeInt32, kTypeVariable);

// The id of the variable a reference names (for a local, kVariableIdBase and its slot number).
constexpr int32_t RefId(uint32_t ref) { return static_cast<int32_t>(ref & 0x0FFFFFFF); }

constexpr bool IsBranchIf(uint8_t op) { return op == kOpBranchTrue || op == kOpBranchFalse; }

// Whether byte op (an opcode or a label) is one of Ops: one load of a table made at compile time.
template <uint8_t... Ops>
constexpr std::array<bool, 256> kOneOf = [] {
    std::array<bool, 256> table{};
    ((table[Ops] = true), ...);
    return table;
}();
template <uint8_t... Ops>
inline bool OneOf(uint8_t op) { return kOneOf<Ops...>[op]; }

// Whether a form (a word's upper half) is one of Ops of data types type1 and type2 (first and second).
template <uint8_t... Ops>
bool IsOp(uint32_t form, uint32_t type1, uint32_t type2) {
    return (form & 0xFF) == (type2 << 4 | type1) && OneOf<Ops...>(static_cast<uint8_t>(form >> 8));
}
// The same of the word at q, with no sub-op.
template <uint8_t... Ops>
bool IsPlainOp(const Reader& r, int32_t q, uint32_t type1, uint32_t type2) {
    uint32_t w;
    return r.Word(q, &w) && !(w & 0xFF00u) && IsOp<Ops...>(w >> 16, type1, type2);
}

// The slot number of the local a reference names, when a slot index holds it.
inline bool LocalSlot(uint32_t ref, uint8_t* slot) {
    const int32_t n = RefId(ref) - kVariableIdBase;
    if (n < 0 || n >= kStepLocalSlots) return false;
    *slot = static_cast<uint8_t>(n);
    return true;
}

// A push of a whole numbered local (either form), 8 bytes, whose slot a slot index holds.
inline bool IsLocalPush(const Reader& r, int32_t q, uint8_t* slot) {
    uint32_t w, ref;
    if (!r.Words(q, &w, &ref) || VM_WordType1(w) != kTypeVariable) return false;
    const bool local = VM_WordOpcode(w) == kOpPushLocal ||
                       (VM_WordOpcode(w) == kOpPush && VM_WordImmediate(w) == TARGET_LOCAL && (ref & kRefMask) == kRefPlain);
    return local && LocalSlot(ref, slot);
}

// A push of an int32 constant (the immediate forms and the int32 operand form): its length, 0 otherwise.
inline int32_t ConstantPush(const Reader& r, int32_t q, int32_t* k) {
    const uint32_t w = r.At(q), type = VM_WordType1(w);
    const uint8_t op = VM_WordOpcode(w);
    if (op == kOpPushI || (op == kOpPush && type == kTypeImmediate)) {
        *k = VM_WordImmediate(w);
        return 4;
    }
    uint32_t operand;
    if (op == kOpPush && type == kTypeInt32 && r.Word(q + 4, &operand)) {
        *k = static_cast<int32_t>(operand);
        return 8;
    }
    return 0;
}

// pop.v.v (or the pop of another value type) into a whole numbered variable of a target (8 bytes), its
// reference in *ref.
inline bool IsPlainPop(const Reader& r, int32_t q, int32_t target, uint32_t* ref, uint32_t form = kPopVarVar) {
    uint32_t w;
    return r.Words(q, &w, ref) && (w >> 16) == form && VM_WordImmediate(w) == target && (*ref & kRefMask) == kRefPlain;
}

// pop.v.v (or ...) into a whole numbered local a slot index holds (8 bytes).
inline bool IsLocalPop(const Reader& r, int32_t q, uint8_t* slot, uint32_t form = kPopVarVar) {
    uint32_t ref;
    return IsPlainPop(r, q, TARGET_LOCAL, &ref, form) && LocalSlot(ref, slot);
}

// A bool on top kept in a local a slot index holds, at q: conv.b.v and pop.v.v, or pop.v.b (which `typed` tells,
// with the step's op[1]). The bytes it takes, 0 for none.
inline int32_t BoolKeptInLocal(const Reader& r, int32_t q, uint8_t* slot, uint8_t* typed) {
    uint32_t w;
    if (!r.Word(q, &w)) return 0;
    *typed = IsLocalPop(r, q, slot, FormOf(kOpPop, kTypeVariable, kTypeBool));
    if (*typed) return 8;
    return (w >> 16) == FormOf(kOpConv, kTypeBool, kTypeVariable) && IsLocalPop(r, q + 4, slot) ? 12 : 0;
}

// A push (or pop.v.v, for `op` kOpPop) of an element of a local a slot index holds, the index on the stack.
bool IsLocalElement(const Reader& r, int32_t q, uint8_t op, uint8_t* slot, uint32_t popForm = kPopVarVar) {
    uint32_t w, ref;
    if (!r.Words(q, &w, &ref)) return false;
    const bool form = op == kOpPop ? (w >> 16) == popForm && !(popForm == kPopIntVar && (ref & kRefClearConfigurable))
                                   : VM_WordOpcode(w) == kOpPush && VM_WordType1(w) == kTypeVariable;
    return form && VM_WordImmediate(w) == TARGET_LOCAL && (ref & kRefMask) == kRefIndexed && LocalSlot(ref, slot);
}

// An operation of a variable with the int32 entry above it that the loop carries out on a real at once: add,
// sub or mul, or a plain (no sub-op) and, or, xor, shl, shr, div, rem or mod.
bool IsIntConstantOp(const Reader& r, int32_t q) {
    return IsOp<kOpAdd, kOpSub, kOpMul>(Form(r, q), kTypeInt32, kTypeVariable) ||
           IsPlainOp<kOpAnd, kOpOr, kOpXor, kOpShl, kOpShr, kOpDiv, kOpRem, kOpMod>(r, q, kTypeInt32, kTypeVariable);
}

// add, sub or mul (or with `mod` also mod) .v.v, with no sub-op.
bool IsVariableArith(const Reader& r, int32_t q, bool mod) {
    return IsPlainOp<kOpAdd, kOpSub, kOpMul>(r, q, kTypeVariable, kTypeVariable) ||
           (mod && IsPlainOp<kOpMod>(r, q, kTypeVariable, kTypeVariable));
}

// div, rem or mod of two int32 entries, by the form of its word.
bool IsIntDivision(uint32_t form) { return IsOp<kOpDiv, kOpRem, kOpMod>(form, kTypeInt32, kTypeInt32); }

// push.d or push.l (12 bytes) at q.
bool IsWidePush(const Reader& r, int32_t q) {
    const uint32_t w = r.At(q);
    return VM_WordOpcode(w) == kOpPush && r.Length(q) == 12 &&
           (VM_WordType1(w) == kTypeDouble || VM_WordType1(w) == kTypeInt64);
}

// A comparison (1..6) of two entries that can hold a number the loop compares in place: of the data types double,
// int32, int64 or variable.
bool IsNumberSet(const Reader& r, int32_t q) {
    constexpr uint32_t kNumberTypes = 1u << kTypeDouble | 1u << kTypeInt32 | 1u << kTypeInt64 | 1u << kTypeVariable;
    const uint32_t w = r.At(q), comparison = (w >> 8) & 0xF;
    return VM_WordOpcode(w) == kOpSet && comparison >= 1 && comparison <= 6 && (kNumberTypes >> VM_WordType1(w) & 1) &&
           (kNumberTypes >> VM_WordType2(w) & 1);
}

// not.b.b at q, and those after it: their bytes, 0 for none.
inline int32_t BoolNots(const Reader& r, int32_t q) {
    int32_t p = q;
    while (p - q < 12 && IsPlainOp<kOpNot>(r, p, kTypeBool, kTypeBool)) p += 4;
    return p - q;
}
// Whether a number of bytes of not.b.b's negates.
constexpr bool Negates(int32_t nots) { return nots & 4; }

int32_t JoinEnd(const Reader& r, int32_t q, uint8_t* hops);

// A comparison at q (1..6) whose outcome, perhaps negated by not.b.b (bit 1 of `typed` then), is kept in a local
// (BoolKeptInLocal): the bytes of all, 0 for none. With `join`, the keep may lie where a b after the comparison
// goes (the ends of && or || meeting): then the step gets kStepJoinBranch, the keep's place and count of b's less
// one as JoinedBranchIf gives them, and the keep's bytes in wide[5]; the bytes are those up to the b.
int32_t ComparisonKeptInLocal(const Reader& r, int32_t q, uint8_t* slot, uint8_t* typed, VMStep* join = nullptr) {
    const uint32_t comparison = (r.At(q) >> 8) & 0xFF;
    if (comparison < 1 || comparison > 6) return 0;
    const int32_t nots = BoolNots(r, q + 4);
    int32_t kept = BoolKeptInLocal(r, q + 4 + nots, slot, typed), at, after = 0;
    uint8_t hops;
    if (!kept && join && (at = JoinEnd(r, q + 4 + nots, &hops)) > 0) {
        after = BoolNots(r, at);
        const int32_t keep = BoolKeptInLocal(r, at + after, slot, typed);
        if (!keep) return 0;
        join->flags = kStepJoinBranch;
        memcpy(join->wide, &at, 4);
        join->wide[4] = static_cast<uint8_t>(hops - 1);  // (the branches counted: no bt or bf at its end)
        join->wide[5] = static_cast<uint8_t>(after + keep);
        kept = 4;  // the b
    }
    if (!kept) return 0;
    *typed = static_cast<uint8_t>(*typed | (Negates(nots + after) ? 2 : 0));
    return 4 + nots + kept;
}

// Where the branch word at q goes: false unless a whole instruction of the code starts there, or the
// code ends there (the loop checks a run's target only for the end).
bool BranchTarget(const Reader& r, int32_t q, int32_t* target) {
    uint32_t w = 0;
    r.Word(q, &w);
    *target = q + 4 * VM_WordBranchOffset(w);
    return *target >= 0 && (*target == r.size || r.Length(*target) > 0);
}

// bt or bf at q to a place BranchTarget takes (*target written once the word is one): its opcode, 0 for none.
uint8_t BranchIf(const Reader& r, int32_t q, int32_t* target) {
    uint32_t w;
    return r.Word(q, &w) && IsBranchIf(VM_WordOpcode(w)) && BranchTarget(r, q, target) ? VM_WordOpcode(w) : 0;
}

// Where a b at q goes, through the b's there: the first other instruction, -1 for none (or for more than eight
// b's); their count in *hops.
int32_t JoinEnd(const Reader& r, int32_t q, uint8_t* hops) {
    int32_t at = q;
    for (*hops = 0; *hops < 8 && VM_WordOpcode(r.At(at)) == kOpBranch && r.Length(at) == 4; ++*hops)
        if (!BranchTarget(r, at, &at)) return -1;
    return *hops && VM_WordOpcode(r.At(at)) != kOpBranch ? at : -1;
}

// bt or bf at q as BranchIf takes it, or, where `join`, a b at q to one, perhaps through the b's of the joins
// around it (a && or || whose outcome is tested where its ends meet): then `then` gets kStepJoinBranch, the tested
// branch's place goes to the first four bytes of `wide` and the count of b's to wide[4]. Its opcode, 0 for none.
uint8_t JoinedBranchIf(const Reader& r, int32_t q, int32_t* target, bool join, uint8_t* then, VMStep* step) {
    uint8_t hops;
    *then = 0;
    if (const uint8_t branch = BranchIf(r, q, target); branch || !join) return branch;
    const int32_t at = JoinEnd(r, q, &hops);
    const uint8_t branch = at > 0 ? BranchIf(r, at, target) : 0;
    if (branch) {
        *then = kStepJoinBranch;
        memcpy(step->wide, &at, 4);
        step->wide[4] = hops;
    }
    return branch;
}

// The taken mask of a comparison (1..6) and the branch after it, by outcome: less, equal, greater.
uint8_t TakenMask(uint32_t comparison, uint8_t branch) {
    static constexpr uint8_t kTrueOn[7] = {0, 0b001, 0b011, 0b010, 0b101, 0b110, 0b100};
    const uint8_t mask = kTrueOn[comparison];
    return static_cast<uint8_t>((branch == kOpBranchFalse ? ~mask & 7u : mask) << kStepTakenShift);
}

// Gives the step a single form's label: true, for the matchers to return.
bool SetSingle(VMStep* step, uint32_t label) {
    step->label = static_cast<uint8_t>(label);
    return true;
}
bool SetSingle(VMStep* step, uint32_t label, int32_t constant) {
    step->constant = constant;
    return SetSingle(step, label);
}

// Gives the step the run's label and span (and its constant): true, for the matchers to return.
bool SetRun(VMStep* step, VMStepLabel label, int32_t span) {
    static_assert(kStepLabelCount <= 256, "labels are one byte");
    step->label = label;
    step->span = static_cast<uint8_t>(span);  // the longest run is a few dozen bytes
    return true;
}
bool SetRun(VMStep* step, VMStepLabel label, int32_t span, int32_t constant) {
    step->constant = constant;
    return SetRun(step, label, span);
}

// After a push of a local, at q: the rest of PushLocal_ConvVD_ConvDV_PopLocal or PushLocal_ConvVL_ConvLV_PopLocal.
bool MatchLocalConversion(const Reader& r, int32_t q, VMStep* step) {
    uint32_t w;
    if (!r.Word(q, &w) || (w & 0xFF00u)) return false;
    const uint32_t form = w >> 16;
    const bool real = form == FormOf(kOpConv, kTypeVariable, kTypeDouble);
    if (!real && form != FormOf(kOpConv, kTypeVariable, kTypeInt64)) return false;
    return IsPlainOp<kOpConv>(r, q + 4, (form >> 4) & 0xF, kTypeVariable) && IsLocalPop(r, q + 8, &step->local[1]) &&
           SetRun(step, real ? kStepPushLocal_ConvVD_ConvDV_PopLocal : kStepPushLocal_ConvVL_ConvLV_PopLocal, 24);
}

// and.b.b, or.b.b or xor.b.b, then conv.b.v and pop.v.v into a local a slot index holds, at q.
bool IsBoolOpKeptInLocal(const Reader& r, int32_t q, uint8_t* slot) {
    return IsPlainOp<kOpAnd, kOpOr, kOpXor>(r, q, kTypeBool, kTypeBool) &&
           Form(r, q + 4) == FormOf(kOpConv, kTypeBool, kTypeVariable) && IsLocalPop(r, q + 8, slot);
}

// A run from q whose last instructions, from q3, are `set.<type>.v <comparison>; bt/bf` (set.i.v unless
// given; a not.b.b between them turns the branch's sense) comparing with the constant the run pushes (k, when it
// fits in the step): step gets the label, the constant, the branch target, the taken mask and the branch as
// taken on the comparison's outcome.
bool MatchCompareBranch(const Reader& r, int32_t q, int32_t q3, int32_t k, VMStepLabel label, VMStep* step,
                        uint32_t setForm = kSetIntVar) {
    uint32_t w3;
    int32_t target;
    if (Form(r, q3) != setForm || !r.Word(q3, &w3)) return false;
    const uint32_t comparison = (w3 >> 8) & 0xF;
    const int32_t negated = BoolNots(r, q3 + 4);
    uint8_t then;
    const bool join = OneOf<kStepPushLocal_PushLocal_Set_Branch, kStepPushVar_PushVar_Set_Branch,
                            kStepPushLocal_PushInt_SetIV_Branch>(label);
    uint8_t branch = comparison >= 1 && comparison <= 6 ? JoinedBranchIf(r, q3 + 4 + negated, &target, join, &then, step) : 0;
    if (!branch) return false;
    if (Negates(negated)) branch = branch == kOpBranchTrue ? kOpBranchFalse : kOpBranchTrue;
    step->constant = k;
    step->target = target;
    step->flags = TakenMask(comparison, branch) | then;
    step->branch = branch;
    return SetRun(step, label, q3 + 8 + negated - q);
}

// The VMStepScope of a variable of self, other or the global object by the target its word names; -1 for others.
int32_t ScopeOfTarget(int32_t target) {
    switch (target) {
    case TARGET_SELF: return kStepScopeSelf;
    case TARGET_OTHER: return kStepScopeOther;
    case TARGET_GLOBAL: return kStepScopeGlobal;
    default: return -1;
    }
}
// The single forms of push.v and pop.v.v of a whole variable, by its VMStepScope.
constexpr uint8_t kPushOfScope[] = {kStepOnePushLocal, kStepOnePushSelf, kStepOnePushOther, kStepOnePushGlobal};
constexpr uint8_t kPopOfScope[] = {kStepOnePopLocal, kStepOnePopSelf, kStepOnePopOther, kStepOnePopGlobal};

// A push of a whole variable a run can read straight, at q: a local a slot index holds (its slot number in
// *slot), or a variable of self, other or the global object that is not a built-in one (its id in *id). Gives
// its VMStepScope, or -1 for any other word.
int32_t WholeVariablePush(const Reader& r, int32_t q, uint8_t* slot, int32_t* id) {
    if (IsLocalPush(r, q, slot)) return kStepScopeLocal;
    uint32_t w, ref;
    if (!r.Words(q, &w, &ref) || r.Length(q) != 8 || (ref & kRefMask) != kRefPlain ||
        RefId(ref) < kBuiltinVariableIdLimit)
        return -1;
    *id = RefId(ref);
    if (VM_WordOpcode(w) == kOpPushGlobal) return kStepScopeGlobal;
    if (VM_WordOpcode(w) != kOpPush || VM_WordType1(w) != kTypeVariable || !VM_WordHasOperand(w)) return -1;
    return ScopeOfTarget(VM_WordImmediate(w));
}

// A push.v or pop.v.v of a whole variable, not a built-in one, of the instance whose id is on the stack (inst.x),
// at q: kOpPush or kOpPop, the variable's id in *id; 0 for any other word. Given `builtin`, a built-in variable
// read from a float field (a push) or narrowed into one (a pop) too, *builtin then 1.
uint8_t TargetAccess(const Reader& r, int32_t q, int32_t* id, uint8_t* builtin = nullptr) {
    uint32_t w, ref;
    if (!r.Words(q, &w, &ref) || r.Length(q) != 8 || (ref & kRefMask) != kRefPlainOnStack || !VM_WordHasOperand(w))
        return 0;
    const uint8_t op = VM_WordOpcode(w);
    if (!(op == kOpPush && VM_WordType1(w) == kTypeVariable) && (w >> 16) != kPopVarVar) return 0;
    const int32_t variable = RefId(ref);
    if (variable < kBuiltinVariableIdLimit) {
        if (!builtin || variable >= g_Script.variables.builtinCount) return 0;
        const BuiltinVariable& entry = g_Script.variables.builtins[variable];
        if (!entry.field || (op != kOpPush && !entry.fieldStore && !entry.floatSetter)) return 0;
        *builtin = 1;
    }
    *id = variable;
    return op;
}

// Whether a variable read through this scope reads the running frame's arguments for argument0..15 and
// argument[]: their accessors read the frame whatever instance they are given, and no global takes a built-in
// variable's name.
inline bool FrameScope(int32_t target) {
    return target == TARGET_SELF || target == TARGET_OTHER || target == TARGET_BUILTIN;
}

// The argument (0..15) a push of word w and reference ref reads straight from the running frame: pushbltn, or a
// push.v of a whole argumentN through a FrameScope; -1 for any other word.
int32_t FrameArgument(uint32_t w, uint32_t ref) {
    const int32_t id = RefId(ref);
    if (id >= g_Script.variables.builtinCount) return -1;
    const bool read = VM_WordOpcode(w) == kOpPushBuiltin ||
                      (VM_WordOpcode(w) == kOpPush && VM_WordType1(w) == kTypeVariable && VM_WordHasOperand(w) &&
                       (ref & kRefMask) == kRefPlain && FrameScope(VM_WordImmediate(w)));
    return read ? g_Script.argumentReads.slotOfId[id] : -1;
}

// A push (or pop.v.v, for `op` kOpPop) of an element a run can reach straight, at q (the index on the stack): of a
// local's array a slot index holds (its slot number in *slot), or of a variable of self or the global object that
// is not a built-in one (its id in *id). Gives its VMStepScope, or -1 for any other word.
int32_t ElementPush(const Reader& r, int32_t q, uint8_t* slot, int32_t* id, uint8_t op = kOpPush) {
    if (IsLocalElement(r, q, op, slot)) return kStepScopeLocal;
    uint32_t w, ref;
    if (!r.Words(q, &w, &ref) ||
        (op == kOpPop ? (w >> 16) != kPopVarVar : VM_WordOpcode(w) != kOpPush || VM_WordType1(w) != kTypeVariable) ||
        !VM_WordHasOperand(w) || (ref & kRefMask) != kRefIndexed)
        return -1;
    *id = RefId(ref);
    if (*id < kBuiltinVariableIdLimit || *id == g_Script.argumentReads.arrayId) return -1;
    return VM_WordImmediate(w) == TARGET_SELF ? kStepScopeSelf : VM_WordImmediate(w) == TARGET_GLOBAL ? kStepScopeGlobal : -1;
}

// The rest of a packed element index from q on, after its row part (a local's int32 times *multiplier, or the
// constant `row` alone), then the element's push or pop: the column part (push.v local and conv.v.i, or int),
// add.i.i and the element. The step is changed only when they are there.
bool MatchGridIndex(const Reader& r, int32_t start, int32_t q, int32_t row, const int32_t* multiplier, VMStep* step) {
    VMStep grid = *step;
    int32_t k = 0;
    if (multiplier) memcpy(grid.wide, multiplier, 4);
    grid.wide[4] = multiplier ? 1 : 0;
    if (IsLocalPush(r, q, &grid.local[1]) && Form(r, q + 8) == kConvVarInt) grid.wide[4] |= 2;
    const int32_t length = grid.wide[4] & 2 ? 12 : ConstantPush(r, q, &k);
    grid.constant = static_cast<int32_t>(static_cast<uint32_t>(row) + static_cast<uint32_t>(k));
    if (!length || !IsPlainOp<kOpAdd>(r, q += length, kTypeInt32, kTypeInt32)) return false;
    for (const uint8_t op : {kOpPush, kOpPop}) {
        if (const int32_t scope = ElementPush(r, q + 4, &grid.local[2], &grid.variable, op); scope >= 0) {
            grid.scope = static_cast<uint8_t>(scope);
            *step = grid;
            return SetRun(step, op == kOpPush ? kStepIndex2D_PushElement : kStepIndex2D_PopElement, q + 12 - start);
        }
    }
    return false;
}

// Constant operations folded into one run at most (each at most 12 bytes: a span's byte holds them all).
constexpr int32_t kFoldedMost = 16;

// Folds into *value (the int32 a constant push before *at left) each `push int32 constant; op.i.i` from *at
// on whose operation is add, sub, mul, and, or or xor, computed as the handlers compute two int32 entries
// (wrapping); *at goes past the last one folded. False when none is.
bool FoldConstants(const Reader& r, int32_t* at, int32_t* value) {
    bool folded = false;
    for (int32_t n = 0; n < kFoldedMost; n++) {
        int32_t k = 0;
        const int32_t length = ConstantPush(r, *at, &k);
        uint32_t w;
        if (!length || !r.Word(*at + length, &w) || ((w >> 16) & 0xFF) != (kTypeInt32 << 4 | kTypeInt32) || (w & 0xFF00u))
            return folded;
        const uint32_t a = static_cast<uint32_t>(*value), b = static_cast<uint32_t>(k);
        switch (VM_WordOpcode(w)) {
        case kOpAdd: *value = static_cast<int32_t>(a + b); break;
        case kOpSub: *value = static_cast<int32_t>(a - b); break;
        case kOpMul: *value = static_cast<int32_t>(a * b); break;
        case kOpAnd: *value = static_cast<int32_t>(a & b); break;
        case kOpOr: *value = static_cast<int32_t>(a | b); break;
        case kOpXor: *value = static_cast<int32_t>(a ^ b); break;
        default: return folded;
        }
        *at += length + 4;
        folded = true;
    }
    return folded;
}

// After a real value `value` computed from constants, at q: one or more of push int32 constant; add, sub, mul,
// and, or, xor, shl or shr .i.v (each as the handler computes a real with an int32). Gives where the folded
// ones end (q when none is) and their value.
int32_t FoldRealConstants(const Reader& r, int32_t q, double value, double* out) {
    for (int32_t n = 0; n < kFoldedMost; n++) {
        int32_t k = 0;
        const int32_t length = ConstantPush(r, q, &k);
        const uint32_t w = r.At(q + length);
        if (!length || (w & 0xFF00u) ||
            !IsOp<kOpAdd, kOpSub, kOpMul, kOpAnd, kOpOr, kOpXor, kOpShl, kOpShr>(w >> 16, kTypeInt32, kTypeVariable))
            break;
        VM_RealWithInt(VM_WordOpcode(w), value, k, &value);
        q += length + 4;
    }
    *out = value;
    return q;
}

// PushVar_PushInt_ArithIV from q (the variable's place already in step), its operation at q3; where the outcome
// goes back into the same variable (x = x - 1, x = x & 255) by pop.v.v of the push's own target (a push.v of self,
// other or the global object, word w, reference ref), PushVar_PushInt_ArithIV_PopVar: the variable found once.
bool MatchVariableArith(const Reader& r, int32_t q, int32_t q3, VMStepScope scope, int32_t k, VMStep* step, uint32_t w = 0,
                        uint32_t ref = 0) {
    step->scope = scope;
    step->constant = k;
    uint32_t pop, popRef;
    if (VM_WordOpcode(w) == kOpPush && r.Words(q3 + 4, &pop, &popRef) && pop == (kPopVarVar << 16 | (w & 0xFFFFu)) &&
        popRef == ref)
        return SetRun(step, kStepPushVar_PushInt_ArithIV_PopVar, q3 + 12 - q);
    return SetRun(step, kStepPushVar_PushInt_ArithIV, q3 + 4 - q);
}

// A push of a text at q for a join run: a whole local a slot index holds (the bitwise not of its slot number
// in *place) or a text constant (its index in *place). Gives the entry's data type, or 0 for any other word.
uint32_t TextPush(const Reader& r, int32_t q, int32_t* place) {
    uint8_t slot;
    if (IsLocalPush(r, q, &slot)) {
        *place = ~static_cast<int32_t>(slot);
        return kTypeVariable;
    }
    const uint32_t index = r.At(q + 4);
    if (Form(r, q) != FormOf(kOpPush, kTypeString, 0) || r.Length(q) != 8 || index > 0x7FFFFFFFu) return 0;
    *place = static_cast<int32_t>(index);
    return kTypeString;
}

// PushText_PushText_AddS_PopLocal or the run of three at q (a constant among the texts makes the run a join
// whatever the locals hold; a join of two constants leaves a constant's entry, hence its conv.s.v).
bool MatchJoin(const Reader& r, int32_t q, VMStep* step) {
    // (most words are no such run: an add after the second push turns them away first)
    if (VM_WordOpcode(r.At(q + 16)) != kOpAdd) return false;
    int32_t places[3];
    uint32_t left = TextPush(r, q, &places[0]);
    if (!left) return false;
    bool constant = left == kTypeString;
    int32_t p = q + 8, count = 1;
    while (count < 3) {
        const uint32_t right = TextPush(r, p, &places[count]);
        if (!right || !IsPlainOp<kOpAdd>(r, p + 8, right, left)) break;
        constant = constant || right == kTypeString;
        left = left == kTypeString && right == kTypeString ? kTypeString : kTypeVariable;
        p += 12;
        count++;
    }
    if (count < 2 || !constant) return false;
    if (left == kTypeString) {
        if (!IsPlainOp<kOpConv>(r, p, kTypeString, kTypeVariable)) return false;
        p += 4;
    }
    if (!IsLocalPop(r, p, &step->local[0])) return false;
    SetRun(step, count == 3 ? kStepPushText_PushText_AddS_PushText_AddS_PopLocal : kStepPushText_PushText_AddS_PopLocal,
           p + 8 - q);
    step->constant = places[0];
    step->variable = places[1];
    if (count == 3) memcpy(step->wide, &places[2], 4);
    return true;
}

// PushVar_Dup_PushInt_ArithIV_PopVar at q.
bool MatchPostfixStep(const Reader& r, int32_t q, VMStep* step) {
    uint8_t slot = 0;
    int32_t id = 0, k = 0;
    const int32_t scope = WholeVariablePush(r, q, &slot, &id);
    if (scope < 0 || r.At(q + 8) != FormOf(kOpDup, kTypeVariable, 0) << 16) return false;
    const int32_t length = ConstantPush(r, q + 12, &k);
    const uint32_t op = r.At(q + 12 + length);
    if (!length || (op & 0xFFFFu) || ((op >> 16) != kAddIntVar && (op >> 16) != kSubIntVar)) return false;
    const int32_t q5 = q + 16 + length;
    uint8_t into = 0;
    uint32_t ref;
    const int32_t target = scope == kStepScopeSelf ? TARGET_SELF : scope == kStepScopeOther ? TARGET_OTHER : TARGET_GLOBAL;
    if (scope == kStepScopeLocal ? !IsLocalPop(r, q5, &into) || into != slot
                                 : !IsPlainPop(r, q5, target, &ref) || RefId(ref) != id)
        return false;
    step->scope = static_cast<uint8_t>(scope);
    step->local[0] = slot;
    step->variable = id;
    step->constant = k;
    step->op[0] = VM_WordOpcode(op);
    return SetRun(step, kStepPushVar_Dup_PushInt_ArithIV_PopVar, q5 + 8 - q);
}

// PushInt_ArithII_DupInt_ConvIB_Branch (a repeat loop's foot) at q.
bool MatchRepeatFoot(const Reader& r, int32_t q, VMStep* step) {
    int32_t k = 0, target;
    const int32_t length = ConstantPush(r, q, &k), q2 = q + length;
    const uint32_t arith = r.At(q2);
    if (!length || (arith & 0xFFFFu) || !IsOp<kOpAdd, kOpSub>(arith >> 16, kTypeInt32, kTypeInt32) ||
        r.At(q2 + 4) != FormOf(kOpDup, kTypeInt32, 0) << 16 ||
        Form(r, q2 + 8) != FormOf(kOpConv, kTypeInt32, kTypeBool))
        return false;
    const uint8_t branch = BranchIf(r, q2 + 12, &target);
    if (!branch) return false;
    step->constant = k;
    step->target = target;
    step->op[0] = VM_WordOpcode(arith);
    step->branch = branch;
    return SetRun(step, kStepPushInt_ArithII_DupInt_ConvIB_Branch, q2 + 16 - q);
}

// call.i of a built-in routine at q, then perhaps pop.v.v local: where the run CallBuiltin ends, 0 for no call
// (its id, count of arguments and the local's slot in the step).
int32_t MatchBuiltinCall(const Reader& r, int32_t q, VMStep* step) {
    const uint32_t w = r.At(q);
    if ((w >> 16) != FormOf(kOpCall, kTypeInt32, 0) || r.Length(q) != 8 || r.At(q + 4) >= kScriptIdBase) return 0;
    step->constant = static_cast<int32_t>(r.At(q + 4));
    step->target = static_cast<int32_t>(w & 0xFFFF);
    step->comparison = IsLocalPop(r, q + 8, &step->local[0]);  // (op[] holds the folded constant's operations)
    return step->comparison ? q + 16 : q + 8;
}

// The runs that start with an operation (a call, a return, a comparison, a dup, a conversion or arithmetic) at
// q, whose word is w.
bool MatchOperationRun(const Reader& r, int32_t q, uint32_t w, VMStep* step) {
    const uint32_t form = w >> 16;
    uint32_t callee;
    if (const int32_t end = MatchBuiltinCall(r, q, step); end == q + 16) return SetRun(step, kStepCallBuiltin, 16);
    if (form == FormOf(kOpCall, kTypeInt32, 0) && r.Length(q) == 8 && r.Word(q + 4, &callee) &&
        callee >= kScriptIdBase && callee < kScriptIdBase + kScriptIdCount) {
        step->constant = static_cast<int32_t>(callee - kScriptIdBase);
        step->target = static_cast<int32_t>(w & 0xFFFF);
        return SetRun(step, kStepCallScript, 8);
    }
    if (form == FormOf(kOpRet, kTypeVariable, 0)) return SetRun(step, kStepReturnValue, 4);
    if (IsNumberSet(r, q) && MatchCompareBranch(r, q, q, 0, kStepSet_Branch, step, form)) return true;
    int32_t k = 0;
    if (w == FormOf(kOpDup, kTypeVariable, 0) << 16) {
        // a value compared with a constant while it stays below for the next test
        const int32_t length = ConstantPush(r, q + 4, &k);
        return length && MatchCompareBranch(r, q, q + 4 + length, k, kStepDup_PushInt_SetIV_Branch, step);
    }
    if (w == FormOf(kOpDup, kTypeInt32, 0) << 16) {
        // an index kept for the store while its element is read (a compound assignment)
        if (const int32_t scope = ElementPush(r, q + 4, &step->local[0], &step->variable); scope >= 0) {
            step->scope = static_cast<uint8_t>(scope);
            return SetRun(step, kStepDupInt_PushElement, 12);
        }
        // a repeat loop's count compared with a constant, the count kept
        const int32_t length = ConstantPush(r, q + 4, &k);
        if (length && MatchCompareBranch(r, q, q + 4 + length, k, kStepDupInt_PushInt_SetII_Branch, step,
                                         FormOf(kOpSet, kTypeInt32, kTypeInt32)))
            return true;
    }
    if (w == FormOf(kOpConv, kTypeVariable, kTypeBool) << 16) {
        // a branch on the truth of the value on top, or a join's b to one (no other run starts with conv.v.b)
        const uint8_t branch = JoinedBranchIf(r, q + 4, &step->target, true, &step->flags, step);
        if (!branch) return false;
        step->branch = branch;
        return SetRun(step, kStepConvVB_Branch, 8);
    }
    if (int32_t kept; IsNumberSet(r, q) && (kept = ComparisonKeptInLocal(r, q, &step->local[0], &step->op[1])))
        return SetRun(step, kStepSet_ConvBV_PopLocal, kept);
    if (form == FormOf(kOpConv, kTypeBool, kTypeVariable) && !(w & 0xFF00u) && IsLocalPop(r, q + 4, &step->local[0]))
        return SetRun(step, kStepConvBV_PopLocal, 12);
    if (IsOp<kOpAdd, kOpSub, kOpMul>(form, kTypeVariable, kTypeVariable) && IsLocalPop(r, q + 4, &step->local[0]))
        return SetRun(step, kStepArithVV_PopLocal, 12);
    return false;
}

// The runs from q that read argument n (0..254) straight from the frame (local[0] 1 + n), by a read that ends at q2:
// against or with a constant, with the value below, or returned at once (alone it is no run).
bool MatchArgumentRun(const Reader& r, int32_t q, int32_t q2, int32_t n, VMStep* step) {
    step->local[0] = static_cast<uint8_t>(n + 1);
    int32_t k = 0;
    const int32_t len2 = ConstantPush(r, q2, &k);
    const int32_t q3 = q2 + len2, q4 = q3 + 4;
    const uint32_t third = len2 ? Form(r, q3) : 0;
    const bool plainArith = IsOp<kOpAdd, kOpSub, kOpMul>(third, kTypeInt32, kTypeVariable);
    if (plainArith || (len2 && IsIntConstantOp(r, q3))) {
        if (plainArith && IsVariableArith(r, q4, false))
            return SetRun(step, kStepPushBuiltin_PushInt_ArithIV_ArithVV, q4 + 4 - q, k);
        const bool call = Form(r, q4) == FormOf(kOpCall, kTypeInt32, 0) && r.Length(q4) == 8;
        step->constant = k;
        step->flags = call ? kStepThenCall : 0;
        return SetRun(step, kStepPushBuiltin_PushInt_ArithIV, call ? q4 + 8 - q : q4 - q);
    }
    if (len2 && MatchCompareBranch(r, q, q3, k, kStepPushBuiltin_PushInt_SetIV_Branch, step)) return true;
    if (IsVariableArith(r, q2, false)) return SetRun(step, kStepPushBuiltin_ArithVV, q2 + 4 - q);
    return Form(r, q2) == FormOf(kOpRet, kTypeVariable, 0) && SetRun(step, kStepPushBuiltin_ReturnValue, q2 + 4 - q);
}

// The runs that start with a push at q, whose word is w.
bool MatchPushRun(const Reader& r, int32_t q, uint32_t w, VMStep* step) {
    uint8_t* local = step->local;
    int32_t k = 0;
    if (IsLocalPush(r, q, &local[0])) {
        const int32_t q2 = q + 8;
        // runs go on from a local's push with a pop, a push, a conversion, arithmetic or a remainder only
        if (!OneOf<kOpPop, kOpPush, kOpPushLocal, kOpPushI, kOpConv, kOpAdd, kOpSub, kOpMul, kOpMod>(VM_WordOpcode(r.At(q2))))
            return false;
        if (IsLocalPop(r, q2, &local[1])) return SetRun(step, kStepPushLocal_PopLocal, 16);
        const bool secondLocal = IsLocalPush(r, q2, &local[1]);
        if (secondLocal &&
            IsPlainOp<kOpAdd, kOpSub, kOpMul, kOpAnd, kOpOr, kOpXor>(r, q2 + 8, kTypeVariable, kTypeVariable) &&
            IsLocalPop(r, q2 + 12, &local[2]))
            return SetRun(step, kStepPushLocal_PushLocal_OpVV_PopLocal, q2 + 20 - q);
        if (int32_t kept; secondLocal && Form(r, q2 + 8) == kSetVarVar &&
                          (kept = ComparisonKeptInLocal(r, q2 + 8, &local[2], &step->op[1], step)))
            return SetRun(step, kStepPushLocal_PushLocal_Set_ConvBV_PopLocal, q2 + 8 + kept - q);
        if (secondLocal && MatchCompareBranch(r, q, q2 + 8, 0, kStepPushLocal_PushLocal_Set_Branch, step, kSetVarVar))
            return true;
        if (secondLocal && IsVariableArith(r, q2 + 8, true)) {
            // the two locals' sum, difference, product or remainder, then with a third local or a constant
            const int32_t q4 = q2 + 12;
            if (IsLocalPush(r, q4, &local[2])) {
                uint8_t into;
                if (IsVariableArith(r, q4 + 8, false) && IsLocalPop(r, q4 + 12, &into))
                    return SetRun(step, kStepPushLocal_PushLocal_ArithVV_PushLocal_ArithVV_PopLocal, q4 + 20 - q, into);
                return MatchCompareBranch(r, q, q4 + 8, 0, kStepPushLocal_PushLocal_ArithVV_PushLocal_Set_Branch, step, kSetVarVar);
            }
            const int32_t length = ConstantPush(r, q4, &k);
            return length && MatchCompareBranch(r, q, q4 + length, k, kStepPushLocal_PushLocal_ArithVV_PushInt_SetIV_Branch, step);
        }
        if (Form(r, q2) == FormOf(kOpPush, kTypeString, 0) && r.Length(q2) == 8) {
            const int32_t index = static_cast<int32_t>(r.At(q2 + 4));
            if (int32_t kept; Form(r, q2 + 8) == kSetStringVar &&
                              (kept = ComparisonKeptInLocal(r, q2 + 8, &local[1], &step->op[1])))
                return SetRun(step, kStepPushLocal_PushString_Set_ConvBV_PopLocal, q2 + 8 + kept - q, index);
            return MatchCompareBranch(r, q, q2 + 8, index, kStepPushLocal_PushString_Set_Branch, step, kSetStringVar);
        }
        if (Form(r, q2) == FormOf(kOpConv, kTypeVariable, kTypeBool)) {
            int32_t target;
            uint8_t then;
            if (!(step->branch = JoinedBranchIf(r, q2 + 4, &target, true, &then, step)))
                return SetRun(step, kStepPushLocal_ConvVB, 12);
            step->flags = then;
            step->target = target;
            return SetRun(step, kStepPushLocal_ConvVB_Branch, 16);
        }
        if (Form(r, q2) == kConvVarInt) {
            // a 2-D element's index packed from this local's int32 as its row
            if (const int32_t length = ConstantPush(r, q2 + 4, &k); length && IsPlainOp<kOpMul>(r, q2 + 4 + length, kTypeInt32, kTypeInt32) &&
                                                                     MatchGridIndex(r, q, q2 + 8 + length, 0, &k, step))
                return true;
            if (IsLocalElement(r, q2 + 4, kOpPush, &local[1]))
                return SetRun(step, kStepPushLocal_ConvVI_PushElement, 20);
            if (IsLocalElement(r, q2 + 4, kOpPop, &local[1])) return SetRun(step, kStepPushLocal_ConvVI_PopElement, 20);
            // inst.x, the instance's id in a local
            if (const uint8_t access = TargetAccess(r, q2 + 4, &step->variable, &step->op[1]))
                return SetRun(step, access == kOpPush ? kStepPushLocal_ConvVI_PushOnTarget : kStepPushLocal_ConvVI_PopOnTarget, 20);
            const int32_t length = ConstantPush(r, q2 + 4, &k), q4 = q2 + 4 + length;
            if (!length || !IsIntDivision(Form(r, q4)) || Form(r, q4 + 4) != kConvIntVar)
                return MatchLocalConversion(r, q2, step);
            return SetRun(step, kStepPushLocal_ConvVI_PushInt_DivisionII_ConvIV, q4 + 8 - q, k);
        }
        if (MatchLocalConversion(r, q2, step)) return true;
        if (IsVariableArith(r, q2, true)) return SetRun(step, kStepPushLocal_ArithVV, 12);
        if (IsWidePush(r, q2)) {
            const uint32_t type = VM_WordType1(r.At(q2));
            const uint8_t int64 = type == kTypeInt64 ? kStepInt64Constant : 0;
            if (IsOp<kOpAdd, kOpSub, kOpMul>(Form(r, q2 + 12), type, kTypeVariable)) {
                step->flags = int64;
                const bool into = IsVariableArith(r, q2 + 16, false) && IsLocalPop(r, q2 + 20, &local[1]);
                return SetRun(step, kStepPushLocal_PushDouble_ArithDV, (into ? q2 + 28 : q2 + 16) - q);
            }
            const uint32_t set = FormOf(kOpSet, type, kTypeVariable);
            if (!MatchCompareBranch(r, q, q2 + 12, 0, kStepPushLocal_PushWide_Set_Branch, step, set)) return false;
            step->flags |= int64;
            return true;
        }
        const int32_t len2 = ConstantPush(r, q2, &k);
        if (!len2) return false;
        const int32_t q3 = q2 + len2, q4 = q3 + 4;
        const uint32_t third = Form(r, q3);
        if (third == kAddIntVar && IsLocalPop(r, q4, &local[1]))
            return SetRun(step, kStepPushLocal_PushInt_AddIV_PopLocal, q4 + 8 - q, k);
        if (int32_t kept; third == kSetIntVar && (kept = ComparisonKeptInLocal(r, q3, &local[1], &step->op[1], step)))
            return SetRun(step, kStepPushLocal_PushInt_SetIV_ConvBV_PopLocal, q3 + kept - q, k);
        if (IsIntConstantOp(r, q3)) return MatchVariableArith(r, q, q3, kStepScopeLocal, k, step);
        return MatchCompareBranch(r, q, q3, k, kStepPushLocal_PushInt_SetIV_Branch, step);
    }
    if (const int32_t length = ConstantPush(r, q, &k)) {
        const int32_t q2 = q + length;
        if (MatchCompareBranch(r, q, q2, k, kStepPushInt_SetIV_Branch, step)) return true;
        // runs go on from a constant's push with another push, a pop, arithmetic or a conversion only
        const uint32_t then = r.At(q2);
        if (!OneOf<kOpPush, kOpPushI, kOpPop, kOpConv, kOpAdd, kOpSub, kOpMul, kOpDiv, kOpRem, kOpMod, kOpAnd, kOpOr,
                   kOpXor, kOpShl, kOpShr>(VM_WordOpcode(then)))
            return false;
        int32_t end = q2;
        if (FoldConstants(r, &end, &k))  // (perhaps the constant row of a packed element index)
            return MatchGridIndex(r, q, end, k, nullptr, step) || SetRun(step, kStepPushInt_Folded, end - q, k);
        const uint32_t second = then >> 16;
        uint32_t w2 = 0, ref2 = 0;
        if (r.Words(q2, &w2, &ref2) && (w2 >> 16) == FormOf(kOpPush, kTypeVariable, 0) && VM_WordHasOperand(w2) &&
            FrameScope(VM_WordImmediate(w2)) && (ref2 & kRefMask) == kRefIndexed && g_Script.argumentReads.arrayId >= 0 &&
            RefId(ref2) == g_Script.argumentReads.arrayId) {
            // argument[k] read as argumentk is, where a run goes on from it
            if (static_cast<uint32_t>(k) < 255 && MatchArgumentRun(r, q, q2 + 8, k, step)) return true;
            SetRun(step, kStepPushInt_PushArgument, length + 8);
        } else if (IsLocalElement(r, q2, kOpPush, &local[0])) {
            SetRun(step, kStepPushInt_PushElement, length + 8);
        } else if (IsIntConstantOp(r, q2)) {
            if (IsLocalPop(r, q2 + 4, &local[0])) SetRun(step, kStepPushInt_ArithIV_PopLocal, length + 12);
            else SetRun(step, kStepPushInt_ArithIV, length + 4);
        } else if (second == kConvIntVar && !(then & 0xFF00u)) {
            if (IsLocalPop(r, q2 + 4, &local[0])) {
                SetRun(step, kStepPushInt_ConvIV_PopLocal, length + 12);
            } else {
                double value;
                const int32_t end = FoldRealConstants(r, q2 + 4, static_cast<double>(k), &value);
                memcpy(step->wide, &value, 8);
                if (const int32_t call = end - q < 255 - 16 ? MatchBuiltinCall(r, end, step) : 0) {
                    local[1] = static_cast<uint8_t>(end - q);
                    return SetRun(step, kStepCallBuiltin, call - q);
                }
                SetRun(step, kStepPushInt_ConvIV, end - q);
            }
        } else if (IsIntDivision(second)) {
            SetRun(step, kStepPushInt_DivisionII, length + 4);
        } else {
            return false;
        }
        step->constant = k;
        return true;
    }
    if (IsWidePush(r, q)) {
        // the value below with an 8-byte constant
        const uint32_t type = VM_WordType1(w);
        const bool wide = type == kTypeInt64;
        if (!IsPlainOp<kOpAdd, kOpSub, kOpMul, kOpDiv, kOpRem, kOpMod>(r, q + 12, type, kTypeVariable) &&
            !(wide && IsPlainOp<kOpAnd, kOpOr, kOpXor>(r, q + 12, type, kTypeVariable)))
            return false;
        if (IsLocalPop(r, q + 16, &step->local[0])) SetRun(step, kStepPushWide_ArithV_PopLocal, 24);
        else SetRun(step, kStepPushWide_ArithV, 16);
        step->flags = wide ? kStepInt64Constant : 0;
        return true;
    }
    if (int32_t target; (w >> 16) == FormOf(kOpPush, kTypeBool, 0) && r.Length(q) == 8) {
        uint8_t then;
        const uint8_t branch = JoinedBranchIf(r, q + 8, &target, true, &then, step);
        if (!branch) return false;
        step->target = target;
        step->flags = then;
        return SetRun(step, kStepPushBool_Branch, 12, (r.At(q + 4) != 0) == (branch == kOpBranchTrue));
    }
    if ((w >> 16) == FormOf(kOpPush, kTypeString, 0))
        return r.Length(q) == 8 && MatchCompareBranch(r, q, q + 8, static_cast<int32_t>(r.At(q + 4)),
                                                      kStepPushString_Set_Branch, step, kSetStringVar);
    uint32_t ref;
    if (!r.Word(q + 4, &ref) || (ref & kRefMask) != kRefPlain || r.Length(q) != 8) return false;
    const int32_t argument = FrameArgument(w, ref), id = RefId(ref), target = VM_WordImmediate(w);
    const bool pushVariable = VM_WordOpcode(w) == kOpPush && VM_WordType1(w) == kTypeVariable && VM_WordHasOperand(w);
    if (VM_WordOpcode(w) == kOpPushGlobal ||
        (argument < 0 && pushVariable && (target == TARGET_GLOBAL || target == TARGET_OTHER))) {
        // a variable of the global object or of other with a constant
        const int32_t length = ConstantPush(r, q + 8, &k);
        if (id < kBuiltinVariableIdLimit || !length || !IsIntConstantOp(r, q + 8 + length)) return false;
        step->variable = id;
        const VMStepScope scope = pushVariable && target == TARGET_OTHER ? kStepScopeOther : kStepScopeGlobal;
        return MatchVariableArith(r, q, q + 8 + length, scope, k, step, w, ref);
    }
    // An argument read by pushbltn or through any scope that reads the frame reads it as a push of the built-in
    // variable of self does.
    if (argument < 0 && (!pushVariable || target != TARGET_SELF)) return false;
    // (the runs read an argument straight from the frame; any other built-in variable takes its getter as a single
    // step)
    if (id < kBuiltinVariableIdLimit) return argument >= 0 && MatchArgumentRun(r, q, q + 8, argument, step);
    const int32_t len2 = ConstantPush(r, q + 8, &k), q3 = q + 8 + len2;
    if (!len2) return false;
    step->variable = id;
    return IsIntConstantOp(r, q3) && MatchVariableArith(r, q, q3, kStepScopeSelf, k, step, w, ref);
}

// PushConst_PopVar at q (its word w).
bool MatchConstantStore(const Reader& r, int32_t q, uint32_t w, VMStep* step) {
    const uint32_t type = VM_WordOpcode(w) == kOpPushI || VM_WordType1(w) == kTypeImmediate ? uint32_t{kTypeInt32} : VM_WordType1(w);
    const int32_t length = r.Length(q);
    uint32_t pop, ref;
    if (!r.Words(q + length, &pop, &ref) || (pop >> 16) != FormOf(kOpPop, kTypeVariable, type) ||
        r.Length(q + length) != 8 || (ref & kRefMask) != kRefPlain)
        return false;
    int32_t k = 0;
    double value = 0.0;
    if (type == kTypeInt32) {
        if (ConstantPush(r, q, &k) != length) return false;
        value = k;
    } else if (type == kTypeDouble || type == kTypeInt64) {
        if (!IsWidePush(r, q)) return false;
        memcpy(&value, r.bytes + q + 4, 8);
        if (type == kTypeInt64) value = static_cast<double>(static_cast<int64_t>(VM_ReadU64(r.bytes + q + 4)));
    } else if (type == kTypeBool || type == kTypeString) {
        if (VM_WordOpcode(w) != kOpPush || length != 8) return false;
        k = static_cast<int32_t>(r.At(q + 4));
        value = k != 0 ? 1.0 : 0.0;
    } else {
        return false;
    }
    const int32_t target = VM_WordImmediate(pop), id = RefId(ref);
    const int32_t scope = target == TARGET_LOCAL ? kStepScopeLocal : ScopeOfTarget(target);
    if (scope < 0 || (target == TARGET_LOCAL && !LocalSlot(ref, &step->local[0]))) return false;
    step->scope = static_cast<uint8_t>(scope);
    if (target != TARGET_LOCAL && id < kBuiltinVariableIdLimit) return false;
    SetRun(step, kStepPushConst_PopVar, length + 8);
    step->variable = id;
    step->constant = k;
    step->op[1] = static_cast<uint8_t>(type == kTypeString ? VALUE_STRING : type == kTypeBool ? VALUE_BOOL : VALUE_REAL);
    memcpy(step->wide, &value, 8);
    return true;
}

// The superinstruction starting at q, if any (step's label, span, locals, constant and target filled). Only
// pushes and a few operations start runs: any other word (an operand's, say) is passed over at once.
bool MatchSuper(const Reader& r, int32_t q, VMStep* step) {
    uint32_t w;
    if (!r.Word(q, &w)) return false;
    // (a postfix step, a repeat loop's foot and a join before the runs that take a push's own next word)
    if (OneOf<kOpPush, kOpPushLocal, kOpPushGlobal, kOpPushBuiltin, kOpPushI>(VM_WordOpcode(w)))
        return MatchPostfixStep(r, q, step) || MatchRepeatFoot(r, q, step) || MatchJoin(r, q, step) ||
               MatchPushRun(r, q, w, step) || MatchConstantStore(r, q, w, step);
    return OneOf<kOpCall, kOpRet, kOpSet, kOpDup, kOpConv, kOpAdd, kOpSub, kOpMul>(VM_WordOpcode(w)) &&
           MatchOperationRun(r, q, w, step);
}

// Runs that end in a store and are followed by an unconditional branch take the branch too (by their rows).
void MatchThenBranch(const Reader& r, int32_t q, VMStep* step) {
    static constexpr bool kTakesBranch[] = {
#define VM_STEP_TAKES_BRANCH(name, label, thenBranch) thenBranch,
        VM_STEP_SHAPES(VM_STEP_TAKES_BRANCH)
#undef VM_STEP_TAKES_BRANCH
    };
    static_assert(sizeof(kTakesBranch) == kStepFirstSingle - kStepFirstSuper, "a row for every superinstruction");
    if (!VM_StepIsRun(step->label) || !kTakesBranch[step->label - kStepFirstSuper] || step->flags >= kStepJoinBranch) return;
    const int32_t end = q + step->span;
    if (VM_WordOpcode(r.At(end)) == kOpBranch && BranchTarget(r, end, &step->target)) step->flags |= kStepThenBranch;
}

// What the case of the run at q reads of its instructions, decoded from them in order: the operators of its
// arithmetic and divisions, its comparison, its conditional branch, its 8-byte constant and the variable of
// self it pushes; for two locals' truths combined, the outcome of each pair of truths.
void DecodeRun(const Reader& r, int32_t q, VMStep* step) {
    int32_t ops = 0;
    for (int32_t p = q; p < q + step->span;) {
        const int32_t length = r.Length(p);
        if (!length) break;
        const uint32_t w = r.At(p);
        const uint8_t op = VM_WordOpcode(w);
        uint32_t ref;
        if (OneOf<kOpDiv, kOpRem, kOpMod>(op)) {
            if (ops < 2) step->op[ops++] = (w >> 8 & 0xF) ? 0 : op;
        } else if (OneOf<kOpAdd, kOpSub, kOpMul, kOpAnd, kOpOr, kOpXor, kOpShl, kOpShr>(op)) {
            if (ops < 2) step->op[ops++] = op;
        } else if (op == kOpSet) {
            step->comparison = static_cast<uint8_t>((w >> 8) & 0xF);
        } else if (IsBranchIf(op) && !step->branch) {  // (a compare-and-branch run keeps the branch it takes)
            step->branch = op;
        } else if (op == kOpPush && length == 12 && step->label != kStepPushConst_PopVar) {
            memcpy(step->wide, r.bytes + p + 4, 8);
        } else if (op == kOpPush && VM_WordType1(w) == kTypeVariable && VM_WordImmediate(w) == TARGET_SELF &&
                   r.Word(p + 4, &ref) &&
                   !OneOf<kStepPushVar_PushVar_Set_Branch, kStepPushVar_PushVar_ArithVV, kStepPushText_PushText_AddS_PopLocal,
                          kStepPushText_PushText_AddS_PushText_AddS_PopLocal>(step->label)) {
            step->variable = RefId(ref);
        }
        p += length;
    }
    if (step->label == kStepPushLocal_ConvVB_PushLocal_ConvVB_BoolOp_ConvBV_PopLocal) {
        // by the truths x and y at bit 2x + y, the first one's negation taken in
        step->constant = 0;
        for (int32_t bit = 0; bit < 4; bit++) {
            const int32_t x = (bit >> 1) ^ (step->comparison != 0), y = bit & 1;
            step->constant |= (step->op[0] == kOpAnd ? (x & y) : step->op[0] == kOpOr ? (x | y) : (x ^ y)) << bit;
        }
    }
}

// PushWide, or a typed pop (pop.v.d, .i, .l, .b or .s) into a whole variable the pop.v.v forms take (a text not
// into a built-in variable), at q (its word w). Every pop.v.* gets its value's type in op[1], for the forms of
// pop.v.v chosen after this.
bool MatchTypedStore(const Reader& r, int32_t q, uint32_t w, VMStep* step) {
    if (IsWidePush(r, q)) {
        memcpy(step->wide, r.bytes + q + 4, 8);
        return SetSingle(step, kStepOnePushWide);
    }
    const uint32_t type2 = VM_WordType2(w);
    if (VM_WordOpcode(w) != kOpPop || VM_WordType1(w) != kTypeVariable) return false;
    step->op[1] = static_cast<uint8_t>(type2);
    const bool typed = type2 == kTypeDouble || type2 == kTypeInt32 || type2 == kTypeInt64 || type2 == kTypeBool ||
                       type2 == kTypeString;
    uint32_t ref;
    if (!typed || r.Length(q) != 8 || !r.Word(q + 4, &ref) || (ref & kRefMask) != kRefPlain) return false;
    const int32_t target = VM_WordImmediate(w), id = RefId(ref);
    const int32_t scope = target == TARGET_LOCAL ? kStepScopeLocal : ScopeOfTarget(target);
    if (scope < 0) return false;
    step->label = kPopOfScope[scope];
    if (scope == kStepScopeLocal) return LocalSlot(ref, &step->local[0]);
    step->variable = id;
    if (scope == kStepScopeSelf && id < g_Script.variables.builtinCount && g_Script.argumentReads.slotOfId[id] < 0 &&
        type2 != kTypeString)
        return SetSingle(step, kStepOnePopSelfBuiltin);
    return id >= kBuiltinVariableIdLimit;
}

// The single-instruction label of the instruction at q in the operand form it is written in, with its
// operand decoded into step; false for the forms the handlers take.
bool MatchSingle(const Reader& r, int32_t q, VMStep* step) {
    uint32_t w;
    if (!r.Word(q, &w)) return false;
    const uint8_t op = VM_WordOpcode(w);
    const uint32_t form = w >> 16, type1 = VM_WordType1(w);
    if (op == kOpPushEnv || op == kOpPopEnv) {
        // (not the popenv that leaves the block)
        const bool push = op == kOpPushEnv;
        if (push ? (w & 0x00800000u) != 0 : (form & 0xFF) == 0xF0) return false;
        return BranchTarget(r, q, &step->target) && SetSingle(step, push ? kStepOnePushEnv : kStepOnePopEnv);
    }
    // (the other instructions have no single step of their own)
    if (!OneOf<kOpPush, kOpPushI, kOpPushLocal, kOpPushGlobal, kOpPushBuiltin, kOpPop, kOpPopZ, kOpDup, kOpConv, kOpCall, kOpAnd,
               kOpOr, kOpXor, kOpNot, kOpSet, kOpBranch, kOpAdd, kOpSub, kOpMul, kOpDiv, kOpRem, kOpMod, kOpShl, kOpShr, kOpNeg,
               kOpBranchTrue, kOpBranchFalse, kOpExit>(op))
        return false;
    if (MatchTypedStore(r, q, w, step)) return true;
    const int32_t length = r.Length(q);
    int32_t k = 0;
    if (ConstantPush(r, q, &k) == length) return SetSingle(step, kStepOnePushInt, k);
    // the conversions, by their pair of types
    static constexpr std::pair<uint32_t, uint8_t> kConversions[] = {
        {kConvIntVar, kStepOneConvIntValue}, {FormOf(kOpConv, kTypeVariable, kTypeBool), kStepOneConvValueBool},
        {kConvVarInt, kStepOneConvValueInt}, {FormOf(kOpConv, kTypeVariable, kTypeDouble), kStepOneConvValueDouble},
        {FormOf(kOpConv, kTypeVariable, kTypeInt64), kStepOneConvValueInt64},
        {FormOf(kOpConv, kTypeBool, kTypeVariable), kStepOneConvBoolValue},
        {FormOf(kOpConv, kTypeDouble, kTypeVariable), kStepOneConvDoubleValue},
        {FormOf(kOpConv, kTypeInt64, kTypeVariable), kStepOneConvInt64Value},
        {FormOf(kOpConv, kTypeString, kTypeVariable), kStepOneConvStringValue},
        {FormOf(kOpConv, kTypeInt32, kTypeDouble), kStepOneConvIntDouble}};
    if (op == kOpConv && !(w & 0xFF00u))
        for (const auto& [conversion, label] : kConversions)
            if (form == conversion) return SetSingle(step, label);
    if (form == FormOf(kOpCall, kTypeInt32, 0) && length == 8 && r.At(q + 4) < kScriptIdBase) {
        step->constant = static_cast<int32_t>(r.At(q + 4));
        step->target = static_cast<int32_t>(w & 0xFFFF);
        return SetSingle(step, kStepOneCallBuiltin);
    }
    if (form == FormOf(kOpCall, kTypeInt32, 0) && length == 8 && r.At(q + 4) == kScriptIdBase + kScriptIdCount &&
        (w & 0xFFFF) >= 1) {
        step->target = static_cast<int32_t>(w & 0xFFFF);
        return SetSingle(step, kStepOneExecuteScript);
    }
    // The operations on numbers and texts by their operand types, the word kept for the number rules' routines
    // (none with a sub-operation: those stay the handler's).
    step->variable = static_cast<int32_t>(w);
    step->op[0] = static_cast<uint8_t>(op & 0x1F);
    if (!(w & 0xFF00u) && OneOf<kOpAdd, kOpSub, kOpMul, kOpDiv, kOpRem, kOpMod, kOpAnd, kOpOr, kOpXor, kOpNeg, kOpNot>(op))
        return SetSingle(step, op == kOpAdd   ? kStepOneAdd
                               : op == kOpSub ? kStepOneSub
                               : op == kOpMul ? kStepOneMul
                               : op == kOpNeg ? kStepOneNeg
                               : op == kOpNot ? kStepOneNot
                               : OneOf<kOpAnd, kOpOr, kOpXor>(op) ? kStepOneBitOp
                                                                  : kStepOneDivision);
    // (bit 15 asks shr for a logical shift)
    if ((op == kOpShl || op == kOpShr) && !(w & 0x7F00u)) return SetSingle(step, kStepOneShift);
    const uint32_t comparison = (w >> 8) & 0xFF;
    if (op == kOpSet && comparison >= 1 && comparison <= 6) {
        step->comparison = static_cast<uint8_t>(comparison);
        return SetSingle(step, form == kSetIntVar ? kStepOneSetIntVar : form == kSetVarVar ? kStepOneSetVarVar : kStepOneSet);
    }
    if (const uint8_t branch = BranchIf(r, q, &step->target)) {
        step->branch = branch;
        return SetSingle(step, kStepOneBranchIf);
    }
    if (op == kOpExit) return SetSingle(step, kStepOneExit);
    if (op == kOpPush && (type1 == kTypeBool || type1 == kTypeFloat) && length == 8)
        return SetSingle(step, kStepOnePushInt, static_cast<int32_t>(r.At(q + 4)));
    if (op == kOpBranch && BranchTarget(r, q, &step->target)) return SetSingle(step, kStepOneBranch);
    const bool small = type1 == kTypeInt32 || type1 == kTypeBool || type1 == kTypeFloat;
    if (op == kOpPopZ && (small || type1 == kTypeVariable))
        return SetSingle(step, small ? kStepOnePopSmall : kStepOnePopValue);
    if (op == kOpDup && !(w & 0xFFFFu) && type1 == kTypeVariable) return SetSingle(step, kStepOneDupValue);
    if (form == FormOf(kOpPush, kTypeString, 0) && length == 8)
        return SetSingle(step, kStepOnePushString, static_cast<int32_t>(r.At(q + 4)));
    // The variables: each form below has its reference after the word.
    if (length != 8) return false;
    const uint32_t ref = r.At(q + 4);
    const int32_t id = RefId(ref), target = VM_WordImmediate(w);
    const bool pushVariable = op == kOpPush && type1 == kTypeVariable, popVariable = form == kPopVarVar;
    const bool plain = (ref & kRefMask) == kRefPlain && VM_WordHasOperand(w);
    if (const int32_t argument = FrameArgument(w, ref); argument >= 0) {
        step->local[0] = static_cast<uint8_t>(argument + 1);
        return SetSingle(step, kStepOnePushArgument);
    }
    if ((pushVariable || popVariable) && VM_WordHasOperand(w) && id < g_Script.variables.builtinCount) {
        if (pushVariable && (ref & kRefMask) == kRefIndexed && id == g_Script.argumentReads.arrayId &&
            FrameScope(target))
            return SetSingle(step, kStepOnePushArgumentElement);
        if ((ref & kRefMask) == kRefPlainOnStack) {
            // a built-in variable of the instance whose id is on the stack
            step->variable = id;
            return SetSingle(step, pushVariable ? kStepOnePushBuiltinOnTarget : kStepOnePopBuiltinOnTarget);
        }
    }
    if (IsLocalPush(r, q, &step->local[0])) return SetSingle(step, kStepOnePushLocal);
    if (IsLocalPop(r, q, &step->local[0])) return SetSingle(step, kStepOnePopLocal);
    if (IsLocalElement(r, q, kOpPush, &step->local[0]) || IsLocalElement(r, q, kOpPop, &step->local[0]))
        return SetSingle(step, op == kOpPop ? kStepOnePopLocalElement : kStepOnePushLocalElement);
    if (IsLocalElement(r, q, kOpPop, &step->local[0], kPopIntVar)) return SetSingle(step, kStepOnePopLocalElementOnTop);
    step->variable = id;
    if (const uint8_t access = TargetAccess(r, q, &step->variable))
        return SetSingle(step, access == kOpPush ? kStepOnePushOnTarget : kStepOnePopOnTarget);
    if (plain && (pushVariable || popVariable) && id >= kBuiltinVariableIdLimit && target >= 0) {
        // o.x, of the object the word names
        step->constant = target;
        return SetSingle(step, pushVariable ? kStepOnePushOnObject : kStepOnePopOnObject);
    }
    if (op == kOpPushGlobal && id >= kBuiltinVariableIdLimit) return SetSingle(step, kStepOnePushGlobal);
    if ((ref & kRefMask) == kRefIndexed && VM_WordHasOperand(w) && id >= kBuiltinVariableIdLimit &&
        (target == TARGET_SELF || target == TARGET_GLOBAL) && id != g_Script.argumentReads.arrayId) {
        const bool self = target == TARGET_SELF;
        if (pushVariable) return SetSingle(step, self ? kStepOnePushSelfElement : kStepOnePushGlobalElement);
        if (popVariable) return SetSingle(step, self ? kStepOnePopSelfElement : kStepOnePopGlobalElement);
        if (form == kPopIntVar && !(ref & kRefClearConfigurable))
            return SetSingle(step, self ? kStepOnePopSelfElementOnTop : kStepOnePopGlobalElementOnTop);
        return false;
    }
    if (id < g_Script.variables.builtinCount && g_Script.argumentReads.slotOfId[id] < 0) {
        // any other built-in variable, of self or by pushbltn
        if (op == kOpPushBuiltin) return SetSingle(step, kStepOnePushBuiltin);
        if (!plain || target != TARGET_SELF || !(pushVariable || popVariable)) return false;
        return SetSingle(step, pushVariable ? kStepOnePushSelfBuiltin : kStepOnePopSelfBuiltin);
    }
    const int32_t scope = ScopeOfTarget(target);
    if (!plain || id < kBuiltinVariableIdLimit || scope < 0 || !(pushVariable || popVariable)) return false;
    return SetSingle(step, pushVariable ? kPushOfScope[scope] : kPopOfScope[scope]);
}

}  // namespace


VMPrepared* VM_Prepare(const uint8_t* bytes, int32_t size) {
    auto* prepared = new VMPrepared;
    prepared->bytes = bytes;
    prepared->size = size > 0 ? size : 0;
    prepared->argumentLayout = g_Script.argumentReads.layout;
    const int32_t count = prepared->count = (prepared->size + 3) / 4;  // a last partial word gets a step that ends the code
    if (count == 0) return prepared;
    // One step more, past the last word, that ends the code too (length 0): a step falling through to the
    // code's end finds it there without a test of the code's size. Before the first, the record's address.
    VMStep* const block = static_cast<VMStep*>(CL_ALLOC(sizeof(VMStep) * (static_cast<size_t>(count) + 2)));
    block[0] = VMStep{};
    memcpy(static_cast<void*>(block), &prepared, sizeof prepared);
    VMStep* const steps = prepared->steps = block + 1;
    const Reader r(bytes, prepared->size, steps, count);
    // Every step starts as zeros with the length of the instruction at its position (0 for the one past the last
    // word), before any run is looked for: a run reads the lengths of the instructions after its first.
    for (int32_t k = 0; k <= count; k++) {
        steps[k] = VMStep{};
        steps[k].length = steps[k].span = static_cast<uint8_t>(r.LengthOfWord(4 * k));
    }
    // The passes that join runs look at few kinds of step: the runs, and the pushes of variables that start none
    // (where a run of two pushes may start, a word after the next). Their positions are listed once, in order.
    std::vector<int32_t> runs, pushes;
    runs.reserve(static_cast<size_t>(count));
    pushes.reserve(static_cast<size_t>(count));
    for (int32_t k = 0; k < count; k++) {
        const int32_t q = 4 * k;
        VMStep& step = steps[k];
        if (step.length == 0) continue;
        const uint32_t w = VM_ReadU32(bytes + q);
        const uint8_t op = VM_WordOpcode(w);
        step.label = static_cast<uint8_t>(op & 0x1F);
        if (MatchSuper(r, q, &step)) MatchThenBranch(r, q, &step);
        if (step.label >= kStepFirstSuper) runs.push_back(k);
        else if (k + 2 < count &&
                 ((op == kOpPush && VM_WordType1(w) == kTypeVariable) || op == kOpPushLocal || op == kOpPushGlobal))
            pushes.push_back(k);
    }
    // A local push before a run of one local push and what it does with it, or before a script call (its last
    // argument) or the pushes of its last arguments: one run of both, by the second run's row. (From the last
    // push back, so that a call's pushes join one by one.)
    static constexpr std::pair<uint8_t, VMStepLabel> kAfterLocalPush[] = {
        {kStepPushLocal_PushDouble_ArithDV, kStepPushLocal_PushLocal_PushDouble_ArithDV},
        {kStepPushLocal_ArithVV, kStepPushLocal_PushLocal_ArithVV},
        {kStepPushLocal_ConvVI_PushElement, kStepPushLocal_PushLocal_ConvVI_PushElement},
        {kStepPushLocal_ConvVI_PopElement, kStepPushLocal_PushLocal_ConvVI_PopElement},
        {kStepPushLocal_ConvVI_PushInt_DivisionII_ConvIV, kStepPushLocal_PushLocal_ConvVI_PushInt_DivisionII_ConvIV},
        {kStepCallScript, kStepPushLocal_CallScript},
        {kStepPushLocal_CallScript, kStepPushLocal_CallScript}};
    for (auto at = pushes.rbegin(); at != pushes.rend(); ++at) {
        const int32_t k = *at;
        VMStep& step = steps[k];
        const VMStep& run = steps[k + 2];
        if (!VM_StepIsRun(run.label) || step.label >= kStepFirstSuper || run.span > 255 - 8) continue;
        const auto* found = std::find_if(std::begin(kAfterLocalPush), std::end(kAfterLocalPush),
                                         [&](const auto& pair) { return pair.first == run.label; });
        uint8_t a;
        if (found == std::end(kAfterLocalPush) || !IsLocalPush(r, 4 * k, &a) ||
            (run.label == kStepPushLocal_PushDouble_ArithDV && run.span > 24))
            continue;
        SetRun(&step, found->second, 8 + run.span);
        step.local[0] = a;
        step.local[1] = run.local[0];
        step.local[2] = run.local[1];
        step.flags = run.flags;
        step.target = run.target;
        step.constant = run.constant;
        // s = s + a[i] (or - or *): the operation and its store back into the first local in the run too
        const VMStep& then = steps[k + step.span / 4];
        step.op[0] = 0;
        if (found->second == kStepPushLocal_PushLocal_ConvVI_PushElement && then.label == kStepArithVV_PopLocal &&
            then.local[0] == a && step.span <= 255 - 12) {
            step.op[0] = then.op[0];
            step.span = static_cast<uint8_t>(step.span + 12);
        }
        // x = (a + b) * k: the product with the 8-byte constant and its store too (decoded with the run)
        if (found->second == kStepPushLocal_PushLocal_ArithVV && then.label == kStepPushWide_ArithV_PopLocal &&
            IsPlainOp<kOpAdd, kOpSub, kOpMul>(r, 4 * k + step.span + 12, VM_WordType1(r.At(4 * k + step.span)), kTypeVariable) &&
            step.span <= 255 - then.span) {
            step.local[2] = then.local[0];
            step.flags = then.flags;
            step.target = then.target;
            step.span = static_cast<uint8_t>(step.span + then.span);
        }
    }
    // An element compared with an int32 constant and branched on (if (a[i] > k)): one run.
    for (const int32_t k : runs) {
        VMStep& step = steps[k];
        int32_t bound = 0;
        const int32_t length = step.label == kStepPushLocal_ConvVI_PushElement ? ConstantPush(r, 4 * k + step.span, &bound) : 0;
        VMStep at{};
        if (!length || !MatchCompareBranch(r, 4 * k, 4 * k + step.span + length, bound, kStepPushLocal_ConvVI_PushElement, &at))
            continue;
        step.span = at.span;
        step.constant = at.constant;
        step.target = at.target;
        step.flags = at.flags;
        step.comparison = static_cast<uint8_t>((r.At(4 * k + at.span - 8) >> 8) & 0xF);
        step.branch = VM_WordOpcode(r.At(4 * k + at.span - 4));
    }
    // A local's truth (perhaps negated by not.b.b) before another local's truth, a bool operation of the two and
    // its outcome kept in a local: one run.
    for (const int32_t k : runs) {
        if (k + 3 >= count) break;
        VMStep& step = steps[k];
        if (step.label != kStepPushLocal_ConvVB) continue;
        const bool negated = IsPlainOp<kOpNot>(r, 4 * k + 12, kTypeBool, kTypeBool);
        const int32_t second = negated ? k + 4 : k + 3;
        uint8_t into;
        if (second >= count || steps[second].label != kStepPushLocal_ConvVB || !IsBoolOpKeptInLocal(r, 4 * second + 12, &into))
            continue;
        SetRun(&step, kStepPushLocal_ConvVB_PushLocal_ConvVB_BoolOp_ConvBV_PopLocal, 4 * (second - k) + 28);
        step.local[1] = steps[second].local[0];
        step.local[2] = into;
        step.comparison = negated ? 1 : 0;
        MatchThenBranch(r, 4 * k, &step);
    }
    // Two whole variables of any scopes (not both locals, which have runs of their own) compared, then a branch
    // on the outcome, or added, subtracted or multiplied, where neither push starts a run already.
    for (const int32_t k : pushes) {
        VMStep& step = steps[k];
        const uint8_t secondLabel = steps[k + 2].label;
        // (a local's run with the value below, which this run takes in whole, gives way to it)
        if (step.label >= kStepFirstSuper || (secondLabel >= kStepFirstSuper && secondLabel != kStepPushLocal_ArithVV)) continue;
        uint8_t a = 0, b = 0;
        int32_t first = 0, second = 0;
        const int32_t scope = WholeVariablePush(r, 4 * k, &a, &first);
        const int32_t scope2 = scope < 0 ? -1 : WholeVariablePush(r, 4 * k + 8, &b, &second);
        VMStep run = step;
        if (scope2 < 0 || (scope == kStepScopeLocal && scope2 == kStepScopeLocal)) continue;
        if (IsVariableArith(r, 4 * k + 16, false)) {
            SetRun(&run, kStepPushVar_PushVar_ArithVV, 20);  // their sum, difference or product, pushed
        } else if (secondLabel >= kStepFirstSuper ||
                   !MatchCompareBranch(r, 4 * k, 4 * k + 16, 0, kStepPushVar_PushVar_Set_Branch, &run, kSetVarVar)) {
            continue;
        }
        step = run;
        step.scope = static_cast<uint8_t>(scope);
        step.local[0] = a;
        step.variable = first;
        step.op[1] = static_cast<uint8_t>(scope2);
        step.local[1] = b;
        step.constant = second;
    }
    // A local push, then another or an int32 constant's push, where neither starts a run already.
    for (const int32_t k : pushes) {
        VMStep& step = steps[k];
        uint8_t a, b = step.local[1];
        int32_t constant = 0, length = 0;
        if (step.label >= kStepFirstSuper || steps[k + 2].label >= kStepFirstSuper || !IsLocalPush(r, 4 * k, &a)) continue;
        if (IsLocalPush(r, 4 * k + 8, &b)) SetRun(&step, kStepPushLocal_PushLocal, 16);
        else if ((length = ConstantPush(r, 4 * k + 8, &constant))) SetRun(&step, kStepPushLocal_PushInt, 8 + length, constant);
        else continue;
        step.local[0] = a;
        step.local[1] = b;
    }
    // The runs are all made now (the passes below change what some of them take, not where they are).
    runs.clear();
    for (int32_t k = 0; k < count; k++) {
        if (steps[k].label < kStepFirstSuper) continue;
        DecodeRun(r, 4 * k, &steps[k]);
        runs.push_back(k);
    }
    // A variable or a value with a constant, before a run of another constant (x << 3 & 1023, `(a + b) * 3 & 1023`,
    // say): one run, pushed or kept in a local (a variable's local slot stays local[0]); a variable's kept in a
    // local at once (i = i - 1) is one run too.
    for (const int32_t k : runs) {
        VMStep& step = steps[k];
        const bool variable = step.label == kStepPushVar_PushInt_ArithIV;
        if ((!variable && step.label != kStepPushInt_ArithIV) || step.flags || k + step.span / 4 >= count) continue;
        if (uint8_t into; variable && IsLocalPop(r, 4 * k + step.span, &into)) {
            SetRun(&step, kStepPushVar_PushInt_ArithIV_PopLocal, step.span + 8);
            step.local[1] = into;
            MatchThenBranch(r, 4 * k, &step);
            continue;
        }
        const VMStep& run = steps[k + step.span / 4];
        if ((run.label != kStepPushInt_ArithIV && run.label != kStepPushInt_ArithIV_PopLocal) || !run.op[0] || run.op[1] ||
            step.span + run.span > 255)
            continue;
        const bool pop = run.label == kStepPushInt_ArithIV_PopLocal;
        SetRun(&step,
               !variable ? static_cast<VMStepLabel>(run.label)
               : pop     ? kStepPushVar_PushInt_ArithIV_PushInt_ArithIV_PopLocal
                         : kStepPushVar_PushInt_ArithIV_PushInt_ArithIV,
               step.span + run.span);
        step.op[1] = run.op[0];
        memcpy(step.wide, &run.constant, 4);
        step.local[variable] = run.local[0];
        step.flags = run.flags;
        step.target = run.target;
        // ... into an element (a[i] = (x * 7) & 1023)
        const VMStep& store = steps[k + step.span / 4];
        if (step.label == kStepPushVar_PushInt_ArithIV_PushInt_ArithIV && store.label == kStepPushLocal_ConvVI_PopElement &&
            step.span <= 255 - store.span) {
            SetRun(&step, kStepPushVar_PushInt_ArithIV_PushInt_ArithIV_PopLocal, step.span + store.span);
            step.local[1] = store.local[0];
            step.local[2] = store.local[1];
            step.wide[4] = 1;
            step.flags = store.flags;
            step.target = store.target;
        }
    }
    // A variable or an argument with a constant whose truth is branched on (`if (x & 4)`, say), or that is compared
    // with another constant and branched on (`if ((x & 31) == 5)`): one run.
    for (const int32_t k : runs) {
        VMStep& step = steps[k];
        const bool argument = step.label == kStepPushBuiltin_PushInt_ArithIV && !step.flags;
        if (!argument && step.label != kStepPushVar_PushInt_ArithIV) continue;
        const int32_t after = k + step.span / 4;
        if (after >= count) continue;
        VMStep test = steps[after];
        int32_t second = 0;
        if (test.label != kStepConvVB_Branch) {
            const int32_t length = ConstantPush(r, 4 * after, &second), set = 4 * after + length;
            if (!length || !MatchCompareBranch(r, 4 * after, set, second, kStepConvVB_Branch, &test)) continue;
            test.comparison = static_cast<uint8_t>((r.At(set) >> 8) & 0xF);
        }
        if (step.span + test.span > 255 || test.flags >= kStepJoinBranch) continue;
        SetRun(&step, argument ? kStepPushBuiltin_PushInt_ArithIV_ConvVB_Branch : kStepPushVar_PushInt_ArithIV_ConvVB_Branch,
               step.span + test.span);
        step.branch = test.branch;
        step.target = test.target;
        if (test.comparison) {
            step.comparison = test.comparison;
            step.flags = test.flags;
            memcpy(step.wide, &second, 4);
        }
    }
    // An element with one or two constants, stored back into it (a[i] = a[i] + k): one run.
    for (const int32_t k : runs) {
        VMStep& step = steps[k];
        if (step.label != kStepPushLocal_ConvVI_PushElement || step.comparison || k + step.span / 4 >= count) continue;
        const VMStep& arith = steps[k + step.span / 4];
        if (arith.label != kStepPushInt_ArithIV || arith.flags || k + (step.span + arith.span) / 4 >= count) continue;
        const VMStep& store = steps[k + (step.span + arith.span) / 4];
        if (store.label != kStepPushLocal_ConvVI_PopElement || store.local[0] != step.local[0] ||
            store.local[1] != step.local[1] || step.span + arith.span + store.span > 255)
            continue;
        step.span = static_cast<uint8_t>(step.span + arith.span + store.span);
        step.op[0] = arith.op[0];
        step.op[1] = arith.op[1];
        step.constant = arith.constant;
        memcpy(step.wide, arith.wide, 4);
        step.flags = store.flags;
        step.target = store.target;
    }
    // A constant expression made a value, or a value with a constant, returned at once (the last words of many a
    // script): the ret.v joins the run.
    for (const int32_t k : runs) {
        VMStep& step = steps[k];
        if ((step.label != kStepPushInt_ArithIV && step.label != kStepPushInt_ConvIV) || step.flags ||
            step.span > 255 - 4)
            continue;
        const int32_t after = 4 * k + step.span;
        if (Form(r, after) != FormOf(kOpRet, kTypeVariable, 0) || r.Length(after) != 4) continue;
        step.span = static_cast<uint8_t>(step.span + 4);
        step.flags = kStepThenReturn;
    }
    // What starts no run is prepared as a single instruction, in the operand form it is written in. Then the steps
    // where the code ends (length 0) go straight to the loop's end, which leaves pc on the instruction run last:
    // for the instructions read from the code's start on, the one before the end (kept in `target`). An
    // instruction inside another's operands that falls through to an end goes through the general handling,
    // which finds the end itself. The steps are taken in order, following the instructions read from the start.
    int32_t next = 0;  // where the next instruction read from the start begins (where they stop, once they have)
    int32_t last = prepared->size;  // the one read before it (the code's size while there is none)
    for (int32_t k = 0; k <= count; k++) {
        VMStep& step = steps[k];
        if (step.length != 0 && step.label < kStepFirstSuper) {
            VMStep single = step;
            if (MatchSingle(r, 4 * k, &single)) step = single;
        }
        const bool read = 4 * k == next;
        if (step.length == 0) {
            step.label = kStepEnd;
            step.span = 0;
            // pc past the code's end where no instruction falls through (no result is read there)
            step.target = read ? last : prepared->size;
        } else if (read) {
            last = next;
            next += step.length;
        } else if (const int32_t after = 4 * k + step.length, runAfter = 4 * k + step.span;
                   (after <= 4 * count && steps[after / 4].length == 0) ||
                   (runAfter <= 4 * count && steps[runAfter / 4].length == 0)) {
            step.label = kStepGeneral;
            step.span = step.length;
        }
    }
    // A switch's cases, each a value compared for equality with a constant and a branch to its body: every case
    // from which one or more follow one another gets the chain from it on, to be scanned at once. (After the ends
    // are marked: a case that became a general step is no part of a chain.)
    constexpr uint8_t kTakenOnEqual = 0b010 << kStepTakenShift;
    for (auto at = runs.rbegin(); at != runs.rend(); ++at) {
        const int32_t k = *at;
        VMStep& step = steps[k];
        if (step.label != kStepDup_PushInt_SetIV_Branch || step.flags != kTakenOnEqual) continue;
        const int32_t after = k + step.span / 4;
        const VMStep& following = steps[after];
        if (after < count && following.label == kStepSwitch && following.local[0] < 255) {
            // the chain goes on past this case
            step.local[0] = static_cast<uint8_t>(following.local[0] + 1);
            step.flags |= following.flags & kStepThenBranch;
            step.variable = following.variable;
        } else {
            step.local[0] = 1;
            if (VM_WordOpcode(r.At(4 * after)) == kOpBranch && BranchTarget(r, 4 * after, &step.variable))
                step.flags |= kStepThenBranch;
        }
        step.label = kStepSwitch;
    }
    // A variable with a constant: where it is the value a switch is made on, it goes on into the chain of cases
    // after it; before an operation with the value below it (acc + c * k, say), one run with that.
    for (const int32_t k : runs) {
        VMStep& step = steps[k];
        if (step.label != kStepPushVar_PushInt_ArithIV) continue;
        if (steps[k + step.span / 4].label == kStepSwitch) {
            step.label = kStepPushVar_PushInt_ArithIV_Switch;
        } else if (step.span <= 255 - 4 && IsVariableArith(r, 4 * k + step.span, false)) {
            step.op[1] = VM_WordOpcode(r.At(4 * k + step.span));
            step.span = static_cast<uint8_t>(step.span + 4);
        }
    }
    // A variable counted by a constant, then tested against a constant or a local and branched on (a loop's count,
    // and its test at the head or foot): one step.
    for (const int32_t k : runs) {
        VMStep& step = steps[k];
        const uint8_t label = step.label;
        const bool local = label == kStepPushLocal_PushInt_AddIV_PopLocal || label == kStepPushVar_PushInt_ArithIV_PopLocal;
        if ((!local && label != kStepPushVar_PushInt_ArithIV_PopVar) ||
            (label != kStepPushLocal_PushInt_AddIV_PopLocal &&
             ((label == kStepPushVar_PushInt_ArithIV_PopLocal && (step.scope != kStepScopeLocal || step.op[1])) ||
              (step.op[0] != kOpAdd && step.op[0] != kOpSub))) ||
            (local && step.local[0] != step.local[1]))
            continue;
        // the test: a push of the counted variable (the words of the count's own push), the bound's push, the
        // comparison and its branch
        const int32_t test = step.flags & kStepThenBranch ? step.target : 4 * k + step.span;
        const int32_t pushed = r.Length(4 * k);
        uint8_t counter;
        if (test < 0 || (test & 3) || test + pushed > 4 * count ||
            (local ? !IsLocalPush(r, test, &counter) || counter != step.local[0]
                   : memcmp(bytes + test, bytes + 4 * k, static_cast<size_t>(pushed)) != 0))
            continue;
        int32_t bound = 0;
        uint8_t slot = 0;
        const int32_t length = ConstantPush(r, test + pushed, &bound);
        const int32_t scope = length ? -1 : WholeVariablePush(r, test + pushed, &slot, &bound);
        const int32_t set = test + pushed + (length ? length : 8);
        VMStep at;
        if ((!length && scope < 0) ||
            !MatchCompareBranch(r, test, set, 0, kStepCountingLoop, &at, length ? kSetIntVar : kSetVarVar))
            continue;
        if (scope == kStepScopeLocal) bound = slot;
        step.label = kStepCountingLoop;
        if (label == kStepPushLocal_PushInt_AddIV_PopLocal) step.op[0] = kOpAdd;
        step.op[1] = static_cast<uint8_t>((label == kStepPushLocal_PushInt_AddIV_PopLocal ? 0 : 1) | (length ? 0 : 2) |
                                          (local ? 0 : 4) | (scope < 0 ? 0 : scope << 3));
        step.local[2] = at.span;
        step.flags = static_cast<uint8_t>((step.flags & kStepThenBranch) | at.flags);
        step.comparison = static_cast<uint8_t>((r.At(set) >> 8) & 0xF);
        step.branch = at.branch;
        step.target = test;
        memcpy(step.wide, &bound, 4);
        memcpy(step.wide + 4, &at.target, 4);
    }
    return prepared;
}

void VM_FreePrepared(VMPrepared* prepared) {
    if (!prepared) return;
    VM_NewStepsEpoch();
    if (prepared->adapt) {
        for (int32_t k = 0; k < prepared->count; k++) delete prepared->adapt[k];
        delete[] prepared->adapt;
    }
    if (prepared->steps) CL_FREE(prepared->steps - 1);
    delete prepared;
}

// ---- Re-specialising a row whose guard keeps failing ----

void VM_StepMissed(const VMStep* steps, const VMStep* step, uint32_t clock) {
    if (!VM_StepMayAdapt(step->label)) return;
    VMPrepared* prepared;
    memcpy(&prepared, steps - 1, sizeof prepared);
    const int32_t k = static_cast<int32_t>(step - steps);
    if (!prepared->adapt) prepared->adapt = new VMStepAdapt*[static_cast<size_t>(prepared->count)]();
    VMStepAdapt*& adapt = prepared->adapt[k];
    if (!adapt) adapt = new VMStepAdapt;
    VMStepAdapt& a = *adapt;
    if (a.misses == 0 || clock - a.counting > kAdaptWindow) {
        a.misses = 0;
        a.counting = clock;
    }
    if (++a.misses < kAdaptMisses) return;
    a.misses = 0;
    // The single form of the run's first instruction, as the preparation picks it where no run starts (or its
    // handler slot).
    VMStep single{};
    single.label = VM_WordSlot(VM_ReadU32(prepared->bytes + 4 * k));
    single.length = single.span = step->length;
    const Reader r(prepared->bytes, prepared->size, steps, prepared->count);
    VMStep matched = single;
    if (MatchSingle(r, 4 * k, &matched)) single = matched;
    // Given up again soon after it was tried: a longer wait.
    a.backoff = !a.retried || clock - a.tried > kAdaptWindow ? 0 : static_cast<uint8_t>(std::min<uint32_t>(a.backoff + 1, kAdaptMaxBackoff));
    a.wait = kAdaptWait << a.backoff;
    a.row = *step;
    a.single = single;
    VMStep repicked{};
    repicked.label = kStepOneAdapted;
    repicked.length = repicked.span = step->length;
    memcpy(repicked.wide, &adapt, sizeof adapt);
    *const_cast<VMStep*>(step) = repicked;
}

