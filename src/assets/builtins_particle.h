// The "Particle.." family: the part_type_*, part_system_*, part_particles_*, part_emitter_* and
// effect_* built-ins, thin wrappers over the particle operations.
//
// They read numbers only from number values (a text reads as 0) and round whole-number arguments ties-to-even,
// so NaN and out-of-range values name no index.
#pragma once
#include <span>

#include "script/builtin.h"

// The family's rows in their fixed order.
std::span<const BuiltinEntry> Particle_BuiltinRows();
// The family's table, for tests.
std::span<const BuiltinEntry> Particle_Functions();
