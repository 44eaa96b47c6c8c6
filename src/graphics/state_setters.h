// The functions through which other layers set fields of g_Graphics; they read the record directly.
#pragma once
#include <cstdint>

#include "graphics/graphics_state.h"

struct RunnerSwitches;
// The device and vertex-buffer choices the command line and options make.
void Graphics_ApplySwitches(const RunnerSwitches& switches);
// No application surface yet, its size and any requested size unknown.
inline void Graphics_ResetApplicationSurface() {
    ApplicationSurface& surface = g_Graphics.applicationSurface;
    surface.id = kNoApplicationSurface;
    surface.width = surface.height = -1;
    surface.requestedWidth = surface.requestedHeight = -1;
    surface.resizeRequested = false;
}
// Whether the step draws the room (draw_enable_drawevent; on again at every game start).
inline void Graphics_SetDrawEvent(bool enabled) { g_Graphics.displaySwitches.drawEvent = enabled; }
// Whether the game shows the cursor (the option and action_set_cursor).
inline void Graphics_SetShowCursorOption(bool show) { g_Graphics.window.showCursorOption = show; }
// The cursor the window shows: 0 the arrow, -1 none.
inline void Graphics_SetCursor(int32_t cursor) { g_Graphics.window.cursor = cursor; }
inline void Graphics_SetApplicationSurfaceSize(int32_t width, int32_t height) {
    g_Graphics.applicationSurface.width = width;
    g_Graphics.applicationSurface.height = height;
}
// The window size to restore when leaving full screen.
inline void Graphics_SetWindowedSize(int32_t width, int32_t height) {
    g_Graphics.device.windowedWidth = width;
    g_Graphics.device.windowedHeight = height;
}
// A pointer device's window position, which the window mapping turns into room positions.
inline void Graphics_SetMousePosition(int32_t device, int32_t x, int32_t y) {
    g_Graphics.windowInputs.mouseX[device] = x;
    g_Graphics.windowInputs.mouseY[device] = y;
}
