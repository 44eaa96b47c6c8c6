// The data module's record: containers, buffers, files and the game image; files a game left open are
// written at shut-down, as a close would.
#include "script/module.h"

#include "data/builtins_runs.h"
#include "data/data_state.h"
#include "data/ds_gc_roots.h"
#include "data/file_slots.h"
#include "data/game_file.h"
#include "script/slots.h"

namespace {

// Files and the ini a game left open are written, as a close would; the game image goes after the
// modules above, whose textures and tables point into it, stopped.
void Stop() {
    File_CloseAll();
    GameFile_Free();
}

// The script layer below reads the game image and records its damage through its slots.
void Install() {
    g_ScriptSlots.visitGcRoots = Ds_VisitValues;
    g_ScriptSlots.fileBytes = GameFile_Bytes;
    g_ScriptSlots.fileText = GameFile_Text;
    g_ScriptSlots.fileDamaged = GameFile_Damaged;
}

}  // namespace

extern const Module g_DataModule = {
    .name = "data",
    .stop = Stop,
    .reset = Data_ResetState,
    .install = Install,
    .builtins = Data_BuiltinRuns(),
};
