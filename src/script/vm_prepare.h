// The prepared form of a code: made once from the loaded words, it tells the loop for every word position
// where to go (the word's handler slot, or a superinstruction that carries out a whole common run of
// instructions at once), how long the instruction there is and the constant a run pushes. The words
// themselves stay as loaded: the disassembler, line tables, breakpoints and the debugger read them.
//
// Each step is 32 bytes. Beside its handler and length it holds how far its run reaches, and the run's
// operands decoded once: the int32 constant, the locals' slot numbers, the branch target (checked once,
// here), and for a compare-and-branch whether the branch is taken on each outcome. A superinstruction whose
// values are not the common kinds runs only its first instruction and leaves pc on its run's last instruction,
// as single steps do. While a debugger is connected the loop decodes the words directly.
#pragma once
#include <cstdint>

// The superinstructions, one row each: its name (from the instructions of its run, first to last), the case
// of the loop that carries it out (runs that differ only in their ends share one), and whether a run that
// ends in a store takes an unconditional branch after it too (the loop's increment and its jump back, say).
// The labels, the loop's table of cases and the preparation's rule for following branches come from here.
#define VM_STEP_SHAPES(ROW) \
    /* push.v local; push.v local; add, sub, mul, and, or or xor .v.v; pop.v.v local */ \
    ROW(PushLocal_PushLocal_OpVV_PopLocal, L_PUSHLOCAL_PUSHLOCAL_OPVV_POPLOCAL, true) \
    /* push.v local; push int32 constant; add.i.v; pop.v.v local */ \
    ROW(PushLocal_PushInt_AddIV_PopLocal, L_PUSHLOCAL_PUSHINT_ADDIV_POPLOCAL, true) \
    /* push.v local; push int32 constant; set.i.v <comparison>; bt/bf */ \
    ROW(PushLocal_PushInt_SetIV_Branch, L_PUSHLOCAL_PUSHINT_SETIV_BRANCH, false) \
    /* push.v self.x, other.x or global.x; push int32 constant; add, sub, mul, and, or, xor, shl, shr, div, rem \
       or mod .i.v; pop.v.v into the same variable */ \
    ROW(PushVar_PushInt_ArithIV_PopVar, L_PUSHVAR_PUSHINT_ARITHIV_POPVAR, true) \
    /* push.v local; push.d constant; mul.d.v, add.d.v or sub.d.v (or push.l and the .l.v forms, with \
       kStepInt64Constant) */ \
    ROW(PushLocal_PushDouble_ArithDV, L_PUSHLOCAL_PUSHDOUBLE_ARITHDV, false) \
    /* set.<type>.v <comparison>; bt/bf (whatever pushed the operands) */ \
    ROW(Set_Branch, L_SET_BRANCH, false) \
    /* push.v local; conv.v.i; push.v local[] (an element of a local array, indexed by a local) */ \
    ROW(PushLocal_ConvVI_PushElement, L_PUSHLOCAL_CONVVI_PUSHELEMENT, false) \
    /* push.v local; conv.v.i; push.v or pop.v.v of a whole variable, not a built-in one (`variable`), of the \
       instance whose id the local holds (inst.x) */ \
    ROW(PushLocal_ConvVI_PushOnTarget, L_PUSHLOCAL_CONVVI_PUSHONTARGET, false) \
    ROW(PushLocal_ConvVI_PopOnTarget, L_PUSHLOCAL_CONVVI_POPONTARGET, false) \
    /* push.v local; conv.v.i; pop.v.v local[] (the value below the run into an element) */ \
    ROW(PushLocal_ConvVI_PopElement, L_PUSHLOCAL_CONVVI_POPELEMENT, true) \
    /* add.v.v, sub.v.v or mul.v.v; pop.v.v local */ \
    ROW(ArithVV_PopLocal, L_ARITHVV_POPLOCAL, true) \
    /* push int32 constant; push.v local[] (an element of a local array at a constant index) */ \
    ROW(PushInt_PushElement, L_PUSHINT_PUSHELEMENT, false) \
    /* push int32 constant; push.v self.argument[] (a passed argument at a constant index) */ \
    ROW(PushInt_PushArgument, L_PUSHINT_PUSHARGUMENT, false) \
    /* the run PushInt_PushArgument, then add.v.v, sub.v.v or mul.v.v (with the value below the run) */ \
    ROW(PushInt_PushArgument_ArithVV, L_PUSHINT_PUSHARGUMENT_ARITHVV, false) \
    /* the run PushInt_PushArgument, then push int32 constant; add.i.v, sub.i.v or mul.i.v; then add.v.v, sub.v.v \
       or mul.v.v (the argument with a constant, then with the value below the run; the second constant in the \
       first four bytes of `wide`) */ \
    ROW(PushInt_PushArgument_PushInt_ArithIV_ArithVV, L_PUSHINT_PUSHARGUMENT_PUSHINT_ARITHIV_ARITHVV, false) \
    /* push int32 constant; add, sub, mul, and, or, xor, shl, shr, div, rem or mod .i.v (with the variable \
       below the run; then a ret.v, kStepThenReturn); with op[1], then another of them with a second constant \
       (in the first four bytes of `wide`) */ \
    ROW(PushInt_ArithIV, L_PUSHINT_ARITHIV, false) \
    /* the run PushInt_ArithIV, then pop.v.v local (the outcome kept in a local) */ \
    ROW(PushInt_ArithIV_PopLocal, L_PUSHINT_ARITHIV_POPLOCAL, true) \
    /* push.v self.<built-in variable>; push int32 constant; set.i.v <comparison>; bt/bf (here and below, the \
       built-in variable is an argument0..15, read by pushbltn too, or through other or the built-in scope) */ \
    ROW(PushBuiltin_PushInt_SetIV_Branch, L_PUSHBUILTIN_PUSHINT_SETIV_BRANCH, false) \
    /* push.v self.<built-in variable>; push int32 constant; add, sub, mul, and, or, xor, shl, shr, div, rem or \
       mod .i.v (then a call.i, kStepThenCall) */ \
    ROW(PushBuiltin_PushInt_ArithIV, L_PUSHBUILTIN_PUSHINT_ARITHIV, false) \
    /* the run PushBuiltin_PushInt_ArithIV, then add.v.v, sub.v.v or mul.v.v (an argument with a constant, then \
       with the value below the run) */ \
    ROW(PushBuiltin_PushInt_ArithIV_ArithVV, L_PUSHBUILTIN_PUSHINT_ARITHIV_ARITHVV, false) \
    /* push.v local; push.v local (where the second push starts no run of its own) */ \
    ROW(PushLocal_PushLocal, L_PUSHLOCAL_PUSHLOCAL, false) \
    /* push.v local, then the run PushLocal_PushDouble_ArithDV */ \
    ROW(PushLocal_PushLocal_PushDouble_ArithDV, L_PUSHLOCAL_PUSHLOCAL_PUSHDOUBLE_ARITHDV, false) \
    /* push.v local, then the run PushLocal_ArithVV (two locals' sum, difference or product, pushed) */ \
    ROW(PushLocal_PushLocal_ArithVV, L_PUSHLOCAL_PUSHLOCAL_ARITHVV, false) \
    /* push.v local, then the run PushLocal_ConvVI_PushElement */ \
    ROW(PushLocal_PushLocal_ConvVI_PushElement, L_PUSHLOCAL_PUSHLOCAL_CONVVI_PUSHELEMENT, false) \
    /* push.v local, then the run PushLocal_ConvVI_PopElement */ \
    ROW(PushLocal_PushLocal_ConvVI_PopElement, L_PUSHLOCAL_PUSHLOCAL_CONVVI_POPELEMENT, false) \
    /* push.v self.<built-in variable>; add.v.v, sub.v.v or mul.v.v (with the value below the run) */ \
    ROW(PushBuiltin_ArithVV, L_PUSHBUILTIN_ARITHVV, false) \
    /* push.v local; add.v.v, sub.v.v or mul.v.v (with the value below the run) */ \
    ROW(PushLocal_ArithVV, L_PUSHLOCAL_ARITHVV, false) \
    /* push.v self.<built-in variable>; ret.v (an argument returned at once) */ \
    ROW(PushBuiltin_ReturnValue, L_PUSHBUILTIN_RETURNVALUE, false) \
    /* push.v local; push.d or push.l constant; set.d.v or set.l.v <comparison>; bt/bf (kStepInt64Constant for \
       push.l) */ \
    ROW(PushLocal_PushWide_Set_Branch, L_PUSHLOCAL_PUSHWIDE_SET_BRANCH, false) \
    /* push.v local; push.v local; set.v.v <comparison>; bt/bf */ \
    ROW(PushLocal_PushLocal_Set_Branch, L_PUSHLOCAL_PUSHLOCAL_SET_BRANCH, false) \
    /* push.v local; push.s constant; set.s.v <comparison>; bt/bf */ \
    ROW(PushLocal_PushString_Set_Branch, L_PUSHLOCAL_PUSHSTRING_SET_BRANCH, false) \
    /* push.v local; conv.v.b; bt/bf (a branch on a local's truth) */ \
    ROW(PushLocal_ConvVB_Branch, L_PUSHLOCAL_CONVVB_BRANCH, false) \
    /* dup.v 0; push int32 constant; set.i.v <comparison>; bt/bf (a switch's case: the value stays below) */ \
    ROW(Dup_PushInt_SetIV_Branch, L_DUP_PUSHINT_SETIV_BRANCH, false) \
    /* push.v of a whole variable of any scope (`scope`); dup.v 0; push int32 constant; add.i.v or sub.i.v; \
       pop.v.v into the same variable (x++ or x-- where its old value is used: it stays on the stack), the \
       operation in op[0] */ \
    ROW(PushVar_Dup_PushInt_ArithIV_PopVar, L_PUSHVAR_DUP_PUSHINT_ARITHIV_POPVAR, false) \
    /* dup.i 0; push.v of an element (the index on top, kept below the element: a compound assignment's read) \
       of a local's array a slot index holds (local[0]) or of a variable of self or the global object that \
       is not a built-in one (`variable`), by `scope` */ \
    ROW(DupInt_PushElement, L_DUPINT_PUSHELEMENT, false) \
    /* conv.v.b; bt/bf (a branch on the truth of the value on top) */ \
    ROW(ConvVB_Branch, L_CONVVB_BRANCH, false) \
    /* dup.i 0; push int32 constant; set.i.i <comparison>; bt/bf (a repeat loop's count tested before it \
       starts, the count kept) */ \
    ROW(DupInt_PushInt_SetII_Branch, L_DUPINT_PUSHINT_SETII_BRANCH, false) \
    /* push int32 constant; add.i.i or sub.i.i; dup.i 0; conv.i.b; bt/bf (a repeat loop's foot: the count on \
       top stepped, kept, and the branch taken on whether it is above 0), the operation in op[0] */ \
    ROW(PushInt_ArithII_DupInt_ConvIB_Branch, L_PUSHINT_ARITHII_DUPINT_CONVIB_BRANCH, false) \
    /* the run Dup_PushInt_SetIV_Branch on equality (set.i.v eq; bt, or neq; bf), where it starts a chain of such \
       runs one after another (a switch's cases from this one on): the count of them in local[0] (up to 255), and \
       with kStepThenBranch the unconditional branch after the last one, to `variable`. Its other operands are \
       the first case's, which runs as its own step when the chain does not take the value */ \
    ROW(Switch, L_SWITCH, false) \
    /* the run PushVar_PushInt_ArithIV, where a Switch step follows it (the value a switch is made on, then its \
       cases: the step covers the run alone and goes on into the chain) */ \
    ROW(PushVar_PushInt_ArithIV_Switch, L_PUSHVAR_PUSHINT_ARITHIV_SWITCH, false) \
    /* push.v local; conv.v.b (a local's truth, where no branch follows) */ \
    ROW(PushLocal_ConvVB, L_PUSHLOCAL_CONVVB, false) \
    /* the run PushLocal_ConvVB (perhaps then not.b.b, with `comparison` 1), then the run PushLocal_ConvVB again; \
       and.b.b, or.b.b or xor.b.b; conv.b.v; pop.v.v local (two locals' truths combined, the outcome kept in a third \
       local; `constant` holds the outcome for the truths x and y, not negated, at bit 2x + y) */ \
    ROW(PushLocal_ConvVB_PushLocal_ConvVB_BoolOp_ConvBV_PopLocal, L_PUSHLOCAL_CONVVB_PUSHLOCAL_CONVVB_BOOLOP_CONVBV_POPLOCAL, true) \
    /* conv.b.v; pop.v.v local (a bool kept in a local) */ \
    ROW(ConvBV_PopLocal, L_CONVBV_POPLOCAL, true) \
    /* push.v local; conv.v.d (a local's number as a double entry) */ \
    ROW(PushLocal_ConvVD, L_PUSHLOCAL_CONVVD, false) \
    /* push.v local; conv.v.d or conv.v.l, then back to a value (conv.d.v or conv.l.v) and pop.v.v local (a local's \
       number through that type, kept in a local) */ \
    ROW(PushLocal_ConvVD_ConvDV_PopLocal, L_PUSHLOCAL_CONVVD_CONVDV_POPLOCAL, true) \
    ROW(PushLocal_ConvVL_ConvLV_PopLocal, L_PUSHLOCAL_CONVVL_CONVLV_POPLOCAL, true) \
    /* set.<type>.<type> <comparison>; conv.b.v; pop.v.v local (a comparison's outcome kept in a local). Here, in \
       PushLocal_PushLocal_Set_ConvBV_PopLocal, PushLocal_PushString_Set_ConvBV_PopLocal and \
       PushLocal_PushInt_SetIV_ConvBV_PopLocal the store may be pop.v.b local in place of conv.b.v and pop.v.v, op[1] \
       then 1 */ \
    ROW(Set_ConvBV_PopLocal, L_SET_CONVBV_POPLOCAL, true) \
    /* push.v local; pop.v.v local (a local's value copied into a local) */ \
    ROW(PushLocal_PopLocal, L_PUSHLOCAL_POPLOCAL, true) \
    /* push.v local; push.v local; set.v.v <comparison>; conv.b.v; pop.v.v local (two locals compared, the \
       outcome kept in a third) */ \
    ROW(PushLocal_PushLocal_Set_ConvBV_PopLocal, L_PUSHLOCAL_PUSHLOCAL_SET_CONVBV_POPLOCAL, true) \
    /* push.v local; push.s constant; set.s.v <comparison>; conv.b.v; pop.v.v local (a local against a text \
       constant, the outcome kept in a local; the text's index in `constant`) */ \
    ROW(PushLocal_PushString_Set_ConvBV_PopLocal, L_PUSHLOCAL_PUSHSTRING_SET_CONVBV_POPLOCAL, true) \
    /* push.v of a whole variable of any scope (`scope`), then the run PushInt_ArithIV (with op[1], then add.v.v, \
       sub.v.v or mul.v.v with the value below the run: acc + c * k) */ \
    ROW(PushVar_PushInt_ArithIV, L_PUSHVAR_PUSHINT_ARITHIV, false) \
    /* the run PushVar_PushInt_ArithIV, then pop.v.v local (the outcome kept in a local, its slot number in local[1]) */ \
    ROW(PushVar_PushInt_ArithIV_PopLocal, L_PUSHVAR_PUSHINT_ARITHIV_POPLOCAL, true) \
    /* the run PushVar_PushInt_ArithIV, then the run PushInt_ArithIV or PushInt_ArithIV_PopLocal (a variable with \
       two constants in turn, pushed or kept in a local: the second constant in the first four bytes of `wide`, \
       the local's slot number in local[1]) */ \
    ROW(PushVar_PushInt_ArithIV_PushInt_ArithIV, L_PUSHVAR_PUSHINT_ARITHIV_PUSHINT_ARITHIV, false) \
    ROW(PushVar_PushInt_ArithIV_PushInt_ArithIV_PopLocal, L_PUSHVAR_PUSHINT_ARITHIV_PUSHINT_ARITHIV_POPLOCAL, true) \
    /* the run PushVar_PushInt_ArithIV or PushBuiltin_PushInt_ArithIV (an argument, with no call after it), then \
       the run ConvVB_Branch: the truth of a variable with a constant branched on (`if (x & 4)`); or then push int32 \
       constant; set.i.v <comparison>; bt/bf, the second constant in the first four bytes of `wide` (`if ((x & 31) \
       == 5)`) */ \
    ROW(PushVar_PushInt_ArithIV_ConvVB_Branch, L_PUSHVAR_PUSHINT_ARITHIV_CONVVB_BRANCH, false) \
    ROW(PushBuiltin_PushInt_ArithIV_ConvVB_Branch, L_PUSHBUILTIN_PUSHINT_ARITHIV_CONVVB_BRANCH, false) \
    /* push.v of two whole variables of any scopes, not both locals (the first's scope in `scope`, the \
       second's in op[1]; a local's slot number in local[0] or local[1], another's id in `variable` or \
       `constant`); set.v.v <comparison>; bt/bf */ \
    ROW(PushVar_PushVar_Set_Branch, L_PUSHVAR_PUSHVAR_SET_BRANCH, false) \
    /* the two pushes of PushVar_PushVar_Set_Branch, then add.v.v, sub.v.v or mul.v.v (their value pushed) */ \
    ROW(PushVar_PushVar_ArithVV, L_PUSHVAR_PUSHVAR_ARITHVV, false) \
    /* push int32 constant; div.i.i, rem.i.i or mod.i.i (with the int32 below the run) */ \
    ROW(PushInt_DivisionII, L_PUSHINT_DIVISIONII, false) \
    /* push.v local; push int32 constant (where the second push starts no run of its own) */ \
    ROW(PushLocal_PushInt, L_PUSHLOCAL_PUSHINT, false) \
    /* push.v local; push int32 constant; set.i.v <comparison>; conv.b.v; pop.v.v local */ \
    ROW(PushLocal_PushInt_SetIV_ConvBV_PopLocal, L_PUSHLOCAL_PUSHINT_SETIV_CONVBV_POPLOCAL, true) \
    /* push.v local; push.v local; add/sub/mul/mod.v.v; push.v local; set.v.v <comparison>; bt/bf (a product of \
       two locals against a third, say) */ \
    ROW(PushLocal_PushLocal_ArithVV_PushLocal_Set_Branch, L_PUSHLOCAL_PUSHLOCAL_ARITHVV_PUSHLOCAL_SET_BRANCH, false) \
    /* push.v local; push.v local; add/sub/mul/mod.v.v; push.v local; add/sub/mul.v.v; pop.v.v local (the \
       destination's slot number in `constant`) */ \
    ROW(PushLocal_PushLocal_ArithVV_PushLocal_ArithVV_PopLocal, L_PUSHLOCAL_PUSHLOCAL_ARITHVV_PUSHLOCAL_ARITHVV_POPLOCAL, true) \
    /* push.v local; push.v local; add/sub/mul/mod.v.v; push int32 constant; set.i.v <comparison>; bt/bf */ \
    ROW(PushLocal_PushLocal_ArithVV_PushInt_SetIV_Branch, L_PUSHLOCAL_PUSHLOCAL_ARITHVV_PUSHINT_SETIV_BRANCH, false) \
    /* push.s constant; set.s.v <comparison> (the value below against a text constant, the outcome left as an \
       int32 where the value was) */ \
    ROW(PushString_SetSV, L_PUSHSTRING_SETSV, false) \
    /* two texts, each pushed by push.v local or push.s constant, at least one of them a constant; add of the \
       pair's types (then conv.s.v where both are constants); pop.v.v local (texts joined into a local: each \
       text's place in `constant` and `variable`, the index of a constant or the bitwise not of a local's slot \
       number, the destination's slot number in local[0]) */ \
    ROW(PushText_PushText_AddS_PopLocal, L_PUSHTEXT_ADDS_POPLOCAL, true) \
    /* the same of three texts: the two joined, then a third pushed and joined (its place in the first four \
       bytes of `wide`) */ \
    ROW(PushText_PushText_AddS_PushText_AddS_PopLocal, L_PUSHTEXT_ADDS_POPLOCAL, true) \
    /* push.v local; conv.v.i; push int32 constant; div.i.i, rem.i.i or mod.i.i; conv.i.v (a local's int32 \
       divided by a constant, as a value) */ \
    ROW(PushLocal_ConvVI_PushInt_DivisionII_ConvIV, L_PUSHLOCAL_CONVVI_PUSHINT_DIVISIONII_CONVIV, false) \
    /* push.v local, then the run PushLocal_ConvVI_PushInt_DivisionII_ConvIV */ \
    ROW(PushLocal_PushLocal_ConvVI_PushInt_DivisionII_ConvIV, L_PUSHLOCAL_CONVVI_PUSHINT_DIVISIONII_CONVIV, false) \
    /* push int32 constant; conv.i.v (the constant as a real value) */ \
    ROW(PushInt_ConvIV, L_PUSHINT_CONVIV, false) \
    /* the run PushInt_ConvIV, then one or more of: push int32 constant; add, sub, mul, and, or, xor, shl or shr \
       .i.v (an expression of constants made a real value, its value in `wide`; then a ret.v, kStepThenReturn) */ \
    ROW(PushInt_ConvIV_Folded, L_PUSHINT_CONVIV_FOLDED, false) \
    /* the run PushInt_ConvIV, then pop.v.v local (a constant kept in a local) */ \
    ROW(PushInt_ConvIV_PopLocal, L_PUSHINT_CONVIV_POPLOCAL, true) \
    /* push.d or push.l constant; add, sub, mul, div, rem or mod .d.v or .l.v, or and, or or xor .l.v (with the \
       value below the run; kStepInt64Constant for push.l) */ \
    ROW(PushWide_ArithV, L_PUSHWIDE_ARITHV, false) \
    /* the run PushWide_ArithV, then pop.v.v local (the outcome kept in a local) */ \
    ROW(PushWide_ArithV_PopLocal, L_PUSHWIDE_ARITHV, true) \
    /* push int32 constant, then one or more of: push int32 constant; add, sub, mul, and, or or xor .i.i (an \
       expression of constants, its int32 value in `constant`) */ \
    ROW(PushInt_Folded, L_PUSHINT_FOLDED, false) \
    /* call.i of a script by number (the script's number in `constant`, the count of arguments in `target`) */ \
    ROW(CallScript, L_CALLSCRIPT, false) \
    /* push.l.v or push.v of a local (as a rule the call's last argument), then the run CallScript */ \
    ROW(PushLocal_CallScript, L_PUSHLOCAL_CALLSCRIPT, false) \
    /* ret.v (a value returned) */ \
    ROW(ReturnValue, L_RETURNVALUE, false) \
    /* Constants stored: */ \
    /* push of a constant (push.e, push.i, pushi, push.d, push.l, push.b or push.s), then the pop of its own type \
       (pop.v.i, .d, .l, .b or .s) into a whole variable of any scope (`scope`), not a built-in one: the kind the \
       variable takes in op[1], a real's or a bool's value in `wide`, a text's index in `constant` */ \
    ROW(PushConst_PopVar, L_PUSHCONST_POPVAR, true)

// Single instructions in one operand form each, where no run starts: the operand is decoded here once, and
// the case reads it from the step. A value the case does not take goes on as the instruction's general case
// (the handler slot's) would take it. One row each: its name and the case of the loop.
#define VM_STEP_SINGLES(ROW) \
    /* push of an int32 constant (push.e, push.i or pushi), `constant` */ \
    ROW(PushInt, L_ONE_PUSHINT) \
    /* push.v local or pushloc of a whole local a slot index holds, local[0] */ \
    ROW(PushLocal, L_ONE_PUSHLOCAL) \
    /* push.v self.x, other.x or global.x (or pushglb) of a whole variable, not a built-in one, `variable` */ \
    ROW(PushSelf, L_ONE_PUSHSELF) \
    ROW(PushOther, L_ONE_PUSHOTHER) \
    ROW(PushGlobal, L_ONE_PUSHGLOBAL) \
    /* pushbltn, or push.v through self, other or the built-in scope, of argument0..15 (the running frame's, whatever \
       the scope): local[0] is 1 + the argument's number */ \
    ROW(PushArgument, L_ONE_PUSHARGUMENT) \
    /* pop.v.v, or pop.v.d, .i, .l, .b or .s of a typed entry (the value's type in op[1] for these four rows), \
       into a whole local a slot index holds, local[0] */ \
    ROW(PopLocal, L_ONE_POPLOCAL) \
    /* the same into a whole variable of self, other or the global object, not a built-in one, `variable` */ \
    ROW(PopSelf, L_ONE_POPSELF) \
    ROW(PopOther, L_ONE_POPOTHER) \
    ROW(PopGlobal, L_ONE_POPGLOBAL) \
    /* push.v or pop.v.v (or pop.v.d, .i, .l or .b) of a whole built-in variable of self, and pushbltn, of one \
       that is no argument, `variable` */ \
    ROW(PushSelfBuiltin, L_ONE_PUSHSELFBUILTIN) \
    ROW(PopSelfBuiltin, L_ONE_POPSELFBUILTIN) \
    ROW(PushBuiltin, L_ONE_PUSHBUILTIN) \
    /* conv.i.v */ \
    ROW(ConvIntValue, L_ONE_CONVIV) \
    /* the other conversions of numbers, bools and text constants, one row per pair of types: conv.v.b, v.i, \
       v.d, v.l, b.v, d.v, l.v, s.v and i.d */ \
    ROW(ConvValueBool, L_ONE_CONVVB) \
    ROW(ConvValueInt, L_ONE_CONVVI) \
    ROW(ConvValueDouble, L_ONE_CONVVD) \
    ROW(ConvValueInt64, L_ONE_CONVVL) \
    ROW(ConvBoolValue, L_ONE_CONVBV) \
    ROW(ConvDoubleValue, L_ONE_CONVDV) \
    ROW(ConvInt64Value, L_ONE_CONVLV) \
    ROW(ConvStringValue, L_ONE_CONVSV) \
    ROW(ConvIntDouble, L_ONE_CONVID) \
    /* push.s of a text constant, its index in `constant` */ \
    ROW(PushString, L_ONE_PUSHSTRING) \
    /* b, to `target` */ \
    ROW(Branch, L_ONE_BRANCH) \
    /* push.v or pop.v.v of an element (the index on the stack) of a local a slot index holds (local[0]), or \
       of a variable of self or of the global object, not a built-in one (`variable`) */ \
    ROW(PushLocalElement, L_ONE_PUSHLOCALELEMENT) \
    ROW(PushSelfElement, L_ONE_PUSHSELFELEMENT) \
    ROW(PushGlobalElement, L_ONE_PUSHGLOBALELEMENT) \
    ROW(PopLocalElement, L_ONE_POPLOCALELEMENT) \
    ROW(PopSelfElement, L_ONE_POPSELFELEMENT) \
    ROW(PopGlobalElement, L_ONE_POPGLOBALELEMENT) \
    /* push.v or pop.v.v of a whole variable, not a built-in one (`variable`), of the instance whose id is taken \
       from the stack (inst.x, the target above the value a pop stores) */ \
    ROW(PushOnTarget, L_ONE_PUSHONTARGET) \
    ROW(PopOnTarget, L_ONE_POPONTARGET) \
    /* push.v of a whole variable, not a built-in one (`variable`), of the first instance of the object whose \
       index the instruction names (`constant`: o.x) */ \
    ROW(PushOnObject, L_ONE_PUSHONOBJECT) \
    /* pop.i.v of an element, as above, where the value is on top and its index beneath it (a compound \
       assignment's store) */ \
    ROW(PopLocalElementOnTop, L_ONE_POPLOCALELEMENTONTOP) \
    ROW(PopSelfElementOnTop, L_ONE_POPSELFELEMENTONTOP) \
    ROW(PopGlobalElementOnTop, L_ONE_POPGLOBALELEMENTONTOP) \
    /* dup.i, dup.b or dup.f 0 (an index kept for a compound assignment's store, a repeat's count), and \
       dup.v 0 */ \
    ROW(DupSmall, L_ONE_DUPSMALL) \
    ROW(DupValue, L_ONE_DUPVALUE) \
    /* call.i of a built-in routine: its id in `constant`, the count of arguments in `target` */ \
    ROW(CallBuiltin, L_ONE_CALLBUILTIN) \
    /* and, or or xor .b.b (two typed bools), the operation in op[0] */ \
    ROW(BoolOp, L_ONE_BOOLOP) \
    /* and, or or xor .i.i, the operation in op[0] */ \
    ROW(IntBitOp, L_ONE_INTBITOP) \
    /* not.b.b */ \
    ROW(NotBool, L_ONE_NOTBOOL) \
    /* set.i.v and set.v.v <comparison> (where no branch follows), the comparison in `comparison` */ \
    ROW(SetIntVar, L_ONE_SETIV) \
    ROW(SetVarVar, L_ONE_SETVV) \
    /* popz.v (a value dropped, the end of a switch say) */ \
    ROW(PopValue, L_ONE_POPVALUE) \
    /* popz.i, popz.b or popz.f (the count dropped after a repeat loop) */ \
    ROW(PopSmall, L_ONE_POPSMALL) \
    /* add, sub or mul of any two operand types (`variable` holds the word): two numbers of any kinds (int32, \
       int64, real, bool, typed entries) by the handler's rule of promotion, and add of two texts joined */ \
    ROW(Add, L_ONE_ADD) \
    ROW(Sub, L_ONE_SUB) \
    ROW(Mul, L_ONE_MUL) \
    /* div, rem or mod of any two number types (`variable` holds the word), the operation in op[0]; a zero or \
       refused divisor is the handler's to report */ \
    ROW(Division, L_ONE_DIVISION) \
    /* and, or or xor of the pairs BoolOp and IntBitOp do not take, and shl or shr (`variable` holds the word, \
       the operation in op[0]) */ \
    ROW(BitOp, L_ONE_BITOP) \
    ROW(Shift, L_ONE_SHIFT) \
    /* neg, and the not forms NotBool does not take, of one number of any type (`variable` holds the word) */ \
    ROW(Neg, L_ONE_NEG) \
    ROW(Not, L_ONE_NOT) \
    /* set of the operand types SetIntVar and SetVarVar do not take, numbers or texts (`variable` holds the \
       word, the comparison in `comparison`) */ \
    ROW(Set, L_ONE_SET) \
    /* push.b or push.f of a 4-byte constant (its bits in `constant`) */ \
    ROW(PushSmall, L_ONE_PUSHSMALL) \
    /* bt or bf (its opcode in `branch`) on the int32 or bool on top, to `target` */ \
    ROW(BranchIf, L_ONE_BRANCHIF) \
    /* Typed stores and wide constants: push.d or push.l of an 8-byte constant (its bytes in `wide`) */ \
    ROW(PushWide, L_ONE_PUSHWIDE) \
    /* arguments through every scope, built-in variables of an instance by id: */ \
    /* push.v argument[] through self, other or the built-in scope (the index on the stack, the frame's argument \
       pushed in its place) */ \
    ROW(PushArgumentElement, L_ONE_PUSHARGUMENTELEMENT) \
    /* push.v or pop.v.v of a whole built-in variable (`variable`) of the instance whose id is taken from the \
       stack (inst.x, the target above the value a pop stores) */ \
    ROW(PushBuiltinOnTarget, L_ONE_PUSHBUILTINONTARGET) \
    ROW(PopBuiltinOnTarget, L_ONE_POPBUILTINONTARGET) \
    /* with-blocks: pushenv of an id on top, and popenv at the end of a block's body (not one that leaves the \
       block), the body's end or start in `target` */ \
    ROW(PushEnv, L_ONE_PUSHENV) \
    ROW(PopEnv, L_ONE_POPENV) \
    /* re-picked: a row whose guard kept failing, run as its first instruction's single form for a while (the row \
       and that form kept in the VMStepAdapt whose address `wide` holds) */ \
    ROW(Adapted, L_ONE_ADAPTED) \
    /* variables of other instances: pop.v.v of a number into a whole variable, not a built-in one (`variable`), of \
       every instance of the object whose index the instruction names (`constant`: o.x = ...) */ \
    ROW(PopOnObject, L_ONE_POPONOBJECT) \
    /* exit: out of a script frame, or the end of the code it runs in */ \
    ROW(Exit, L_ONE_EXIT)

// Where the loop goes for a step. Below kStepFirstSuper: the handler slot (low five bits of the opcode), then
// the superinstructions by their rows, then the single instructions by theirs.
enum VMStepLabel : uint8_t {
    kStepFirstSuper = 32,
    kStepLastSlot = kStepFirstSuper - 1,
#define VM_STEP_LABEL(name, label, thenBranch) kStep##name,
    VM_STEP_SHAPES(VM_STEP_LABEL)
#undef VM_STEP_LABEL
    kStepFirstSingle,
    kStepSingleBefore = kStepFirstSingle - 1,
#define VM_STEP_SINGLE_LABEL(name, label) kStepOne##name,
    VM_STEP_SINGLES(VM_STEP_SINGLE_LABEL)
#undef VM_STEP_SINGLE_LABEL
    // An instruction taken by its handler routine, which finds the code's end itself when it falls through to it.
    kStepGeneral,
    // The code's end (a step of length 0); `target` is where pc is left.
    kStepEnd,
    kStepLabelCount
};

// Whether a step's label starts a run of more than one instruction (a superinstruction's).
inline bool VM_StepIsRun(uint32_t label) { return label >= kStepFirstSuper && label < kStepFirstSingle; }

// Where the variable a run pushes first lies, for the runs that take a variable of any scope: a local (its
// slot number in local[0]), or a variable of self, other or the global object (`variable`).
enum VMStepScope : uint8_t { kStepScopeLocal, kStepScopeSelf, kStepScopeOther, kStepScopeGlobal };

// Locals a run names are kept as their slot numbers; runs are made only for the first slots, the ones
// a locals object's slot index holds (kSlotIndexSize).
constexpr int32_t kStepLocalSlots = 64;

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
// constant, where its branch goes, and whatever else its case reads of its instructions (the operators of
// its arithmetic, its comparison and branch, an 8-byte constant, the variable of self it names), so that no
// case reads the words of its run again.
struct VMStep {
    uint8_t label;     // VMStepLabel or handler slot
    uint8_t length;    // bytes of the instruction at this position; 0: its operand runs past the code's end
    uint8_t span;      // bytes of the whole run a superinstruction covers (the instruction's own otherwise)
    uint8_t scope;     // VMStepScope of the variable a run starts by pushing, for the runs that take any
    int32_t constant;  // the int32 constant a superinstruction's run pushes (or the index of its text)
    int32_t target;    // where the run's own branch, or the branch after it, goes: a whole instruction or the end
    // slot numbers of the locals the run names, in the order they appear (for a run that starts with a
    // built-in variable of self: 1 + the argument it reads, 0 when it reads none)
    uint8_t local[3];
    uint8_t flags;     // VMStepFlags
    // The opcodes of the run's arithmetic or division instructions, in order (a division with a
    // sub-operation, which the single steps report, gives 0).
    uint8_t op[2];
    uint8_t comparison;  // the run's comparison (1..6), 0 for none
    uint8_t branch;      // the opcode of the run's conditional branch (bt or bf), 0 for none
    int32_t variable;    // the id of the variable of self the run names
    uint8_t wide[8];     // the bytes of the run's 8-byte constant (push.d, or push.l with kStepInt64Constant)
};
static_assert(sizeof(VMStep) == 32, "a step is four words of the prepared form");

// A row re-specialised to what it meets. A row's guard tests the kinds it was made for; where it keeps failing
// (its values are of other kinds), the step is re-picked as the single form of the run's first instruction,
// which takes any kind, and after a wait the row is tried again. A row given up again soon after waits twice as
// long the next time. The words are never changed: only the step at the row's position, between instructions.
struct VMStepAdapt {
    VMStep row;          // the step as prepared
    VMStep single;       // the single form of its first instruction, which runs while the step is re-picked
    uint32_t wait = 0;   // runs of the single form left before the row is tried again
    uint32_t counting = 0;  // the branch count when the failures being counted began
    uint32_t tried = 0;  // the branch count when the row was last tried again
    uint8_t misses = 0;  // guard failures counted since `counting`
    uint8_t backoff = 0;  // the wait is kAdaptWait times 2 to this power
    bool retried = false;  // the row was given up before and tried again since
};
// Failures of a row's guard within kAdaptWindow branches that re-pick it, and the shortest wait after.
constexpr uint32_t kAdaptMisses = 16;
constexpr uint32_t kAdaptWindow = 1u << 16;
constexpr uint32_t kAdaptWait = 64;
constexpr uint32_t kAdaptMaxBackoff = 12;

// The steps of one code, for the positions 4*k from its start (instructions are whole words long and
// branches move by whole words, so code entered at a word boundary never reaches other positions).
struct VMPrepared {
    const uint8_t* bytes = nullptr;  // the words it was made from
    int32_t size = 0;
    int32_t count = 0;  // steps
    // count steps, then one of length 0 at the code's end; the block holds one more before them, whose first
    // bytes hold the address of this record (VM_PreparedOf)
    VMStep* steps = nullptr;
    uint32_t argumentLayout = 0;  // the built-in table's layout it read the arguments' numbers from
    VMStepAdapt** adapt = nullptr;  // by step, the state of the rows that failed their guard (made at the first)
};

// Prepares the words at bytes (size bytes). Never null.
VMPrepared* VM_Prepare(const uint8_t* bytes, int32_t size);
void VM_FreePrepared(VMPrepared* prepared);

// Whether a step's row may be re-picked: not a row other steps read by their position (a switch's case, a script
// call), nor a returned value (which fails only outside a script frame).
inline bool VM_StepMayAdapt(uint32_t label) {
    return VM_StepIsRun(label) && label != kStepSwitch && label != kStepCallScript && label != kStepReturnValue;
}
// A guard failure of the row at `step` (VM_StepMayAdapt), one of `steps`, at branch count `clock`: counted, and
// the step re-picked when they are many: as the single form of its first instruction, or where that has none as
// its handler slot.
[[gnu::noinline]] void VM_StepMissed(const VMStep* steps, const VMStep* step, uint32_t clock);
// The row of a re-picked step `step` put back in its place, to be tried again from its next run on.
inline void VM_StepTryRow(const VMStep* step, VMStepAdapt* adapt, uint32_t clock) {
    adapt->misses = 0;
    adapt->retried = true;
    adapt->tried = clock;
    *const_cast<VMStep*>(step) = adapt->row;
}
