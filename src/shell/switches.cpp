// Process-wide runner settings.
#include "shell/switches.h"

RunnerSwitches g_Switches;

void ProcessMessages() {}
