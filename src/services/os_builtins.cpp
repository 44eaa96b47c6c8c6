// The OS, display and player built-ins of the service family and its built-in variables.
#include "services/os_builtins.h"

#include <string>

#include "platform/platform_state.h"
#include "platform/sandbox.h"
#include "platform/timing.h"
#include "script/builtin_variables.h"
#include "script/script_state.h"
#include "services/os_platform.h"
#include "services/slots.h"

// Answers script calls about the system, the display and the player, and supplies the values of
// six built-in variables. The built-ins write their answer through result, taking it from the Os_
// functions, the platform switches, the loaded game or the service slots, or giving a fixed number
// where there is nothing to report. The variable getters share SetReal, and scripts can reach them
// once KuvoFunctions_RegisterVariables has added them.
CL_BUILTIN(F_KuvoGetTimer) { Result_Real(result, static_cast<double>(Timing_Microseconds())); }
CL_BUILTIN(F_KuvoGetPlatform) { Result_Real(result, KuvoFunctions_GetOSType()); }
CL_BUILTIN(F_KuvoGetDevice) { Result_Real(result, -1); }
CL_BUILTIN(F_KuvoAnswerZero) { Result_Real(result, 0); }

CL_BUILTIN(F_OsGetConfig) {
    const char* name = g_Script.loaded.game.configName;
    // A game without a configuration name answers with an empty text.
    Result_String(result, name ? name : "");
}

CL_BUILTIN(F_OsGetInfo) { Result_Real(result, Os_GetVideoAdapterInfo()); }
CL_BUILTIN(F_OsGetLanguage) { Result_String(result, Os_GetLanguage()); }
CL_BUILTIN(F_OsGetRegion) { Result_String(result, Os_GetRegion().c_str()); }
CL_BUILTIN(F_DisplayGetDpi) { Result_Real(result, kOsDpi); }
CL_BUILTIN(F_DevicePictureNone) { Result_Real(result, -1); }
CL_BUILTIN(F_OsIsNetworkConnected) { Result_Real(result, Os_IsNetworkConnected() ? 1 : 0); }

CL_BUILTIN(F_OsPowersaveEnable) {
    // A wrong argument count or a value that is not a real leaves the setting alone, and the
    // script still gets 0. Exactly 0.5 counts as off.
    if (argc == 1 && RValue_Kind(Arg_Value(argc, args, 0)) == VALUE_REAL) Os_SetPowerSave(Arg_Real(argc, args, 0) > 0.5);
    Result_Real(result, 0);
}

CL_BUILTIN(F_OsLockOrientation) {
    if (Arg_Int32(argc, args, 0) <= 0) {
        // Unlocking restores the four orientations allowed at start, in the same order 0 to 3 that
        // the lock below uses.
        const bool* options = g_Platform.switches.allowedOrientations;
        Os_SetAllowedOrientations(options[0], options[1], options[2], options[3]);
    } else {
        const int32_t current = Os_GetDisplayOrientation();
        // At most one comparison is true. With a current orientation of 2 the flags are false,
        // false, true, false.
        Os_SetAllowedOrientations(current == 0, current == 1, current == 2, current == 3);
    }
    Result_Real(result, 0);
}

CL_BUILTIN(F_PlayerRun) {
    // Only the first two of the four arguments are read.
    const char* game = Arg_String(argc, args, 0);
    const char* saveFolder = Arg_String(argc, args, 1);
    // The game file: the save area's copy when there is one, else the game folder's, else the save
    // area's path. Both go through the sandbox, so a game can only hand over to a file of its own.
    char gamePath[kLoadSavePathSize] = {};
    // The order matters: a file in the save area wins over one of the same name in the game
    // folder.
    if (LoadSave_SaveFileExists(game)) {
        LoadSave_ResolveWritePath(gamePath, sizeof gamePath, game);
    } else if (LoadSave_FileExists(game)) {
        LoadSave_ResolveReadPath(gamePath, sizeof gamePath, game);
    } else {
        // The file exists in neither place, yet the path is still resolved and the change can
        // still be requested.
        LoadSave_ResolveWritePath(gamePath, sizeof gamePath, game);
    }
    // Both path buffers start zeroed, so they read as empty texts until a path is written.
    char savePath[kLoadSavePathSize] = {};
    LoadSave_ResolveWritePath(savePath, sizeof savePath, saveFolder);
    // A refused name starts nothing rather than an empty game path.
    if (gamePath[0]) {
        // The current path is copied into a string of its own, so it stays unchanged while the
        // request for the next game is handled.
        const std::string returnGame = g_ServicesSlots.currentGamePath();
        g_ServicesSlots.requestGameChange(gamePath, returnGame.c_str(), savePath);
    }
    // The script gets 0 whether or not a change was requested.
    Result_Real(result, 0);
}

CL_BUILTIN(F_PlayerRestarted) { Result_Real(result, g_ServicesSlots.runnerRestarted() ? 1 : 0); }

CL_BUILTIN(F_PlayerLaunchArgs) { Result_String(result, g_Platform.switches.playerLaunchArgs); }

namespace {

bool SetReal(RValue* out, double value) {
    // The old value is released before it is overwritten, since out may still hold something that
    // needs freeing.
    RValue_Free(out);
    out->flags = 0;
    RValue_InitReal(out, value);
    // Returning true for every value lets the getters below pass this result straight on.
    return true;
}

bool GV_OsType(CInstance*, int32_t, RValue* out) { return SetReal(out, KuvoFunctions_GetOSType()); }
bool GV_OsDevice(CInstance*, int32_t, RValue* out) { return SetReal(out, -1); }
bool GV_OsVersion(CInstance*, int32_t, RValue* out) { return SetReal(out, Os_GetVersion()); }
bool GV_OsBrowser(CInstance*, int32_t, RValue* out) { return SetReal(out, -1); }  // browser_not_a_browser
// With no browser present, the window's size is reported as the browser's.
bool GV_BrowserWidth(CInstance*, int32_t, RValue* out) { return SetReal(out, Os_GetWindowWidth()); }
bool GV_BrowserHeight(CInstance*, int32_t, RValue* out) { return SetReal(out, Os_GetWindowHeight()); }

}  // namespace

void KuvoFunctions_RegisterVariables() {
    // The null stands where a setter would go, which is what makes these variables read-only.
    Variable_BuiltIn_Add("os_type", GV_OsType, nullptr);
    Variable_BuiltIn_Add("os_device", GV_OsDevice, nullptr);
    Variable_BuiltIn_Add("os_version", GV_OsVersion, nullptr);
    Variable_BuiltIn_Add("os_browser", GV_OsBrowser, nullptr);
    Variable_BuiltIn_Add("browser_width", GV_BrowserWidth, nullptr);
    Variable_BuiltIn_Add("browser_height", GV_BrowserHeight, nullptr);
}
