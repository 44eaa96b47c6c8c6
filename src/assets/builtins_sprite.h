// The sprite built-ins: drawing and texture queries of the graphics family and the sprite resource
// routines of the resource family.
#pragma once
#include "script/builtin.h"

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

// Sprite resources (the resource family; the routines that change a sprite's origin, box or
// precise flag refresh instances and live in the world layer).
CL_BUILTIN(F_SpriteExists);
CL_BUILTIN(F_SpriteGetName);
CL_BUILTIN(F_SpriteGetNumber);
CL_BUILTIN(F_SpriteGetWidth);
CL_BUILTIN(F_SpriteGetHeight);
CL_BUILTIN(F_SpriteGetTransparent);
CL_BUILTIN(F_SpriteGetSmooth);
CL_BUILTIN(F_SpriteGetPreload);
CL_BUILTIN(F_SpriteGetXOffset);
CL_BUILTIN(F_SpriteGetYOffset);
CL_BUILTIN(F_SpriteGetBBoxMode);
CL_BUILTIN(F_SpriteGetBBoxLeft);
CL_BUILTIN(F_SpriteGetBBoxRight);
CL_BUILTIN(F_SpriteGetBBoxTop);
CL_BUILTIN(F_SpriteGetBBoxBottom);
CL_BUILTIN(F_SpriteGetPrecise);
CL_BUILTIN(F_SpriteCollisionMask);
CL_BUILTIN(F_SpriteSetCacheSize);
CL_BUILTIN(F_SpriteSetCacheSizeExt);
CL_BUILTIN(F_FontSetCacheSize);
CL_BUILTIN(F_SpriteGetTpe);
CL_BUILTIN(F_SpriteSetAlphaFromSprite);
CL_BUILTIN(F_SpriteAdd);
CL_BUILTIN(F_SpriteCreateFromScreen);
CL_BUILTIN(F_SpriteAddFromScreen);
CL_BUILTIN(F_SpriteCreateFromSurface);
CL_BUILTIN(F_SpriteAddFromSurface);
CL_BUILTIN(F_SpriteReplace);
CL_BUILTIN(F_SpriteAddSprite);
CL_BUILTIN(F_SpriteReplaceSprite);
CL_BUILTIN(F_SpriteSaveStrip);
CL_BUILTIN(F_SpriteDelete);
CL_BUILTIN(F_SpriteDuplicate);
CL_BUILTIN(F_SpriteAssign);
CL_BUILTIN(F_SpriteMerge);
CL_BUILTIN(F_SpriteSave);
CL_BUILTIN(F_SpritePrefetch);
CL_BUILTIN(F_SpritePrefetchMulti);
