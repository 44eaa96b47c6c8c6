// The ds_map_* built-ins.
#include "data/ds_builtins_internal.h"
#include "data/ds_checked.h"
#include "data/ds_map.h"
#include "data/ds_pool.h"
#include "data/file_secure_map.h"
#include "script/runtime_error.h"

// Adapts script calls on maps to CDS_Map, resolving the id through DsMap_GetChecked and leaving
// the map alone when that gives null. The find methods hand back entry pointers, which are copied
// into the result at once with their marks cleared, a null entry becoming undefined. The four
// nested add and replace routines are one helper with different settings. Secure save and load
// bypass the class and hand the name and machine id to functions of their own.
CL_BUILTIN(F_DsMapCreate) {
    int32_t buckets = CDS_Map::kDefaultBuckets;
    // Exactly one argument overrides the default bucket count; with any other number of arguments
    // the default stands and the arguments are not read.
    if (argc == 1) {
        buckets = Arg_Int32(argc, args, 0);
        // The range is checked before the map is allocated, so a refusal has nothing to free and
        // takes no slot.
        if (buckets < 1 || buckets > CDS_Map::kMaxBuckets) {
            // The fixed text is 42 characters and each int32 prints in at most 11, so the longest
            // message needs 65 bytes with its terminator.
            char message[96];
            Crt_Snprintf(message, sizeof message, "ds_map_create: bucket count %d is not in 1..%d", buckets,
                         CDS_Map::kMaxBuckets);
            Code_RuntimeError(message, false);
            Result_Real(result, -1);
            return;
        }
    }
    Result_Real(result, DsMap_NewSlot(new CDS_Map(buckets)));
}

CL_BUILTIN(F_DsMapDestroy) { Ds_DestroyChecked(DS_TYPE_MAP, Arg_Int32(argc, args, 0)); }

CL_BUILTIN(F_DsMapClear) {
    if (CDS_Map* m = DsMap_GetChecked(Arg_Int32(argc, args, 0))) m->Clear();
}

CL_BUILTIN(F_DsMapCopy) {
    CDS_Map* to = DsMap_GetChecked(Arg_Int32(argc, args, 0));
    if (!to) return;
    if (CDS_Map* from = DsMap_GetChecked(Arg_Int32(argc, args, 1))) to->Assign(from);
}

CL_BUILTIN(F_DsMapSize) {
    if (CDS_Map* m = DsMap_GetChecked(Arg_Int32(argc, args, 0))) Result_Real(result, m->Size());
}

CL_BUILTIN(F_DsMapEmpty) {
    if (CDS_Map* m = DsMap_GetChecked(Arg_Int32(argc, args, 0))) Result_Real(result, m->Empty() ? 1.0 : 0.0);
}

CL_BUILTIN(F_DsMapAdd) {
    if (CDS_Map* m = DsMap_GetChecked(Arg_Int32(argc, args, 0))) Result_Real(result, m->Add(Arg_Value(argc, args, 1), Arg_Value(argc, args, 2)) ? 1.0 : 0.0);
}

CL_BUILTIN(F_DsMapSet) {
    if (CDS_Map* m = DsMap_GetChecked(Arg_Int32(argc, args, 0))) m->Set(Arg_Value(argc, args, 1), Arg_Value(argc, args, 2), nullptr);
}

CL_BUILTIN(F_DsMapSetPre) {
    // Copied before the id is resolved, so a call whose id names no map still answers the value
    // given; F_DsListSetPre returns without a result in that case.
    Result_Copy(result, Arg_Value(argc, args, 2));
    if (CDS_Map* m = DsMap_GetChecked(Arg_Int32(argc, args, 0))) m->Set(Arg_Value(argc, args, 1), Arg_Value(argc, args, 2), nullptr);
}

CL_BUILTIN(F_DsMapSetPost) {
    // The result is passed as the last parameter of Set, which the other two set forms pass as
    // null.
    if (CDS_Map* m = DsMap_GetChecked(Arg_Int32(argc, args, 0))) m->Set(Arg_Value(argc, args, 1), Arg_Value(argc, args, 2), &result);
}

// Shared body of the four nested forms: nestedType says which kind of container argument 2 is to
// be treated as, and replace selects replacing over adding.
static void AddNested(RValue& result, int32_t argc, RValue* args, int32_t nestedType, bool replace) {
    // Written first so that a null map and a refused entry both answer 0; F_DsMapAdd, by contrast,
    // leaves the result unwritten for a null map.
    Result_Real(result, 0);
    CDS_Map* m = DsMap_GetChecked(Arg_Int32(argc, args, 0));
    if (m && DsMap_AddNested(m, Arg_Value(argc, args, 1), Arg_Value(argc, args, 2), nestedType, replace)) Result_Real(result, 1);
}

CL_BUILTIN(F_DsMapAddList) { AddNested(result, argc, args, DS_TYPE_LIST, false); }
CL_BUILTIN(F_DsMapAddMap) { AddNested(result, argc, args, DS_TYPE_MAP, false); }
CL_BUILTIN(F_DsMapReplaceList) { AddNested(result, argc, args, DS_TYPE_LIST, true); }
CL_BUILTIN(F_DsMapReplaceMap) { AddNested(result, argc, args, DS_TYPE_MAP, true); }

CL_BUILTIN(F_DsMapReplace) {
    if (CDS_Map* m = DsMap_GetChecked(Arg_Int32(argc, args, 0)))
        Result_Real(result, m->Replace(Arg_Value(argc, args, 1), Arg_Value(argc, args, 2)) ? 1.0 : 0.0);
}

CL_BUILTIN(F_DsMapDelete) {
    if (CDS_Map* m = DsMap_GetChecked(Arg_Int32(argc, args, 0))) m->Delete(Arg_Value(argc, args, 1));
}

CL_BUILTIN(F_DsMapExists) {
    if (CDS_Map* m = DsMap_GetChecked(Arg_Int32(argc, args, 0))) Result_Real(result, m->Exists(Arg_Value(argc, args, 1)) ? 1.0 : 0.0);
}

CL_BUILTIN(F_DsMapFindValue) {
    // The id is rounded as the in-place lookup rounds it through DsId_Rounded, so a call reaches
    // the same map by either path: 2.6 names map 3 in both. Change one and the other must follow.
    CDS_Map* m = DsMap_GetChecked(DsArg_RoundedId(argc, args, 0));
    if (!m) return;
    const SDsMapEntry* e = m->Find(Arg_Value(argc, args, 1));
    // A key that is not found answers undefined; the test also keeps the member address from being
    // formed on a null entry.
    DsResult_CopyUnmarked(result, e ? &e->value : nullptr);
}

// Answers an entry's key for the four walking routines, or undefined when the map has no entry to
// give.
static void KeyOf(RValue& result, const SDsMapEntry* e) { DsResult_CopyUnmarked(result, e ? &e->key : nullptr); }

CL_BUILTIN(F_DsMapFindPrevious) {
    if (CDS_Map* m = DsMap_GetChecked(Arg_Int32(argc, args, 0))) KeyOf(result, m->FindPrevious(Arg_Value(argc, args, 1)));
}

CL_BUILTIN(F_DsMapFindNext) {
    if (CDS_Map* m = DsMap_GetChecked(Arg_Int32(argc, args, 0))) KeyOf(result, m->FindNext(Arg_Value(argc, args, 1)));
}

CL_BUILTIN(F_DsMapFindFirst) {
    if (CDS_Map* m = DsMap_GetChecked(Arg_Int32(argc, args, 0))) KeyOf(result, m->FindFirst());
}

CL_BUILTIN(F_DsMapFindLast) {
    if (CDS_Map* m = DsMap_GetChecked(Arg_Int32(argc, args, 0))) KeyOf(result, m->FindLast());
}

CL_BUILTIN(F_DsMapWrite) {
    if (CDS_Map* m = DsMap_GetChecked(Arg_Int32(argc, args, 0))) Result_OwnedText(result, m->WriteToString());
}

CL_BUILTIN(F_DsMapRead) {
    Arg_Int32(argc, args, 0);  // the kind check; the id itself is the rounded payload
    CDS_Map* m = DsMap_GetChecked(DsArg_RoundedId(argc, args, 0));
    if (!m) return;
    const char* text = Arg_StringOrNull(argc, args, 1);
    if (argc == 3) Arg_Int32(argc, args, 2);  // the map text has no legacy form; the flag is still checked
    // The argument checks above have run even when there is no text; the map is then left as it
    // was.
    if (text) m->ReadFromString(text);
}

CL_BUILTIN(F_DsMapSecureSave) {
    // The id is not resolved here; it goes to DsMap_SecureSave as a number.
    const int32_t id = Arg_Int32(argc, args, 0);
    const char* name = Arg_StringOrNull(argc, args, 1);
    // Starts false, so a null name, which skips the save, leaves the result unwritten.
    bool unmarked = false;
    if (name) DsMap_SecureSave(id, name, SecureMap_MachineId(), &unmarked);
    // A file that could not carry the written-file mark was not written: that is answered as a failure.
    if (unmarked) Result_Real(result, -1);
}

CL_BUILTIN(F_DsMapSecureLoad) {
    const char* name = Arg_StringOrNull(argc, args, 0);
    // A null name answers -1 without trying a load.
    Result_Real(result, name ? DsMap_SecureLoad(name, SecureMap_MachineId()) : -1);
}
