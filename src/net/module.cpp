// The net module's record: the debugger's copy of the console, the pending requests, the HTTP client, and
// the socket table polled once per step and closed at shut-down.
#include "script/module.h"

#include "net/builtins_runs.h"
#include "net/debugger_output.h"
#include "net/http_client.h"
#include "net/net_state.h"
#include "net/network.h"
#include "platform/slots.h"

namespace {

constexpr FrameHook kFrame[] = {{FramePoint::kStepPoll, Network_Poll}};

void StopTransfers() {
    Http_StopAll();
    Network_CloseAllSockets();
}

}  // namespace

extern const Module g_NetModule = {
    .name = "net",
    .stop = StopTransfers,
    .reset = Net_ResetState,
    .install = [] { g_PlatformSlots.appendDebuggerOutput = Debugger_AppendConsoleOutput; },
    .builtins = Net_BuiltinRuns(),
    .frame = kFrame,
};
