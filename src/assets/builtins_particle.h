// The "Particle.." family: the part_type_*, part_system_*, part_particles_*, part_emitter_* and
// effect_* built-ins, thin wrappers over the particle operations.
#pragma once
#include <span>

#include "script/builtin.h"

// The family's rows in their fixed order.
std::span<const BuiltinEntry> Particle_BuiltinRows();
// The family's table, for tests.
std::span<const BuiltinEntry> Particle_Functions();
