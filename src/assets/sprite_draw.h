// Drawing sprites: the CSprite::Draw* operations (declared with the class) pick the frame, cull it
// against the visible world rectangle where the operation culls, and hand bitmap frames to the
// textured-quad drawers. This header adds the drawing of an instance's own sprite.
#pragma once
#include <cstdint>

class CInstance;

// image_index rounded down as a frame number; 0 for NaN and values outside int32.
int32_t Sprite_FrameOfImageIndex(float imageIndex);

// The instance drawing its own sprite just now (its default drawing or draw_self), or null. A skeleton
// sprite drawn then poses that instance's own skeleton rather than a temporary one.
CInstance* Sprite_DrawnInstance();
void Sprite_SetDrawnInstance(CInstance* instance);

// Draws the instance's sprite_index with its image_index (rounded down), position, scales, angle,
// blend colour and alpha, as the instance drawing its own sprite. False when the sprite does not exist (nothing is drawn or reported).
bool Instance_DrawSelf(CInstance* instance);
