// The language's built-in named constants.
#pragma once

// Adds them to the constants table in registration order; dll_cdecl and dll_stdcall only when
// external calls are allowed.
void Code_Constant_AddBuiltins(bool externalCallsAllowed);
// Once the game's header has decided whether external calls stay allowed (its flag word can switch them
// off after the built-in constants were registered): without them, dll_cdecl and dll_stdcall leave the table.
void Code_Constant_SettleCallingConventions(bool externalCallsAllowed);
