// Constant pushes, duplication and reordering of entries, and the exchange form of pop.
#include "script/vm_operands.h"

// Carries out push, dup and pop instructions on a stack that grows down: a push lowers sp by the
// entry's size and writes there. Each handler takes sp and returns the pointer that replaces it,
// so the caller must go on with the result and not with the sp it passed in. Constants are written
// here, while variable references are handed on to VM_PushVariable and VM_PopVariable. Room is
// kept through VM_GrowStack, whose result likewise replaces sp.
uint8_t* DoPush(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExecContext* context) {
    switch (VM_Type1(word)) {
    case VM_TYPE_DOUBLE:
    case VM_TYPE_INT64:
        sp -= 8;
        memcpy(sp, operand, 8);
        break;
    case VM_TYPE_FLOAT:
    case VM_TYPE_INT32:
    case VM_TYPE_BOOL:
        sp -= 4;
        memcpy(sp, operand, 4);
        break;
    case VM_TYPE_STRING:
        sp -= 4;
        VM_Store(sp, StringHandle_Constant(VM_Load<int32_t>(operand)));
        break;
    case VM_TYPE_DEBUG_STRING: {
        const char* text = g_ScriptSlots.debuggerWatchString(VM_Load<int32_t>(operand));
        sp -= 4;
        VM_Store(sp, text ? StringHandle_Add(new RValueString(text)) : STRING_HANDLE_NONE);
        break;
    }
    case VM_TYPE_IMMEDIATE:
        sp -= 4;
        VM_Store<int32_t>(sp, VM_Immediate(word));
        break;
    case VM_TYPE_VARIABLE:
        return VM_PushVariable(word, sp, operand, context);
    default:
        return sp;
    }
    return VM_GrowStack(sp, context);
}

uint8_t* DoDup(uint32_t word, uint8_t* sp, const uint8_t*, VMExecContext* context) {
    uint32_t type = VM_Type1(word);
    uint32_t n = word & 0xFFFF;
    // A zero high byte means duplication of the low byte plus one entries: n = 1 with 16-byte
    // values copies two entries, 32 bytes.
    if ((n & 0xFF00) == 0) {
        int32_t size = VM_StackEntrySize(type);
        if (size == 0) return sp;
        int32_t count = static_cast<int32_t>(n & 0xFF) + 1;
        int32_t bytes = size * count;
        // Grow first: the copies go below the stack pointer.
        if (sp - bytes - context->stack < VM_STACK_MARGIN) sp = VM_GrowStack(sp - bytes, context) + bytes;
        uint8_t* dst = sp - bytes;
        memcpy(dst, sp, static_cast<size_t>(bytes));
        // The memcpy repeated the references too, so each copied value or string gets one of its
        // own; numbers need nothing more.
        for (int32_t i = 0; i < count; i++) {
            uint8_t* entry = dst + i * size;
            if (type == VM_TYPE_VARIABLE) {
                RValue copy;
                RValue v = VM_LoadValue(entry);
                RValue_CopyNew(&copy, &v);
                VM_StoreValue(entry, copy);
            } else if (type == VM_TYPE_STRING) {
                RValueString* record = StringHandle_Get(VM_Load<uint32_t>(entry));
                VM_Store(entry, record ? StringHandle_Add(new RValueString(record->text)) : STRING_HANDLE_NONE);
            }
        }
        return dst;
    }
    if (type == VM_TYPE_VARIABLE) {
        // The top k values move below the m values beneath them.
        uint32_t k = (n >> 4) & 0xF, m = n & 0xF;
        if (k == 0 || m == 0) return sp;
        // With n = 0x0121, k is 2 and m is 1: entries A, B, C from the top become C, A, B. k is at
        // most 15, which sets the size of saved. Entries only change places, so no reference is
        // touched.
        uint8_t saved[16 * 15];
        memcpy(saved, sp, 16 * k);
        memmove(sp, sp + 16 * k, 16 * m);
        memcpy(sp + 16 * m, saved, 16 * k);
        return sp;
    }
    if (type <= VM_TYPE_STRING) KXError("Argument type %d currently unhandled by DoDup swap mode", static_cast<int32_t>(type));
    return sp;
}

uint8_t* DoPop(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExecContext* context) {
    uint32_t type = VM_Type1(word);
    if (type == VM_TYPE_IMMEDIATE) {
        // Exchange: the top entry goes d bytes down, the entries it passes move up; then sp moves by a.
        int32_t s = VM_StackEntrySize(VM_Type2(word));
        // Both distances are signed bytes counted in units of four. A low byte of 4 gives d = 16,
        // which puts a 4-byte top entry beneath a 16-byte value. With d zero or negative nothing
        // is exchanged, but sp still moves by a.
        int32_t d = static_cast<int8_t>(word & 0xFF) * 4;
        int32_t a = static_cast<int8_t>((word >> 8) & 0xFF) * 4;
        if (s > 0 && d > 0) {
            uint8_t saved[16];
            memcpy(saved, sp, static_cast<size_t>(s));
            memmove(sp, sp + s, static_cast<size_t>(d));
            memcpy(sp + d, saved, static_cast<size_t>(s));
        }
        return sp + a;
    }
    if (type != VM_TYPE_INT32 && type != VM_TYPE_VARIABLE) {
        VMError(context, "Pop :: Execution Error - Instruction malformed");
        return sp;
    }
    return VM_PopVariable(word, sp, operand, context);
}
