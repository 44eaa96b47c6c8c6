/*
 * Frees what the net layer owns before the record is rebuilt, which would otherwise lose its
 * pointers.
 */
#include "net/net_state.h"

#include "net/buffer_async.h"
#include "net/http_client.h"
#include "net/network.h"
#include "net/reliable_udp.h"

#include "platform/state_record.h"

constinit NetState g_Net;

void Net_ResetState() {
    Http_StopAll();
    BufferAsync_Reset();
    Network_CloseAllSockets();
    Rely_Reset();
    StateRecord_Rebuild(g_Net);
}
