/*
 * Defines the services' shared record and returns it to its starting values.
 */
#include "services/services_state.h"

#include "platform/memory.h"
#include "services/debug_server.h"
#include "services/debugger_link.h"
#include "services/profiler.h"
#include "services/steam.h"

ServicesState g_Services;

void Services_ResetState() {
    DebugServer_Close();
    Profiler_Free();
    Debugger_Free();
    if (g_Services.debuggerOutput.block) CL_FREE(g_Services.debuggerOutput.block);
    // Must precede the assignment below, which drops the entry pointers.
    External_DeleteAll();
    Steam_ResetState();
    g_Services = ServicesState{};
}
