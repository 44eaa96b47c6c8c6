// Process-wide runner settings.
#include "platform/switches.h"

void ProcessMessages() {}
