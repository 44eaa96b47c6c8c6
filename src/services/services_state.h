// The services' mutable state in one record: the switches of external calls, the runtime routines
// handed to native objects and the table of defined external functions, the stores, the debugger link,
// its copy of the console and the profiler.
#pragma once
#include <cstdint>
#include <mutex>
#include <vector>

#include "services/extension.h"
#include "services/achievement_cache.h"
#include "services/external_call.h"
#include "services/steam_state.h"
#include "services/kuvo_state.h"
#include "services/os_state.h"
#include "services/iap.h"
#include "services/debugger_link.h"
#include "services/profiler.h"

struct CExternalFunction;  // external_call.cpp

// external_call.cpp
struct ServicesExternalState {
    // Set by the shell before the built-ins are registered ("-steam", the general-information flag
    // 0x1000, a relaunch by a game change): the external built-ins and the calling-convention
    // constants are left out. Extension packages still call their functions.
    bool Runner_ExternalCallsDisabled = false;
    bool callsSwitchedOff = false;  // "-ext": every call does nothing and answers real 0
    ExternalRuntimeCallbacks callbacks = External_RuntimeRoutines();
    std::vector<CExternalFunction*> functions;  // by definition index; owns the entries
};

// debugger_output.cpp. Worker threads log through the consoles too: every access holds the lock. A lock
// can be neither copied nor assigned: putting the record back to its start takes the fields and keeps the
// lock, which must be free then.
struct ServicesDebuggerOutputState {
    std::mutex lock;
    char* block = nullptr;  // a memory-manager block, made on the first append
    int32_t length = 0;

    ServicesDebuggerOutputState() = default;
    ServicesDebuggerOutputState(const ServicesDebuggerOutputState&) = delete;
    ServicesDebuggerOutputState& operator=(const ServicesDebuggerOutputState& other) {
        block = other.block;
        length = other.length;
        return *this;
    }
};

struct ServicesState {
    ServicesExternalState external;
    ServicesExtensionState extension;  // extension.h
    SteamState steam;  // steam.cpp
    ServicesKuvoState kuvo;  // kuvo_state.h
    ServicesOsState os;  // os_platform.cpp, os_builtins.cpp, device_builtins.cpp
    ServicesIapState iap;  // iap.cpp
    AchievementCacheState achievements;  // achievement_cache.h
    ServicesDebuggerOutputState debuggerOutput;
    ProfilerState profiler;       // profiler.cpp
    DebuggerLinkState debugger;   // debugger_link.cpp, debugger_views.cpp, debug_server.cpp
};
extern ServicesState g_Services;

// Puts every field back to its start. Closes the debug server, frees the profiler, the debugger link's
// blocks and the console copy (no other thread may be logging). Unloads every loaded object and deletes every definition itself
// (External_DeleteAll), so it may run whether or not the shut-down freed them.
void Services_ResetState();
