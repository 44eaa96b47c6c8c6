// The ds_map_* built-ins (the secure save and load come with the file built-ins).
#include "data/ds_builtins_internal.h"
#include "data/ds_checked.h"
#include "data/ds_map.h"
#include "data/ds_pool.h"
#include "script/runtime_error.h"

DS_BUILTIN(F_DsMapCreate) {
    int32_t buckets = CDS_Map::kDefaultBuckets;
    if (argc == 1) {
        buckets = KXGetInt32(args, 0);
        if (buckets < 1 || buckets > CDS_Map::kMaxBuckets) {
            char message[96];
            Crt_Snprintf(message, sizeof message, "ds_map_create: bucket count %d is not in 1..%d", buckets,
                         CDS_Map::kMaxBuckets);
            Code_RuntimeError(message, false);
            DsResult_Real(result, -1);
            return;
        }
    }
    DsResult_Real(result, DsMap_NewSlot(new CDS_Map(buckets)));
}

DS_BUILTIN(F_DsMapDestroy) { Ds_DestroyChecked(DS_TYPE_MAP, KXGetInt32(args, 0)); }

DS_BUILTIN(F_DsMapClear) {
    if (CDS_Map* m = DsMap_GetChecked(KXGetInt32(args, 0))) m->Clear();
}

DS_BUILTIN(F_DsMapCopy) {
    CDS_Map* to = DsMap_GetChecked(KXGetInt32(args, 0));
    if (!to) return;
    if (CDS_Map* from = DsMap_GetChecked(KXGetInt32(args, 1))) to->Assign(from);
}

DS_BUILTIN(F_DsMapSize) {
    if (CDS_Map* m = DsMap_GetChecked(KXGetInt32(args, 0))) DsResult_Real(result, m->Size());
}

DS_BUILTIN(F_DsMapEmpty) {
    if (CDS_Map* m = DsMap_GetChecked(KXGetInt32(args, 0))) DsResult_Real(result, m->Empty() ? 1.0 : 0.0);
}

DS_BUILTIN(F_DsMapAdd) {
    if (CDS_Map* m = DsMap_GetChecked(KXGetInt32(args, 0))) DsResult_Real(result, m->Add(&args[1], &args[2]) ? 1.0 : 0.0);
}

DS_BUILTIN(F_DsMapSet) {
    if (CDS_Map* m = DsMap_GetChecked(KXGetInt32(args, 0))) m->Set(&args[1], &args[2], nullptr);
}

DS_BUILTIN(F_DsMapSetPre) {
    RValue_Copy(&result, &args[2]);
    if (CDS_Map* m = DsMap_GetChecked(KXGetInt32(args, 0))) m->Set(&args[1], &args[2], nullptr);
}

DS_BUILTIN(F_DsMapSetPost) {
    if (CDS_Map* m = DsMap_GetChecked(KXGetInt32(args, 0))) m->Set(&args[1], &args[2], &result);
}

static void AddNested(RValue& result, RValue* args, int32_t nestedType, bool replace) {
    DsResult_Real(result, 0);
    CDS_Map* m = DsMap_GetChecked(KXGetInt32(args, 0));
    if (m && DsMap_AddNested(m, &args[1], &args[2], nestedType, replace)) DsResult_Real(result, 1);
}

DS_BUILTIN(F_DsMapAddList) { AddNested(result, args, DS_TYPE_LIST, false); }
DS_BUILTIN(F_DsMapAddMap) { AddNested(result, args, DS_TYPE_MAP, false); }
DS_BUILTIN(F_DsMapReplaceList) { AddNested(result, args, DS_TYPE_LIST, true); }
DS_BUILTIN(F_DsMapReplaceMap) { AddNested(result, args, DS_TYPE_MAP, true); }

DS_BUILTIN(F_DsMapReplace) {
    if (CDS_Map* m = DsMap_GetChecked(KXGetInt32(args, 0)))
        DsResult_Real(result, m->Replace(&args[1], &args[2]) ? 1.0 : 0.0);
}

DS_BUILTIN(F_DsMapDelete) {
    if (CDS_Map* m = DsMap_GetChecked(KXGetInt32(args, 0))) m->Delete(&args[1]);
}

DS_BUILTIN(F_DsMapExists) {
    if (CDS_Map* m = DsMap_GetChecked(KXGetInt32(args, 0))) DsResult_Real(result, m->Exists(&args[1]) ? 1.0 : 0.0);
}

DS_BUILTIN(F_DsMapFindValue) {
    CDS_Map* m = DsMap_GetChecked(DsArg_RoundedId(args, 0));
    if (!m) return;
    const SDsMapEntry* e = m->Find(&args[1]);
    DsResult_CopyUnmarked(result, e ? &e->value : nullptr);
}

static void KeyOf(RValue& result, const SDsMapEntry* e) { DsResult_CopyUnmarked(result, e ? &e->key : nullptr); }

DS_BUILTIN(F_DsMapFindPrevious) {
    if (CDS_Map* m = DsMap_GetChecked(KXGetInt32(args, 0))) KeyOf(result, m->FindPrevious(&args[1]));
}

DS_BUILTIN(F_DsMapFindNext) {
    if (CDS_Map* m = DsMap_GetChecked(KXGetInt32(args, 0))) KeyOf(result, m->FindNext(&args[1]));
}

DS_BUILTIN(F_DsMapFindFirst) {
    if (CDS_Map* m = DsMap_GetChecked(KXGetInt32(args, 0))) KeyOf(result, m->FindFirst());
}

DS_BUILTIN(F_DsMapFindLast) {
    if (CDS_Map* m = DsMap_GetChecked(KXGetInt32(args, 0))) KeyOf(result, m->FindLast());
}

DS_BUILTIN(F_DsMapWrite) {
    if (CDS_Map* m = DsMap_GetChecked(KXGetInt32(args, 0))) DsResult_Text(result, m->WriteToString());
}

DS_BUILTIN(F_DsMapRead) {
    KXGetInt32(args, 0);  // the kind check; the id itself is the rounded payload
    CDS_Map* m = DsMap_GetChecked(DsArg_RoundedId(args, 0));
    if (!m) return;
    const char* text = KXGetString(args, 1);
    if (argc == 3) KXGetInt32(args, 2);  // the map text has no legacy form; the flag is still checked
    if (text) m->ReadFromString(text);
}

void DsBuiltins_RegisterMap() {
    DsBuiltin_Add("ds_map_create", F_DsMapCreate, 0);
    DsBuiltin_Add("ds_map_destroy", F_DsMapDestroy, 1);
    DsBuiltin_Add("ds_map_clear", F_DsMapClear, 1);
    DsBuiltin_Add("ds_map_copy", F_DsMapCopy, 2);
    DsBuiltin_Add("ds_map_size", F_DsMapSize, 1);
    DsBuiltin_Add("ds_map_empty", F_DsMapEmpty, 1);
    DsBuiltin_Add("ds_map_add", F_DsMapAdd, 3);
    DsBuiltin_Add("ds_map_set", F_DsMapSet, 3);
    DsBuiltin_Add("ds_map_set_pre", F_DsMapSetPre, 3);
    DsBuiltin_Add("ds_map_set_post", F_DsMapSetPost, 3);
    DsBuiltin_Add("ds_map_add_list", F_DsMapAddList, 3);
    DsBuiltin_Add("ds_map_add_map", F_DsMapAddMap, 3);
    DsBuiltin_Add("ds_map_replace", F_DsMapReplace, 3);
    DsBuiltin_Add("ds_map_replace_list", F_DsMapReplaceList, 3);
    DsBuiltin_Add("ds_map_replace_map", F_DsMapReplaceMap, 3);
    DsBuiltin_Add("ds_map_delete", F_DsMapDelete, 2);
    DsBuiltin_Add("ds_map_exists", F_DsMapExists, 2);
    DsBuiltin_Add("ds_map_find_value", F_DsMapFindValue, 2);
    DsBuiltin_Add("ds_map_find_previous", F_DsMapFindPrevious, 2);
    DsBuiltin_Add("ds_map_find_next", F_DsMapFindNext, 2);
    DsBuiltin_Add("ds_map_find_first", F_DsMapFindFirst, 1);
    DsBuiltin_Add("ds_map_find_last", F_DsMapFindLast, 1);
    DsBuiltin_Add("ds_map_write", F_DsMapWrite, 1);
    DsBuiltin_Add("ds_map_read", F_DsMapRead, 2);
    // ds_map_secure_save (2) and ds_map_secure_load (1) are registered by the file family's code.
}
