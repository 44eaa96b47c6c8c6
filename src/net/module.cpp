// The net module's record: the debugger's copy of the console, the profiler and the pending requests.
#include "script/module.h"

#include "net/builtins_runs.h"
#include "net/debugger_link.h"
#include "net/debugger_output.h"
#include "net/debugger_watch.h"
#include "net/net_state.h"
#include "net/profiler.h"
#include "platform/slots.h"
#include "script/slots.h"

extern const Module g_NetModule = {
    .name = "net",
    // The debugger's private instance and held arrays go while the script layer's tables still exist.
    .stop = Debugger_Free,
    .reset = Net_ResetState,
    .install =
        [] {
            g_PlatformSlots.appendDebuggerOutput = Debugger_AppendConsoleOutput;
            Profiler_Install();
            g_ScriptSlots.debuggerUpdate = Debugger_Update;
            g_ScriptSlots.debuggerWaitWhilePaused = Debugger_WaitWhilePaused;
            g_ScriptSlots.debuggerSetErrorText = Debugger_SetPendingMessage;
            g_ScriptSlots.debuggerEvaluatingWatch = Debug_EvaluatingWatch;
            g_ScriptSlots.debuggerWatchString = Debug_WatchString;
        },
    .builtins = Net_BuiltinRuns(),
};
