// The services module's record: extension packages (their chunk is not read yet), the external-call
// switch and the service constants.
#include "script/module.h"

#include "platform/console.h"
#include "script/slots.h"
#include "services/achievement_cache.h"
#include "services/builtins_runs.h"
#include "services/service_constants.h"
#include "services/services_state.h"

namespace {

void Install() {
    g_ScriptSlots.externalCallsDisabled = [] { return g_Services.external.Runner_ExternalCallsDisabled; };
}

const ModuleChunk kChunks[] = {
    {ChunkTag("EXTN"), ChunkPass::kContent, nullptr},
};

const char* Start() {
    DebugConsole->Output("Extension_Prepare() \n");
    return nullptr;
}

}  // namespace

extern const Module g_ServicesModule = {
    .name = "services",
    .start = Start,
    .stop = KuvoFunctions_Shutdown,
    .reset = Services_ResetState,
    .install = Install,
    .chunks = kChunks,
    .builtins = Services_BuiltinRuns(),
    .constants = KuvoFunctions_RegisterConstants,
};
