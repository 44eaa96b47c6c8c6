// The display and window built-ins: the switches they set that other parts read.
#pragma once
#include <cstdint>

#include "graphics/builtins_graphics.h"

// Switches the display built-ins set and other parts read.
struct DisplaySwitches {
    bool drawEvent = true;            // false: the step skips drawing the room and what follows it
    bool vectorAntiAlias = false;     // vector sprites drawn anti-aliased
    float vectorAntiAliasLevel = 1.0f;  // 0..1
};
