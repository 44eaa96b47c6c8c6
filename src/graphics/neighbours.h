// 3-D mode state the device operations share, and the graphics slot record they call through.
#pragma once

#include "graphics/slots.h"

// 3-D mode state that several device operations read.
struct Graphics3DState {
    bool mode3D = false;
    float depth2D = 0.0f;
    bool viewCullingOff = false;
};
extern Graphics3DState g_Graphics3D;
