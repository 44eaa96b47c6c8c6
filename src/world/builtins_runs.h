// The built-in rows whose routines live in the world: the game, action and layer families, draw_path and
// the legacy tile rows of the "Graphic.." family, the sprite shape and script-to-timeline rows of the
// "Resource.." family, and the event and alarm rows of the miscellaneous family.
#pragma once
#include <span>

#include "script/builtin.h"

std::span<const BuiltinRun> World_BuiltinRuns();
