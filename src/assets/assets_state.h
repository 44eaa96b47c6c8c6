// The asset layer's mutable state in one record: the sprite table with its names and name map.
#pragma once
#include <cstdint>
#include <vector>

#include "assets/name_index_map.h"

class CBackground;
class CSprite;

// sprite_list.cpp
struct AssetsSpriteState {
    std::vector<CSprite*> sprites;  // null for an empty slot; owned
    std::vector<char*> names;       // memory-manager copies, parallel; null for an empty slot
    NameIndexMap nameMap{128};
};

// background.cpp
struct AssetsBackgroundState {
    std::vector<CBackground*> backgrounds;  // null for an empty slot; owned
    std::vector<char*> names;               // memory-manager copies, parallel; null for an empty slot
};

struct AssetsState {
    AssetsSpriteState sprites;
    AssetsBackgroundState backgrounds;
};
extern AssetsState g_Assets;

// Deletes every sprite (with its textures) and name; the name map keeps its size.
void Assets_ResetState();
