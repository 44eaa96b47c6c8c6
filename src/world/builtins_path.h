// The path built-ins: following a path (path_start, in the "Game.." family), the path resource rows of
// the "Resource.." family, and the motion-planning rows of the "Game.." family (builtins_mp.cpp).
#pragma once
#include "script/builtin.h"

CL_BUILTIN(F_PathStart);

// builtins_path.cpp: the path resource rows.
CL_BUILTIN(F_PathGetName);
CL_BUILTIN(F_PathExists);
CL_BUILTIN(F_PathGetLength);
CL_BUILTIN(F_PathGetTime);
CL_BUILTIN(F_PathGetKind);
CL_BUILTIN(F_PathGetClosed);
CL_BUILTIN(F_PathGetPrecision);
CL_BUILTIN(F_PathGetNumber);
CL_BUILTIN(F_PathGetPointX);
CL_BUILTIN(F_PathGetPointY);
CL_BUILTIN(F_PathGetPointSpeed);
CL_BUILTIN(F_PathGetX);
CL_BUILTIN(F_PathGetY);
CL_BUILTIN(F_PathGetSpeed);
CL_BUILTIN(F_PathSetKind);
CL_BUILTIN(F_PathSetClosed);
CL_BUILTIN(F_PathSetPrecision);
CL_BUILTIN(F_PathAdd);
CL_BUILTIN(F_PathDuplicate);
CL_BUILTIN(F_PathAssign);
CL_BUILTIN(F_PathAppend);
CL_BUILTIN(F_PathDelete);
CL_BUILTIN(F_PathAddPoint);
CL_BUILTIN(F_PathInsertPoint);
CL_BUILTIN(F_PathChangePoint);
CL_BUILTIN(F_PathDeletePoint);
CL_BUILTIN(F_PathClearPoints);
CL_BUILTIN(F_PathReverse);
CL_BUILTIN(F_PathMirror);
CL_BUILTIN(F_PathFlip);
CL_BUILTIN(F_PathRotate);
CL_BUILTIN(F_PathRescale);
CL_BUILTIN(F_PathShift);

// builtins_mp.cpp: motion planning.
CL_BUILTIN(F_MpLinearStep);
CL_BUILTIN(F_MpLinearPath);
CL_BUILTIN(F_MpLinearStepObject);
CL_BUILTIN(F_MpLinearPathObject);
CL_BUILTIN(F_MpPotentialSettings);
CL_BUILTIN(F_MpPotentialStep);
CL_BUILTIN(F_MpPotentialPath);
CL_BUILTIN(F_MpPotentialStepObject);
CL_BUILTIN(F_MpPotentialPathObject);
CL_BUILTIN(F_MpGridCreate);
CL_BUILTIN(F_MpGridDestroy);
CL_BUILTIN(F_MpGridClearAll);
CL_BUILTIN(F_MpGridClearCell);
CL_BUILTIN(F_MpGridClearRectangle);
CL_BUILTIN(F_MpGridAddCell);
CL_BUILTIN(F_MpGridGetCell);
CL_BUILTIN(F_MpGridAddRectangle);
CL_BUILTIN(F_MpGridAddInstances);
CL_BUILTIN(F_MpGridPath);
CL_BUILTIN(F_MpGridDraw);
CL_BUILTIN(F_MpGridToDsGrid);
