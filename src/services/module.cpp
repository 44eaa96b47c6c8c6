// The services module's record: extension packages (their chunk, their preparation and the slots the
// interpreter calls them through), the external-call switch and the service constants.
#include "script/module.h"

#include "script/slots.h"
#include "services/achievement_cache.h"
#include "services/builtins_runs.h"
#include "services/extension.h"
#include "services/iap.h"
#include "services/os_builtins.h"
#include "services/push_win8.h"
#include "services/service_constants.h"
#include "services/service_tick.h"
#include "services/services_state.h"
#include "services/steam.h"
#include "world/event_perform.h"
#include "world/step.h"

namespace {

void Install() {
    g_ScriptSlots.externalCallsDisabled = [] { return g_Services.external.Runner_ExternalCallsDisabled; };
    g_ScriptSlots.extensionPrepare = Extension_Prepare;
    g_ScriptSlots.extensionFindFunctionId = Extension_FindFunctionId;
    g_ScriptSlots.extensionGetArgumentCount = Extension_GetArgumentCount;
    g_ScriptSlots.extensionCallFunction = Extension_CallFunction;
}

const ModuleChunk kChunks[] = {
    {ChunkTag("EXTN"), ChunkPass::kContent, Extension_Load},
};

// The service tick runs with the step's input frame; Steam results are delivered after the network poll,
// before the step's asynchronous pass.
const FrameHook kFrame[] = {
    {FramePoint::kInputFrame, KuvoFunctions_Tick},
    {FramePoint::kStepPoll, Steam_Update},
};

// The store's answers first: each fires with its map in iap_data, not async_load. Then the
// notifications and the script-call queue.
void AsyncPass() {
    Iap_ProcessEvents([](int32_t subtype) { World_PerformOnAll(EVENT_OTHER, subtype); });
    PushEventQueue_Process();
    ScriptCallbacks_Process();
}

// At shut-down the achievement queue is saved before Steam goes down.
void Stop() {
    KuvoFunctions_Shutdown();
    Steam_Shutdown();
}

}  // namespace

extern const Module g_ServicesModule = {
    .name = "services",
    .stop = Stop,
    .reset = Services_ResetState,
    .install = Install,
    .chunks = kChunks,
    .chunksBegin = Extension_Clear,
    .builtins = Services_BuiltinRuns(),
    .variables = KuvoFunctions_RegisterVariables,
    .constants = KuvoFunctions_RegisterConstants,
    .frame = kFrame,
    .asyncPass = AsyncPass,
};
