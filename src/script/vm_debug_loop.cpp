// The interpreter loop while a debugger is connected, and the breaks it serves. The run is VM_Loop's;
// before each instruction the loop gives the debugger its periodic service, ends single steps and turns a
// requested break into a break word carried out in place of the fetched one.
#include "platform/memory.h"
#include "script/bytecode.h"
#include "script/disasm.h"
#include "script/js_try.h"
#include "script/object.h"
#include "script/slots.h"
#include "script/variable_names.h"
#include "script/vm.h"
#include "script/vm_coverage.h"
#include "script/vm_frame.h"
#include "script/vm_handlers.h"

namespace {

// Offset past the instruction of this word at pc; -1 when it runs past the end of the code or cannot run.
inline int32_t NextPc(uint32_t word, int32_t pc, int32_t codeSize) {
    const uint32_t length = VM_InstructionFits(word, pc, codeSize);
    return length ? pc + static_cast<int32_t>(length) : -1;
}

// Whether a whole word of the code lies at pc.
inline bool WordInside(int32_t pc, int32_t codeSize) { return pc >= 0 && int64_t{pc} + 4 <= codeSize; }

inline bool IsBreakpointBreak(uint32_t word) { return VM_Opcode(word) == VM_OP_BREAK && VM_Immediate(word) == 0; }

}  // namespace

uint8_t* VM_ServeBreak(uint8_t* sp, VMExecContext* context, bool moveBack) {
    g_ScriptSlots.profilerSetSuspended(true);
    // Back to the break word itself, wherever its instruction ends: a break word of the code may carry an
    // operand, and stepping back one word would land inside it.
    if (moveBack) context->pc = context->currentInstruction;
    VM_DisarmBreakpoints();
    if (Debugger_IsConnected()) g_ScriptSlots.debuggerWaitWhilePaused();

    int32_t pc = context->pc;
    if (static_cast<uint32_t>(pc) < static_cast<uint32_t>(context->codeSize)) {
        const uint8_t* p = context->codeBytes + pc;
        uint32_t word = WordInside(pc, context->codeSize) ? VM_Load<uint32_t>(p) : 0;
        int32_t next = WordInside(pc, context->codeSize) ? NextPc(word, pc, context->codeSize) : -1;
        if (next < 0) {
            context->pc = context->codeSize;
        } else if (IsBreakpointBreak(word)) {
            // A break word of the code itself: carrying it out here would serve the same break again
            // without end. The game has paused on it; it goes on past it.
            context->pc = next;
        } else {
            context->pc = next;
            g_Script.vm.VMCurrentContext = context;
            sp = VMHandlerTable[(word >> 24) & 0x1F](word, sp, p + 4, context);
            g_Script.vm.VMCurrentContext = context;
        }
    }
    VM_ArmBreakpoints();
    return sp;
}

void VM_DebugLoop(VMExecContext* context, RValue* result, bool freeLocals) {
    uint8_t* sp = reinterpret_cast<uint8_t*>(context->frame);
    int32_t savedArgCount = g_Script.vm.VMArgCount;
    g_Script.vm.VMCurrentContext = context;
    for (;;) {
        while (WordInside(context->pc, context->codeSize)) {
            int32_t pc = context->pc;
            const int32_t last = context->currentInstruction;
            const uint8_t* p = context->codeBytes + pc;
            uint32_t word = VM_Load<uint32_t>(p);
            context->currentInstruction = pc;
            // The step test sees the pc just past the word, before the operand is skipped.
            context->pc = pc + 4;
            if (Debugger_IsConnected()) {
                VMDebug_CountInstruction();
                const VMCodeNames names = VM_CodeNamesOf(context, context->running);
                VMDebug_StepCheck(names.lineTable, names.sourceText, context->pc, context->callDepth);
                if (g_Script.run.debugBreakRequest) {
                    word = kForcedBreakWord;
                    g_Script.run.debugBreakRequest = 0;
                    g_Script.run.debugStepMode = -1;
                }
            }
            int32_t next = NextPc(word, pc, context->codeSize);
            if (next < 0) {
                // The code ends before an instruction that does not fit or cannot run; the result is the
                // last instruction's, as in the plain loop.
                context->pc = pc;
                context->currentInstruction = last;
                break;
            }
            context->pc = next;
            g_Script.vm.VMCurrentContext = context;
#if CL_VM_COVERAGE
            VMCover_Word();
#endif
            sp = VMHandlerTable[(word >> 24) & 0x1F](word, sp, p + 4, context);
            g_Script.vm.VMCurrentContext = context;
            if (g_Script.js.exceptionPending) sp = VM_HandlePendingException(sp, context);
        }
        if (context->callDepth > 0) {
            sp = VM_Unwind(sp, context);
            continue;
        }
        break;
    }
    g_Script.vm.VMArgCount = savedArgCount;

    VM_ReadRunResult(context, sp, result);
    JS_FreeTryRecords(context->frame);
    VM_ReleaseValues(g_Script.vm.VMArgs, g_Script.vm.VMArgCount);
    VM_GiveStackBlock(context->stack, context->stackSize);
    context->stack = nullptr;
    if (freeLocals && !context->localsBorrowed && context->locals) {
        KXObjectBase_Free(context->locals);
        context->locals = nullptr;
    }
}
