// The display switches the end-of-frame overlay reads; show_debug_overlay sets them.
#pragma once
#include <cstdint>

#include "platform/platform_state.h"

// Bit 2 (kOverlayShowDebug) of g_Platform.overlaySwitches draws the debug overlay at the end of
// every frame.
constexpr uint32_t kOverlayShowDebug = 2;
// -debug and the options key "Debug" set the whole word to kOverlayShowDebug.
// Bit 0x10: the audio debug view (-audiodebug).
constexpr uint32_t kOverlayAudioDebug = 0x10;
