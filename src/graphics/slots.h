// Services of upper layers that the graphics layer calls: the room drawer, the debug overlay panel and
// the profiler. Each slot starts with a working default, the behaviour without that layer; the upper
// layers' modules install the real routines at start-up. Call sites call through the slots without
// testing them.
#pragma once
#include <cstdint>

struct GraphicsSlots {
    void (*overlayEndFrame)() = [] {};
    void (*profilerBegin)(int32_t kind, int32_t id) = [](int32_t, int32_t) {};
    void (*profilerEnd)() = [] {};
    // What the room drawer tells the surface layer about drawing the GUI layer.
    struct Room {
        bool (*drawingGui)() = [] { return false; };
        void (*guiBeginDraw)() = [] {};
        // The current room's size, which the tiled surface drawers cover (left as given: the drawing size).
        void (*roomSize)(int32_t* width, int32_t* height) = [](int32_t*, int32_t*) {};
        // The view being drawn (view_current), whose mapping draw_getpixel_ext reads through.
        int32_t (*viewCurrent)() = [] { return int32_t{0}; };
    } room;
};
extern GraphicsSlots g_GraphicsSlots;
