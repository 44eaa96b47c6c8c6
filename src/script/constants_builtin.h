// The language's built-in named constants.
#pragma once

// Adds them to the constants table in registration order; dll_cdecl and dll_stdcall only when
// external calls are allowed.
void Code_Constant_AddBuiltins(bool externalCallsAllowed);
