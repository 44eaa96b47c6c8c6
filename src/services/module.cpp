// The services module's record: extension packages (their chunk, their preparation and the slots the
// interpreter calls them through), the external-call switch, the service constants, and the debugger
// link (its server, its copy of the console, what the interpreter asks of it) and the profiler.
#include "script/module.h"

#include "platform/slots.h"
#include "script/slots.h"
#include "services/achievement_cache.h"
#include "services/builtins_runs.h"
#include "services/debug_server.h"
#include "services/debugger_link.h"
#include "services/debugger_output.h"
#include "services/debugger_watch.h"
#include "services/extension.h"
#include "services/os_builtins.h"
#include "services/profiler.h"
#include "services/service_constants.h"
#include "services/service_tick.h"
#include "services/services_state.h"
#include "services/steam.h"

namespace {

void Install() {
    g_ScriptSlots.externalCallsDisabled = [] { return g_Services.external.Runner_ExternalCallsDisabled; };
    g_ScriptSlots.extensionPrepare = Extension_Prepare;
    g_ScriptSlots.extensionFindFunctionId = Extension_FindFunctionId;
    g_ScriptSlots.extensionGetArgumentCount = Extension_GetArgumentCount;
    g_ScriptSlots.extensionCallFunction = Extension_CallFunction;
    g_PlatformSlots.appendDebuggerOutput = Debugger_AppendConsoleOutput;
    Profiler_Install();
    g_ScriptSlots.debuggerUpdate = Debugger_Update;
    g_ScriptSlots.debuggerWaitWhilePaused = Debugger_WaitWhilePaused;
    g_ScriptSlots.debuggerSetErrorText = Debugger_SetPendingMessage;
    g_ScriptSlots.debuggerEvaluatingWatch = Debug_EvaluatingWatch;
    g_ScriptSlots.debuggerWatchString = Debug_WatchString;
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

// At shut-down the achievement queue is saved before Steam goes down; the debugger's private instance
// and held arrays go while the script layer's tables still exist.
void Stop() {
    KuvoFunctions_Shutdown();
    Steam_Shutdown();
    DebugServer_Close();
    Debugger_Free();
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
};
