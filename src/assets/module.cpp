// The asset module's record: sprites, backgrounds and fonts from their chunks, bound to the texture
// pages once every chunk is read; their textures once the device exists; the particle systems' update at
// the end of each step; the text state a game's end puts back to its start.
#include "script/module.h"

#include "assets/assets_state.h"
#include "assets/background.h"
#include "assets/builtins_runs.h"
#include "assets/font.h"
#include "assets/particle.h"
#include "assets/sprite.h"
#include "assets/sprite_draw.h"
#include "assets/sprite_list.h"
#include "assets/text.h"
#include "graphics/texture_table.h"
#include "graphics/tpage.h"
#include "platform/console.h"
#include "skeleton/slots.h"

namespace {

const ModuleChunk kChunks[] = {
    {ChunkTag("SPRT"), ChunkPass::kContent, Sprite_Load},
    {ChunkTag("BGND"), ChunkPass::kContent, Background_Load},
    {ChunkTag("FONT"), ChunkPass::kContent, Font_Load},
};

void BeginChunks() {
    Sprite_Clear();
    // The font library itself starts with the first font face opened.
    Font_Clear();
    Background_Clear();
}

// Sprite, font and background frames name page entries, which may come later in the file.
bool EndChunks() { return Sprite_BindPageEntries() && Font_BindPageEntries() && Background_BindPageEntries(); }

// Data-file sprites, fonts and backgrounds point at the page entries and the image.
void ForgetImage() {
    Sprite_Clear();
    Font_Clear();
    Background_Clear();
}

// The assets' own textures, once the device exists (without one the game runs without textures).
void InitTextures() {
    DebugConsole->Output("Background_InitTextures()\n");
    Background_InitTextures();
    DebugConsole->Output("Sprite_InitTextures()\n");
    Sprite_InitTextures();
    DebugConsole->Output("Font_InitTextures()\n");
    Font_InitTextures();
}

// Textures go while the device that holds them still exists.
void Stop() {
    Text_Shutdown();
    Sprite_Shutdown();
    Font_Shutdown();
    Particles_Shutdown();
    Background_Shutdown();
}

CSkeletonSprite* SpriteSkeleton(int32_t index) {
    CSprite* sprite = Sprite_Get(index);
    return sprite ? sprite->GetSkeleton() : nullptr;
}

const char* SpriteName(int32_t index) {
    const CSprite* sprite = Sprite_Get(index);
    if (!sprite) return nullptr;
    return sprite->name ? sprite->name : "";
}

bool SpriteFrame(int32_t index, int32_t image, SkeletonSpriteFrame* out) {
    const CSprite* sprite = Sprite_Get(index);
    if (!sprite) return false;
    out->spriteName = sprite->name ? sprite->name : "";
    if (sprite->frames.empty()) return false;
    const TPageEntry* entry = sprite->GetFrame(image);
    if (!entry) return false;
    const TextureEntry* texture = Texture_GetEntry(entry->texture);
    const float rw = texture ? texture->texelWidth : 0.0f, rh = texture ? texture->texelHeight : 0.0f;
    out->texture = entry->texture;
    out->width = sprite->width;
    out->height = sprite->height;
    out->uLeft = static_cast<float>(entry->sourceX) * rw;
    out->vTop = static_cast<float>(entry->sourceY) * rh;
    out->uRight = static_cast<float>(entry->sourceX + entry->sourceWidth) * rw;
    out->vBottom = static_cast<float>(entry->sourceY + entry->sourceHeight) * rh;
    return true;
}

// Skeleton sprites' resources, sprite names and the frames sprite attachments draw.
void Install() {
    g_SkeletonSlots.spriteSkeleton = SpriteSkeleton;
    g_SkeletonSlots.drawnInstance = Sprite_DrawnInstance;
    g_SkeletonSlots.spriteName = SpriteName;
    g_SkeletonSlots.spriteFrame = SpriteFrame;
}

const FrameHook kFrame[] = {
    {FramePoint::kStepEnd, ParticleSystem_UpdateAll},
};

// A restart draws text with the default font, alignment and colour.
bool EndGame() {
    Text_ResetState();
    return true;
}

}  // namespace

extern const Module g_AssetsModule = {
    .name = "assets",
    .stop = Stop,
    .reset = Assets_ResetState,
    .install = Install,
    .chunks = kChunks,
    .chunksBegin = BeginChunks,
    .chunksEnd = EndChunks,
    .forgetImage = ForgetImage,
    .builtins = Assets_BuiltinRuns(),
    .frame = kFrame,
    .gameEnd = EndGame,
    .deviceReady = InitTextures,
};
