// VM_Run over a code object, and where the running code is (for error reports and the debugger).
#include "script/code.h"
#include "script/slots.h"
#include "script/variable_names.h"
#include "script/vm.h"
#include "script/vm_frame.h"
#include "script/vm_handlers.h"

bool VM_Run(CCode* code, CInstance* self, CInstance* other, RValue* result, KXObjectBase* locals, int32_t argc,
            RValue* args, int32_t flags, KXObjectBase* argumentsObject) {
    VMCodeView view{};
    if (code) {
        if (code->bytecode) {
            view.buffer = code->bytecode;
            view.bytes = code->bytecode->data;
            view.size = code->bytecode->size;
            view.entry = code->codeStart;
        }
        view.name = code->name;
        view.lineTable = code->lineTable;
        view.sourceText = code->errorText;
    }
    VM_RunView(view, self, other, result, locals, argc, args, flags, argumentsObject);
    return true;
}

bool VM_GetRunningPosition(VMCodePosition* position, int32_t* callDepth) {
    VMExecContext* context = g_Script.vm.VMCurrentContext;
    if (!context) return false;
    const VMCodeNames names = VM_CodeNamesOf(context, context->running);
    position->codeName = names.codeName;
    position->lineTable = names.lineTable;
    position->source = names.sourceText;
    position->position = context->currentInstruction;
    if (callDepth) *callDepth = context->callDepth;
    return true;
}

bool VM_GetCallerPosition(int32_t n, VMCodePosition* position) {
    VMExecContext* context = g_Script.vm.VMCurrentContext;
    if (!context || !context->stack) return false;
    uint8_t* end = context->stack + context->stackSize;
    VMFrame* frame = context->frame;
    for (int32_t i = 0; frame && i <= n; i++) {
        // The bottom frame has no caller; a caller that is the run's own code has its fields in the context.
        if (!frame->hasCaller) return false;
        const CCode* caller = frame->caller;
        if (caller ? !caller->bytecode : !context->base.code) return false;
        if (i == n) {
            const VMCodeNames names = VM_CodeNamesOf(context, caller);
            position->codeName = names.codeName;
            position->lineTable = names.lineTable;
            position->source = names.sourceText;
            // The caller's pc is past its call; one byte back lies inside the call instruction.
            position->position = frame->pc - 1;
            return true;
        }
        frame = frame->frameDistance < 0 ? nullptr : reinterpret_cast<VMFrame*>(end - frame->frameDistance);
    }
    return false;
}
