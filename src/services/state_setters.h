// The functions through which other layers set fields of g_Services; they read the record directly.
#pragma once
#include <cstdint>

#include "services/services_state.h"

// "-ext": every external call does nothing and answers real 0.
inline void Services_SetExternalCallsSwitchedOff(bool off) { g_Services.external.callsSwitchedOff = off; }
// The external built-ins and the calling-convention helpers stay out for the rest of the run.
inline void Services_DisableExternalCalls() { g_Services.external.Runner_ExternalCallsDisabled = true; }
