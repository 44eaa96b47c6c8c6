// The built-in rows whose routines live in the script layer: the maths family, the debug-message,
// variable and date rows of the miscellaneous family, and the object-layer hooks.
#pragma once
#include <span>

#include "script/builtin.h"

std::span<const BuiltinRun> Script_BuiltinRuns();
