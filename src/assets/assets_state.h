// The asset layer's mutable state in one record: the sprite, font, particle and background tables, the text
// state.
#pragma once
#include <cstdint>
#include <vector>

#include "assets/name_index_map.h"

class CBackground;
class CInstance;
class CSprite;
class CFontCL;
struct CParticleType;
struct CParticleSystem;
struct GRTexture;

// sprite_list.cpp
struct AssetsSpriteState {
    std::vector<CSprite*> sprites;  // null for an empty slot; owned
    std::vector<char*> names;       // memory-manager copies, parallel; null for an empty slot
    NameIndexMap nameMap{128};
    CInstance* drawnInstance = nullptr;  // sprite_draw.cpp: the instance drawing its own sprite just now
};

// font_list.cpp
struct AssetsFontState {
    std::vector<CFontCL*> fonts;  // null for an empty slot; owned
    std::vector<char*> names;     // memory-manager copies, parallel; null for an empty slot
    std::vector<uint16_t> codeTable;  // the FONT chunk's 256 codes; empty before a chunk is read
};

// text.cpp
struct AssetsTextState {
    int32_t currentFont = -1;  // -1: the built-in font
    int32_t halign = 0;        // 0 left, 1 centre, 2 right
    int32_t valign = 0;        // 0 top, 1 middle, 2 bottom
    CFontCL* defaultFont = nullptr;  // made on first need; owned
    int32_t defaultFontTexture = -1;
    CFontCL* drawingFont = nullptr;  // the font of the operation in progress
};

// particle.cpp
struct AssetsParticleState {
    std::vector<CParticleType*> types;      // null for a free slot; owned
    std::vector<CParticleSystem*> systems;  // null for a free slot; owned
    GRTexture* shapeTextures[14] = {};      // one per built-in shape, made when first drawn; owned
    // The encoded image each shape texture was made from: the texture reads it again whenever its device
    // texture is (re)made, so it lives as long as the texture.
    std::vector<uint8_t> shapeImages[14];
    bool shapeTried[14] = {};               // the shape's texture was made, or could not be
    bool effectTypesMade = false;           // the built-in effects made their types
};

// particle_effects.cpp
struct AssetsParticleEffectsState {
    static constexpr int32_t kTypeCount = 35;
    int32_t belowSystem = -1;  // system indices the effects draw into; -1 until the first effect
    int32_t aboveSystem = -1;
    int32_t types[kTypeCount] = {};  // valid while g_Assets.particles.effectTypesMade
};

// background.cpp
struct AssetsBackgroundState {
    std::vector<CBackground*> backgrounds;  // null for an empty slot; owned
    std::vector<char*> names;               // memory-manager copies, parallel; null for an empty slot
};

struct AssetsState {
    AssetsSpriteState sprites;
    AssetsFontState fonts;
    AssetsTextState text;
    AssetsParticleState particles;
    AssetsParticleEffectsState particleEffects;
    AssetsBackgroundState backgrounds;
};
extern AssetsState g_Assets;

// Deletes every sprite (with its textures) and name; the name map keeps its size.
void Assets_ResetState();
