// Global state set-up and tear-down.
#include "platform/globals.h"

void Globals_Init() {}
void Globals_Shutdown() {}
