// The "Game.." family of built-ins: instances, activation, rooms and the game's end and restart.
#pragma once
#include "script/builtin.h"

// Registers the family's rows in order (the shell's family order calls it).
void GameFunctions_Init();
