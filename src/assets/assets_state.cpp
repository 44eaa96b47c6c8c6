// The asset layer's state record.
#include "assets/assets_state.h"

#include "assets/background.h"
#include "assets/font.h"
#include "assets/particle.h"
#include "assets/sprite_list.h"
#include "assets/text.h"

// Holds the single instance of the asset tables and empties it, calling each table's own clearing
// function before trimming the sprite vectors and resetting the fields that remain.
AssetsState g_Assets;

void Assets_ResetState() {
    Text_ForgetState();
    Font_Clear();
    g_Assets.fonts.codeTable.clear();
    Sprite_Clear();
    Particles_Reset();
    Background_Shutdown();
    g_Assets.sprites.sprites.shrink_to_fit();
    g_Assets.sprites.names.shrink_to_fit();
    g_Assets.sprites.drawnInstance = nullptr;
    g_Assets.particleEffects = AssetsParticleEffectsState{};
}
