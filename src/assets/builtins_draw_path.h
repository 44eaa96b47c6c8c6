// draw_path: the world's paths drawn through the asset layer's slot.
#pragma once
#include "script/builtin.h"

CL_BUILTIN(F_DrawPath);
