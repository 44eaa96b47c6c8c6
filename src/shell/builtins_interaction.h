// The "Interaction.." family of built-ins: keyboard and mouse queries, key remapping and input clearing.
#pragma once
#include <span>
#include "script/builtin.h"

// Takes the dialog caption from the game's display name; runs before the family's rows register.
void Interaction_Prepare();
// The family's rows in order.
std::span<const BuiltinEntry> Interaction_BuiltinRows();
