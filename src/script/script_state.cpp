#include "script/script_state.h"

// Constant-initialised: the record is at its start before any code runs, whatever the order of start-up.
constinit ScriptState g_Script;

void Script_ResetState() { g_Script = ScriptState{}; }
