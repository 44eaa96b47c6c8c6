// Sprites for tests that need only a sprite's measures: a bare sprite put into the sprite list.
#pragma once
#include <cstdint>
#include <string>

#include "assets/sprite.h"
#include "assets/sprite_list.h"

namespace cltest {

// A sprite of `frames` frames, no size, not precise, stored at `index` as "spr_<index>".
inline CSprite* PutSprite(int32_t index, int32_t frames, int32_t kind = SPRITE_BITMAP) {
    auto* sprite = new CSprite();
    sprite->frameCount = frames;
    sprite->kind = kind;
    sprite->width = sprite->height = 0;
    sprite->precise = false;
    Sprite_Store(index, sprite, ("spr_" + std::to_string(index)).c_str());
    return sprite;
}

}  // namespace cltest
