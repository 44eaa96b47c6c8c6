// The built-in rows whose routines live in the services: external calls, the window handle, priority
// and clipboard rows of the miscellaneous family.
#pragma once
#include <span>

#include "script/builtin.h"

std::span<const BuiltinRun> Services_BuiltinRuns();
