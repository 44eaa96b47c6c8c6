// Try records of the object layer on the interpreter's frames, and the interpreter's side of a pending
// exception: resuming at a handler, or leaving a run so the native caller in between can return.
#pragma once
#include <cstdint>

#include "script/vm.h"

struct JsTryRecord {
    JsTryRecord* next;  // the record pushed before it
    int32_t catchTarget;    // code offset, -1 none
    int32_t finallyTarget;  // code offset, -1 none
};

// The frame that called this one (null for the bottom frame).
inline VMFrame* VM_CallerFrame(VMExecContext* context, VMFrame* frame) {
    if (frame->frameDistance < 0) return nullptr;
    return reinterpret_cast<VMFrame*>(context->stack + context->stackSize - frame->frameDistance);
}

// Frees every try record of a frame (a frame that ends takes its records with it).
void JS_FreeTryRecords(VMFrame* frame);
// After an instruction left an exception pending: the resume context cuts its stack back to the
// handler's frame, pushes the thrown value and goes on at the handler; any other context pops its frames
// and ends its run. Gives the new stack pointer.
uint8_t* VM_HandlePendingException(uint8_t* sp, VMExecContext* context);
