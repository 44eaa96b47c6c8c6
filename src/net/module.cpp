// The net module's record: the HTTP client, and the socket table polled once per step and closed at
// shut-down.
#include "script/module.h"

#include "net/builtins_runs.h"
#include "net/http_client.h"
#include "net/net_state.h"
#include "net/network.h"

namespace {

constexpr FrameHook kFrame[] = {{FramePoint::kStepPoll, Network_Poll}};

void Stop() {
    Http_StopAll();
    Network_CloseAllSockets();
}

}  // namespace

extern const Module g_NetModule = {
    .name = "net",
    .stop = Stop,
    .reset = Net_ResetState,
    .builtins = Net_BuiltinRuns(),
    .frame = kFrame,
    // The transfer threads' results enter the pending-request list.
    .asyncPass = Http_PollThreads,
};
