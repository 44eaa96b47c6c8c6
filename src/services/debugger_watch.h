// Watch expressions the debugger sends as compiled code: the code is copied, its variable, function and
// string references are patched at offsets checked against the code, and it runs on the main thread with
// the paused code's instances and locals. An error during the run answers "Unable to evaluate".
#pragma once
#include "services/debugger_packet.h"

// Reads one watch record and writes the watch id and the value. False when the record does not fit the
// packet (nothing is written then).
bool Debug_EvaluateWatch(DebugReader& in, DebugWriter& out);
// The evaluation state the interpreter asks for through its slots.
bool Debug_EvaluatingWatch();
const char* Debug_WatchString(int32_t index);
// Frees the private instance watches run on when no code is paused.
void Debug_FreeWatchState();
