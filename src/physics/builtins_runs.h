// The "Physics.." family of built-ins.
#pragma once
#include <span>

#include "script/builtin.h"

std::span<const BuiltinRun> Physics_BuiltinRuns();
// The particle rows, which follow the family's other rows.
std::span<const BuiltinEntry> Physics_ParticleRows();
