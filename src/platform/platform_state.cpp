/*
 * Defines the platform layer's one record; the reset frees its texts and lists before rebuilding
 * it.
 */
#include "platform/platform_state.h"

#include "platform/memory.h"
#include "platform/state_record.h"

constinit PlatformState g_Platform;

void Platform_ResetState() {
    GamePaths_Reset();
    PermittedPaths_Reset();
    CL_FREE(g_Platform.tempFolder);
    StateRecord_Rebuild(g_Platform);
}
