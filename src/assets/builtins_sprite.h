// The sprite built-ins: drawing and texture queries (the graphics family, whose table and init
// routine live here as the highest layer among its routines) and the sprite resource routines of
// the resource family.
#pragma once
#include <span>

#include "script/builtin.h"

// Registers the graphics family's table in its fixed order.
void Function_Graphics_Init();
// The family's table, for tests that register a part of it.
std::span<const BuiltinEntry> Graphics_Functions();

// Textures of sprites.
CL_BUILTIN(F_SpriteGetUVs);
CL_BUILTIN(F_SpriteGetTexture);

// Sprite drawing.
CL_BUILTIN(F_DrawSelf);
CL_BUILTIN(F_DrawSprite);
CL_BUILTIN(F_DrawSpriteExt);
CL_BUILTIN(F_DrawSpritePos);
CL_BUILTIN(F_DrawSpriteStretched);
CL_BUILTIN(F_DrawSpriteStretchedExt);
CL_BUILTIN(F_DrawSpritePart);
CL_BUILTIN(F_DrawSpritePartExt);
CL_BUILTIN(F_DrawSpriteGeneral);
CL_BUILTIN(F_DrawSpriteTiled);
CL_BUILTIN(F_DrawSpriteTiledExt);
