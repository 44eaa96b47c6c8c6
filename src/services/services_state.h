// The services' mutable state in one record: the switches of external calls, the runtime routines
// handed to native objects and the table of defined external functions.
#pragma once
#include <vector>

#include "services/extension.h"
#include "services/achievement_cache.h"
#include "services/external_call.h"
#include "services/steam_state.h"
#include "services/kuvo_state.h"
#include "services/os_state.h"
#include "services/iap.h"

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

struct ServicesState {
    ServicesExternalState external;
    ServicesExtensionState extension;  // extension.h
    SteamState steam;  // steam.cpp
    ServicesKuvoState kuvo;  // kuvo_state.h
    ServicesOsState os;  // os_platform.cpp, os_builtins.cpp, device_builtins.cpp
    ServicesIapState iap;  // iap.cpp
    AchievementCacheState achievements;  // achievement_cache.h
};
extern ServicesState g_Services;

// Puts every field back to its start. Unloads every loaded object and deletes every definition itself
// (External_DeleteAll), so it may run whether or not the shut-down freed them.
void Services_ResetState();
