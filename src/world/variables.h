// The built-in variables of the game world: their registration (instance variables first, then the
// global list), the game-wide values they own, the working directory and the names dump.
#pragma once
#include <cstdint>

#include "script/builtin.h"

// Empties the table, then adds the instance variables and the global list (which ends with the
// platform services' variables). Once per game run, before the data file is read.
void Variable_BuiltIn_Init();
void Variable_BuiltIn_AddInstanceVars();
void Variable_BuiltIn_AddGlobalVars();
// The argument variables and argument_relative, the start of the global list.
void Variable_BuiltIn_AddArgumentVars();

// Writes every registered name, one a line, to "vnames.txt" in the current folder; a read-only name
// ends with '*'. False when the file cannot be written.
bool Variable_BuiltIn_DumpNames();
// Frees the captions, the working directory and the typed text; the world's reset calls it.
void Variable_BuiltIn_FreeGlobals();

// script_execute(script, value, ...): runs a script chosen at run time with up to 15 arguments.
CL_BUILTIN(F_ScriptExecute);
