#include "platform/platform_state.h"

#include <new>

#include "platform/memory.h"

constinit PlatformState g_Platform;

void Platform_ResetState() {
    GamePaths_Reset();
    PermittedPaths_Reset();
    CL_FREE(g_Platform.tempFolder);
    // The lock and the lists can be neither copied nor assigned: the record is built anew in place
    // (nothing to destroy first, and the lock is free).
    new (&g_Platform) PlatformState();
}
