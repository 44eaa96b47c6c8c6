// Game start and game end.
#include "shell/room_switch.h"

#include "graphics/device_state.h"
#include "graphics/render_state.h"
#include "graphics/window_mapping.h"
#include "platform/console.h"
#include "platform/memory.h"
#include "script/script_state.h"
#include "script/state_setters.h"
#include "shell/modules.h"
#include "shell/shell_state.h"

namespace {

ShellRunControl& Run() { return g_Shell.run; }

}  // namespace

bool StartGame() {
    DebugConsole->Output("StartGame()\n");
    World_PrepareGame();
    Run().stepCounter = 0;
    // A module that cannot start the game (a missing or failing initialisation function of an extension)
    // has shown its fatal error: the game enters no room.
    if (!Modules_StartGame()) return false;
    Window_SetCursor(g_Shell.options.showCursor ? 0 : -1);
    Graphics_SetInterpolation((g_Shell.datafile.generalInfo.flags & init_flag::kInterpolate) ? 1 : 0);
    World_ResetRoomCopies();
    Run().gameStarted = true;
    if (!Run().waitForDebugger) {
        int32_t first = Room_First();
        Script_SetPendingRoom(first);
        World_StartRoom(first, true);
        int32_t next = g_Script.run.PendingRoom;
        if (next >= 0 && Run().running) World_GotoRoom(next);
    }
    DebugConsole->Output("StartGame() - DONE\n");
    MemoryManager::DumpTotal();
    return true;
}

void Run_StartFirstRoom() {
    if (!Run().waitForDebugger) return;
    Run().waitForDebugger = false;
    World_EnterFirstRoom();
}

void Run_EndGame() {
    World_EndGame();
    Run().gameStarted = false;
    // The modules end the game, walking down the list: the extensions' finalisation functions (a missing
    // or failing one has shown its fatal error and what follows is skipped), then the text state, the
    // sounds, the cursor and render states a restart starts from, and the collector.
    Modules_EndGame();
}
