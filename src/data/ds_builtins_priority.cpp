// The ds_priority_* built-ins.
#include "data/ds_builtins_internal.h"
#include "data/ds_checked.h"
#include "data/ds_pool.h"
#include "data/ds_priority.h"

// Adapts script calls on priority queues to CDS_Priority. Each routine but create and destroy
// resolves its id through DsPriority_GetChecked and returns with the result unwritten when that
// gives null. The find routines copy what the queue points them to, while the delete-min and
// delete-max routines let the queue write the result directly.
CL_BUILTIN(F_DsPriorityCreate) { Result_Real(result, DsPriority_NewSlot(new CDS_Priority)); }

CL_BUILTIN(F_DsPriorityDestroy) { Ds_DestroyChecked(DS_TYPE_PRIORITY, Arg_Int32(argc, args, 0)); }

CL_BUILTIN(F_DsPriorityClear) {
    if (CDS_Priority* p = DsPriority_GetChecked(Arg_Int32(argc, args, 0))) p->Clear();
}

CL_BUILTIN(F_DsPriorityCopy) {
    CDS_Priority* to = DsPriority_GetChecked(Arg_Int32(argc, args, 0));
    // A null destination ends the call before the source id is read.
    if (!to) return;
    if (CDS_Priority* from = DsPriority_GetChecked(Arg_Int32(argc, args, 1))) to->Assign(from);
}

CL_BUILTIN(F_DsPrioritySize) {
    if (CDS_Priority* p = DsPriority_GetChecked(Arg_Int32(argc, args, 0))) Result_Real(result, p->Size());
}

CL_BUILTIN(F_DsPriorityEmpty) {
    if (CDS_Priority* p = DsPriority_GetChecked(Arg_Int32(argc, args, 0))) Result_Real(result, p->Empty() ? 1.0 : 0.0);
}

CL_BUILTIN(F_DsPriorityAdd) {
    if (CDS_Priority* p = DsPriority_GetChecked(Arg_Int32(argc, args, 0))) p->Add(Arg_Value(argc, args, 1), Arg_Value(argc, args, 2));
}

CL_BUILTIN(F_DsPriorityChangePriority) {
    // The arguments are passed on in the same order as in F_DsPriorityAdd: argument 1, then
    // argument 2.
    if (CDS_Priority* p = DsPriority_GetChecked(Arg_Int32(argc, args, 0))) p->ChangePriority(Arg_Value(argc, args, 1), Arg_Value(argc, args, 2));
}

CL_BUILTIN(F_DsPriorityFindPriority) {
    if (CDS_Priority* p = DsPriority_GetChecked(Arg_Int32(argc, args, 0))) Result_Copy(result, p->FindPriority(Arg_Value(argc, args, 1)));
}

CL_BUILTIN(F_DsPriorityDeleteValue) {
    if (CDS_Priority* p = DsPriority_GetChecked(Arg_Int32(argc, args, 0))) p->DeleteValue(Arg_Value(argc, args, 1));
}

CL_BUILTIN(F_DsPriorityDeleteMin) {
    // The queue fills the result itself, so no pointer to an element being removed has to outlive
    // the call.
    if (CDS_Priority* p = DsPriority_GetChecked(Arg_Int32(argc, args, 0))) p->DeleteMin(&result);
}

CL_BUILTIN(F_DsPriorityFindMin) {
    if (CDS_Priority* p = DsPriority_GetChecked(Arg_Int32(argc, args, 0))) Result_Copy(result, p->FindMin());
}

CL_BUILTIN(F_DsPriorityDeleteMax) {
    if (CDS_Priority* p = DsPriority_GetChecked(Arg_Int32(argc, args, 0))) p->DeleteMax(&result);
}

CL_BUILTIN(F_DsPriorityFindMax) {
    if (CDS_Priority* p = DsPriority_GetChecked(Arg_Int32(argc, args, 0))) Result_Copy(result, p->FindMax());
}

CL_BUILTIN(F_DsPriorityWrite) {
    // The id is the rounded real payload, without the kind check that Arg_Int32 makes in the other
    // routines here.
    if (CDS_Priority* p = DsPriority_GetChecked(DsArg_RoundedId(argc, args, 0))) Result_OwnedText(result, p->WriteToString());
}

CL_BUILTIN(F_DsPriorityRead) {
    CDS_Priority* p = DsPriority_GetChecked(Arg_Int32(argc, args, 0));
    if (!p) return;
    const char* text = Arg_StringOrNull(argc, args, 1);
    // The flag is read as a bool, unlike DsArg_Legacy, which wants an int32 above 0. Both need
    // exactly three arguments, so a fourth turns the legacy form off.
    const bool legacy = argc == 3 && Arg_Bool(argc, args, 2);
    // A null text leaves the queue as it was.
    if (text) p->ReadFromString(text, legacy);
}
