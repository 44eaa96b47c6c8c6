// What the audio engine asks of the layers above it (the game world); each slot starts with the answer
// given without them, and their modules install the real routines.
#pragma once
#include <cstdint>

struct AudioSlots {
    // The current room's speed in frames per second; 30 without a room. Volume fades count in frames,
    // and skeletal animation turns its seconds into frames with it.
    int32_t (*roomSpeed)() = [] { return int32_t{30}; };
};
extern AudioSlots g_AudioSlots;
