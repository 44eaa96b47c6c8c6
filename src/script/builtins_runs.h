// The built-in rows whose routines live in the script layer: the maths family, the debug-message,
// variable and date rows of the miscellaneous family, and the object-layer hooks.
#pragma once
#include <span>

#include "script/builtin.h"

// The object-layer hooks close the service family, after its in-app purchase rows and service names.
constexpr uint16_t kJsHooksPosition = 363;

std::span<const BuiltinRun> Script_BuiltinRuns();
