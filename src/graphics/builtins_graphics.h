// Registration of the graphics built-in families built so far: draw colour, shapes, colours, blend
// states and primitives; textures; surfaces.
#pragma once

void Graphics_RegisterDrawBuiltins();
void Graphics_RegisterTextureBuiltins();
void Graphics_RegisterSurfaceBuiltins();
// All three, in that order (the "Graphic.." family of start-up).
void Graphics_RegisterBuiltins();
