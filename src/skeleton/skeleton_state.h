// The skeleton module's state record: the world's y direction for posing and the page image of the
// skeleton sprite being read from the game data file.
#pragma once
#include <cstdint>

struct SkeletonState {
    int32_t yDown = 0;  // world y grows downwards (drawing and collisions set it)
    // The page image handed to the atlas's texture hook while a data-file skeleton is read; null while
    // a skeleton is read from files.
    const uint8_t* pendingImage = nullptr;
    int32_t pendingLength = 0, pendingWidth = 0, pendingHeight = 0;
};

extern SkeletonState g_Skeleton;
void Skeleton_ResetState();
