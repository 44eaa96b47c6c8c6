// Full-screen handling around dialogs.
#include "graphics/fullscreen.h"

#include "graphics/device_state.h"
#include "graphics/frame.h"

void Graphics_LeaveFullscreenForDialog() {
    if (!g_Device.device) return;
    Graphics_ShowWindowOnce();
    if (!g_Device.fullscreen) return;
    g_Device.fullscreen = false;
    bool sceneOpen = g_Device.sceneDepth > 0;
    if (sceneOpen) Graphics_EndFrame(false);
    Graphics_D3DReset();
    if (sceneOpen) Graphics_StartFrame();
}
