// The ds_stack_* and ds_queue_* built-ins.
#include "data/ds_builtins_internal.h"
#include "data/ds_checked.h"
#include "data/ds_pool.h"
#include "data/ds_queue.h"
#include "data/ds_stack.h"

// ---- stack ----

CL_BUILTIN(F_DsStackCreate) { Result_Real(result, DsStack_Create()); }

// The type has to be given because containers are kept in a pool per type, and the same number can
// name a stack and a queue.
CL_BUILTIN(F_DsStackDestroy) { Ds_DestroyChecked(DS_TYPE_STACK, Arg_Int32(argc, args, 0)); }

CL_BUILTIN(F_DsStackClear) {
    if (CDS_Stack* s = DsStack_GetChecked(Arg_Int32(argc, args, 0))) s->Clear();
}

CL_BUILTIN(F_DsStackCopy) {
    CDS_Stack* to = DsStack_GetChecked(Arg_Int32(argc, args, 0));
    // Stops before argument 1 is read, so a bad destination is the one id looked up.
    if (!to) return;
    if (CDS_Stack* from = DsStack_GetChecked(Arg_Int32(argc, args, 1))) to->Assign(from);
}

CL_BUILTIN(F_DsStackSize) {
    if (CDS_Stack* s = DsStack_GetChecked(Arg_Int32(argc, args, 0))) Result_Real(result, s->Size());
}

CL_BUILTIN(F_DsStackEmpty) {
    if (CDS_Stack* s = DsStack_GetChecked(Arg_Int32(argc, args, 0))) Result_Real(result, s->Empty() ? 1.0 : 0.0);
}

CL_BUILTIN(F_DsStackPush) {
    // A push without a value is reported as an invalid id, whatever argument 0 holds.
    if (argc < 2) {
        Ds_ReportInvalidId();
        return;
    }
    CDS_Stack* s = DsStack_GetChecked(Arg_Int32(argc, args, 0));
    if (!s) return;
    // Pushed in argument order, so the last argument ends on top: pushing 1, 2, 3 in one call
    // leaves 3 to be popped first.
    for (int32_t i = 1; i < argc; i++) s->Push(Arg_Value(argc, args, i));
}

CL_BUILTIN(F_DsStackPop) {
    // The value is copied through what Pop returns before anything else can touch the stack.
    if (CDS_Stack* s = DsStack_GetChecked(Arg_Int32(argc, args, 0))) Result_Copy(result, s->Pop());
}

CL_BUILTIN(F_DsStackTop) {
    if (CDS_Stack* s = DsStack_GetChecked(Arg_Int32(argc, args, 0))) Result_Copy(result, s->Top());
}

CL_BUILTIN(F_DsStackWrite) {
    if (CDS_Stack* s = DsStack_GetChecked(Arg_Int32(argc, args, 0))) Result_OwnedText(result, s->WriteToString());
}

CL_BUILTIN(F_DsStackRead) {
    CDS_Stack* s = DsStack_GetChecked(Arg_Int32(argc, args, 0));
    if (!s) return;
    const char* text = Arg_StringOrNull(argc, args, 1);
    const bool legacy = DsArg_Legacy(argc, args);
    // Without text nothing is parsed and the stack keeps its contents, though the legacy argument
    // has already been read.
    if (text) s->ReadFromString(text, legacy);
}

// ---- queue ----

CL_BUILTIN(F_DsQueueCreate) { Result_Real(result, DsQueue_NewSlot(new CDS_Queue)); }

CL_BUILTIN(F_DsQueueDestroy) { Ds_DestroyChecked(DS_TYPE_QUEUE, Arg_Int32(argc, args, 0)); }

CL_BUILTIN(F_DsQueueClear) {
    if (CDS_Queue* q = DsQueue_GetChecked(Arg_Int32(argc, args, 0))) q->Clear();
}

CL_BUILTIN(F_DsQueueCopy) {
    CDS_Queue* to = DsQueue_GetChecked(Arg_Int32(argc, args, 0));
    if (!to) return;
    // The source id is the rounded payload while the destination goes through Arg_Int32, so a
    // source of 2.7 names queue 3.
    if (CDS_Queue* from = DsQueue_GetChecked(DsArg_RoundedId(argc, args, 1))) to->Assign(from);
}

CL_BUILTIN(F_DsQueueSize) {
    if (CDS_Queue* q = DsQueue_GetChecked(Arg_Int32(argc, args, 0))) Result_Real(result, q->Size());
}

CL_BUILTIN(F_DsQueueEmpty) {
    if (CDS_Queue* q = DsQueue_GetChecked(Arg_Int32(argc, args, 0))) Result_Real(result, q->Empty() ? 1.0 : 0.0);
}

CL_BUILTIN(F_DsQueueEnqueue) {
    // Too few arguments end the call silently here, where F_DsStackPush reports an invalid id.
    if (argc < 2) return;
    CDS_Queue* q = DsQueue_GetChecked(Arg_Int32(argc, args, 0));
    if (!q) return;
    // Enqueued in argument order, so of the values in one call the first given is the first to
    // come out.
    for (int32_t i = 1; i < argc; i++) q->Enqueue(Arg_Value(argc, args, i));
}

CL_BUILTIN(F_DsQueueDequeue) {
    // Copies what Dequeue hands back; F_DsQueueHead and F_DsQueueTail copy in the same way from
    // calls that look without removing.
    if (CDS_Queue* q = DsQueue_GetChecked(Arg_Int32(argc, args, 0))) Result_Copy(result, q->Dequeue());
}

CL_BUILTIN(F_DsQueueHead) {
    if (CDS_Queue* q = DsQueue_GetChecked(Arg_Int32(argc, args, 0))) Result_Copy(result, q->Head());
}

CL_BUILTIN(F_DsQueueTail) {
    if (CDS_Queue* q = DsQueue_GetChecked(Arg_Int32(argc, args, 0))) Result_Copy(result, q->Tail());
}

CL_BUILTIN(F_DsQueueWrite) {
    if (CDS_Queue* q = DsQueue_GetChecked(Arg_Int32(argc, args, 0))) Result_OwnedText(result, q->WriteToString());
}

CL_BUILTIN(F_DsQueueRead) {
    CDS_Queue* q = DsQueue_GetChecked(Arg_Int32(argc, args, 0));
    if (!q) return;
    const char* text = Arg_StringOrNull(argc, args, 1);
    // Legacy form needs exactly three arguments with the third above 0, so 0 or a missing flag
    // selects the current form.
    const bool legacy = DsArg_Legacy(argc, args);
    if (text) q->ReadFromString(text, legacy);
}
