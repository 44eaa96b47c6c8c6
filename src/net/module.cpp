// The net module's record: the debugger's copy of the console, the profiler, the pending requests, the HTTP
// client, and the socket table polled once per step and closed at shut-down.
#include "script/module.h"

#include "net/builtins_runs.h"
#include "net/debug_server.h"
#include "net/debugger_link.h"
#include "net/debugger_output.h"
#include "net/debugger_slots.h"
#include "net/debugger_watch.h"
#include "net/http_client.h"
#include "net/net_state.h"
#include "net/network.h"
#include "net/profiler.h"
#include "platform/slots.h"
#include "script/slots.h"

namespace {

constexpr FrameHook kFrame[] = {{FramePoint::kStepPoll, Network_Poll}};

// The debugger's private instance and held arrays go while the script layer's tables still exist.
void Stop() {
    DebugServer_Close();
    Http_StopAll();
    Network_CloseAllSockets();
    Debugger_Free();
}

}  // namespace

extern const Module g_NetModule = {
    .name = "net",
    .stop = Stop,
    .reset = Net_ResetState,
    .install =
        [] {
            g_PlatformSlots.appendDebuggerOutput = Debugger_AppendConsoleOutput;
            Profiler_Install();
            g_DebuggerSlots.pollServer = DebugServer_Poll;
            g_ScriptSlots.debuggerUpdate = Debugger_Update;
            g_ScriptSlots.debuggerWaitWhilePaused = Debugger_WaitWhilePaused;
            g_ScriptSlots.debuggerSetErrorText = Debugger_SetPendingMessage;
            g_ScriptSlots.debuggerEvaluatingWatch = Debug_EvaluatingWatch;
            g_ScriptSlots.debuggerWatchString = Debug_WatchString;
        },
    .builtins = Net_BuiltinRuns(),
    .frame = kFrame,
    // The transfer threads' results enter the pending-request list.
    .asyncPass = Http_PollThreads,
};
