// Start and reset of the run-state values.
#include "shell/run_state.h"

#include <cstring>

#include "graphics/graphics_state.h"
#include "graphics/state_setters.h"
#include "platform/game_paths.h"
#include "script/object.h"
#include "script/script_state.h"
#include "script/state_setters.h"
#include "script/value.h"
#include "shell/general_header.h"
#include "shell/shell_state.h"
#include "world/world_state.h"

namespace {

void ResetApplicationSurface() {
    Graphics_ResetApplicationSurface();
    World_ResetSurfaceTargets();
}

}  // namespace

void Run_InitGlobals() {
    World_ReleaseCaptions();
    World_ResetRunState();
    ShellRunControl& run = g_Shell.run;
    run.running = false;
    run.debuggerPaused = false;
    Graphics_SetDrawEvent(true);
    run.stepCounter = 0;
    // The values scripts see as variables start as a new game has them.
    World_StartVariables();
    // The score and lives captions start with their texts too, so a game that shows them without
    // setting a caption reads sensibly.
    World_StartCaptions();
    ResetApplicationSurface();
}

void Run_ResetGlobals() {
    World_ReleaseCaptions();
    GamePaths_Reset();
    g_Shell.datafile.generalInfo.gameId = 0;
    memset(g_Shell.datafile.generalInfo.guid, 0, sizeof g_Shell.datafile.generalInfo.guid);
    GeneralHeader_HandDown();
    ResetApplicationSurface();
    if (g_Script.globals.GlobalObject) {
        KXObjectBase_Free(g_Script.globals.GlobalObject);
        Script_SetGlobalObject(nullptr);
    }
}
