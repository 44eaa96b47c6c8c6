// The prepared form of a code: made once from the loaded words, it tells the loop for every word position
// where to go (the word's handler slot, or a superinstruction that carries out a whole common run of
// instructions at once), how long the instruction there is and the constant a run pushes. The words
// themselves stay as loaded: the disassembler, line tables, breakpoints and the debugger read them.
//
// Each step is 32 bytes. Beside its handler and length it holds how far its run reaches, and the run's
// operands decoded once: the int32 constant, the locals' slot numbers, the branch target (checked once,
// here), and for a compare-and-branch whether the branch is taken on each outcome. A superinstruction whose
// values are not the common kinds runs only its first instruction and leaves pc on its run's last instruction,
// as single steps do. While a debugger is connected the loop runs each word by its handler.
#pragma once
#include <cstdint>

// The superinstructions, one row each: its name (from the instructions of its run, first to last), the case
// of the loop that carries it out (runs that differ only in their ends share one), and whether a run that
// ends in a store takes an unconditional branch after it too (the loop's increment and its jump back, say).
// The labels, the loop's table of cases and the preparation's rule for following branches come from here.
// Words of the comments: "local" is a whole local a slot index holds (its slot numbers in local[], in order);
// "int" a push of an int32 constant (push.e, push.i or pushi: `constant`); "var" a whole variable, not a built-in
// one, of any scope (`scope`); "arg" a built-in variable argument0..15 read by pushbltn or push.v through self,
// other or the built-in scope, or int and push.v self.argument[] (local[0] is 1 + its number); "k2" a second int32
// constant, in the first four bytes of `wide`; "branch" bt or bf; "arith" add, sub or mul; "intop" add, sub, mul,
// and, or, xor, shl, shr, div, rem or mod; "keep" conv.b.v and pop.v.v local, or pop.v.b local (op[1] then 1).
#define VM_STEP_SHAPES(ROW) \
    /* push.v local; push.v local; arith, and, or or xor .v.v; pop.v.v local */ \
    ROW(PushLocal_PushLocal_OpVV_PopLocal, L_PUSHLOCAL_PUSHLOCAL_OPVV_POPLOCAL, true) \
    /* push.v local; int; add.i.v; pop.v.v local */ \
    ROW(PushLocal_PushInt_AddIV_PopLocal, L_PUSHLOCAL_PUSHINT_ADDIV_POPLOCAL, true) \
    /* push.v local; int; set.i.v; branch */ \
    ROW(PushLocal_PushInt_SetIV_Branch, L_PUSHLOCAL_PUSHINT_SETIV_BRANCH, false) \
    /* push.v self.x, other.x or global.x; int; intop.i.v; pop.v.v into the same variable */ \
    ROW(PushVar_PushInt_ArithIV_PopVar, L_PUSHVAR_PUSHINT_ARITHIV_POPVAR, true) \
    /* push.v local; push.d and arith.d.v, or push.l and arith.l.v (kStepInt64Constant); with op[1], then arith.v.v \
       with the value below and pop.v.v local (local[1]) */ \
    ROW(PushLocal_PushDouble_ArithDV, L_PUSHLOCAL_PUSHDOUBLE_ARITHDV, false) \
    /* set.<type>.v; branch (whatever pushed the operands) */ \
    ROW(Set_Branch, L_SET_BRANCH, false) \
    /* push.v local; conv.v.i; push.v local[] (an element of a local's array, indexed by a local); with \
       `comparison`, then int, set.i.v and branch; with op[0], then PushInt_ArithIV and PushLocal_ConvVI_PopElement \
       into the same element */ \
    ROW(PushLocal_ConvVI_PushElement, L_PUSHLOCAL_CONVVI_PUSHELEMENT, false) \
    /* push.v local; conv.v.i; push.v or pop.v.v inst.x (a whole variable, `variable`, of the instance whose id the \
       local holds; with op[1], a built-in one read from a float field or narrowed into one) */ \
    ROW(PushLocal_ConvVI_PushOnTarget, L_PUSHLOCAL_CONVVI_PUSHONTARGET, false) \
    ROW(PushLocal_ConvVI_PopOnTarget, L_PUSHLOCAL_CONVVI_POPONTARGET, false) \
    /* push.v local; conv.v.i; pop.v.v local[] (the value below the run into an element) */ \
    ROW(PushLocal_ConvVI_PopElement, L_PUSHLOCAL_CONVVI_POPELEMENT, true) \
    /* arith.v.v; pop.v.v local */ \
    ROW(ArithVV_PopLocal, L_ARITHVV_POPLOCAL, true) \
    /* int; push.v local[] */ \
    ROW(PushInt_PushElement, L_PUSHINT_PUSHELEMENT, false) \
    /* int; push.v self.argument[] (where no run of an argument goes on from it) */ \
    ROW(PushInt_PushArgument, L_PUSHINT_PUSHARGUMENT, false) \
    /* int; intop.i.v, with the value below (then ret.v: kStepThenReturn); with op[1], then another int and \
       intop.i.v (k2); then perhaps pop.v.v local */ \
    ROW(PushInt_ArithIV, L_PUSHINT_ARITHIV, false) \
    ROW(PushInt_ArithIV_PopLocal, L_PUSHINT_ARITHIV_POPLOCAL, true) \
    /* arg; int; set.i.v; branch */ \
    ROW(PushBuiltin_PushInt_SetIV_Branch, L_PUSHBUILTIN_PUSHINT_SETIV_BRANCH, false) \
    /* arg; int; intop.i.v (then call.i: kStepThenCall); or arith.i.v and arith.v.v */ \
    ROW(PushBuiltin_PushInt_ArithIV, L_PUSHBUILTIN_PUSHINT_ARITHIV, false) \
    ROW(PushBuiltin_PushInt_ArithIV_ArithVV, L_PUSHBUILTIN_PUSHINT_ARITHIV_ARITHVV, false) \
    /* push.v local; push.v local (where the second push starts no run of its own) */ \
    ROW(PushLocal_PushLocal, L_PUSHLOCAL_PUSHLOCAL, false) \
    /* push.v local, then the run PushLocal_PushDouble_ArithDV, PushLocal_ArithVV (two locals' sum, difference, \
       product or remainder; with op[1], then push.d or push.l, arith of those types and pop.v.v local, local[2]), \
       PushLocal_ConvVI_PushElement (with op[0], then ArithVV_PopLocal into the first local: s += a[i]) or \
       PushLocal_ConvVI_PopElement */ \
    ROW(PushLocal_PushLocal_PushDouble_ArithDV, L_PUSHLOCAL_PUSHLOCAL_PUSHDOUBLE_ARITHDV, false) \
    ROW(PushLocal_PushLocal_ArithVV, L_PUSHLOCAL_PUSHLOCAL_ARITHVV, false) \
    ROW(PushLocal_PushLocal_ConvVI_PushElement, L_PUSHLOCAL_PUSHLOCAL_CONVVI_PUSHELEMENT, false) \
    ROW(PushLocal_PushLocal_ConvVI_PopElement, L_PUSHLOCAL_PUSHLOCAL_CONVVI_POPELEMENT, false) \
    /* arg; arith.v.v with the value below (push.v local: or mod.v.v) */ \
    ROW(PushBuiltin_ArithVV, L_PUSHBUILTIN_ARITHVV, false) \
    ROW(PushLocal_ArithVV, L_PUSHLOCAL_ARITHVV, false) \
    /* arg; ret.v */ \
    ROW(PushBuiltin_ReturnValue, L_PUSHBUILTIN_RETURNVALUE, false) \
    /* push.v local; then push.d or push.l (kStepInt64Constant), push.v local or push.s; set of those types; \
       branch */ \
    ROW(PushLocal_PushWide_Set_Branch, L_PUSHLOCAL_PUSHWIDE_SET_BRANCH, false) \
    ROW(PushLocal_PushLocal_Set_Branch, L_PUSHLOCAL_PUSHLOCAL_SET_BRANCH, false) \
    ROW(PushLocal_PushString_Set_Branch, L_PUSHLOCAL_PUSHSTRING_SET_BRANCH, false) \
    /* push.v local; conv.v.b; branch */ \
    ROW(PushLocal_ConvVB_Branch, L_PUSHLOCAL_CONVVB_BRANCH, false) \
    /* dup.v 0; int; set.i.v; branch (a switch's case: the value stays below) */ \
    ROW(Dup_PushInt_SetIV_Branch, L_DUP_PUSHINT_SETIV_BRANCH, false) \
    /* push.v var; dup.v 0; int; add.i.v or sub.i.v (op[0]); pop.v.v into the same var (x++ whose old value is used) */ \
    ROW(PushVar_Dup_PushInt_ArithIV_PopVar, L_PUSHVAR_DUP_PUSHINT_ARITHIV_POPVAR, false) \
    /* dup.i 0; push.v of an element of a local (local[0]) or of a variable of self or the global object \
       (`variable`), by `scope` (a compound assignment's read: the index kept below) */ \
    ROW(DupInt_PushElement, L_DUPINT_PUSHELEMENT, false) \
    /* conv.v.b; branch, or a join's b to one (kStepJoinBranch) */ \
    ROW(ConvVB_Branch, L_CONVVB_BRANCH, false) \
    /* dup.i 0; int; set.i.i; branch (a repeat loop's count tested before it starts) */ \
    ROW(DupInt_PushInt_SetII_Branch, L_DUPINT_PUSHINT_SETII_BRANCH, false) \
    /* int; add.i.i or sub.i.i (op[0]); dup.i 0; conv.i.b; branch (a repeat loop's foot) */ \
    ROW(PushInt_ArithII_DupInt_ConvIB_Branch, L_PUSHINT_ARITHII_DUPINT_CONVIB_BRANCH, false) \
    /* a chain of Dup_PushInt_SetIV_Branch runs on equality (a switch's cases from this one on): their count in \
       local[0] (up to 255), with kStepThenBranch the branch after the last to `variable`; the other operands \
       are the first case's, which runs alone when the chain does not take the value */ \
    ROW(Switch, L_SWITCH, false) \
    /* the run PushVar_PushInt_ArithIV where a Switch follows (it goes on into the chain) */ \
    ROW(PushVar_PushInt_ArithIV_Switch, L_PUSHVAR_PUSHINT_ARITHIV_SWITCH, false) \
    /* push.v local; conv.v.b (no branch after) */ \
    ROW(PushLocal_ConvVB, L_PUSHLOCAL_CONVVB, false) \
    /* PushLocal_ConvVB (perhaps then not.b.b: `comparison` 1) twice; and, or or xor .b.b; conv.b.v; pop.v.v local \
       (`constant`: the outcome for the truths x and y, before the negation, at bit 2x + y) */ \
    ROW(PushLocal_ConvVB_PushLocal_ConvVB_BoolOp_ConvBV_PopLocal, L_PUSHLOCAL_CONVVB_PUSHLOCAL_CONVVB_BOOLOP_CONVBV_POPLOCAL, true) \
    /* conv.b.v; pop.v.v local */ \
    ROW(ConvBV_PopLocal, L_CONVBV_POPLOCAL, true) \
    /* push.v local; conv.v.d and conv.d.v, or conv.v.l and conv.l.v; pop.v.v local */ \
    ROW(PushLocal_ConvVD_ConvDV_PopLocal, L_PUSHLOCAL_CONVV_CONVV_POPLOCAL, true) \
    ROW(PushLocal_ConvVL_ConvLV_PopLocal, L_PUSHLOCAL_CONVV_CONVV_POPLOCAL, true) \
    /* set.<type>.<type>; keep */ \
    ROW(Set_ConvBV_PopLocal, L_SET_CONVBV_POPLOCAL, true) \
    /* push.v local; pop.v.v local */ \
    ROW(PushLocal_PopLocal, L_PUSHLOCAL_POPLOCAL, true) \
    /* push.v local; push.v local, or push.s (its index in `constant`); set of those types; keep */ \
    ROW(PushLocal_PushLocal_Set_ConvBV_PopLocal, L_PUSHLOCAL_PUSHLOCAL_SET_CONVBV_POPLOCAL, true) \
    ROW(PushLocal_PushString_Set_ConvBV_PopLocal, L_PUSHLOCAL_PUSHSTRING_SET_CONVBV_POPLOCAL, true) \
    /* push.v var, then the run PushInt_ArithIV (with op[1]: then arith.v.v with the value below, acc + c * k); \
       then perhaps pop.v.v local (local[1]) */ \
    ROW(PushVar_PushInt_ArithIV, L_PUSHVAR_PUSHINT_ARITHIV, false) \
    ROW(PushVar_PushInt_ArithIV_PopLocal, L_PUSHVAR_PUSHINT_ARITHIV_POPLOCAL, true) \
    /* PushVar_PushInt_ArithIV, then PushInt_ArithIV (k2) or PushInt_ArithIV_PopLocal (local[1]), or PushInt_ArithIV \
       and PushLocal_ConvVI_PopElement (wide[4] 1: the index's local in local[1], the array's in local[2]) */ \
    ROW(PushVar_PushInt_ArithIV_PushInt_ArithIV, L_PUSHVAR_PUSHINT_ARITHIV_PUSHINT_ARITHIV, false) \
    ROW(PushVar_PushInt_ArithIV_PushInt_ArithIV_PopLocal, L_PUSHVAR_PUSHINT_ARITHIV_PUSHINT_ARITHIV_POPLOCAL, true) \
    /* PushVar_PushInt_ArithIV or PushBuiltin_PushInt_ArithIV (no call after), then ConvVB_Branch (`if (x & 4)`) \
       or int, set.i.v and branch (k2: `if ((x & 31) == 5)`) */ \
    ROW(PushVar_PushInt_ArithIV_ConvVB_Branch, L_PUSHVAR_PUSHINT_ARITHIV_CONVVB_BRANCH, false) \
    ROW(PushBuiltin_PushInt_ArithIV_ConvVB_Branch, L_PUSHBUILTIN_PUSHINT_ARITHIV_CONVVB_BRANCH, false) \
    /* push.v var twice, not both locals (the second's scope in op[1]; a local's slot in local[0] or local[1], \
       another's id in `variable` or `constant`); then set.v.v and branch, or arith.v.v */ \
    ROW(PushVar_PushVar_Set_Branch, L_PUSHVAR_PUSHVAR_SET_BRANCH, false) \
    ROW(PushVar_PushVar_ArithVV, L_PUSHVAR_PUSHVAR_ARITHVV, false) \
    /* int; div.i.i, rem.i.i or mod.i.i */ \
    ROW(PushInt_DivisionII, L_PUSHINT_DIVISIONII, false) \
    /* push.v local; int (where the second push starts no run of its own) */ \
    ROW(PushLocal_PushInt, L_PUSHLOCAL_PUSHINT, false) \
    /* push.v local; int; set.i.v; keep */ \
    ROW(PushLocal_PushInt_SetIV_ConvBV_PopLocal, L_PUSHLOCAL_PUSHINT_SETIV_CONVBV_POPLOCAL, true) \
    /* push.v local; push.v local; arith or mod .v.v; then push.v local, set.v.v and branch; push.v local, \
       arith.v.v and pop.v.v local (its slot in `constant`); or int, set.i.v and branch */ \
    ROW(PushLocal_PushLocal_ArithVV_PushLocal_Set_Branch, L_PUSHLOCAL_PUSHLOCAL_ARITHVV_PUSHLOCAL_SET_BRANCH, false) \
    ROW(PushLocal_PushLocal_ArithVV_PushLocal_ArithVV_PopLocal, L_PUSHLOCAL_PUSHLOCAL_ARITHVV_PUSHLOCAL_ARITHVV_POPLOCAL, true) \
    ROW(PushLocal_PushLocal_ArithVV_PushInt_SetIV_Branch, L_PUSHLOCAL_PUSHLOCAL_ARITHVV_PUSHINT_SETIV_BRANCH, false) \
    /* two or three texts, each push.v local or push.s, a constant among the first two; joined by add (then \
       conv.s.v where both are constants); pop.v.v local (local[0]). Each text's place in `constant`, `variable` \
       and the first four bytes of `wide`: a constant's index, or the bitwise not of a local's slot */ \
    ROW(PushText_PushText_AddS_PopLocal, L_PUSHTEXT_ADDS_POPLOCAL, true) \
    ROW(PushText_PushText_AddS_PushText_AddS_PopLocal, L_PUSHTEXT_ADDS_POPLOCAL, true) \
    /* (push.v local) push.v local; conv.v.i; int; div.i.i, rem.i.i or mod.i.i; conv.i.v */ \
    ROW(PushLocal_ConvVI_PushInt_DivisionII_ConvIV, L_PUSHLOCAL_CONVVI_PUSHINT_DIVISIONII_CONVIV, false) \
    ROW(PushLocal_PushLocal_ConvVI_PushInt_DivisionII_ConvIV, L_PUSHLOCAL_CONVVI_PUSHINT_DIVISIONII_CONVIV, false) \
    /* int; conv.i.v; then none or more of int and add, sub, mul, and, or, xor, shl or shr .i.v (folded: the value \
       in `wide`; then perhaps ret.v: kStepThenReturn), or pop.v.v local */ \
    ROW(PushInt_ConvIV, L_PUSHINT_CONVIV, false) \
    ROW(PushInt_ConvIV_PopLocal, L_PUSHINT_CONVIV_POPLOCAL, true) \
    /* push.d or push.l (kStepInt64Constant); arith, div, rem or mod .d.v or .l.v, or and, or or xor .l.v; then \
       perhaps pop.v.v local */ \
    ROW(PushWide_ArithV, L_PUSHWIDE_ARITHV, false) \
    ROW(PushWide_ArithV_PopLocal, L_PUSHWIDE_ARITHV, true) \
    /* int, then one or more of int and add, sub, mul, and, or or xor .i.i (folded into `constant`) */ \
    ROW(PushInt_Folded, L_PUSHINT_FOLDED, false) \
    /* call.i of a script by number (`constant`; the count of arguments in `target`); one or more push.v or \
       push.l.v local before it (each push's own step names its slot) */ \
    ROW(CallScript, L_CALLSCRIPT, false) \
    ROW(PushLocal_CallScript, L_PUSHLOCAL_CALLSCRIPT, false) \
    /* ret.v */ \
    ROW(ReturnValue, L_RETURNVALUE, false) \
    /* a variable counted by an int32 constant: PushLocal_PushInt_AddIV_PopLocal, PushVar_PushInt_ArithIV_PopLocal of a \
       local into itself (op[1] bit 0) or PushVar_PushInt_ArithIV_PopVar (bit 2); then, through the branch after it \
       (kStepThenBranch) or straight on, its test: a push of the same variable, an int or push.v var (bit 1, its \
       VMStepScope from bit 3 up), set.i.v or set.v.v and a branch. The count, the test and its branch in one step: \
       the bound (the int32, the local's slot or the variable's id) and where the branch goes in the first and last \
       four bytes of `wide`, the test's start in `target` and its span in local[2], its comparison, branch and \
       taken mask as a compare-and-branch run keeps them */ \
    ROW(CountingLoop, L_COUNTINGLOOP, false) \
    /* a constant pushed (push.e, .i, pushi, .d, .l, .b or .s) and popped by its own type (pop.v.i, .d, .l, .b or \
       .s) into a var (the kind stored in op[1]; a real's or bool's value in `wide`, a text's index in `constant`) */ \
    ROW(PushConst_PopVar, L_PUSHCONST_POPVAR, true) \
    /* a 2-D element's packed index, then push.v or pop.v.v of the element as DupInt_PushElement names it (the \
       local's slot in local[2]): the row, push.v local (local[0]), conv.v.i, int (the first four bytes of `wide`) \
       and mul.i.i (bit 0 of wide[4]), or int (folded); the column, push.v local (local[1]) and conv.v.i (bit 1), \
       or int; add.i.i. The constants the index adds in `constant` */ \
    ROW(Index2D_PushElement, L_INDEX2D_ELEMENT, false) \
    ROW(Index2D_PopElement, L_INDEX2D_ELEMENT, true) \
    /* push.s (its index in `constant`); set.s.v with the value below; branch */ \
    ROW(PushString_Set_Branch, L_PUSHSTRING_SET_BRANCH, false) \
    /* perhaps int and conv.i.v, folded as in PushInt_ConvIV (the value in `wide`, the bytes they take in \
       local[1]); call.i of a built-in routine (its id in `constant`, the count of arguments in `target`); perhaps \
       pop.v.v local (local[0], `comparison` 1); one of the two at least */ \
    ROW(CallBuiltin, L_CALLBUILTIN, false) \
    /* int; set.i.v; branch (the number below compared and dropped) */ \
    ROW(PushInt_SetIV_Branch, L_PUSHINT_SETIV_BRANCH, false) \
    /* push.b; branch (a join's constant end): whether it is taken in `constant` */ \
    ROW(PushBool_Branch, L_PUSHBOOL_BRANCH, false)

// Single instructions in one operand form each, where no run starts (words as above): the operand is decoded
// here once. A value the case does not take goes to the instruction's handler.
#define VM_STEP_SINGLES(ROW) \
    /* int, or push.b or push.f of a 4-byte constant (its bits in `constant`) */ \
    ROW(PushInt, L_ONE_PUSHINT) \
    /* push.v local or pushloc */ \
    ROW(PushLocal, L_ONE_PUSHLOCAL) \
    /* push.v self.x, other.x or global.x (or pushglb), not a built-in variable, `variable` */ \
    ROW(PushSelf, L_ONE_PUSHSELF) \
    ROW(PushOther, L_ONE_PUSHOTHER) \
    ROW(PushGlobal, L_ONE_PUSHGLOBAL) \
    /* arg (the running frame's, whatever the scope) */ \
    ROW(PushArgument, L_ONE_PUSHARGUMENT) \
    /* pop.v.v, or pop.v.d, .i, .l, .b or .s (the type in op[1] for these four rows), into a local (local[0]) */ \
    ROW(PopLocal, L_ONE_POPLOCAL) \
    /* ... into a whole variable, not a built-in one, of self, other or the global object, `variable` */ \
    ROW(PopSelf, L_ONE_POPSELF) \
    ROW(PopOther, L_ONE_POPOTHER) \
    ROW(PopGlobal, L_ONE_POPGLOBAL) \
    /* push.v or pop.v.v (or .d, .i, .l, .b) of a built-in variable of self, and pushbltn, no argument, `variable` */ \
    ROW(PushSelfBuiltin, L_ONE_PUSHSELFBUILTIN) \
    ROW(PopSelfBuiltin, L_ONE_POPSELFBUILTIN) \
    ROW(PushBuiltin, L_ONE_PUSHBUILTIN) \
    /* conv.i.v */ \
    ROW(ConvIntValue, L_ONE_CONVIV) \
    /* conv.v.b, v.i, v.d, v.l, b.v, d.v, l.v, s.v and i.d */ \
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
    /* push.v or pop.v.v of an element (the index on the stack) of a local (local[0]), or of a variable, not a \
       built-in one, of self or the global object (`variable`) */ \
    ROW(PushLocalElement, L_ONE_PUSHLOCALELEMENT) \
    ROW(PushSelfElement, L_ONE_PUSHSELFELEMENT) \
    ROW(PushGlobalElement, L_ONE_PUSHGLOBALELEMENT) \
    ROW(PopLocalElement, L_ONE_POPLOCALELEMENT) \
    ROW(PopSelfElement, L_ONE_POPSELFELEMENT) \
    ROW(PopGlobalElement, L_ONE_POPGLOBALELEMENT) \
    /* push.v or pop.v.v inst.x of a whole variable, not a built-in one, `variable` (the id on the stack, above \
       the value a pop stores) */ \
    ROW(PushOnTarget, L_ONE_PUSHONTARGET) \
    ROW(PopOnTarget, L_ONE_POPONTARGET) \
    /* push.v o.x: `variable` of the first instance of the object the instruction names (`constant`) */ \
    ROW(PushOnObject, L_ONE_PUSHONOBJECT) \
    /* pop.i.v of an element, as above, the value on top of its index (a compound assignment's store) */ \
    ROW(PopLocalElementOnTop, L_ONE_POPLOCALELEMENTONTOP) \
    ROW(PopSelfElementOnTop, L_ONE_POPSELFELEMENTONTOP) \
    ROW(PopGlobalElementOnTop, L_ONE_POPGLOBALELEMENTONTOP) \
    /* dup.v 0 */ \
    ROW(DupValue, L_ONE_DUPVALUE) \
    /* call.i of a built-in routine: its id in `constant`, the count of arguments in `target` */ \
    ROW(CallBuiltin, L_ONE_CALLBUILTIN) \
    /* call.i of script_execute with at least the script's id (on top): the count of arguments in `target` */ \
    ROW(ExecuteScript, L_ONE_EXECUTESCRIPT) \
    /* set.i.v and set.v.v (no branch after), the comparison in `comparison` */ \
    ROW(SetIntVar, L_ONE_SETIV) \
    ROW(SetVarVar, L_ONE_SETVV) \
    /* popz.v (a value dropped, the end of a switch say) */ \
    ROW(PopValue, L_ONE_POPVALUE) \
    /* popz.i, popz.b or popz.f (the count dropped after a repeat loop) */ \
    ROW(PopSmall, L_ONE_POPSMALL) \
    /* Below, `variable` holds the word and op[0] the operation. arith of any two numbers by the handler's rule \
       of promotion, and add of two texts */ \
    ROW(Add, L_ONE_ADD) \
    ROW(Sub, L_ONE_SUB) \
    ROW(Mul, L_ONE_MUL) \
    /* div, rem or mod of any two numbers (a refused divisor is the handler's to report) */ \
    ROW(Division, L_ONE_DIVISION) \
    /* and, or or xor; shl or shr */ \
    ROW(BitOp, L_ONE_BITOP) \
    ROW(Shift, L_ONE_SHIFT) \
    /* neg and not of any number */ \
    ROW(Neg, L_ONE_NEG) \
    ROW(Not, L_ONE_NOT) \
    /* set of the other types, numbers or texts (the comparison in `comparison`) */ \
    ROW(Set, L_ONE_SET) \
    /* bt or bf (its opcode in `branch`) on the int32 or bool on top, to `target` */ \
    ROW(BranchIf, L_ONE_BRANCHIF) \
    /* push.d or push.l (the constant in `wide`) */ \
    ROW(PushWide, L_ONE_PUSHWIDE) \
    /* push.v argument[] through self, other or the built-in scope (the frame's, in place of the index) */ \
    ROW(PushArgumentElement, L_ONE_PUSHARGUMENTELEMENT) \
    /* push.v or pop.v.v inst.x of a built-in variable, `variable` (the id as for PushOnTarget) */ \
    ROW(PushBuiltinOnTarget, L_ONE_PUSHBUILTINONTARGET) \
    ROW(PopBuiltinOnTarget, L_ONE_POPBUILTINONTARGET) \
    /* pushenv of an id, and popenv that goes back to the body, the body's end or start in `target` */ \
    ROW(PushEnv, L_ONE_PUSHENV) \
    ROW(PopEnv, L_ONE_POPENV) \
    /* a row whose guard kept failing, run as its first instruction's single form for a while (VMStepAdapt, \
       its address in `wide`) */ \
    ROW(Adapted, L_ONE_ADAPTED) \
    /* pop.v.v o.x of a number into `variable` of every instance of the object named (`constant`) */ \
    ROW(PopOnObject, L_ONE_POPONOBJECT) \
    /* exit */ \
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

// Where the variable a run pushes first lies: a local (local[0]), or a variable of self, other or the global
// object (`variable`).
enum VMStepScope : uint8_t { kStepScopeLocal, kStepScopeSelf, kStepScopeOther, kStepScopeGlobal };

// Runs name only the locals a slot index holds (kSlotIndexSize), by their slot numbers.
constexpr int32_t kStepLocalSlots = 64;

enum VMStepFlags : uint8_t {
    // The run is followed by an unconditional branch, which the step takes too (to `target`).
    kStepThenBranch = 1,
    // The run ends in a call.i (its value the last argument) or a ret.v, which the step goes on into.
    kStepThenCall = 2,
    kStepThenReturn = 4,
    // The run's 8-byte constant is an int64 (push.l), not a double.
    kStepInt64Constant = 8,
    // A compare-and-branch run's branch is a b to the bt or bf that tests its outcome (where the ends of && or ||
    // meet), at the place the first four bytes of `wide` hold.
    kStepJoinBranch = 128,
};
// A compare-and-branch run keeps, from this bit of its flags up, whether its branch is taken for each
// outcome of the comparison: bit 0 less, bit 1 equal (within the epsilon), bit 2 greater.
constexpr uint32_t kStepTakenShift = 4;

// One word position of the code, with the operands its case reads decoded once (no case reads the words of
// its run again).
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
// call and the pushes of its arguments), nor a returned value (which fails only outside a script frame).
inline bool VM_StepMayAdapt(uint32_t label) {
    return VM_StepIsRun(label) && label != kStepSwitch && label != kStepCallScript &&
           label != kStepPushLocal_CallScript && label != kStepReturnValue;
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
