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
// The size the application surface is made at next (a live surface is not resized).
inline void Graphics_SetApplicationSurfaceRequestedSize(int32_t width, int32_t height) {
    g_Graphics.applicationSurface.requestedWidth = width;
    g_Graphics.applicationSurface.requestedHeight = height;
}
// The surface drawing goes into for the room (kNoApplicationSurface: none).
inline void Graphics_SetApplicationSurfaceId(int32_t id) { g_Graphics.applicationSurface.id = id; }
// A requested resize of the application surface has been carried out.
inline void Graphics_ClearApplicationSurfaceResize() { g_Graphics.applicationSurface.resizeRequested = false; }
// Textures get their device memory when first drawn rather than when made (trial loads of a game change).
inline void Graphics_SetTexturesOnDemand(bool onDemand) { g_Graphics.textureDevice.onDemand = onDemand; }
// Only the flag of 3-D mode, for a pass drawn flat: unlike Graphics3D_SetEnabled the batch and the device's
// perspective and depth-test states are left as they are.
inline void Graphics_SetMode3DFlag(bool mode3D) { g_Graphics.view3D.mode3D = mode3D; }
// While set, sprite drawing skips its test against the view bounds.
inline void Graphics_SetViewCullingOff(bool off) { g_Graphics.view3D.viewCullingOff = off; }
// The view rectangle in room pixels; the culling rectangle is worked out again from it when next asked.
inline void Graphics_SetViewRect(int32_t left, int32_t top, int32_t right, int32_t bottom) {
    ViewBounds& b = g_Graphics.viewBounds;
    b.viewLeft = left;
    b.viewTop = top;
    b.viewRight = right;
    b.viewBottom = bottom;
    b.outOfDate = true;
}
// What the mouse mapping reads of the room: whether there is one, its size and which of its views are visible.
inline void Graphics_SetMappingRoom(bool exists, int32_t width, int32_t height, const bool (&visible)[8]) {
    WindowMappingInputs& in = g_Graphics.windowInputs;
    in.roomExists = exists;
    in.roomWidth = width;
    in.roomHeight = height;
    for (int32_t i = 0; i < 8; ++i) in.viewVisible[i] = visible[i];
}
// The application surface the mouse mapping letterboxes: whether the room is drawn into it, and its size.
inline void Graphics_SetMappingSurface(bool inUse, int32_t width, int32_t height) {
    WindowMappingInputs& in = g_Graphics.windowInputs;
    in.appSurfaceInUse = inUse;
    in.appSurfaceWidth = width;
    in.appSurfaceHeight = height;
}
// The scale from the room's views to the window's ports, which the mouse mapping divides out.
inline void Graphics_SetMappingPortScale(float x, float y) {
    g_Graphics.windowInputs.portScaleX = x;
    g_Graphics.windowInputs.portScaleY = y;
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
