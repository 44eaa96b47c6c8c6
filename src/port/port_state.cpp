#include "port/port_state.h"

#include <cstdlib>
#include <new>

constinit PortState g_Port;

void Port_ResetState() {
    free(g_Port.caption);
    delete g_Port.localClipboard;
    // The lock can be neither copied nor assigned: the record is built anew in place (nothing to
    // destroy first, and the lock is free).
    new (&g_Port) PortState();
}
