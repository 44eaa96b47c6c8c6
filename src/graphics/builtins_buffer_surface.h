// The two buffer built-ins that exchange pixels with surfaces.
#pragma once
#include "script/builtin.h"

CL_BUILTIN(F_BufferGetSurface);
CL_BUILTIN(F_BufferSetSurface);
