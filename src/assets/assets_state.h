// The asset layer's mutable state in one record: the sprite table with its names and name map.
#pragma once
#include <cstdint>
#include <vector>

#include "assets/name_index_map.h"

class CSprite;
struct GRTexture;

// sprite_list.cpp
struct AssetsSpriteState {
    std::vector<CSprite*> sprites;  // null for an empty slot; owned
    std::vector<char*> names;       // memory-manager copies, parallel; null for an empty slot
    NameIndexMap nameMap{128};
};

// particle_effects.cpp, particle_shapes.cpp
struct AssetsParticleEffectsState {
    static constexpr int32_t kTypeCount = 35;
    int32_t belowSystem = -1;  // system indices the effects draw into; -1 until the first effect
    int32_t aboveSystem = -1;
    bool typesMade = false;  // cleared when every particle type is destroyed
    int32_t types[kTypeCount] = {};
    GRTexture* shapeTextures[14] = {};  // owned; freed before the device, never by the reset
};

struct AssetsState {
    AssetsSpriteState sprites;
    AssetsParticleEffectsState particleEffects;
};
extern AssetsState g_Assets;

// Deletes every sprite (with its textures) and name; the name map keeps its size.
void Assets_ResetState();
