// The data module's record: containers, buffers and files; files a game left open are written at
// shut-down, as a close would.
#include "script/module.h"

#include "data/builtins_runs.h"

#include "data/data_state.h"
#include "data/ds_gc_roots.h"
#include "data/file_slots.h"
#include "script/slots.h"

extern const Module g_DataModule = {
    .name = "data",
    .stop = File_CloseAll,
    .reset = Data_ResetState,
    .install = [] { g_ScriptSlots.visitGcRoots = Ds_VisitValues; },
    .builtins = Data_BuiltinRuns(),
};
