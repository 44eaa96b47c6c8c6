// Services of upper layers that the asset layer calls. Each slot starts with a working default (what
// the asset layer does without that layer); the composition root installs the real routines.
#pragma once
#include <cstdint>

#include "script/function_table.h"

// What the built-in effects need of the world: the current room's speed and size and the measured
// frame rate. The defaults are those of a room at its start values.
struct EffectRoomInfo {
    int32_t speed = 30;
    int32_t fps = 30;
    int32_t width = 640;
    int32_t height = 480;
};

struct AssetsSlots {
    // Fills what the world knows; without a room the fields keep their defaults.
    void (*effectRoom)(EffectRoomInfo* info) = [](EffectRoomInfo*) {};
    // Whether the general header marks a newer data file (its layer marker is 2 or more): BGND entries
    // then carry tile-set words, and the background drawing built-ins take sprites.
    bool (*newerDataFile)() = [] { return false; };
};
extern AssetsSlots g_AssetsSlots;
