// Full-screen handling around dialogs.
#include "graphics/fullscreen.h"

#include "graphics/device_state.h"
#include "graphics/frame.h"
#include "graphics/graphics_state.h"

void Graphics_LeaveFullscreenForDialog() {
    if (!g_Graphics.device.device) return;
    Graphics_ShowWindowOnce();
    if (!g_Graphics.device.fullscreen) return;
    g_Graphics.device.fullscreen = false;
    // The device is reset only between scenes: an open one is ended without presenting and
    // reopened afterwards, so the interrupted drawing code can carry on.
    bool sceneOpen = g_Graphics.device.sceneDepth > 0;
    if (sceneOpen) Graphics_EndFrame(false);
    Graphics_D3DReset();
    if (sceneOpen) Graphics_StartFrame();
}
