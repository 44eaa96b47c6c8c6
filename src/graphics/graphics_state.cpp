#include "graphics/graphics_state.h"

GraphicsState g_Graphics;

void Graphics_ResetState() { g_Graphics = GraphicsState{}; }
