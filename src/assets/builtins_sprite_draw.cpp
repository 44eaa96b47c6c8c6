// The sprite drawing built-ins and the texture queries of sprite frames.
#include <cmath>
#include <cstdint>

#include "assets/builtins_sprite.h"
#include "assets/sprite.h"
#include "assets/sprite_draw.h"
#include "assets/sprite_list.h"
#include "assets/texture_uvs.h"
#include "graphics/draw_colour.h"
#include "graphics/graphics_state.h"
#include "graphics/slots.h"
#include "graphics/texture_device.h"
#include "graphics/texture_table.h"
#include "graphics/tpage.h"
#include "script/array.h"
#include "script/instance.h"
#include "script/runtime_error.h"

namespace {

// Turns script calls into drawing calls on sprites and answers queries about a frame's texture.
// Most drawing routines go through DrawArgs, which resolves the frame and the sprite and reports a
// missing sprite, so its callers only have to stop on null. Those that need bitmap frames then ask
// BitmapOnly before touching the sprite. The plain forms call the same sprite method as their _ext
// forms, with fixed values and the current draw alpha in place of the extra arguments.
constexpr const char* kNoSprite = "Trying to draw non-existing sprite.";
constexpr const char* kNoTextureSprite = "Trying to get texture from non-existing sprite.";

float F(int32_t argc, RValue* args, int32_t i) { return Arg_Float(argc, args, i); }
// The cast keeps the bit pattern, so an argument of -1 becomes 0xFFFFFFFF.
uint32_t Col(int32_t argc, RValue* args, int32_t i) { return static_cast<uint32_t>(Arg_Int32(argc, args, i)); }

// A negative frame argument means the calling instance's current frame.
int32_t FrameArg(CInstance* self, int32_t argc, RValue* args, int32_t i) {
    int32_t frame = Arg_Int32(argc, args, i);
    // Without a calling instance a negative frame becomes 0. Frames of 0 and above pass unchanged,
    // with no check against the sprite's frame count.
    if (frame < 0) frame = self ? Sprite_FrameOfImageIndex(self->i_imageindex) : 0;
    return frame;
}

// The sprite and frame of the drawing built-ins (sprite argument 0, frame argument 1).
CSprite* DrawArgs(CInstance* self, int32_t argc, RValue* args, int32_t* frame) {
    *frame = FrameArg(self, argc, args, 1);
    CSprite* sprite = Sprite_Get(Arg_Int32(argc, args, 0));
    // The null is still returned after the report, and callers must test it; adding a report of
    // their own would produce two for one call.
    if (!sprite) Code_RuntimeError(kNoSprite, false);
    return sprite;
}

// Refuses vector and skeleton sprites for the routines that draw bitmap frames only.
bool BitmapOnly(const CSprite* sprite, const char* routine) {
    // The sprite is dereferenced at once, so callers must rule out null first.
    if (sprite->kind == SPRITE_BITMAP) return true;
    char message[128];
    snprintf(message, sizeof message, "%s: not supported for %s", routine,
             sprite->kind == SPRITE_VECTOR ? "vector sprites" : "skeleton based sprites");
    Code_RuntimeError(message, false);
    return false;
}

void RoomRegion(float* width, float* height) {
    // The drawing size is loaded first, so it stands as the region if the room slot leaves the two
    // values untouched.
    int32_t w = g_Graphics.device.drawingWidth, h = g_Graphics.device.drawingHeight;
    g_GraphicsSlots.room.roomSize(&w, &h);
    *width = static_cast<float>(w);
    *height = static_cast<float>(h);
}

}  // namespace

CL_BUILTIN(F_SpriteGetTexture) {
    CSprite* sprite = Sprite_Get(Arg_Int32(argc, args, 0));
    if (!sprite) {
        Code_RuntimeError(kNoTextureSprite, false);
        return;
    }
    if (sprite->kind == SPRITE_VECTOR || sprite->kind == SPRITE_SKELETON) {
        // Here the result is set to -1 before the report, whereas a missing sprite leaves the
        // result as it was.
        Result_Real(result, -1);
        Code_RuntimeError(sprite->kind == SPRITE_VECTOR ? "sprite_get_texture: not supported for vector sprites"
                                                        : "sprite_get_texture: not supported for skeleton based sprites",
                          false);
        return;
    }
    // A sprite of a kind this runner does not draw has no frames to hand out: its handle is "no texture".
    const int32_t handle = sprite->GetTexture(FrameArg(self, argc, args, 1));
    // The pointer only carries the handle number and is no address to follow. Going through
    // intptr_t widens the 32-bit handle with its sign, so a negative handle converts back to the
    // same number.
    Result_Pointer(result, reinterpret_cast<void*>(static_cast<intptr_t>(handle)));
}

CL_BUILTIN(F_SpriteGetUVs) {
    CSprite* sprite = Sprite_Get(Arg_Int32(argc, args, 0));
    if (!sprite) {
        Code_RuntimeError(kNoTextureSprite, false);
        return;
    }
    if (sprite->kind != SPRITE_BITMAP) {
        Code_RuntimeError("sprite_get_uvs: not supported for vector sprites", false);
        return;
    }
    const TPageEntry* e = TextureHandle_PageEntry(sprite->GetTexture(FrameArg(self, argc, args, 1)));
    double uvs[8] = {0, 0, 1, 1, 0, 0, 1, 1};  // the whole texture when the entry has none
    // The entry is read only after this call succeeds. Otherwise the defaults go out: the full 0
    // to 1 range, no offset and a share of 1 in both directions.
    if (PageEntry_UVs(e, uvs)) {
        // Values 4 and 5 are the offset of the stored pixels inside the full frame, and 6 and 7
        // the share of the full size they cover: 48 stored columns of a 64 wide frame give 0.75.
        // The casts matter, since whole-number division would give 0 there.
        uvs[4] = static_cast<double>(e->targetX);
        uvs[5] = static_cast<double>(e->targetY);
        // A frame of no full size gives what the division gives (an infinity, or NaN for 0 / 0).
        uvs[6] = static_cast<double>(e->sourceWidth) / static_cast<double>(e->fullWidth);
        uvs[7] = static_cast<double>(e->sourceHeight) / static_cast<double>(e->fullHeight);
    }
    Result_RealArray(result, uvs, 8);
}

CL_BUILTIN(F_DrawSelf) {
    // The null test comes first, so a call without an instance ends in the same report as a failed
    // draw.
    if (!self || !Instance_DrawSelf(self)) Code_RuntimeError(kNoSprite, false);
}

CL_BUILTIN(F_DrawSprite) {
    int32_t frame = 0;
    if (CSprite* s = DrawArgs(self, argc, args, &frame)) s->DrawSimple(frame, F(argc, args, 2), F(argc, args, 3));
}

CL_BUILTIN(F_DrawSpriteExt) {
    int32_t frame = 0;
    if (CSprite* s = DrawArgs(self, argc, args, &frame)) {
        s->Draw(frame, F(argc, args, 2), F(argc, args, 3), F(argc, args, 4), F(argc, args, 5), F(argc, args, 6),
                Col(argc, args, 7), F(argc, args, 8));
    }
}

CL_BUILTIN(F_DrawSpritePos) {
    CSprite* s = Sprite_Get(Arg_Int32(argc, args, 0));
    if (!s) {
        Code_RuntimeError(kNoSprite, false);
        return;
    }
    if (!BitmapOnly(s, "draw_sprite_pos")) return;
    // Arguments 2 to 9 are four coordinate pairs. The frame goes on as given: the current-frame
    // rule for negative values belongs to FrameArg, which this routine does not use.
    s->DrawPos(Arg_Int32(argc, args, 1), F(argc, args, 2), F(argc, args, 3), F(argc, args, 4), F(argc, args, 5),
               F(argc, args, 6), F(argc, args, 7), F(argc, args, 8), F(argc, args, 9), 0xFFFFFFFFu,
               F(argc, args, 10));
}

CL_BUILTIN(F_DrawSpriteStretched) {
    int32_t frame = 0;
    if (CSprite* s = DrawArgs(self, argc, args, &frame)) {
        // Colour 0xFFFFFF and the current alpha stand where draw_sprite_stretched_ext reads
        // arguments 6 and 7.
        s->DrawStretched(frame, F(argc, args, 2), F(argc, args, 3), F(argc, args, 4), F(argc, args, 5), 0xFFFFFF,
                         Draw_GetAlpha());
    }
}

CL_BUILTIN(F_DrawSpriteStretchedExt) {
    int32_t frame = 0;
    if (CSprite* s = DrawArgs(self, argc, args, &frame)) {
        s->DrawStretched(frame, F(argc, args, 2), F(argc, args, 3), F(argc, args, 4), F(argc, args, 5),
                         Col(argc, args, 6), F(argc, args, 7));
    }
}

CL_BUILTIN(F_DrawSpritePart) {
    int32_t frame = 0;
    CSprite* s = DrawArgs(self, argc, args, &frame);
    // The order of the two tests matters, because BitmapOnly reads the sprite. A null has already
    // been reported by DrawArgs.
    if (!s || !BitmapOnly(s, "draw_sprite_part")) return;
    // The two ones, the colour and the alpha fill the places that draw_sprite_part_ext takes from
    // arguments 8 to 11.
    s->DrawPart(frame, F(argc, args, 2), F(argc, args, 3), F(argc, args, 4), F(argc, args, 5), F(argc, args, 6),
                F(argc, args, 7), 1, 1, 0xFFFFFF, Draw_GetAlpha());
}

CL_BUILTIN(F_DrawSpritePartExt) {
    int32_t frame = 0;
    CSprite* s = DrawArgs(self, argc, args, &frame);
    if (!s || !BitmapOnly(s, "draw_sprite_part_ext")) return;
    s->DrawPart(frame, F(argc, args, 2), F(argc, args, 3), F(argc, args, 4), F(argc, args, 5), F(argc, args, 6),
                F(argc, args, 7), F(argc, args, 8), F(argc, args, 9), Col(argc, args, 10), F(argc, args, 11));
}

CL_BUILTIN(F_DrawSpriteGeneral) {
    int32_t frame = 0;
    CSprite* s = DrawArgs(self, argc, args, &frame);
    if (!s || !BitmapOnly(s, "draw_sprite_general")) return;
    // Four separate colours come from arguments 11 to 14, followed by a single alpha from argument
    // 15.
    s->DrawGeneral(frame, F(argc, args, 2), F(argc, args, 3), F(argc, args, 4), F(argc, args, 5), F(argc, args, 6),
                   F(argc, args, 7), F(argc, args, 8), F(argc, args, 9), F(argc, args, 10), Col(argc, args, 11),
                   Col(argc, args, 12), Col(argc, args, 13), Col(argc, args, 14), F(argc, args, 15));
}

CL_BUILTIN(F_DrawSpriteTiled) {
    int32_t frame = 0;
    if (CSprite* s = DrawArgs(self, argc, args, &frame)) {
        float w = 0, h = 0;
        RoomRegion(&w, &h);
        // The tiled area starts at 0, 0 and has the size RoomRegion gives; the two ones stand
        // where the _ext form reads its scales from arguments 4 and 5.
        s->DrawTiled(frame, F(argc, args, 2), F(argc, args, 3), 1, 1, true, true, 0, 0, w, h, 0xFFFFFF,
                     Draw_GetAlpha());
    }
}

CL_BUILTIN(F_DrawSpriteTiledExt) {
    int32_t frame = 0;
    if (CSprite* s = DrawArgs(self, argc, args, &frame)) {
        float w = 0, h = 0;
        RoomRegion(&w, &h);
        s->DrawTiled(frame, F(argc, args, 2), F(argc, args, 3), F(argc, args, 4), F(argc, args, 5), true, true, 0, 0,
                     w, h, Col(argc, args, 6), F(argc, args, 7));
    }
}
