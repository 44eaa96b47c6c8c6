// The "Interaction.." family of built-ins: keyboard and mouse queries, key remapping and input clearing.
#pragma once
#include "script/builtin.h"

// Registers the family's rows in order (the shell's family order calls it).
void InteractionFunctions_Init();
