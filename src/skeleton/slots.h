// What skeletal animation asks of the layers above it (sprites and the game world); each slot starts
// with the answer given without them, and their modules install the real routines. The room's speed
// comes through the audio layer's slot.
#pragma once
#include <cstdint>

class CInstance;
class CSkeletonInstance;
class CSkeletonSprite;

// One frame of a bitmap sprite as a sprite attachment draws it.
struct SkeletonSpriteFrame {
    const char* spriteName = nullptr;
    int32_t texture = -1;
    int32_t width = 0, height = 0;
    float uLeft = 0, vTop = 0, uRight = 0, vBottom = 0;
};

struct SkeletonSlots {
    // Runs the instance's animation update event (other event 58) with it as self and other.
    void (*animationUpdateEvent)(CInstance* instance) = [](CInstance*) {};
    // The instance's skeleton (made on first use while its sprite is a skeleton sprite), or null.
    CSkeletonInstance* (*instanceSkeleton)(CInstance* instance) = [](CInstance*) {
        return static_cast<CSkeletonInstance*>(nullptr);
    };
    // The instance drawing its own sprite just now, or null.
    CInstance* (*drawnInstance)() = [] { return static_cast<CInstance*>(nullptr); };
    // The skeleton resource of a skeleton sprite, or null for any other index.
    CSkeletonSprite* (*spriteSkeleton)(int32_t sprite) = [](int32_t) { return static_cast<CSkeletonSprite*>(nullptr); };
    // Whether a sprite has this index, and its name (null when none).
    const char* (*spriteName)(int32_t sprite) = [](int32_t) { return static_cast<const char*>(nullptr); };
    // A frame (image index taken modulo the frame count) of a sprite with texture-page frames: false
    // when the sprite has none; `spriteName` is filled whenever the sprite exists.
    bool (*spriteFrame)(int32_t sprite, int32_t image, SkeletonSpriteFrame* out) = [](int32_t, int32_t,
                                                                                     SkeletonSpriteFrame*) {
        return false;
    };
};
extern SkeletonSlots g_SkeletonSlots;
