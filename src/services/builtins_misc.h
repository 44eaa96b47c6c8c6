// The miscellaneous family: performing events, functions of native shared objects, the window,
// priority and clipboard, debug output, variables by name and the calling instance's alarms.
#pragma once

// Registers the family in its fixed order: the event built-ins, the external-call block (left out
// while Runner_ExternalCallsDisabled is set), the window, debug, alarm, variable and clipboard
// built-ins, then the date built-ins (Function_Date_Init).
void InitMiscFunctions();
