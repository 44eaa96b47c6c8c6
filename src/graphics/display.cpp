// Display queries, mode changes, the screen pointer and the video-memory query.
#include "graphics/display.h"

#include "graphics/device_state.h"
#include "port/gl_device.h"
#include "port/window.h"
#include "graphics/graphics_state.h"

int32_t Display_GetWidth() {
    PortDisplayMode mode;
    return PortDisplay_GetDesktopMode(0, mode) ? mode.width : 0;
}

int32_t Display_GetHeight() {
    PortDisplayMode mode;
    return PortDisplay_GetDesktopMode(0, mode) ? mode.height : 0;
}

int32_t Display_GetFrequency() {
    PortDisplayMode mode;
    if (!PortDisplay_GetDesktopMode(0, mode)) return -1;
    // Drivers that do not say (the offscreen one) run at the usual 60 Hz.
    return mode.refreshRate > 0 ? mode.refreshRate : 60;
}

int32_t Display_GetColourDepth() {
    PortDisplayMode mode;
    if (!PortDisplay_GetDesktopMode(0, mode)) return -1;
    // The window system counts a full-colour desktop's colour bits (24); a game knows it by its bits per
    // pixel, 32, as the mode list and the mode tests do.
    return mode.bitsPerPixel == 24 ? 32 : mode.bitsPerPixel;
}

bool Display_TestMode(int32_t width, int32_t height, int32_t frequency, int32_t bits) {
    PortDisplayMode wanted{width, height, bits, frequency};
    return PortDisplay_SetMode(g_Graphics.device.window, wanted, true);
}

bool Display_SetMode(int32_t width, int32_t height, int32_t frequency, int32_t bits) {
    PortDisplayMode wanted{width, height, bits, frequency};
    return PortDisplay_SetMode(g_Graphics.device.window, wanted, false);
}

bool Display_SetSize(int32_t width, int32_t height) { return Display_SetMode(width, height, 0, 0); }
bool Display_SetFrequency(int32_t frequency) { return Display_SetMode(0, 0, frequency, 0); }
bool Display_SetColourDepth(int32_t bits) { return Display_SetMode(0, 0, 0, bits); }

int32_t Display_GetMouseX() {
    int32_t x = 0, y = 0;
    PortMouse_GetGlobal(x, y);
    return x;
}

int32_t Display_GetMouseY() {
    int32_t x = 0, y = 0;
    PortMouse_GetGlobal(x, y);
    return y;
}

void Display_SetMousePosition(int32_t x, int32_t y) {
    if (PortWindow_IsActive(g_Graphics.device.window)) PortMouse_WarpGlobal(g_Graphics.device.window, x, y);
}

int32_t Graphics_QueryVideoMemory(int32_t monitor, uint64_t& bytes) {
    bytes = 0;
    bool known = false;
    for (const SAdapterInfo& adapter : g_Graphics.device.adapters) known = known || adapter.monitor == monitor;
    if (!known || !Graphics_WakeDevice()) return kVideoMemoryFail;
    int32_t kb = GLDevice_QueryMemoryKb();
    if (kb <= 0) return kVideoMemoryFail;
    bytes = static_cast<uint64_t>(kb) * 1024;
    return 0;
}
