// The text built-ins of the graphics family (current font, alignment, measuring, the draw_text
// family), the font textures, and the font routines of the resource family.
#pragma once
#include "script/builtin.h"

// Fonts as textures.
CL_BUILTIN(F_FontGetUVs);
CL_BUILTIN(F_FontGetTexture);

// Text.
CL_BUILTIN(F_DrawSetFont);
CL_BUILTIN(F_DrawSetHAlign);
CL_BUILTIN(F_DrawSetVAlign);
CL_BUILTIN(F_StringWidth);
CL_BUILTIN(F_StringHeight);
CL_BUILTIN(F_StringWidthExt);
CL_BUILTIN(F_StringHeightExt);
CL_BUILTIN(F_DrawText);
CL_BUILTIN(F_DrawTextExt);
CL_BUILTIN(F_DrawTextTransformed);
CL_BUILTIN(F_DrawTextExtTransformed);
CL_BUILTIN(F_DrawTextColour);
CL_BUILTIN(F_DrawTextTransformedColour);
CL_BUILTIN(F_DrawTextExtColour);
CL_BUILTIN(F_DrawTextExtTransformedColour);

// Font resources.
CL_BUILTIN(F_FontExists);
CL_BUILTIN(F_FontGetName);
CL_BUILTIN(F_FontGetFontName);
CL_BUILTIN(F_FontGetSize);
CL_BUILTIN(F_FontGetBold);
CL_BUILTIN(F_FontGetItalic);
CL_BUILTIN(F_FontGetFirst);
CL_BUILTIN(F_FontGetLast);
CL_BUILTIN(F_FontAdd);
CL_BUILTIN(F_FontReplace);
CL_BUILTIN(F_FontAddSprite);
CL_BUILTIN(F_FontAddSpriteExt);
CL_BUILTIN(F_FontReplaceSprite);
CL_BUILTIN(F_FontReplaceSpriteExt);
CL_BUILTIN(F_FontDelete);
