#include "net/net_state.h"

#include <new>

#include "platform/memory.h"

constinit NetState g_Net;

void Net_ResetState() {
    if (g_Net.debuggerOutput.block) CL_FREE(g_Net.debuggerOutput.block);
    // The lock can be neither copied nor assigned: the record is built anew in place (nothing to
    // destroy first, and the lock is free).
    new (&g_Net) NetState();
}
