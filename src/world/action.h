// Shared pieces of the action built-ins: the relative flag, the text of a value, and the action
// particle system with its type and emitter slots.
#pragma once
#include <cstdint>
#include <string>

#include "script/value.h"

class CInstance;

// Whether the running event's action_set_relative asked for relative values.
bool Action_Relative();
// The value's text as the string built-ins show it.
std::string Action_ValueText(const RValue* value);
// The text with every '#' kept as a plain character when drawn (a '#' otherwise breaks the line).
std::string Action_EscapeHashes(const std::string& text);
// The event-argument form of a position: self's x and y added when the relative flag is set.
void Action_Position(CInstance* self, float* x, float* y);

// Number of particle-type and emitter slots of the action particle system.
constexpr int32_t kActionParticleSlots = 16;
// Back to no system and every slot 0 (the registration's state).
void ActionParticles_Reset();
