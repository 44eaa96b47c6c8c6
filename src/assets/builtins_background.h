// The background built-ins: drawing and texture queries (the graphics family) and the background
// resource routines (the resource family).
#pragma once
#include "script/builtin.h"

// Textures of backgrounds.
CL_BUILTIN(F_BackgroundGetUVs);
// Answers the texture handle as a pointer value; a missing background raises the script error and
// leaves the result unwritten.
CL_BUILTIN(F_BackgroundGetTexture);

// Background drawing.
CL_BUILTIN(F_DrawBackground);
CL_BUILTIN(F_DrawBackgroundExt);
CL_BUILTIN(F_DrawBackgroundStretched);
// Takes colour and alpha from arguments 5 and 6, where the plain stretched form uses white and the
// current drawing alpha.
CL_BUILTIN(F_DrawBackgroundStretchedExt);
CL_BUILTIN(F_DrawBackgroundPart);
CL_BUILTIN(F_DrawBackgroundPartExt);
CL_BUILTIN(F_DrawBackgroundGeneral);
CL_BUILTIN(F_DrawBackgroundTiled);
CL_BUILTIN(F_DrawBackgroundTiledExt);

// Background resources.
CL_BUILTIN(F_BackgroundExists);
CL_BUILTIN(F_BackgroundGetName);
CL_BUILTIN(F_BackgroundGetWidth);
CL_BUILTIN(F_BackgroundGetHeight);
CL_BUILTIN(F_BackgroundGetTransparent);
CL_BUILTIN(F_BackgroundGetSmooth);
CL_BUILTIN(F_BackgroundGetPreload);
CL_BUILTIN(F_BackgroundSetAlphaFromBackground);
CL_BUILTIN(F_BackgroundCreateColour);
CL_BUILTIN(F_BackgroundReplace);
CL_BUILTIN(F_BackgroundCreateFromScreen);
CL_BUILTIN(F_BackgroundCreateFromSurface);
CL_BUILTIN(F_BackgroundCreateGradient);
CL_BUILTIN(F_BackgroundAdd);
// Prints a console line and answers -1 without touching the list, as F_BackgroundReplaceBackground
// does.
CL_BUILTIN(F_BackgroundAddBackground);
CL_BUILTIN(F_BackgroundReplaceBackground);
CL_BUILTIN(F_BackgroundDelete);
CL_BUILTIN(F_BackgroundDuplicate);
CL_BUILTIN(F_BackgroundAssign);
CL_BUILTIN(F_BackgroundSave);
CL_BUILTIN(F_BackgroundPrefetch);
// Answers -1 for an argument that is not a one-row array, else 0, even when some entries were
// skipped.
CL_BUILTIN(F_BackgroundPrefetchMulti);
