// Sprites for tests that need only a sprite's measures: a bare sprite put into the sprite list.
#pragma once
#include <cstdint>
#include <string>

#include "assets/sprite.h"
#include "assets/sprite_list.h"
#include "skeleton/skeleton_json.h"
#include "skeleton/skeleton_sprite.h"

namespace cltest {

// A sprite of `frames` frames, no size, not precise, stored at `index` as "spr_<index>". A skeleton sprite
// gets a one-bone skeleton whose first animation lasts skeletonDuration seconds.
inline CSprite* PutSprite(int32_t index, int32_t frames, int32_t kind = SPRITE_BITMAP, float skeletonDuration = 0.0f) {
    auto* sprite = new CSprite();
    sprite->frameCount = frames;
    sprite->kind = kind;
    if (kind == SPRITE_SKELETON) {
        const std::string rig = R"({"bones": [{"name": "root"}], "animations": {"a": {"bones": {"root": {"rotate": [)"
                                R"({"time": )" + std::to_string(skeletonDuration) + "}]}}}}}";
        auto* resource = new CSkeletonSprite;
        resource->atlas = Atlas_Create("", 0, "", 0);
        resource->reader = SkeletonJson_Create(resource->atlas);
        resource->data = SkeletonJson_ReadSkeletonData(resource->reader, rig.data(), rig.size());
        sprite->skeleton = resource;
    }
    sprite->width = sprite->height = 0;
    sprite->precise = false;
    Sprite_Store(index, sprite, ("spr_" + std::to_string(index)).c_str());
    return sprite;
}

}  // namespace cltest
