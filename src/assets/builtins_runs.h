// The built-in rows whose routines live in the asset layer: the sprite, text and background drawing rows of
// the "Graphic.." family, the sprite, sound, background, font and related rows of the "Resource.."
// family, and the particle family.
#pragma once
#include <span>

#include "script/builtin.h"

std::span<const BuiltinRun> Assets_BuiltinRuns();
