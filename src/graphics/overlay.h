// The debug overlay's drawing side: timing markers pushed and popped through the frame, the
// frame-rate statistics, the timing bars, and the pixel-space drawing operations (rectangles and
// text in the built-in bitmap font) that overlay views use. The shell decides what is shown at the
// end of each frame.
//
// The markers, statistics and drawing live here so that lower layers can push markers and draw; the panel, its
// click menu and the unlock clicks need input and the room, so they live in the shell (shell/overlay_panel.h).
// The flags are g_Platform.overlaySwitches (0x1 panel, 0x2 bars and frame rate, 0x8 menu, 0x10 and 0x20 audio
// views, 0x80000000 the object loader's mark). A frame measured as 0 µs counts as 1 µs. The drawing state is set
// up and taken down at every frame end whether a view is on or not: the z test, culling, lighting, fog and the
// matrices are put back as they were, and alpha blending is left on.
#pragma once
#include <cstdint>

#include "platform/console.h"

constexpr int32_t kOverlayMaxMarkers = 1024;
// The flags word is g_Platform.overlaySwitches (platform/overlay_switches.h).
constexpr uint32_t kOverlayFlagPanel = 0x1;
constexpr uint32_t kOverlayFlagTiming = 0x2;
constexpr uint32_t kOverlayFlagMenu = 0x8;
constexpr uint32_t kOverlayFlagAudio = 0x10;
constexpr uint32_t kOverlayFlagSyncGroups = 0x20;
// Set by the object loader when an object's sprite word carries its mark bit; the runner panel shows '*'.
constexpr uint32_t kOverlayFlagObjectMark = 0x80000000u;
// Handed to Overlay_DrawTextWrapped as x: each line is centred on the back buffer.
constexpr int32_t kOverlayCentreX = static_cast<int32_t>(0x81234567u);

struct OverlayMarker {
    int64_t start = 0, end = 0;  // microseconds
    uint32_t colour = 0;         // ARGB
    const char* name = nullptr;  // not owned
};

struct OverlayState {
    OverlayMarker markers[kOverlayMaxMarkers];
    int32_t markerCount = 0;
    int32_t open[kOverlayMaxMarkers] = {};  // indices of the open markers, innermost last
    int32_t depth = 0;
    int64_t frameStart = 0;
    bool frameOpen = false;
    float barScale = 66666.664f;  // microseconds across the window's width
    // Frame-rate statistics over the whole run.
    int32_t minFps = INT32_MAX;
    int32_t maxFps = INT32_MIN;
    int32_t avgFps = 30;
    int64_t frameCounter = 0;
    float lastFps = 0;
    // The device counters at the frame's start: the frame's counts are the growth since.
    int32_t swapBase = 0;
    int32_t drawCallBase = 0;
    // The font texture (from the embedded image), made at the first draw; -1 none.
    int32_t fontTexture = -1;
    int32_t lineSpacing = 0;
    // What Overlay_BeginDraw saved.
    int32_t savedStates[4] = {};
    float savedView[16] = {};
    float savedProjection[16] = {};
    float savedWorld[16] = {};
};

void Overlay_Init();
void Overlay_BeginFrame();
void Overlay_PushMarker(uint32_t colour, const char* name);
void Overlay_PopMarker();
// Steps of the frame's end: closing the markers and counting the frame (answers the integer frame
// rate), and clearing the frame-open flag once everything is drawn.
int32_t Overlay_CloseFrame();
void Overlay_FinishFrame();
// The end of frame without the shell's panel: the bars and frame-rate text when flag 0x2 is set, and the
// drawing state set up and taken down in any case.
void Overlay_EndFrame();
void Overlay_LogFpsStats();

// The frame's texture binds and batches submitted so far.
int32_t Overlay_TextureBinds();
int32_t Overlay_Batches();

// The views flag 0x2 shows.
void Overlay_DrawTimingBars();
void Overlay_DrawFrameRate(int32_t fps);

// Pixel-space drawing: the view and projection put (0, 0) at the back buffer's top-left pixel, the world is the
// identity, the z test, culling, lighting and fog are off and alpha blending on. The end puts the four states and
// the three matrices back and leaves alpha blending on.
void Overlay_BeginDraw();
void Overlay_EndDraw();
void Overlay_FillRect(float x, float y, float w, float h, uint32_t colour);
float Overlay_DrawText(float x, float y, float xscale, float yscale, uint32_t colour, const char* text, int32_t n);
float Overlay_Printf(float x, float y, uint32_t colour, const char* format, ...) CL_PRINTF(4, 5);
float Overlay_DrawTextOutlined(float x, float y, uint32_t outline, uint32_t colour, const char* format, ...)
    CL_PRINTF(5, 6);
int32_t Overlay_TextWidth(const char* text, int32_t n);
void Overlay_DrawTextCentred(float y, uint32_t outline, uint32_t colour, const char* text);
void Overlay_DrawTextWrapped(int32_t x, float y, uint32_t outline, uint32_t colour, const char* format, ...)
    CL_PRINTF(5, 6);
void Overlay_PrintfCentred(float y, int32_t width, uint32_t colour, const char* format, ...) CL_PRINTF(4, 5);
int32_t Overlay_LineSpacing();
