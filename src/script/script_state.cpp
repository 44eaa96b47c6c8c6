#include "script/script_state.h"

ScriptState g_Script;

void Script_ResetState() { g_Script = ScriptState{}; }
