// The world's built-ins of the miscellaneous family, which registers them under their names.
#pragma once
#include "script/builtin.h"

CL_BUILTIN(F_EventInherited);
CL_BUILTIN(F_EventPerform);
CL_BUILTIN(F_EventUser);
CL_BUILTIN(F_EventPerformObject);
CL_BUILTIN(F_AlarmSet);
CL_BUILTIN(F_AlarmGet);
