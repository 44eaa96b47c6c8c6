// The functions through which other layers set fields of g_Platform; they read the record directly.
#pragma once
#include <cstdint>

#include "platform/platform_state.h"

// The display switches of the end-of-frame overlay: set all, add some, take some away.
inline void Platform_SetOverlaySwitches(uint32_t switches) { g_Platform.overlaySwitches = switches; }
inline void Platform_AddOverlaySwitches(uint32_t switches) { g_Platform.overlaySwitches |= switches; }
inline void Platform_RemoveOverlaySwitches(uint32_t switches) { g_Platform.overlaySwitches &= ~switches; }
// The switches of the command line and options.ini, as their reader filled them.
inline void Platform_SetSwitches(const RunnerSwitches& switches) { g_Platform.switches = switches; }
// No standard output and no dialogs (-headless).
inline void Platform_SetHeadless(bool headless) { g_Platform.switches.headless = headless; }
// This run was started by another game's change (-exit).
inline void Platform_SetRelaunched(bool relaunched) { g_Platform.switches.relaunched = relaunched; }
// The explicit external built-ins are left out (-steam, or the game file's flag).
inline void Platform_SetSteam(bool steam) { g_Platform.switches.steam = steam; }
// The debug server has started: the consoles copy their text for the debugger from now on.
inline void Platform_SetDebugServerRunning(bool running) { g_Platform.switches.debugServerRunning = running; }
