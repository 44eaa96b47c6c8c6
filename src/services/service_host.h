// What the service built-ins reach in the layers above them: the input layer's on-screen virtual keys.
// Each slot starts with the behaviour of a run without an input layer (no slots at all); the shell
// installs its own routines at start-up.
#pragma once
#include <cstdint>

struct ServiceHostSlots {
    // Number of virtual-key slots (128 once the input layer has made them).
    int32_t (*virtualKeyCount)() = [] { return 0; };
    // Fills the first free slot with the rectangle and key (right and bottom derived, in use and not
    // shown); the slot's index, or -1 when every slot is taken.
    int32_t (*virtualKeyAdd)(int32_t x, int32_t y, int32_t w, int32_t h, int32_t key) =
        [](int32_t, int32_t, int32_t, int32_t, int32_t) { return -1; };
    // Frees a slot; an index outside the slots is ignored.
    void (*virtualKeyDelete)(int32_t index) = [](int32_t) {};
    // Sets or clears the visible bit of a slot; an index outside the slots is ignored.
    void (*virtualKeySetVisible)(int32_t index, bool visible) = [](int32_t, bool) {};
};
extern ServiceHostSlots g_ServiceHost;
