// The built-in rows whose routines live in the data layer: the file, directory, environment, ini, text,
// JSON and zip rows of the "File.." family, the ds family, and the buffer rows of the buffer family.
#pragma once
#include <span>

#include "script/builtin.h"

std::span<const BuiltinRun> Data_BuiltinRuns();
