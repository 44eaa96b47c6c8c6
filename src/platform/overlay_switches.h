// The display switches the end-of-frame overlay reads; show_debug_overlay sets them.
#pragma once
#include <cstdint>

// Bit 2 (kOverlayShowDebug) draws the debug overlay at the end of every frame.
extern uint32_t g_OverlaySwitches;
constexpr uint32_t kOverlayShowDebug = 2;
