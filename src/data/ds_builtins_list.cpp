// The ds_list_* built-ins.
#include "data/ds_builtins_internal.h"
#include "data/ds_checked.h"
#include "data/ds_list.h"
#include "data/ds_pool.h"
#include "script/runtime_error.h"

// Adapts script calls on lists to CDS_List. Apart from create and destroy, a routine turns
// argument 0 into a list through DsList_GetChecked and works on it only when that gives one; on
// null it returns with the result unwritten. Lookups answer through DsResult_CopyUnmarked, so the
// marks kept on an entry never reach the script. The three set forms share SetAt and differ in
// what they answer.
CL_BUILTIN(F_DsListCreate) { Result_Real(result, DsList_NewSlot(new CDS_List)); }

CL_BUILTIN(F_DsListDestroy) { Ds_DestroyChecked(DS_TYPE_LIST, Arg_Int32(argc, args, 0)); }

CL_BUILTIN(F_DsListClear) {
    if (CDS_List* l = DsList_GetChecked(Arg_Int32(argc, args, 0))) l->Clear();
}

// Argument 0 is the destination and argument 1 the source. The destination is resolved first, and
// a null one ends the call before the source id is read.
CL_BUILTIN(F_DsListCopy) {
    CDS_List* to = DsList_GetChecked(Arg_Int32(argc, args, 0));
    if (!to) return;
    if (CDS_List* from = DsList_GetChecked(Arg_Int32(argc, args, 1))) to->Assign(from);
}

CL_BUILTIN(F_DsListSize) {
    if (CDS_List* l = DsList_GetChecked(Arg_Int32(argc, args, 0))) Result_Real(result, l->Size());
}

CL_BUILTIN(F_DsListEmpty) {
    if (CDS_List* l = DsList_GetChecked(Arg_Int32(argc, args, 0))) Result_Real(result, l->Empty() ? 1.0 : 0.0);
}

CL_BUILTIN(F_DsListAdd) {
    // With no value to add, the call is reported as an invalid id before argument 0 is read, even
    // if that id names a list.
    if (argc < 2) {
        Ds_ReportInvalidId();
        return;
    }
    CDS_List* l = DsList_GetChecked(Arg_Int32(argc, args, 0));
    if (!l) return;
    // Values go in by argument order: with argc 4, arguments 1, 2 and 3 are added in turn.
    for (int32_t i = 1; i < argc; i++) l->Add(Arg_Value(argc, args, i));
}

CL_BUILTIN(F_DsListInsert) {
    if (CDS_List* l = DsList_GetChecked(Arg_Int32(argc, args, 0))) l->Insert(Arg_Int32(argc, args, 1), Arg_Value(argc, args, 2));
}

CL_BUILTIN(F_DsListReplace) {
    if (CDS_List* l = DsList_GetChecked(Arg_Int32(argc, args, 0))) l->Replace(Arg_Int32(argc, args, 1), Arg_Value(argc, args, 2));
}

CL_BUILTIN(F_DsListDelete) {
    if (CDS_List* l = DsList_GetChecked(Arg_Int32(argc, args, 0))) l->Delete(Arg_Int32(argc, args, 1));
}

CL_BUILTIN(F_DsListFindIndex) {
    if (CDS_List* l = DsList_GetChecked(Arg_Int32(argc, args, 0))) Result_Real(result, l->FindIndex(Arg_Value(argc, args, 1)));
}

CL_BUILTIN(F_DsListFindValue) {
    // A null from GetItem is answered as undefined, while a null list leaves the result unwritten.
    if (CDS_List* l = DsList_GetChecked(Arg_Int32(argc, args, 0))) DsResult_CopyUnmarked(result, l->GetItem(Arg_Int32(argc, args, 1)));
}

CL_BUILTIN(F_DsListMarkAsList) {
    // The id is the rounded real payload, with no kind check, so 2.7 names list 3 here;
    // F_DsListMarkAsMap reads its id with Arg_Int32 instead.
    if (CDS_List* l = DsList_GetChecked(DsArg_RoundedId(argc, args, 0)))
        DsList_MarkEntry(l, Arg_Int32(argc, args, 1), kDsMarkList, &result);
}

CL_BUILTIN(F_DsListMarkAsMap) {
    if (CDS_List* l = DsList_GetChecked(Arg_Int32(argc, args, 0))) DsList_MarkEntry(l, Arg_Int32(argc, args, 1), kDsMarkMap, &result);
}

CL_BUILTIN(F_DsListSort) {
    if (CDS_List* l = DsList_GetChecked(Arg_Int32(argc, args, 0))) l->Sort(Arg_Bool(argc, args, 1));
}

CL_BUILTIN(F_DsListShuffle) {
    if (CDS_List* l = DsList_GetChecked(Arg_Int32(argc, args, 0))) l->Shuffle();
}

CL_BUILTIN(F_DsListWrite) {
    if (CDS_List* l = DsList_GetChecked(Arg_Int32(argc, args, 0))) Result_OwnedText(result, l->WriteToString());
}

CL_BUILTIN(F_DsListRead) {
    CDS_List* l = DsList_GetChecked(Arg_Int32(argc, args, 0));
    if (!l) return;
    const char* text = Arg_StringOrNull(argc, args, 1);
    const bool legacy = DsArg_Legacy(argc, args);
    // Both arguments have been read by now, so a null text skips only the parse and the list keeps
    // its contents.
    if (text) l->ReadFromString(text, legacy);
}

// Set at a position; an index that no storage can reach is reported instead of growing the list.
[[gnu::always_inline]] static inline void SetAt(CDS_List* l, int32_t index, const RValue* value, RValue* oldValue) {
    // A refused negative index passes without a report; a refusal at 0 or above raises the
    // message, which names ds_list_set whichever of the three forms called.
    if (!l->Set(index, value, oldValue) && index >= 0)
        Code_RuntimeError("ds_list_set: index is beyond the largest list size", false);
}

CL_BUILTIN(F_DsListSet) {
    if (CDS_List* l = DsList_GetChecked(Arg_Int32(argc, args, 0))) SetAt(l, Arg_Int32(argc, args, 1), Arg_Value(argc, args, 2), nullptr);
}

CL_BUILTIN(F_DsListSetPost) {
    // The result itself is passed as Set's oldValue, which the other two forms pass as null.
    if (CDS_List* l = DsList_GetChecked(Arg_Int32(argc, args, 0))) SetAt(l, Arg_Int32(argc, args, 1), Arg_Value(argc, args, 2), &result);
}

CL_BUILTIN(F_DsListSetPre) {
    CDS_List* l = DsList_GetChecked(DsArg_RoundedId(argc, args, 0));
    if (!l) return;
    SetAt(l, Arg_Int32(argc, args, 1), Arg_Value(argc, args, 2), nullptr);
    // Copied from the argument, not read back from the list, so a refused negative index still
    // answers the value given.
    Result_Copy(result, Arg_Value(argc, args, 2));
}
