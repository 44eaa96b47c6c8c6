// The net module's record: the debugger's copy of the console, the pending requests and the HTTP client.
#include "script/module.h"

#include "net/builtins_runs.h"
#include "net/debugger_output.h"
#include "net/http_client.h"
#include "net/net_state.h"
#include "platform/slots.h"

extern const Module g_NetModule = {
    .name = "net",
    .stop = Http_StopAll,
    .reset = Net_ResetState,
    .install = [] { g_PlatformSlots.appendDebuggerOutput = Debugger_AppendConsoleOutput; },
    .builtins = Net_BuiltinRuns(),
};
