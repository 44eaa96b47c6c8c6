// Process-wide runner settings.
#include "platform/switches.h"

RunnerSwitches g_Switches;
