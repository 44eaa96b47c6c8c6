#include "net/net_state.h"

#include "net/buffer_async.h"
#include "net/debug_server.h"
#include "net/http_client.h"
#include "net/network.h"
#include "net/reliable_udp.h"
#include "net/debugger_link.h"
#include "net/profiler.h"

#include "platform/memory.h"
#include "platform/state_record.h"

constinit NetState g_Net;

void Net_ResetState() {
    DebugServer_Close();
    Http_StopAll();
    BufferAsync_Reset();
    Network_CloseAllSockets();
    Rely_Reset();
    Profiler_Free();
    Debugger_Free();
    if (g_Net.debuggerOutput.block) CL_FREE(g_Net.debuggerOutput.block);
    StateRecord_Rebuild(g_Net);
}
