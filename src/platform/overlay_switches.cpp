// Provisional home of the overlay's display switches.
#include "platform/overlay_switches.h"

uint32_t g_OverlaySwitches = 0;
