// Sprite drawing: frame choice, culling and the hand-over of bitmap frames to the quad drawers.
// Vector frames go to the vector drawer, skeleton frames to the skeleton drawer.
#include "assets/sprite_draw.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "assets/assets_state.h"
#include "assets/sprite.h"
#include "assets/sprite_list.h"
#include "graphics/draw_textures.h"
#include "graphics/graphics_state.h"
#include "graphics/matrices.h"
#include "graphics/profile_section.h"
#include "graphics/surface.h"
#include "platform/console.h"
#include "platform/pi.h"
#include "script/instance.h"
#include "skeleton/skeleton_sprite.h"

namespace {

// Every draw operation here returns early when frameCount is zero or less, because the wrap
// divides by it, then brings any frame number into 0..frameCount-1: with 4 frames, -1 % 4 is -1
// and becomes 3. Draw, DrawSimple and DrawGeneral next test a scaled cullRadius against the view.
// After that the sprite kind decides the route. A bitmap frame is drawn from its page entry when
// the sprite has a frame table and from its texture number when it has none, and a false result
// from either drawer is reported on the console. Instance_DrawSelf sits on top and records which
// instance is drawing while Draw runs.
int32_t WrapFrame(int32_t frame, int32_t count) {
    int32_t f = frame % count;
    return f < 0 ? f + count : f;
}

// The culling test against the rectangle visible through the current matrices.
bool Visible(float x, float y, double rx, double ry) {
    const ViewBounds& b = g_Graphics.viewBounds;
    // b refers to the shared bounds rather than to a copy, so the test below sees what the update
    // writes there.
    if (b.outOfDate) Graphics_UpdateViewBounds();
    const double dx = x, dy = y;
    // Touching an edge still counts as visible: with cullLeft 0 and x -10, a radius of 10 passes
    // and a radius of 9 is culled. A NaN position fails the comparisons and is culled too.
    return b.cullLeft - dx <= rx && dx - b.cullRight <= rx && b.cullTop - dy <= ry && dy - b.cullBottom <= ry;
}

// This flag switches the culling test off in the three operations that have one.
bool CullingOff() { return g_Graphics.view3D.viewCullingOff; }
// Slot 0 holds -1 while no surface is set. DrawSimple and DrawGeneral skip culling when one is
// set.
bool DrawingToSurface() { return Surface_SlotSurface(0) != -1; }

// Sprite_BindPageEntries fills this table for sprites from the data file. An empty table sends
// drawing to the textures list instead.
bool HasFrameTable(const CSprite& s) { return !s.frames.empty(); }

// The table's own size is checked, not frameCount, so a shorter table yields null instead of a
// read past its end. A slot inside the table can be null as well, when the file gave that frame no
// offset.
TPageEntry* FrameEntry(const CSprite& s, int32_t frame) {
    return static_cast<size_t>(frame) < s.frames.size() ? s.frames[static_cast<size_t>(frame)] : nullptr;
}

// The counterpart of FrameEntry for sprites without a frame table; -1 stands for a frame that has
// no texture.
int32_t FrameTexture(const CSprite& s, int32_t frame) {
    return static_cast<size_t>(frame) < s.textures.size() ? s.textures[static_cast<size_t>(frame)] : -1;
}

// The name pointer is set when the sprite is stored in the sprite table, so a sprite that was
// never stored may have none, and %s must not be given null.
void ReportFailure(const CSprite& s) {
    DebugConsole->Output("Error attempting to draw sprite %s\n", s.name ? s.name : "<undefined>");
}

// The start of the first tile at or before `start`, for tiles of size `step` that line up with `anchor`.
float TileStart(float anchor, float start, float step) {
    // Written as a negation so that a NaN step is refused along with zero and negative ones.
    if (!(step > 0)) return anchor;
    // The fractional part of q is the distance from start to the next tile edge, in tiles. With
    // anchor 10, start 0 and step 32, q is 0.3125, first is 10 and then -22, so tiles begin at -22
    // and 10. An anchor left of start works too: -10 gives q -0.3125, fraction 0.6875, first 22
    // and then -10.
    const float q = (anchor - start) / step;
    float first = (q - std::floor(q)) * step;
    // When an edge falls exactly on start, first is 0 and stays, since no earlier tile is needed.
    if (first > 0) first -= step;
    return start + first;
}

// Vector frames tiled across the region: each copy is drawn by the vector drawer, lined up with the anchor
// (x, y); in a direction that is not tiled the single copy stays at the anchor.
void DrawVectorTiled(CSprite& s, int32_t frame, float x, float y, float xscale, float yscale, bool htiled,
                     bool vtiled, float regionLeft, float regionTop, float regionWidth, float regionHeight,
                     uint32_t colour, float alpha) {
    // A zero scale would give tiles of no size, with no step to repeat them by.
    if (xscale == 0 || yscale == 0) return;
    // The size uses the absolute scale, because mirrored tiles must still advance by a positive
    // step.
    const float tw = std::fabs(xscale) * static_cast<float>(s.width), th = std::fabs(yscale) * static_cast<float>(s.height);
    const auto xo = static_cast<float>(s.originX), yo = static_cast<float>(s.originY);
    // Where the tile's drawn box starts relative to the point handed to the drawer.
    float ox = xo * xscale, oy = yo * yscale;
    // A mirrored tile extends to the other side of its origin. With width 32, origin 8 and scale
    // -1, ox is -8 + 32 = 24, so the box runs from x - 24 to x + 8.
    if (xscale < 0) ox += tw;
    if (yscale < 0) oy += th;
    const float left = htiled ? TileStart(x - ox, regionLeft, tw) : x - ox;
    const float top = vtiled ? TileStart(y - oy, regionTop, th) : y - oy;
    // One more than the rounded-up count, because the first tile may start almost a whole step
    // before the region. A region of 100 with tiles of 32 needs 4 + 1: four tiles starting at -31
    // would end at 97.
    const double columns = htiled && tw > 0 ? std::ceil(static_cast<double>(regionWidth) / tw) + 1 : 1;
    const double rows = vtiled && th > 0 ? std::ceil(static_cast<double>(regionHeight) / th) + 1 : 1;
    // Stops on NaN, on a region whose size leaves no tile, and above a million copies. The limit
    // also keeps both counts within int32 for the casts below.
    if (!(columns >= 1 && rows >= 1 && columns * rows <= 1e6)) return;
    for (int32_t i = 0; i < static_cast<int32_t>(rows); ++i) {
        for (int32_t j = 0; j < static_cast<int32_t>(columns); ++j) {
            // left and top are corners of the drawn box, so ox and oy are added back to get the
            // point where the drawer puts the origin.
            s.DrawVector(frame, xo, yo, ox + left + static_cast<float>(j) * tw, oy + top + static_cast<float>(i) * th,
                         xscale, yscale, 0, colour, alpha);
        }
    }
}

}  // namespace

void CSprite::Draw(int32_t frame, float x, float y, float xscale, float yscale, float angle, uint32_t colour,
                   float alpha) {
    ProfileSection section(profile_section::kSpriteDraw);
    if (frameCount <= 0) return;
    const int32_t f = WrapFrame(frame, frameCount);
    // Skeleton sprites are never culled here, and neither is anything in 3D mode.
    if (!g_Graphics.view3D.mode3D && !CullingOff() && kind != SPRITE_SKELETON) {
        // The larger scaled radius serves both directions, since rotation can turn the long side
        // either way. A cullRadius of 20 with scales 3 and 1 is tested as 60 across and 60 down.
        // The absolute value keeps mirrored sprites from getting a negative radius.
        const double r = std::max(std::fabs(static_cast<double>(cullRadius * xscale)),
                                  std::fabs(static_cast<double>(cullRadius * yscale)));
        if (!Visible(x, y, r, r)) return;
    }
    if (kind == SPRITE_VECTOR) {
        DrawVector(f, static_cast<float>(originX), static_cast<float>(originY), x, y, xscale, yscale, angle, colour,
                   alpha);
        return;
    }
    if (kind == SPRITE_SKELETON) {
        // A missing or invalid skeleton draws nothing and is not reported.
        if (CSkeletonSprite* s = GetSkeleton(); s && s->IsValid()) s->Draw(f, x, y, xscale, yscale, angle, colour, alpha);
        return;
    }
    if (kind != SPRITE_BITMAP) return;
    // The bitmap drawers get radians, while the vector and skeleton drawers above get the angle
    // unchanged: 90 becomes about 1.5708 here.
    const float radians = angle * kPiFloat / 180.0f;
    const auto xo = static_cast<float>(originX), yo = static_cast<float>(originY);
    const bool drawn = HasFrameTable(*this)
                           ? TPageEntry_DrawExt(FrameEntry(*this, f), xo, yo, x, y, xscale, yscale, radians, colour, alpha)
                           : Texture_DrawExt(FrameTexture(*this, f), xo, yo, x, y, xscale, yscale, radians, colour, alpha);
    if (!drawn) ReportFailure(*this);
}

void CSprite::DrawSimple(int32_t frame, float x, float y) {
    ProfileSection section(profile_section::kSpriteDrawSimple);
    if (frameCount <= 0) return;
    const int32_t f = WrapFrame(frame, frameCount);
    // Unlike Draw, this looks at whether a surface is the target and not at 3D mode. The scale is
    // 1, so cullRadius goes in as it is.
    if (!DrawingToSurface() && !CullingOff() && kind != SPRITE_SKELETON) {
        if (!Visible(x, y, cullRadius, cullRadius)) return;
    }
    // Vector and skeleton frames draw opaque white; only bitmap frames take the draw alpha.
    if (kind == SPRITE_VECTOR) {
        DrawVector(f, static_cast<float>(originX), static_cast<float>(originY), x, y, 1, 1, 0, 0xFFFFFF, 1);
        return;
    }
    if (kind == SPRITE_SKELETON) {
        if (CSkeletonSprite* s = GetSkeleton(); s && s->IsValid()) s->Draw(f, x, y, 1, 1, 0, 0xFFFFFF, 1);
        return;
    }
    if (kind != SPRITE_BITMAP) return;
    // These drawers take no origin, so it is subtracted here: at (100, 50) with origin (16, 16)
    // the quad starts at (84, 34).
    const float left = x - static_cast<float>(originX), top = y - static_cast<float>(originY);
    const bool drawn =
        HasFrameTable(*this) ? TPageEntry_Draw(FrameEntry(*this, f), left, top) : Texture_DrawQuad(FrameTexture(*this, f), left, top);
    if (!drawn) ReportFailure(*this);
}

void CSprite::DrawPart(int32_t frame, float left, float top, float width, float height, float x, float y,
                       float xscale, float yscale, uint32_t colour, float alpha) {
    // Vector and skeleton sprites have no partial drawing and are skipped without a report.
    // Nothing is culled, and the sprite's origin is not applied: x and y go to the drawer as
    // given.
    if (frameCount <= 0 || kind != SPRITE_BITMAP) return;
    const int32_t f = WrapFrame(frame, frameCount);
    const bool drawn =
        HasFrameTable(*this)
            ? TPageEntry_DrawPartExt(FrameEntry(*this, f), left, top, width, height, x, y, xscale, yscale, 0, colour, alpha)
            : Texture_DrawPartExt(FrameTexture(*this, f), left, top, width, height, x, y, xscale, yscale, 0, colour, alpha);
    if (!drawn) ReportFailure(*this);
}

void CSprite::DrawGeneral(int32_t frame, float left, float top, float width, float height, float x, float y,
                          float xscale, float yscale, float angle, uint32_t colour1, uint32_t colour2,
                          uint32_t colour3, uint32_t colour4, float alpha) {
    if (frameCount <= 0 || kind != SPRITE_BITMAP) return;
    const int32_t f = WrapFrame(frame, frameCount);
    if (!DrawingToSurface() && !CullingOff()) {
        if (!Visible(x, y, std::fabs(static_cast<double>(cullRadius * xscale)),
                     std::fabs(static_cast<double>(cullRadius * yscale))))
            return;
    }
    const float radians = angle * kPiFloat / 180.0f;
    const bool drawn = HasFrameTable(*this)
                           ? TPageEntry_DrawGeneral(FrameEntry(*this, f), left, top, width, height, x, y, xscale, yscale,
                                                    radians, colour1, colour2, colour3, colour4, alpha)
                           : Texture_DrawGeneral(FrameTexture(*this, f), left, top, width, height, x, y, xscale, yscale,
                                                 radians, colour1, colour2, colour3, colour4, alpha);
    if (!drawn) ReportFailure(*this);
}

void CSprite::DrawStretched(int32_t frame, float x, float y, float w, float h, uint32_t colour, float alpha) {
    // Rejects empty targets and also sprites without a size, which would be divided by two lines
    // down.
    if (frameCount <= 0 || w <= 0 || h <= 0 || width <= 0 || height <= 0) return;
    const int32_t f = WrapFrame(frame, frameCount);
    // The scale that makes the whole frame fill the target: a 32 wide sprite stretched to 64 gets
    // xscale 2.
    const float xscale = w / static_cast<float>(width), yscale = h / static_cast<float>(height);
    if (kind == SPRITE_VECTOR) {
        // Origin 0, 0 replaces the sprite's own, so the frame's top left corner lands on (x, y).
        // The bitmap call below does the same.
        DrawVector(f, 0, 0, x, y, xscale, yscale, 0, colour, alpha);
        return;
    }
    if (kind != SPRITE_BITMAP) return;
    const bool drawn = HasFrameTable(*this)
                           ? TPageEntry_DrawExt(FrameEntry(*this, f), 0, 0, x, y, xscale, yscale, 0, colour, alpha)
                           : Texture_DrawExt(FrameTexture(*this, f), 0, 0, x, y, xscale, yscale, 0, colour, alpha);
    if (!drawn) ReportFailure(*this);
}

void CSprite::DrawTiled(int32_t frame, float x, float y, float xscale, float yscale, bool htiled, bool vtiled,
                        float regionLeft, float regionTop, float regionWidth, float regionHeight, uint32_t colour,
                        float alpha) {
    if (frameCount <= 0) return;
    const int32_t f = WrapFrame(frame, frameCount);
    // Vector tiles are placed one by one in this file, whereas a bitmap hands the whole region to
    // its drawer in one call.
    if (kind == SPRITE_VECTOR) {
        DrawVectorTiled(*this, f, x, y, xscale, yscale, htiled, vtiled, regionLeft, regionTop, regionWidth,
                        regionHeight, colour, alpha);
        return;
    }
    if (kind != SPRITE_BITMAP) return;
    const auto xo = static_cast<float>(originX), yo = static_cast<float>(originY);
    const bool drawn = HasFrameTable(*this)
                           ? TPageEntry_DrawTiled(FrameEntry(*this, f), xo, yo, x, y, xscale, yscale, htiled, vtiled,
                                                  regionLeft, regionTop, regionWidth, regionHeight, colour, alpha)
                           : Texture_DrawTiled(FrameTexture(*this, f), xo, yo, x, y, xscale, yscale, htiled, vtiled,
                                               regionLeft, regionTop, regionWidth, regionHeight, colour, alpha);
    if (!drawn) ReportFailure(*this);
}

void CSprite::DrawPos(int32_t frame, float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4,
                      uint32_t colour, float alpha) {
    // Works from page entries alone: a sprite that has textures but no frame table is skipped
    // without a report.
    if (frameCount <= 0 || kind != SPRITE_BITMAP || !HasFrameTable(*this)) return;
    const int32_t f = WrapFrame(frame, frameCount);
    if (!TPageEntry_DrawPos(FrameEntry(*this, f), x1, y1, x2, y2, x3, y3, x4, y4, colour, alpha)) ReportFailure(*this);
}

int32_t Sprite_FrameOfImageIndex(float imageIndex) {
    // Rounds down rather than towards zero, so -0.5 becomes -1, which WrapFrame turns into the
    // last frame.
    const double f = std::floor(static_cast<double>(imageIndex));
    // Tested before the cast, because converting an out-of-range value to int32 is undefined. In
    // double both limits are exact, whereas a float would round INT32_MAX up to 2147483648.
    if (!(f >= INT32_MIN && f <= INT32_MAX)) return 0;
    return static_cast<int32_t>(f);
}

CInstance* Sprite_DrawnInstance() { return g_Assets.sprites.drawnInstance; }

// Overwrites the one shared record without saving it, so a caller that may be nested has to keep
// the old value and put it back, as Instance_DrawSelf does.
void Sprite_SetDrawnInstance(CInstance* instance) { g_Assets.sprites.drawnInstance = instance; }

bool Instance_DrawSelf(CInstance* instance) {
    CSprite* sprite = Sprite_Get(instance->i_spriteindex);
    // Returns before the record is touched, so there is nothing to restore.
    if (!sprite) return false;
    // draw_self may run inside another instance's drawing (from its animation update event): the outer
    // record comes back afterwards.
    CInstance* outer = Sprite_DrawnInstance();
    Sprite_SetDrawnInstance(instance);
    sprite->Draw(Sprite_FrameOfImageIndex(instance->i_imageindex), instance->i_x, instance->i_y,
                 instance->i_imagescalex, instance->i_imagescaley, instance->i_imageangle, instance->i_imageblend,
                 instance->i_imagealpha);
    Sprite_SetDrawnInstance(outer);
    // True means the sprite exists, not that pixels appeared: Draw may have culled it or reported
    // a failure.
    return true;
}
