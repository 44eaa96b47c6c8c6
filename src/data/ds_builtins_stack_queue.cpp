// The ds_stack_* and ds_queue_* built-ins.
#include "data/ds_builtins_internal.h"
#include "data/ds_checked.h"
#include "data/ds_pool.h"
#include "data/ds_queue.h"
#include "data/ds_stack.h"

// ---- stack ----

DS_BUILTIN(F_DsStackCreate) { DsResult_Real(result, DsStack_Create()); }

DS_BUILTIN(F_DsStackDestroy) { Ds_DestroyChecked(DS_TYPE_STACK, KXGetInt32(args, 0)); }

DS_BUILTIN(F_DsStackClear) {
    if (CDS_Stack* s = DsStack_GetChecked(KXGetInt32(args, 0))) s->Clear();
}

DS_BUILTIN(F_DsStackCopy) {
    CDS_Stack* to = DsStack_GetChecked(KXGetInt32(args, 0));
    if (!to) return;
    if (CDS_Stack* from = DsStack_GetChecked(KXGetInt32(args, 1))) to->Assign(from);
}

DS_BUILTIN(F_DsStackSize) {
    if (CDS_Stack* s = DsStack_GetChecked(KXGetInt32(args, 0))) DsResult_Real(result, s->Size());
}

DS_BUILTIN(F_DsStackEmpty) {
    if (CDS_Stack* s = DsStack_GetChecked(KXGetInt32(args, 0))) DsResult_Real(result, s->Empty() ? 1.0 : 0.0);
}

DS_BUILTIN(F_DsStackPush) {
    if (argc < 2) {
        Ds_ReportInvalidId();
        return;
    }
    CDS_Stack* s = DsStack_GetChecked(KXGetInt32(args, 0));
    if (!s) return;
    for (int32_t i = 1; i < argc; i++) s->Push(&args[i]);
}

DS_BUILTIN(F_DsStackPop) {
    if (CDS_Stack* s = DsStack_GetChecked(KXGetInt32(args, 0))) DsResult_Copy(result, s->Pop());
}

DS_BUILTIN(F_DsStackTop) {
    if (CDS_Stack* s = DsStack_GetChecked(KXGetInt32(args, 0))) DsResult_Copy(result, s->Top());
}

DS_BUILTIN(F_DsStackWrite) {
    if (CDS_Stack* s = DsStack_GetChecked(KXGetInt32(args, 0))) DsResult_Text(result, s->WriteToString());
}

DS_BUILTIN(F_DsStackRead) {
    CDS_Stack* s = DsStack_GetChecked(KXGetInt32(args, 0));
    if (!s) return;
    const char* text = KXGetString(args, 1);
    const bool legacy = DsArg_Legacy(argc, args);
    if (text) s->ReadFromString(text, legacy);
}

void DsBuiltins_RegisterStack() {
    DsBuiltin_Add("ds_stack_create", F_DsStackCreate, 0);
    DsBuiltin_Add("ds_stack_destroy", F_DsStackDestroy, 1);
    DsBuiltin_Add("ds_stack_clear", F_DsStackClear, 1);
    DsBuiltin_Add("ds_stack_copy", F_DsStackCopy, 2);
    DsBuiltin_Add("ds_stack_size", F_DsStackSize, 1);
    DsBuiltin_Add("ds_stack_empty", F_DsStackEmpty, 1);
    DsBuiltin_Add("ds_stack_push", F_DsStackPush, -1);
    DsBuiltin_Add("ds_stack_pop", F_DsStackPop, 1);
    DsBuiltin_Add("ds_stack_top", F_DsStackTop, 1);
    DsBuiltin_Add("ds_stack_write", F_DsStackWrite, 1);
    DsBuiltin_Add("ds_stack_read", F_DsStackRead, 2);
}

// ---- queue ----

DS_BUILTIN(F_DsQueueCreate) { DsResult_Real(result, DsQueue_NewSlot(new CDS_Queue)); }

DS_BUILTIN(F_DsQueueDestroy) { Ds_DestroyChecked(DS_TYPE_QUEUE, KXGetInt32(args, 0)); }

DS_BUILTIN(F_DsQueueClear) {
    if (CDS_Queue* q = DsQueue_GetChecked(KXGetInt32(args, 0))) q->Clear();
}

DS_BUILTIN(F_DsQueueCopy) {
    CDS_Queue* to = DsQueue_GetChecked(KXGetInt32(args, 0));
    if (!to) return;
    if (CDS_Queue* from = DsQueue_GetChecked(DsArg_RoundedId(args, 1))) to->Assign(from);
}

DS_BUILTIN(F_DsQueueSize) {
    if (CDS_Queue* q = DsQueue_GetChecked(KXGetInt32(args, 0))) DsResult_Real(result, q->Size());
}

DS_BUILTIN(F_DsQueueEmpty) {
    if (CDS_Queue* q = DsQueue_GetChecked(KXGetInt32(args, 0))) DsResult_Real(result, q->Empty() ? 1.0 : 0.0);
}

DS_BUILTIN(F_DsQueueEnqueue) {
    if (argc < 2) return;
    CDS_Queue* q = DsQueue_GetChecked(KXGetInt32(args, 0));
    if (!q) return;
    for (int32_t i = 1; i < argc; i++) q->Enqueue(&args[i]);
}

DS_BUILTIN(F_DsQueueDequeue) {
    if (CDS_Queue* q = DsQueue_GetChecked(KXGetInt32(args, 0))) DsResult_Copy(result, q->Dequeue());
}

DS_BUILTIN(F_DsQueueHead) {
    if (CDS_Queue* q = DsQueue_GetChecked(KXGetInt32(args, 0))) DsResult_Copy(result, q->Head());
}

DS_BUILTIN(F_DsQueueTail) {
    if (CDS_Queue* q = DsQueue_GetChecked(KXGetInt32(args, 0))) DsResult_Copy(result, q->Tail());
}

DS_BUILTIN(F_DsQueueWrite) {
    if (CDS_Queue* q = DsQueue_GetChecked(KXGetInt32(args, 0))) DsResult_Text(result, q->WriteToString());
}

DS_BUILTIN(F_DsQueueRead) {
    CDS_Queue* q = DsQueue_GetChecked(KXGetInt32(args, 0));
    if (!q) return;
    const char* text = KXGetString(args, 1);
    const bool legacy = DsArg_Legacy(argc, args);
    if (text) q->ReadFromString(text, legacy);
}

void DsBuiltins_RegisterQueue() {
    DsBuiltin_Add("ds_queue_create", F_DsQueueCreate, 0);
    DsBuiltin_Add("ds_queue_destroy", F_DsQueueDestroy, 1);
    DsBuiltin_Add("ds_queue_clear", F_DsQueueClear, 1);
    DsBuiltin_Add("ds_queue_copy", F_DsQueueCopy, 2);
    DsBuiltin_Add("ds_queue_size", F_DsQueueSize, 1);
    DsBuiltin_Add("ds_queue_empty", F_DsQueueEmpty, 1);
    DsBuiltin_Add("ds_queue_enqueue", F_DsQueueEnqueue, -1);
    DsBuiltin_Add("ds_queue_dequeue", F_DsQueueDequeue, 1);
    DsBuiltin_Add("ds_queue_head", F_DsQueueHead, 1);
    DsBuiltin_Add("ds_queue_tail", F_DsQueueTail, 1);
    DsBuiltin_Add("ds_queue_write", F_DsQueueWrite, 1);
    DsBuiltin_Add("ds_queue_read", F_DsQueueRead, 2);
}
