// The built-in rows whose routines live in the graphics layer: most of the "Graphic.." family (display,
// window, drawing, textures, surfaces), the "3D.." family, the surface and vertex-buffer rows of the
// buffer family, and the shader family.
#pragma once
#include <span>

#include "script/builtin.h"

std::span<const BuiltinRun> Graphics_BuiltinRuns();
