// The background drawing built-ins and the texture queries of backgrounds. Newer data files have no
// backgrounds of their own: there the first argument names a sprite, whose frame 0 is drawn.
#include <cstdint>

#include "assets/background.h"
#include "assets/builtins_background.h"
#include "assets/sprite.h"
#include "assets/sprite_list.h"
#include "assets/texture_uvs.h"
#include "graphics/draw_colour.h"
#include "graphics/graphics_state.h"
#include "graphics/slots.h"
#include "graphics/texture_device.h"
#include "graphics/texture_table.h"
#include "graphics/tpage.h"
#include "script/array.h"
#include "script/runtime_error.h"
#include "script/script_state.h"

namespace {

constexpr const char* kNoBackground = "Trying to draw non-existing background.";
constexpr const char* kNoTextureBackground = "Trying to get texture from non-existing background.";

float F(int32_t argc, RValue* args, int32_t i) { return Arg_Float(argc, args, i); }
// Script colours arrive as signed integers; the cast keeps the bits, so 0xFFFFFF passes unchanged.
uint32_t Col(int32_t argc, RValue* args, int32_t i) { return static_cast<uint32_t>(Arg_Int32(argc, args, i)); }

// The drawing size is filled in first and the slot gets pointers to it, so a slot that writes
// nothing leaves that size as the region.
void RoomRegion(float* width, float* height) {
    int32_t w = g_Graphics.device.drawingWidth, h = g_Graphics.device.drawingHeight;
    g_GraphicsSlots.room.roomSize(&w, &h);
    *width = static_cast<float>(w);
    *height = static_cast<float>(h);
}

// What argument 0 draws: a sprite in newer files, else a background; a report when neither exists.
struct DrawTarget {
    // Target sets at most one of the two pointers. Neither is owned here.
    CSprite* sprite = nullptr;
    CBackground* background = nullptr;
    explicit operator bool() const { return sprite || background; }
};

// The report does not stop this function: it still hands back an empty target, so callers must
// test both pointers before drawing.
DrawTarget Target(int32_t argc, RValue* args) {
    DrawTarget t;
    const int32_t index = Arg_Int32(argc, args, 0);
    // The same number means different things by data file: index 3 is looked up as sprite 3 in a
    // newer file and as background 3 otherwise, with no fallback from one list to the other.
    if (g_Script.loaded.game.newerDataFile) t.sprite = Sprite_Get(index);
    else t.background = Background_Data(index);
    if (!t) Code_RuntimeError(kNoBackground, false);
    return t;
}

}  // namespace

CL_BUILTIN(F_BackgroundGetTexture) {
    const CBackground* b = Background_Data(Arg_Int32(argc, args, 0));
    if (!b) {
        Code_RuntimeError(kNoTextureBackground, false);
        return;
    }
    // Widening through intptr_t keeps the sign, so the "no texture" id -1 becomes a pointer with
    // all bits set rather than a large positive handle.
    Result_Pointer(result, reinterpret_cast<void*>(static_cast<intptr_t>(b->GetTexture())));
}

CL_BUILTIN(F_BackgroundGetUVs) {
    const CBackground* b = Background_Data(Arg_Int32(argc, args, 0));
    if (!b) {
        Code_RuntimeError(kNoTextureBackground, false);
        return;
    }
    // The handle is turned back into a page entry because an image on a shared page covers only
    // part of that texture.
    const TPageEntry* e = TextureHandle_PageEntry(b->GetTexture());
    double uvs[4] = {0, 0, 1, 1};  // the whole texture when the entry has none
    PageEntry_UVs(e, uvs);
    Result_RealArray(result, uvs, 4);
}

CL_BUILTIN(F_DrawBackground) {
    const DrawTarget t = Target(argc, args);
    if (t.sprite) t.sprite->DrawSimple(0, F(argc, args, 1), F(argc, args, 2));
    else if (t.background) t.background->Draw(F(argc, args, 1), F(argc, args, 2));
}

CL_BUILTIN(F_DrawBackgroundExt) {
    const DrawTarget t = Target(argc, args);
    // The arguments are converted before the target is tested, so this happens even when nothing
    // will be drawn. Colour is argument 6, between the angle at 5 and alpha at 7.
    const float x = F(argc, args, 1), y = F(argc, args, 2), xs = F(argc, args, 3), ys = F(argc, args, 4);
    const float angle = F(argc, args, 5), alpha = F(argc, args, 7);
    const uint32_t colour = Col(argc, args, 6);
    if (t.sprite) t.sprite->Draw(0, x, y, xs, ys, angle, colour, alpha);
    else if (t.background) t.background->DrawExt(x, y, xs, ys, angle, colour, alpha);
}

namespace {

// Shared by both stretched built-ins. Arguments 1 to 4 mean the same in each; colour and alpha are
// passed in because only the longer form has them in its argument list.
void Stretched(int32_t argc, RValue* args, uint32_t colour, float alpha) {
    const DrawTarget t = Target(argc, args);
    const float x = F(argc, args, 1), y = F(argc, args, 2), w = F(argc, args, 3), h = F(argc, args, 4);
    if (t.sprite) t.sprite->DrawStretched(0, x, y, w, h, colour, alpha);
    else if (t.background) t.background->DrawStretched(x, y, w, h, colour, alpha);
}

// Shared by both part built-ins: arguments 1 to 4 are the source rectangle and 5 and 6 the
// destination. What the longer form adds from argument 7 on comes in as parameters.
void Part(int32_t argc, RValue* args, float xscale, float yscale, uint32_t colour, float alpha) {
    const DrawTarget t = Target(argc, args);
    const float left = F(argc, args, 1), top = F(argc, args, 2), w = F(argc, args, 3), h = F(argc, args, 4);
    const float x = F(argc, args, 5), y = F(argc, args, 6);
    if (t.sprite) t.sprite->DrawPart(0, left, top, w, h, x, y, xscale, yscale, colour, alpha);
    else if (t.background) t.background->DrawPartExt(left, top, w, h, x, y, xscale, yscale, colour, alpha);
}

// Tiles in both directions over a region from (0, 0) with the size RoomRegion gives; x and y place
// the tiling and do not move the region.
void Tiled(int32_t argc, RValue* args, float xscale, float yscale, uint32_t colour, float alpha) {
    const DrawTarget t = Target(argc, args);
    float w = 0, h = 0;
    RoomRegion(&w, &h);
    const float x = F(argc, args, 1), y = F(argc, args, 2);
    if (t.sprite) t.sprite->DrawTiled(0, x, y, xscale, yscale, true, true, 0, 0, w, h, colour, alpha);
    else if (t.background) t.background->DrawTiled(x, y, xscale, yscale, true, true, 0, 0, w, h, colour, alpha);
}

}  // namespace

CL_BUILTIN(F_DrawBackgroundStretched) { Stretched(argc, args, 0xFFFFFF, Draw_GetAlpha()); }
CL_BUILTIN(F_DrawBackgroundStretchedExt) { Stretched(argc, args, Col(argc, args, 5), F(argc, args, 6)); }
CL_BUILTIN(F_DrawBackgroundPart) { Part(argc, args, 1, 1, 0xFFFFFF, Draw_GetAlpha()); }
// Scales, colour and alpha are converted here, before Part looks up the background.
CL_BUILTIN(F_DrawBackgroundPartExt) {
    Part(argc, args, F(argc, args, 7), F(argc, args, 8), Col(argc, args, 9), F(argc, args, 10));
}

CL_BUILTIN(F_DrawBackgroundGeneral) {
    const DrawTarget t = Target(argc, args);
    float v[9];
    // Argument i + 1 lands in v[i]: v[0] to v[3] are the source rectangle, v[4] and v[5] the
    // position, v[6] and v[7] the scales, and v[8], from argument 9, the angle.
    for (int32_t i = 0; i < 9; ++i) v[i] = F(argc, args, 1 + i);  // left .. angle
    const uint32_t c1 = Col(argc, args, 10), c2 = Col(argc, args, 11), c3 = Col(argc, args, 12),
                   c4 = Col(argc, args, 13);
    const float alpha = F(argc, args, 14);
    if (t.sprite) t.sprite->DrawGeneral(0, v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], c1, c2, c3, c4, alpha);
    else if (t.background)
        t.background->DrawGeneral(v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], c1, c2, c3, c4, alpha);
}

CL_BUILTIN(F_DrawBackgroundTiled) { Tiled(argc, args, 1, 1, 0xFFFFFF, Draw_GetAlpha()); }
// The scales sit at arguments 3 and 4, directly after the position, so colour and alpha follow at
// 5 and 6.
CL_BUILTIN(F_DrawBackgroundTiledExt) {
    Tiled(argc, args, F(argc, args, 3), F(argc, args, 4), Col(argc, args, 5), F(argc, args, 6));
}
