// The sections "Windows" and "DEFAULT" of options.ini.
#include "shell/options_ini.h"

#include <cstdlib>
#include <cstring>

#include "platform/console.h"
#include "platform/ini.h"
#include "platform/memory.h"
#include "platform/overlay_switches.h"
#include "platform/platform_state.h"
#include "platform/state_setters.h"
#include "shell/command_line.h"

namespace {

// The key's value read like atoi, or false when the key is absent.
bool ReadKey(const IniFile* ini, const char* section, const char* key, int32_t& value) {
    if (!ini->FindKey(section, key)) return false;
    value = ini->ReadInt(section, key, 0);
    return true;
}

// Works on the caller's copy of the switches. An absent key leaves its switch as it was, and
// vbMethodGiven and sleepMarginGiven keep the values already in the copy, whatever the file says.
void ApplyWindows(RunnerSwitches& s, const IniFile* ini) {
    int32_t value = 0;
    if (ReadKey(ini, "Windows", "CreateTexturesOnDemand", value) && value != 0) s.texturesOnDemand = true;
    if (!s.vbMethodGiven && ReadKey(ini, "Windows", "VertexBufferMethod", value)) {
        // 0 gives vbSingle, 1 gives neither flag and 2 gives vbNone, so no value sets both;
        // another number, such as 3, leaves both unchanged.
        if (value == 0) {
            s.vbSingle = true;
            s.vbNone = false;
        } else if (value == 1) {
            s.vbSingle = false;
            s.vbNone = false;
        } else if (value == 2) {
            s.vbSingle = false;
            s.vbNone = true;
        }
    }
    // Looked up only while the switch is off: the file can turn it on, but a 0 cannot turn it off.
    if (!s.alternateSync && ReadKey(ini, "Windows", "AlternateSyncMethod", value)) s.alternateSync = value != 0;
    if (!s.sleepMarginGiven && ReadKey(ini, "Windows", "SleepMargin", value)) s.sleepMargin = value < 0 ? 0 : value;
}

// `value` must not point into the old debugAddress, which is freed before the text is copied.
void SetDebugAddress(RunnerSwitches& s, const char* value) {
    CL_FREE(s.debugAddress);
    size_t length = strlen(value);
    // The text is split at its last colon: "host:6502" gives the address "host" and port 6502.
    // Without a colon the whole text is the address, and the port and newDebugger stay as they
    // were.
    const char* colon = strrchr(value, ':');
    if (colon) {
        s.debugPort = atoi(colon + 1);
        length = static_cast<size_t>(colon - value);
        s.newDebugger = true;
    }
    s.debugAddress = static_cast<char*>(CL_ALLOC(length + 1));
    memcpy(s.debugAddress, value, length);
    s.debugAddress[length] = '\0';
    DebugConsole->Output("debugIP=%s Port=%d\n", s.debugAddress, s.debugPort);
}

}  // namespace

void Runner_ReadWindowsIni(const IniFile* ini) {
    if (!ini) return;
    RunnerSwitches s = g_Platform.switches;
    ApplyWindows(s, ini);
    Platform_SetSwitches(s);
    CommandLine_ApplySwitches();
}

void Runner_ReadOptionsIni(const IniFile* ini) {
    if (!ini) return;
    // The switches are read into a copy and handed back whole before they are applied.
    RunnerSwitches s = g_Platform.switches;
    ApplyWindows(s, ini);
    // Stored as landscape, portrait, landscape flipped, portrait flipped.
    static constexpr const char* kOrientations[4] = {"OrientLandscape", "OrientPortrait", "OrientLandscapeFlipped",
                                                     "OrientPortraitFlipped"};
    for (int i = 0; i < 4; ++i) {
        int32_t value = 0;
        // A missing key allows the orientation: a file with only OrientPortrait=0 gives true,
        // false, true, true.
        s.allowedOrientations[i] = !ReadKey(ini, "DEFAULT", kOrientations[i], value) || value != 0;
    }
    int32_t value = 0;
    if (ReadKey(ini, "DEFAULT", "Debug", value)) {
        s.debug = value != 0;
        if (s.debug) Platform_SetOverlaySwitches(kOverlayShowDebug);
    }
    if (ReadKey(ini, "DEFAULT", "Trace", value)) s.trace = value != 0;
    if (ReadKey(ini, "DEFAULT", "NewDebugger", value)) s.newDebugger = value != 0;
    // Read after NewDebugger, because an address with a port sets newDebugger again even when that
    // key said 0.
    if (const IniKey* key = ini->FindKey("DEFAULT", "debugIP")) SetDebugAddress(s, key->value ? key->value : "");
    Platform_SetSwitches(s);
    CommandLine_ApplySwitches();
}
