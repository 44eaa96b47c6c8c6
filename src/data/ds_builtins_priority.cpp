// The ds_priority_* built-ins.
#include "data/ds_builtins_internal.h"
#include "data/ds_checked.h"
#include "data/ds_pool.h"
#include "data/ds_priority.h"

DS_BUILTIN(F_DsPriorityCreate) { DsResult_Real(result, DsPriority_NewSlot(new CDS_Priority)); }

DS_BUILTIN(F_DsPriorityDestroy) { Ds_DestroyChecked(DS_TYPE_PRIORITY, KXGetInt32(args, 0)); }

DS_BUILTIN(F_DsPriorityClear) {
    if (CDS_Priority* p = DsPriority_GetChecked(KXGetInt32(args, 0))) p->Clear();
}

DS_BUILTIN(F_DsPriorityCopy) {
    CDS_Priority* to = DsPriority_GetChecked(KXGetInt32(args, 0));
    if (!to) return;
    if (CDS_Priority* from = DsPriority_GetChecked(KXGetInt32(args, 1))) to->Assign(from);
}

DS_BUILTIN(F_DsPrioritySize) {
    if (CDS_Priority* p = DsPriority_GetChecked(KXGetInt32(args, 0))) DsResult_Real(result, p->Size());
}

DS_BUILTIN(F_DsPriorityEmpty) {
    if (CDS_Priority* p = DsPriority_GetChecked(KXGetInt32(args, 0))) DsResult_Real(result, p->Empty() ? 1.0 : 0.0);
}

DS_BUILTIN(F_DsPriorityAdd) {
    if (CDS_Priority* p = DsPriority_GetChecked(KXGetInt32(args, 0))) p->Add(&args[1], &args[2]);
}

DS_BUILTIN(F_DsPriorityChangePriority) {
    if (CDS_Priority* p = DsPriority_GetChecked(KXGetInt32(args, 0))) p->ChangePriority(&args[1], &args[2]);
}

DS_BUILTIN(F_DsPriorityFindPriority) {
    if (CDS_Priority* p = DsPriority_GetChecked(KXGetInt32(args, 0))) DsResult_Copy(result, p->FindPriority(&args[1]));
}

DS_BUILTIN(F_DsPriorityDeleteValue) {
    if (CDS_Priority* p = DsPriority_GetChecked(KXGetInt32(args, 0))) p->DeleteValue(&args[1]);
}

DS_BUILTIN(F_DsPriorityDeleteMin) {
    if (CDS_Priority* p = DsPriority_GetChecked(KXGetInt32(args, 0))) p->DeleteMin(&result);
}

DS_BUILTIN(F_DsPriorityFindMin) {
    if (CDS_Priority* p = DsPriority_GetChecked(KXGetInt32(args, 0))) DsResult_Copy(result, p->FindMin());
}

DS_BUILTIN(F_DsPriorityDeleteMax) {
    if (CDS_Priority* p = DsPriority_GetChecked(KXGetInt32(args, 0))) p->DeleteMax(&result);
}

DS_BUILTIN(F_DsPriorityFindMax) {
    if (CDS_Priority* p = DsPriority_GetChecked(KXGetInt32(args, 0))) DsResult_Copy(result, p->FindMax());
}

DS_BUILTIN(F_DsPriorityWrite) {
    if (CDS_Priority* p = DsPriority_GetChecked(DsArg_RoundedId(args, 0))) DsResult_Text(result, p->WriteToString());
}

DS_BUILTIN(F_DsPriorityRead) {
    CDS_Priority* p = DsPriority_GetChecked(KXGetInt32(args, 0));
    if (!p) return;
    const char* text = KXGetString(args, 1);
    const bool legacy = argc == 3 && KXGetBool(args, 2);
    if (text) p->ReadFromString(text, legacy);
}

void DsBuiltins_RegisterPriority() {
    DsBuiltin_Add("ds_priority_create", F_DsPriorityCreate, 0);
    DsBuiltin_Add("ds_priority_destroy", F_DsPriorityDestroy, 1);
    DsBuiltin_Add("ds_priority_clear", F_DsPriorityClear, 1);
    DsBuiltin_Add("ds_priority_copy", F_DsPriorityCopy, 2);
    DsBuiltin_Add("ds_priority_size", F_DsPrioritySize, 1);
    DsBuiltin_Add("ds_priority_empty", F_DsPriorityEmpty, 1);
    DsBuiltin_Add("ds_priority_add", F_DsPriorityAdd, 3);
    DsBuiltin_Add("ds_priority_change_priority", F_DsPriorityChangePriority, 3);
    DsBuiltin_Add("ds_priority_find_priority", F_DsPriorityFindPriority, 2);
    DsBuiltin_Add("ds_priority_delete_value", F_DsPriorityDeleteValue, 2);
    DsBuiltin_Add("ds_priority_delete_min", F_DsPriorityDeleteMin, 1);
    DsBuiltin_Add("ds_priority_find_min", F_DsPriorityFindMin, 1);
    DsBuiltin_Add("ds_priority_delete_max", F_DsPriorityDeleteMax, 1);
    DsBuiltin_Add("ds_priority_find_max", F_DsPriorityFindMax, 1);
    DsBuiltin_Add("ds_priority_write", F_DsPriorityWrite, 1);
    DsBuiltin_Add("ds_priority_read", F_DsPriorityRead, 2);
}
