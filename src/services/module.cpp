// The services module's record: extension packages (their chunk, their preparation and the slots the
// interpreter calls them through), the external-call switch, the service constants, and the debugger
// link (its server, its copy of the console, what the interpreter asks of it) and the profiler.
#include "script/module.h"

#include "platform/console.h"
#include "platform/platform_state.h"
#include "platform/slots.h"
#include "platform/state_setters.h"
#include "script/script_state.h"
#include "script/slots.h"
#include "services/achievement_cache.h"
#include "services/builtins_runs.h"
#include "services/debug_server.h"
#include "services/debugger_link.h"
#include "services/debugger_output.h"
#include "services/debugger_watch.h"
#include "services/extension.h"
#include "services/iap.h"
#include "services/os_builtins.h"
#include "services/profiler.h"
#include "services/push_win8.h"
#include "services/service_constants.h"
#include "services/service_tick.h"
#include "services/services_state.h"
#include "services/slots.h"
#include "services/state_setters.h"
#include "services/steam.h"
#include "world/event_perform.h"
#include "world/step.h"

namespace {

bool ExternalCallsDisabled() { return g_Services.external.Runner_ExternalCallsDisabled; }

void Install() {
    g_ScriptSlots.externalCallsDisabled = ExternalCallsDisabled;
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
// before the step's asynchronous pass. The profiler times the step as one section of the frame.
const FrameHook kFrame[] = {
    {FramePoint::kInputFrame, KuvoFunctions_Tick},
    {FramePoint::kStepPoll, Steam_Update},
    {FramePoint::kStepOpen, Profiler_StepBegin},
    {FramePoint::kStepClose, Profiler_StepEnd},
};

// The profiler's frame begins; its own time last frame was not the game's. The debugger can switch the
// frame's wait off, and holds the step while it has the game paused.
void BeginFrame(FrameBegin& frame) {
    Profiler_FrameBegin();
    if (g_Script.run.profilerOn) frame.uncountedMicroseconds += Profiler_LastOverhead();
    frame.wait = frame.wait && Debugger_SleepEnabled();
    frame.hold = frame.hold || Debugger_IsPaused();
}

// After a frame that ran, the debugger's packets are answered and its statistics counted.
void EndFrame(bool stepped) {
    Profiler_FrameEnd();
    if (stepped) Debugger_Update();
}

// The debug server listens only when the debug switch (or the options' "Debug" key) asks for it and the
// game allows it, on the loopback interface; the game then waits a bounded time for a debugger.
void StartDebugServer() {
    const LoadedGameInfo game = g_Script.loaded.game;
    if (!game.debuggerAllowed || !g_Platform.switches.debug) return;
    const int32_t port = game.debuggerPort;
    OutputConsole->Output("Start debug server\n");
    if (Debugger_CreateServer(port)) {
        Platform_SetDebugServerRunning(true);
        DebuggerCreateIPSocket();
        g_ServicesSlots.waitForDebugger();
    } else {
        OutputConsole->Output("Failed to create debug server\n");
        DebugServer_Close();
    }
}

// With a debug server the game is held for the debugger and the profiler streams to it; otherwise a
// profile dump file asked for on the command line starts the profiler.
void BeginRun() {
    const RunnerSwitches& switches = g_Platform.switches;
    if (g_Services.debugger.serverRunning) {
        Profiler_Init(nullptr, 0, g_ServicesSlots.currentGamePath());
        DebugServer_HoldUntilDebugger();
    } else if (switches.profileDumpFile) {
        Profiler_Init(switches.profileDumpFile, switches.profileDumpInterval, g_ServicesSlots.currentGamePath());
    }
}

// "-ext" switches every external call off; "-steam" leaves the external built-ins out.
void ApplySwitches() {
    Services_SetExternalCallsSwitchedOff(g_Platform.switches.externalCallsOff);
    if (g_Platform.switches.steam) Services_DisableExternalCalls();
}

// The header names the Steam application; its flag leaves the external built-ins out.
void ApplyHeader(const HeaderSettings& header) {
    Steam_SetAppId(header.steamAppId);
    if (header.steamBuild) Services_DisableExternalCalls();
}

// A player who switches to another program pauses the game: the next tick raises the pause event.
void WindowFocus(bool gained) {
    if (!gained) PauseEvent_Request();
}

// While a dialog holds the main thread a thread of the link answers the debugger.
void Modal(bool held) {
    if (held) Debugger_StartKeepAlive();
    else Debugger_StopKeepAlive();
}

void PerformOtherOnAll(int32_t subtype) { World_PerformOnAll(EVENT_OTHER, subtype); }

// The store's answers first: each fires with its map in iap_data, not async_load. Then the
// notifications and the script-call queue.
void AsyncPass() {
    Iap_ProcessEvents(PerformOtherOnAll);
    PushEventQueue_Process();
    ScriptCallbacks_Process();
}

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
    .frameBegin = BeginFrame,
    .frameEnd = EndFrame,
    .gameStart = Extension_RunInitFunctions,
    .gameEnd = Extension_RunFinalFunctions,
    .modal = Modal,
    .beforeContent = StartDebugServer,
    .runBegin = BeginRun,
    .runEnd = Profiler_DumpIfDue,
    .switches = ApplySwitches,
    .header = ApplyHeader,
    .windowFocus = WindowFocus,
    .asyncPass = AsyncPass,
};
