// The built-in rows of skeletal animation: the skeleton rows of the "Graphic.." family.
#pragma once
#include <span>

#include "script/builtin.h"

std::span<const BuiltinRun> Skeleton_BuiltinRuns();
