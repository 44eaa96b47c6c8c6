// The debug-output built-ins, which the miscellaneous family registers under their names.
#pragma once
#include "script/builtin.h"

CL_BUILTIN(F_ShowDebugMessage);
CL_BUILTIN(F_ShowDebugOverlay);
