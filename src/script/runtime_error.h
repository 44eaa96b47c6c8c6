// Runtime errors raised by script-runtime code: the report around a message, the fatal formatted form,
// and the name of the built-in being called that argument errors quote.
#pragma once

#include "platform/console.h"  // CL_PRINTF

// Builds the runtime error report around message and shows it; fatal ends the game after the report.
// Returns to the caller either way.
void Code_RuntimeError(const char* message, bool fatal);
// Formats a message and reports it as a fatal runtime error, which ends the process with exit code 1;
// returns only where the error merely stops the running code.
void KXError(const char* format, ...) CL_PRINTF(1, 2);
// Name of the built-in being called ("" before the first call).
const char* CurrentBuiltin_Name();
