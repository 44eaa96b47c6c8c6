// The "Physics.." family of built-ins.
#pragma once
#include <span>

#include "script/builtin.h"

std::span<const BuiltinRun> Physics_BuiltinRuns();
