// The built-in rows whose routines live in the network layer: the asynchronous save and load rows of the
// buffer family, the HTTP rows of the file family and the networking family.
#pragma once
#include <span>

#include "script/builtin.h"

std::span<const BuiltinRun> Net_BuiltinRuns();
