// Comparison, immediate push, branch and discard instructions.
#include <cmath>

#include "script/runtime_error.h"
#include "script/value_convert.h"
#include "script/js_object.h"
#include "script/vm_operands.h"
#include "platform/switches.h"

namespace {
constexpr uint32_t CLASS_U = 9;  // undefined, comparable only with itself

// Set's classes: arrays, pointers and objects compare by identity, as 64-bit integers of their address (with
// the int32 family's pairs: they meet bool entries too, which int64 values do not).
uint32_t SetClass(VMOperand& o, bool right, VMExecContext* context) {
    if (o.type != VM_TYPE_VARIABLE) return o.type <= VM_TYPE_STRING ? o.type : CLASS_BAD;
    o.kind = VM_EntryKind(o.entry);
    switch (o.kind) {
    case VALUE_REAL:
    case VALUE_BOOL:
        return CLASS_D;
    case VALUE_STRING:
        return CLASS_S;
    case VALUE_INT32:
        return CLASS_I;
    case VALUE_INT64:
    case VALUE_ARRAY:
    case VALUE_PTR:
    case VALUE_OBJECT:
        return CLASS_L;
    case VALUE_UNDEFINED:
        return CLASS_U;
    default:
        VMError(context, "DoSet :%d: Malformed variable", right ? 1 : 2);
        return CLASS_BAD;
    }
}

bool HasRecord(const VMOperand& o) { return VM_OperandRecord(o) != nullptr; }

// An array, pointer or object operand: an integer of the int32 family, here its whole address.
bool IsIdentity(const VMOperand& o) {
    return o.type == VM_TYPE_VARIABLE && (o.kind == VALUE_ARRAY || o.kind == VALUE_PTR || o.kind == VALUE_OBJECT);
}

// Compares the texts of two string operands (see VM_TextOrder).
int CompareTexts(const VMOperand& left, const VMOperand& right) {
    RValueString* a = VM_OperandRecord(left);
    RValueString* b = VM_OperandRecord(right);
    return VM_TextOrder(a ? a->text : nullptr, b ? b->text : nullptr);
}

// The difference left - right of a comparable pair; false when the pair is not comparable.
bool Difference(const VMOperand& l, const VMOperand& r, double* out, double* epsilon) {
    uint32_t lc = l.cls, rc = r.cls;
    auto isInt = [](uint32_t c) { return c == CLASS_I || c == CLASS_B; };
    if (lc == CLASS_S && rc == CLASS_S) {
        *out = CompareTexts(l, r);
        *epsilon = 0.0;
        return true;
    }
    if (lc == CLASS_D && rc == CLASS_D) {
        *out = VM_Load<double>(l.entry) - VM_Load<double>(r.entry);
        return true;
    }
    if ((lc == CLASS_D && (rc == CLASS_I || rc == CLASS_L)) || ((lc == CLASS_I || lc == CLASS_L) && rc == CLASS_D)) {
        *out = VM_OperandDouble(l) - VM_OperandDouble(r);
        return true;
    }
    if (isInt(lc) && isInt(rc)) {
        *out = static_cast<double>(static_cast<int64_t>(VM_OperandInt32(l)) - VM_OperandInt32(r));
        return true;
    }
    // Identities pair with bool entries as int32 values do, as whole addresses.
    if ((lc == CLASS_L && (rc == CLASS_I || rc == CLASS_L)) || (lc == CLASS_I && rc == CLASS_L) ||
        (IsIdentity(l) && rc == CLASS_B) || (lc == CLASS_B && IsIdentity(r))) {
        __int128 a = VM_OperandInt64(l), b = VM_OperandInt64(r);
        *out = static_cast<double>(a - b);
        return true;
    }
    if ((lc == CLASS_D && rc == CLASS_B) || (lc == CLASS_B && rc == CLASS_D)) {
        *out = std::trunc(VM_OperandDouble(l) - VM_OperandDouble(r));
        return true;
    }
    if (lc == CLASS_B && rc == CLASS_S) {
        *out = static_cast<double>(VM_OperandInt32(l) - (HasRecord(r) ? 1 : 0));
        return true;
    }
    if (lc == CLASS_S && rc == CLASS_B) {
        *out = static_cast<double>((HasRecord(l) ? 1 : 0) - static_cast<int64_t>(VM_OperandInt32(r)));
        return true;
    }
    if (lc == CLASS_U && rc == CLASS_U) {
        *out = static_cast<double>(static_cast<int64_t>(VM_OperandInt32(l)) - VM_OperandInt32(r));
        return true;
    }
    return false;
}
}  // namespace

// The object layer's comparisons (kinds 7-15): both entries are read as values and compared by the
// layer's rules; a conversion that throws leaves the exception pending for the loop.
static uint8_t* DoSetObjectLayer(uint32_t word, uint8_t* sp, uint32_t comparison) {
    RValue right, left;
    right.flags = 0;
    left.flags = 0;
    uint8_t* leftEntry = VM_PopTypedValue(&right, VM_Type1(word), sp);
    uint8_t* end = VM_PopTypedValue(&left, VM_Type2(word), leftEntry);
    bool leftUnset = RValue_Kind(&left) == VALUE_UNSET, rightUnset = RValue_Kind(&right) == VALUE_UNSET;
    bool result = false;
    RValue r;
    RValue_SetUndefined(&r);
    if (comparison <= 10) {
        if (leftUnset || rightUnset) {
            JS_ThrowReferenceError("could not find lhs variable on assignment");
        } else {
            bool forward = comparison == 7 || comparison == 10;
            int32_t code = forward ? JS_AbstractRelationalCompare(&r, &left, &right, true)
                                   : JS_AbstractRelationalCompare(&r, &right, &left, false);
            if (code == JS_DONE && RValue_Kind(&r) == VALUE_REAL) {
                bool less = r.val.real != 0.0;
                result = comparison <= 8 ? less : !less;
            }
        }
    } else if (comparison == 11) {
        if (leftUnset) JS_ThrowReferenceError("could not find variable before 'in'");
        else if (rightUnset) JS_ThrowReferenceError("could not find variable after 'in'");
        else if (!JS_IsObjectValue(&right)) JS_ThrowTypeError("right-hand side of in operator must be an object");
        else {
            RValue name;
            if (JS_ToString(&name, &left) != JS_DONE) {
                if (!JS_ExceptionPending()) JS_ThrowTypeError("could not convert left-hand side of in operator to a string");
            } else {
                const char* text = RValue_GetCString(&name);
                result = JS_HasProperty(right.val.object, text ? text : "");
            }
            JS_Release(&name);
        }
    } else if (comparison <= 13) {
        if (leftUnset) JS_ThrowReferenceError("could not find variable before comparison");
        else if (rightUnset) JS_ThrowReferenceError("could not find variable after comparison");
        else if (JS_AbstractEquals(&r, &left, &right) == JS_DONE) result = (r.val.real != 0.0) == (comparison == 12);
    } else {
        // One text serves both operators.
        if (leftUnset) JS_ThrowReferenceError("could not find variable before '==='/'!=='");
        else if (rightUnset) JS_ThrowReferenceError("could not find variable after '==='/'!=='");
        else result = JS_StrictEquals(&left, &right) == (comparison == 14);
    }
    RValue_Free(&right);
    RValue_Free(&left);
    VM_Store<int32_t>(end - 4, result ? 1 : 0);
    return end - 4;
}

uint8_t* DoSet(uint32_t word, uint8_t* sp, const uint8_t*, VMExecContext* context) {
    // Two numbers: the loop's own comparisons take the same routine.
    if (uint8_t* end = VM_SetNumbers(word, sp)) return end;
    if (uint8_t* end = VM_SetTexts(word, sp)) return end;
    const uint32_t comparison = VM_SubOp(word);
    // The layer's comparisons keep their rules in a game that does not switch the layer on.
    if (comparison >= 7) return DoSetObjectLayer(word, sp, comparison);
    return VM_GeneralCompare(word, sp, context);
}

uint8_t* VM_GeneralCompare(uint32_t word, uint8_t* sp, VMExecContext* context) {
    uint32_t comparison = VM_SubOp(word);
    VMOperand right{sp, VM_Type1(word), CLASS_BAD, 0};
    uint8_t* leftEntry = sp + VM_StackEntrySize(right.type);
    VMOperand left{leftEntry, VM_Type2(word), CLASS_BAD, 0};
    uint8_t* end = leftEntry + VM_StackEntrySize(left.type);
    right.cls = SetClass(right, true, context);
    left.cls = SetClass(left, false, context);

    double d = 0.0, e = g_Script.values.Math_Epsilon;
    bool result;
    if (comparison < 1 || comparison > 6) {
        result = false;  // not a comparison of the scripting language's own
    } else if (!Difference(left, right, &d, &e)) {
        result = comparison == 4;
    } else {
        result = VM_TestDifference(comparison, d, e);
    }
    VM_ReleaseOperand(right);
    VM_ReleaseOperand(left);
    VM_Store<int32_t>(end - 4, result ? 1 : 0);
    return end - 4;
}

uint8_t* DoPushI(uint32_t word, uint8_t* sp, const uint8_t*, VMExecContext* context) {
    sp -= 4;
    VM_Store<int32_t>(sp, VM_Immediate(word));
    return VM_GrowStack(sp, context);
}

// ---- Branches -----------------------------------------------------------------------------------------

static inline void CountBranch() {
    // A script that loops for long keeps the window answering.
    if ((++g_Script.vm.branchCounter & 4095) == 0) Runtime_PumpMessagesFromCode();
}

static inline void Jump(uint32_t word, VMExecContext* context) {
    context->pc = context->currentInstruction + 4 * VM_BranchOffset(word);
}

uint8_t* DoBranch(uint32_t word, uint8_t* sp, const uint8_t*, VMExecContext* context) {
    CountBranch();
    Jump(word, context);
    return sp;
}

uint8_t* DoBranchTrue(uint32_t word, uint8_t* sp, const uint8_t*, VMExecContext* context) {
    CountBranch();
    if (VM_Load<int32_t>(sp) != 0) Jump(word, context);
    return sp + 4;
}

uint8_t* DoBranchFalse(uint32_t word, uint8_t* sp, const uint8_t*, VMExecContext* context) {
    CountBranch();
    if (VM_Load<int32_t>(sp) == 0) Jump(word, context);
    return sp + 4;
}

// ---- Discard and break --------------------------------------------------------------------------------

uint8_t* DoPopNull(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExecContext* context) {
    if (VM_Opcode(word) == VM_OP_BREAK) return DoBreak(word, sp, operand, context, true);
    switch (VM_Type1(word)) {
    case VM_TYPE_DOUBLE:
    case VM_TYPE_INT64:
        return sp + 8;
    case VM_TYPE_FLOAT:
    case VM_TYPE_INT32:
    case VM_TYPE_BOOL:
        return sp + 4;
    case VM_TYPE_STRING:
        StringHandle_Release(VM_Load<uint32_t>(sp));
        return sp + 4;
    case VM_TYPE_VARIABLE: {
        RValue v = VM_LoadValue(sp);
        // A discarded value that was never set (a call of something that gave nothing back, a read of a
        // missing name) is a script error in the object layer; the pop completes either way.
        if (RValue_Kind(&v) == VALUE_UNSET && g_Script.objects.objectLayerOn)
            JS_ThrowReferenceError("DoPopNull : Could not find variable");
        RValue_Free(&v);
        return sp + 16;
    }
    default:
        return sp;
    }
}
