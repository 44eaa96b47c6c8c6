// The end of the debug overlay's frame: the clicks that open the runner information panel and its
// menu, and the views the overlay flags switch on.
#pragma once
#include <cstdint>

// shell_state.h: g_Shell.overlay.
struct ShellOverlayState {
    int32_t clickProgress = 0;  // matched cells of the active unlock pattern
};

// The graphics layer's end-of-scene overlay call.
void OverlayPanel_EndFrame();
// One release of mouse button 1 at (x, y) in back-buffer pixels.
void OverlayPanel_Click(float x, float y);
void OverlayPanel_Draw();

// The unlock patterns: the panel opens after kOverlayPanelPattern, the menu after kOverlayMenuPattern.
struct OverlayPatternCell {
    uint8_t column, row, tolerance;
};
constexpr int32_t kOverlayPanelPatternLength = 7;
constexpr int32_t kOverlayMenuPatternLength = 8;
extern const OverlayPatternCell kOverlayPanelPattern[kOverlayPanelPatternLength];
extern const OverlayPatternCell kOverlayMenuPattern[kOverlayMenuPatternLength];
