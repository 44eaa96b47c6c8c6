// The value a run leaves: the data type of the entry on top after the last instruction carried out, read
// as the run's result. Typed entries are raw bytes, so the instruction that made the top entry tells its type.
#include "script/bytecode.h"
#include "script/disasm.h"
#include "script/vm_handlers.h"

int32_t VM_TopEntryType(uint32_t word) {
    uint32_t op = VM_Opcode(word);
    uint32_t t1 = VM_Type1(word), t2 = VM_Type2(word);
    switch (op & 0x1F) {
    case VM_OP_PUSH & 0x1F:
        if (t1 == VM_TYPE_IMMEDIATE) return static_cast<int32_t>(VM_TYPE_INT32);
        if (t1 == VM_TYPE_DEBUG_STRING) return static_cast<int32_t>(VM_TYPE_STRING);
        return t1 <= VM_TYPE_STRING ? static_cast<int32_t>(t1) : -1;
    case VM_OP_PUSHL & 0x1F:
    case VM_OP_PUSHG & 0x1F:
    case VM_OP_PUSHB & 0x1F:
    case VM_OP_CALL & 0x1F:
        return static_cast<int32_t>(VM_TYPE_VARIABLE);
    case VM_OP_PUSHI & 0x1F:
        return static_cast<int32_t>(VM_TYPE_INT32);
    case VM_OP_DUP & 0x1F:
        return t1 <= VM_TYPE_STRING ? static_cast<int32_t>(t1) : -1;
    case VM_OP_CONV & 0x1F:
        return t2 <= VM_TYPE_STRING ? static_cast<int32_t>(t2) : -1;
    case VM_OP_NEG & 0x1F:
    case VM_OP_NOT & 0x1F:
        return t1 <= VM_TYPE_STRING ? static_cast<int32_t>(t1) : -1;
    case VM_OP_SET & 0x1F:
        return static_cast<int32_t>(VM_TYPE_BOOL);
    case VM_OP_RET & 0x1F:
        return t1 <= VM_TYPE_STRING || t1 == VM_TYPE_IMMEDIATE ? static_cast<int32_t>(VM_TYPE_VARIABLE) : -1;
    case VM_OP_MUL & 0x1F: case VM_OP_DIV & 0x1F: case VM_OP_REM & 0x1F: case VM_OP_MOD & 0x1F:
    case VM_OP_ADD & 0x1F: case VM_OP_SUB & 0x1F: case VM_OP_AND & 0x1F: case VM_OP_OR & 0x1F:
    case VM_OP_XOR & 0x1F: case VM_OP_SHL & 0x1F: case VM_OP_SHR & 0x1F:
        return t1 == VM_TYPE_VARIABLE || t2 == VM_TYPE_VARIABLE ? static_cast<int32_t>(VM_TYPE_VARIABLE) : -1;
    default:
        return -1;
    }
}

uint32_t VM_WordUnderBreakpoint(const uint8_t* at) {
    uint32_t word = VM_Load<uint32_t>(at);
    if (word != kBreakpointWord) return word;
    for (const VMBreakpoint& breakpoint : g_Script.debug.breakpoints) {
        if (breakpoint.address == at) return breakpoint.replaced;
    }
    return word;
}

void VM_ReadRunResult(const VMExecContext* context, uint8_t* sp, RValue* result) {
    auto* bottom = reinterpret_cast<uint8_t*>(context->frame);
    if (!result || !bottom ||
        static_cast<uint32_t>(context->currentInstruction) >= static_cast<uint32_t>(context->codeSize))
        return;
    // A breakpoint armed on the last instruction must not hide what that instruction left.
    int32_t type = VM_TopEntryType(VM_WordUnderBreakpoint(context->codeBytes + context->currentInstruction));
    if (type >= 0 && sp + VM_StackEntrySize(static_cast<uint32_t>(type)) <= bottom) {
        result->flags = 0;
        VM_PopTypedValue(result, static_cast<uint32_t>(type), sp);
    }
}
