// The built-in rows whose routines live in the shell: the command-line rows of the "File.." family, the
// interaction and gamepad families.
#pragma once
#include <span>

#include "script/builtin.h"

std::span<const BuiltinRun> Shell_BuiltinRuns();

