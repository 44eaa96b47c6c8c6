// The asset layer's state record.
#include "assets/assets_state.h"

#include "assets/background.h"
#include "assets/sprite_list.h"

AssetsState g_Assets;

void Assets_ResetState() {
    Sprite_Clear();
    Background_Shutdown();
    g_Assets.sprites.sprites.shrink_to_fit();
    g_Assets.sprites.names.shrink_to_fit();
}
