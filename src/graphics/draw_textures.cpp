// Textured quads of textures and texture-page entries into the primitive batch.
#include "graphics/draw_textures.h"

#include <algorithm>
#include <cmath>

#include "graphics/batch.h"
#include "graphics/draw_colour.h"
#include "graphics/graphics_state.h"
#include "graphics/matrices.h"
#include "graphics/slots.h"
#include "graphics/texture_device.h"
#include "graphics/texture_table.h"
#include "graphics/tpage.h"

namespace {

// Builds textured quads from table textures or from cropped texture-page entries and writes them
// to the primitive batch. The single-quad calls look up the texture, place four corners, derive
// texture coordinates and colours, and hand a Quad to Emit, which expands it to two triangles. The
// tiled calls write their vertices themselves, so that many copies can be worked out from one
// setup. Depth and the corner-marking switch are read from g_Graphics. The bool results report
// whether the request could be drawn at all; running out of batch memory still counts as success.
enum Corner { kTL = 0, kTR = 1, kBR = 2, kBL = 3 };

// One quad before it is split into triangles. The arrays are indexed by Corner, not by the order
// in which vertices are emitted.
struct Quad {
    float x[4], y[4];    // by corner
    uint32_t colour[4];  // by corner
    // The source is an upright rectangle even when the quad is turned, so four edges are enough
    // and U() and V() pick the right one for a corner.
    float uL, vT, uR, vB;
};

// Corner ids in the lowest bits of red (bit 16) and blue (bit 0).
uint32_t MarkCorner(uint32_t colour, int id) {
    // Both bits are cleared first so that the picture's own colour can't be read as an id. White
    // 0xFFFFFFFF becomes 0xFFFEFFFE for id 0 and 0xFFFFFFFE for id 2, a change of at most one
    // level in red and blue.
    colour &= ~0x00010001u;
    if (id & 1) colour |= 0x1;
    if (id & 2) colour |= 0x10000;
    return colour;
}

float U(const Quad& q, Corner c) { return (c == kTL || c == kBL) ? q.uL : q.uR; }
float V(const Quad& q, Corner c) { return (c == kTL || c == kTR) ? q.vT : q.vB; }

// Writes the quad in the given corner order; cornerIds maps corners to ids (null: no marking).
void Emit(GLTexture* texture, const Quad& q, const Corner (&order)[6], const int (*cornerIds)) {
    auto* v = static_cast<TexVertex*>(Graphics_AllocVerts(4, texture, kLayoutTextured, 6));
    // Without memory the quad is dropped, and the callers still return true.
    if (!v) return;
    float z = g_Graphics.view3D.depth2D;
    for (int i = 0; i < 6; ++i) {
        Corner c = order[i];
        uint32_t colour = q.colour[c];
        // Marking needs both a table from the caller and the global switch. The id belongs to the
        // corner, so a corner that appears in both triangles gets the same id twice.
        if (cornerIds && g_Graphics.drawCornerIds) colour = MarkCorner(colour, cornerIds[c]);
        v[i] = {q.x[c], q.y[c], z, colour, U(q, c), V(q, c)};
    }
}

// The orders differ in the diagonal shared by the two triangles: the standard one runs from top
// left to bottom right, the other two from top right to bottom left. This shows when corner
// colours differ, since colours blend within each triangle. All three wind the same way.
constexpr Corner kStandardOrder[6] = {kTL, kTR, kBR, kBR, kBL, kTL};
constexpr Corner kPartOrder[6] = {kTL, kTR, kBL, kTR, kBR, kBL};
constexpr Corner kTiledOrder[6] = {kBL, kTL, kTR, kTR, kBR, kBL};
constexpr int kStandardIds[4] = {0, 1, 2, 3};  // by corner TL, TR, BR, BL
// Ids for the tiled order count from its first vertex, the bottom left, so bottom left is 0 and
// top left is 1.
constexpr int kTiledIds[4] = {1, 2, 3, 0};

// Corners of the offsets (left, top)-(right, bottom) about (x, y), turned by angle when it passes
// the threshold.
void Place(Quad& q, float x, float y, float left, float top, float right, float bottom, float angle,
           float threshold) {
    const float dx[4] = {left, right, right, left};
    const float dy[4] = {top, top, bottom, bottom};
    // Small angles skip the sine and cosine, leaving upright quads with exact corner positions.
    // Callers that never turn pass angle 0.
    if (std::fabs(angle) < threshold) {
        for (int i = 0; i < 4; ++i) {
            q.x[i] = x + dx[i];
            q.y[i] = y + dy[i];
        }
        return;
    }
    double s = std::sin(static_cast<double>(angle)), c = std::cos(static_cast<double>(angle));
    for (int i = 0; i < 4; ++i) {
        // The angle is in radians and turns anticlockwise on a screen whose y grows downwards: an
        // offset of (10, 0) turned by a quarter circle lands at (0, -10), straight up.
        q.x[i] = static_cast<float>(x + dx[i] * c + dy[i] * s);
        q.y[i] = static_cast<float>(y - dx[i] * s + dy[i] * c);
    }
}

void AllColours(Quad& q, uint32_t colour) { std::fill(q.colour, q.colour + 4, colour); }

// Alpha byte: clamped to 0..255, then rounded to nearest (halves to even).
int32_t RoundedAlpha(float alpha) {
    // An alpha of 0.5 gives 127.5, which rounds to 128 here, where Colour_AlphaToByte truncates to
    // 127. Calls that use one or the other can therefore differ by one level.
    float a = std::clamp(alpha * 255.0f, 0.0f, 255.0f);
    return static_cast<int32_t>(std::nearbyint(a));
}

GLTexture* DeviceOf(const TextureEntry* e) { return GRTexture_DeviceTexture(e->texture); }

// A null entry yields a null texture, so the one check made by the callers covers both and must
// come before they read the entry.
TextureEntry* EntryTexture(const TPageEntry* entry) {
    return entry ? Texture_GetEntry(entry->texture) : nullptr;
}

// Writes the corrected size back into the entry itself, so the change outlasts the draw. A size of
// 0 would collapse the quad to nothing.
void FixTargetSize(TPageEntry* e) {
    if (e->targetWidth == 0) e->targetWidth = 1;
    if (e->targetHeight == 0) e->targetHeight = 1;
}

// Turns the entry's pixel rectangle on its page into texture coordinates. With sourceX 64,
// sourceWidth 32 and a texelWidth of 1/256, u runs from 0.25 to 0.375.
void SourceUV(Quad& q, const TPageEntry* e, const TextureEntry* t) {
    q.uL = e->sourceX * t->texelWidth;
    q.vT = e->sourceY * t->texelHeight;
    q.uR = (e->sourceX + e->sourceWidth) * t->texelWidth;
    q.vB = (e->sourceY + e->sourceHeight) * t->texelHeight;
}

// Clips a part given in frame pixels against the entry's cropped rectangle, moving the drawing
// position along the turned axes by whole pixels.
void ClipPart(const TPageEntry* e, float& left, float& top, float& width, float& height, float& x, float& y,
              float xscale, float yscale, double s, double c) {
    // The part starts in the margin that was cropped away, so the position moves on by the missing
    // strip and the part shrinks by it. With targetX 10, left 4, width 20, xscale 2 and no turn, d
    // is 6: x moves by 12, width becomes 14 and left becomes 0.
    if (e->targetX > left) {
        float d = e->targetX - left;
        x += std::trunc(static_cast<float>(d * c * xscale));
        y -= std::trunc(static_cast<float>(d * s * yscale));
        width -= d;
        left = 0;
    } else {
        // From here on left counts from the cropped image and not from the full frame: 15 with
        // targetX 10 becomes 5.
        left -= e->targetX;
    }
    if (e->targetY > top) {
        float d = e->targetY - top;
        // Downwards in the picture is (s, c) on the screen once turned, so a strip missing at the
        // top moves x as well as y.
        x += std::trunc(static_cast<float>(d * s * xscale));
        y += std::trunc(static_cast<float>(d * c * yscale));
        height -= d;
        top = 0;
    } else {
        top -= e->targetY;
    }
    width = std::min(width, static_cast<float>(e->targetWidth));
    height = std::min(height, static_cast<float>(e->targetHeight));
}

// x rounded to nearest (halves to even) and, when tiled, moved back to the first step at or before
// the region start.
int64_t FirstTile(float position, int64_t step, bool tiled, float regionStart) {
    // For position 70, step 32 and region start 100, the remainder 6 gives -26. The jump adds two
    // steps to reach 38, and the last loop adds one more to reach 70, whose tile covers 100.
    auto j = static_cast<int64_t>(std::nearbyint(position));
    if (!tiled) return j;
    int64_t r = j % step;
    // The remainder keeps the sign of j, so this puts the start above -step and at most 0 for
    // either sign.
    j = r > 0 ? r - step : r;
    // Whole steps at once up to the region, then one at a time for the last.
    double gap = static_cast<double>(regionStart) - static_cast<double>(j + step);
    if (gap > 0) j += static_cast<int64_t>(gap / static_cast<double>(step)) * step;
    while (static_cast<float>(j + step) < regionStart) j += step;
    return j;
}

}  // namespace

bool Texture_DrawQuad(int32_t id, float x, float y) {
    TextureEntry* t = Texture_GetEntry(id);
    if (!t) return false;
    Quad q;
    // With no origin and no scale, (x, y) is the top left corner.
    Place(q, x, y, 0, 0, t->width, t->height, 0, 1.0f);
    q.uL = q.vT = 0;
    q.uR = t->width * t->texelWidth;
    q.vB = t->height * t->texelHeight;
    // White leaves the texture's own colours as they are; the draw state gives its alpha but not
    // its colour.
    AllColours(q, static_cast<uint32_t>(std::clamp(static_cast<int32_t>(Draw_GetAlpha() * 255.0f), 0, 255)) << 24 |
                      0xFFFFFFu);
    Emit(DeviceOf(t), q, kStandardOrder, kStandardIds);
    return true;
}

bool Texture_DrawExt(int32_t id, float xorig, float yorig, float x, float y, float xscale, float yscale, float angle,
                     uint32_t colour, float alpha) {
    TextureEntry* t = Texture_GetEntry(id);
    if (!t) return false;
    // A texture without a size is treated as 8 by 8, and this is stored in the table entry, so
    // later draws see it too. The texel size of 0.125 matches it, making 8 x 0.125 cover the full
    // range.
    if (t->width == 0 || t->height == 0) {
        t->width = t->height = 8;
        t->texelWidth = t->texelHeight = 0.125f;
    }
    // Puts the origin point of the texture at (x, y), where the turn is also centred. With xorig
    // 16 and xscale 2 the left edge lies 32 to the left.
    float left = -xscale * xorig, top = -yscale * yorig;
    Quad q;
    Place(q, x, y, left, top, left + xscale * t->width, top + yscale * t->height, angle, 0.001f);
    q.uL = q.vT = 0;
    q.uR = t->width * t->texelWidth;
    q.vB = t->height * t->texelHeight;
    AllColours(q, Colour_ToARGB(colour, alpha));
    // The null table means these quads are never marked, whatever the global switch says.
    Emit(DeviceOf(t), q, kStandardOrder, nullptr);
    return true;
}

bool Texture_DrawPartExt(int32_t id, float left, float top, float width, float height, float x, float y, float xscale,
                         float yscale, float angle, uint32_t colour, float alpha) {
    TextureEntry* t = Texture_GetEntry(id);
    if (!t) return false;
    Quad q;
    // The part's own top left corner sits at (x, y) and is the point it turns about.
    Place(q, x, y, 0, 0, width * xscale, height * yscale, angle, 0.001f);
    // The part is not clipped to the texture: one that reaches past an edge gets coordinates
    // beyond the texture's range.
    q.uL = left * t->texelWidth;
    q.vT = top * t->texelHeight;
    q.uR = (left + width) * t->texelWidth;
    q.vB = (top + height) * t->texelHeight;
    AllColours(q, Colour_ToARGB(colour, alpha));
    Emit(DeviceOf(t), q, kStandardOrder, nullptr);
    return true;
}

bool Texture_DrawGeneral(int32_t id, float left, float top, float width, float height, float x, float y, float xscale,
                         float yscale, float angle, uint32_t colourTL, uint32_t colourTR, uint32_t colourBR,
                         uint32_t colourBL, float alpha) {
    TextureEntry* t = Texture_GetEntry(id);
    if (!t) return false;
    Quad q;
    Place(q, x, y, 0, 0, width * xscale, height * yscale, angle, 0.01f);
    q.uL = left * t->texelWidth;
    q.vT = top * t->texelHeight;
    q.uR = (left + width) * t->texelWidth;
    q.vB = (top + height) * t->texelHeight;
    // One alpha serves all four corners; the colours may differ, and blend across the quad.
    int32_t a = Colour_AlphaToByte(alpha);
    q.colour[kTL] = Colour_PackARGB(colourTL, a);
    q.colour[kTR] = Colour_PackARGB(colourTR, a);
    q.colour[kBR] = Colour_PackARGB(colourBR, a);
    q.colour[kBL] = Colour_PackARGB(colourBL, a);
    Emit(DeviceOf(t), q, kStandardOrder, nullptr);
    return true;
}

bool Texture_DrawTiled(int32_t id, float xorig, float yorig, float x, float y, float xscale, float yscale, bool htiled,
                       bool vtiled, float regionLeft, float regionTop, float regionWidth, float regionHeight,
                       uint32_t colour, float alpha) {
    TextureEntry* t = Texture_GetEntry(id);
    if (!t) return false;
    // Tiles advance by whole pixels but are drawn at their full scaled size. A 10-pixel texture at
    // scale 1.25 steps by 12 while each tile is 12.5 wide, so neighbours overlap slightly instead
    // of leaving a gap.
    auto stepX = static_cast<int64_t>(std::trunc(t->width * xscale));
    auto stepY = static_cast<int64_t>(std::trunc(t->height * yscale));
    // A step of 0 would keep the loops below from ever advancing, and a negative one would run
    // away from the region's end.
    if (stepX <= 0 || stepY <= 0) return false;
    uint32_t argb = Colour_PackARGB(colour, RoundedAlpha(alpha));
    float left = -xscale * xorig, right = left + t->width * xscale;
    float top = -yscale * yorig, bottom = top + t->height * yscale;
    float uR = t->width * t->texelWidth, vB = t->height * t->texelHeight;
    GLTexture* device = DeviceOf(t);
    float z = g_Graphics.view3D.depth2D;
    float regionRight = regionLeft + regionWidth, regionBottom = regionTop + regionHeight;
    // An axis that isn't tiled starts at the rounded position and leaves its loop after one pass.
    // Tiles are tested by position alone and written whole, so those at the borders can reach
    // outside the region.
    for (int64_t j = FirstTile(x, stepX, htiled, regionLeft); static_cast<float>(j) < regionRight; j += stepX) {
        for (int64_t r = FirstTile(y, stepY, vtiled, regionTop); static_cast<float>(r) < regionBottom; r += stepY) {
            auto* v = static_cast<TexVertex*>(Graphics_AllocVerts(6, device, kLayoutTextured, 4));
            // Tiles written before this point stay in the batch.
            if (!v) return true;
            auto fx = static_cast<float>(j), fy = static_cast<float>(r);
            v[0] = {fx + left, fy + top, z, argb, 0, 0};
            v[1] = {fx + right, fy + top, z, argb, uR, 0};
            v[2] = {fx + right, fy + bottom, z, argb, uR, vB};
            v[3] = {fx + left, fy + bottom, z, argb, 0, vB};
            if (!vtiled) break;
        }
        if (!htiled) break;
    }
    return true;
}

bool TPageEntry_Draw(TPageEntry* e, float x, float y) {
    TextureEntry* t = EntryTexture(e);
    if (!t) return false;
    FixTargetSize(e);
    Quad q;
    // (x, y) is the top left of the uncropped frame; the target offset moves the quad to where the
    // cropped image sits in it.
    float left = e->targetX, top = e->targetY;
    Place(q, x, y, left, top, left + e->targetWidth, top + e->targetHeight, 0, 1.0f);
    SourceUV(q, e, t);
    AllColours(q, Colour_ToARGB(0xFFFFFF, Draw_GetAlpha()));
    Emit(DeviceOf(t), q, kStandardOrder, kStandardIds);
    return true;
}

bool TPageEntry_DrawPos(TPageEntry* e, float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4,
                        uint32_t colour, float alpha) {
    TextureEntry* t = EntryTexture(e);
    if (!t) return false;
    Quad q;
    // The caller's corners run clockwise from the top left and are used as given, so neither the
    // crop offset nor the target size plays a part.
    q.x[kTL] = x1, q.y[kTL] = y1;
    q.x[kTR] = x2, q.y[kTR] = y2;
    q.x[kBR] = x3, q.y[kBR] = y3;
    q.x[kBL] = x4, q.y[kBL] = y4;
    SourceUV(q, e, t);
    AllColours(q, Colour_ToARGB(colour, alpha));
    Emit(DeviceOf(t), q, kStandardOrder, kStandardIds);
    return true;
}

bool TPageEntry_DrawExt(TPageEntry* e, float xorig, float yorig, float x, float y, float xscale, float yscale,
                        float angle, uint32_t colour, float alpha) {
    TextureEntry* t = EntryTexture(e);
    if (!t) return false;
    FixTargetSize(e);
    // The crop offset and the origin are combined before scaling, so the turn stays centred on the
    // frame's origin. With targetX 4, xorig 16 and xscale 2, left is -24.
    float left = (e->targetX - xorig) * xscale, top = (e->targetY - yorig) * yscale;
    Quad q;
    Place(q, x, y, left, top, left + xscale * e->targetWidth, top + yscale * e->targetHeight, angle, 0.001f);
    SourceUV(q, e, t);
    AllColours(q, Colour_ToARGB(colour, alpha));
    Emit(DeviceOf(t), q, kStandardOrder, kStandardIds);
    return true;
}

bool TPageEntry_DrawPartExt(TPageEntry* e, float left, float top, float width, float height, float x, float y,
                            float xscale, float yscale, float angle, uint32_t colour, float alpha) {
    TextureEntry* t = EntryTexture(e);
    if (!t) return false;
    double s = std::sin(static_cast<double>(angle)), c = std::cos(static_cast<double>(angle));
    // Changes the part's rectangle and the position in place, so it has to run before Place and
    // before the texture coordinates are worked out.
    ClipPart(e, left, top, width, height, x, y, xscale, yscale, s, c);
    Quad q;
    Place(q, x, y, 0, 0, width * xscale, height * yscale, angle, 0.001f);
    // Source pixels per target pixel, for an image stored on the page at another size. With a
    // sourceWidth of 32 for a targetWidth of 64 the ratio is 0.5, so a part starting 10 pixels in
    // is read from 5 pixels in.
    float rx = static_cast<float>(e->sourceWidth) / e->targetWidth;
    float ry = static_cast<float>(e->sourceHeight) / e->targetHeight;
    q.uL = (e->sourceX + rx * left) * t->texelWidth;
    q.vT = (e->sourceY + ry * top) * t->texelHeight;
    q.uR = (e->sourceX + rx * left + rx * width) * t->texelWidth;
    q.vB = (e->sourceY + ry * top + ry * height) * t->texelHeight;
    AllColours(q, Colour_ToARGB(colour, alpha));
    Emit(DeviceOf(t), q, kPartOrder, kStandardIds);
    return true;
}

bool TPageEntry_DrawGeneral(TPageEntry* e, float left, float top, float width, float height, float x, float y,
                            float xscale, float yscale, float angle, uint32_t colourTL, uint32_t colourTR,
                            uint32_t colourBR, uint32_t colourBL, float alpha) {
    TextureEntry* t = EntryTexture(e);
    if (!t) return false;
    int32_t a = RoundedAlpha(alpha);
    uint32_t colours[4] = {Colour_PackARGB(colourTL, a), Colour_PackARGB(colourTR, a), Colour_PackARGB(colourBR, a),
                           Colour_PackARGB(colourBL, a)};
    if (g_Graphics.drawCornerIds) {
        // Marks the colours here because Texture_EmitQuad passes no id table to Emit.
        for (int i = 0; i < 4; ++i) colours[i] = MarkCorner(colours[i], kStandardIds[i]);
    }
    double s = std::sin(static_cast<double>(angle)), c = std::cos(static_cast<double>(angle));
    ClipPart(e, left, top, width, height, x, y, xscale, yscale, s, c);
    Quad q;
    Place(q, x, y, 0, 0, width * xscale, height * yscale, angle, 0.01f);
    Texture_EmitQuad(t->texture, q.x[kTL], q.y[kTL], q.x[kTR], q.y[kTR], q.x[kBR], q.y[kBR], q.x[kBL], q.y[kBL],
                     (e->sourceX + left) * t->texelWidth, (e->sourceY + top) * t->texelHeight,
                     (e->sourceX + left + width) * t->texelWidth, (e->sourceY + top + height) * t->texelHeight,
                     colours[kTL], colours[kTR], colours[kBR], colours[kBL]);
    return true;
}

namespace {

// Tiles the entry over the area (left, top, width, height) from the anchor (x, y).
bool DrawEntryTiled(TPageEntry* e, float xorig, float yorig, float x, float y, float xscale, float yscale, bool htiled,
                    bool vtiled, double areaLeft, double areaTop, double vw, double vh, uint32_t colour, float alpha) {
    // This also turns away negative scales, so the tile steps below are positive.
    if (xscale < 0.0001f || yscale < 0.0001f) return false;
    TextureEntry* t = EntryTexture(e);
    if (!t) return false;
    // With neither axis tiled this is one ordinary draw, and the area is ignored.
    if (!htiled && !vtiled) return TPageEntry_DrawExt(e, xorig, yorig, x, y, xscale, yscale, 0, colour, alpha);
    // The step is the full frame, not the cropped image, so the cropped margins stay as gaps
    // between the copies.
    double fw = static_cast<double>(e->fullWidth) * xscale, fh = static_cast<double>(e->fullHeight) * yscale;
    if (fw <= 0 || fh <= 0) return false;
    if (vw < 0 || vh < 0) return true;
    // Counts straight from the view size: the covered width divided by the step again could land
    // one short in floating point.
    int64_t nx = htiled ? static_cast<int64_t>(std::trunc((vw + fw - 1) / fw)) + 2 : 1;
    int64_t ny = vtiled ? static_cast<int64_t>(std::trunc((vh + fh - 1) / fh)) + 2 : 1;
    // An empty area with a step below one can give a negative count: width 0 and step 0.25 make -3
    // + 2 = -1. Stopping here also keeps perRow, a divisor further down, from being 0 or less on
    // account of nx.
    if (nx <= 0 || ny <= 0) return true;
    // Keeps the anchor's phase but begins before the area. With x = 100, a step of 64 and the area
    // at 0, the remainder 36 gives a start of -28, and twelve columns then reach 740.
    double startX = htiled ? std::fmod(x - areaLeft, fw) + areaLeft - fw : x;
    double startY = vtiled ? std::fmod(y - areaTop, fh) + areaTop - fh : y;
    Quad q;
    SourceUV(q, e, t);
    AllColours(q, Colour_ToARGB(colour, alpha));
    GLTexture* device = DeviceOf(t);
    float z = g_Graphics.view3D.depth2D;
    double qw = e->targetWidth * static_cast<double>(xscale), qh = e->targetHeight * static_cast<double>(yscale);
    // Whole rows per allocation while a row fits the batch; a row wider than the batch goes in pieces.
    const int64_t maxQuads = Graphics_GetMaxBatchVerts() / 6;
    const int64_t perRow = std::min(nx, maxQuads);
    // With room for 1000 quads and 300 columns, three rows share an allocation of 900 quads. The
    // lower limit of 1 keeps the count from falling to zero.
    const int64_t rowsPerChunk = std::max<int64_t>(1, maxQuads / perRow);
    TexVertex* v = nullptr;
    int64_t left = 0;  // quads left in the current allocation
    for (int64_t row = 0; row < ny; ++row) {
        // Each row is worked out from its index instead of by adding to the last one, so rounding
        // errors don't build up over a long run.
        auto y0 = static_cast<float>(startY + static_cast<double>(row) * fh + e->targetY * static_cast<double>(yscale));
        auto y1 = static_cast<float>(y0 + qh);
        for (int64_t col = 0; col < nx; ++col) {
            if (left == 0) {
                // The request matches exactly what will be written: it stops at the last row, or
                // at the end of the current row when rows go in pieces. No allocation is left
                // partly filled.
                int64_t quads = nx <= maxQuads ? std::min(rowsPerChunk, ny - row) * nx : std::min(maxQuads, nx - col);
                v = static_cast<TexVertex*>(Graphics_AllocVerts(4, device, kLayoutTextured, static_cast<int32_t>(quads * 6)));
                if (!v) return true;
                left = quads;
            }
            auto x0 = static_cast<float>(startX + static_cast<double>(col) * fw + e->targetX * static_cast<double>(xscale));
            auto x1 = static_cast<float>(x0 + qw);
            const float cx[4] = {x0, x1, x1, x0}, cy[4] = {y0, y0, y1, y1};  // TL, TR, BR, BL
            for (int i = 0; i < 6; ++i) {
                Corner c = kTiledOrder[i];
                // The mark goes on a copy, so the colours in q stay unmarked for the next tile.
                uint32_t colourC = g_Graphics.drawCornerIds ? MarkCorner(q.colour[c], kTiledIds[c]) : q.colour[c];
                *v++ = {cx[c], cy[c], z, colourC, U(q, c), V(q, c)};
            }
            // Reaching 0 makes the next quad ask for new memory, since v then points just past the
            // current block.
            --left;
        }
    }
    return true;
}

}  // namespace

// Tiles over the current view, read from the shared view bounds on each call, so the view has to
// be set before this runs.
bool TPageEntry_DrawTiled(TPageEntry* e, float xorig, float yorig, float x, float y, float xscale, float yscale,
                          bool htiled, bool vtiled, uint32_t colour, float alpha) {
    const ViewBounds& view = g_Graphics.viewBounds;
    return DrawEntryTiled(e, xorig, yorig, x, y, xscale, yscale, htiled, vtiled, view.viewLeft, view.viewTop,
                          static_cast<double>(view.viewRight) - view.viewLeft,
                          static_cast<double>(view.viewBottom) - view.viewTop, colour, alpha);
}

// Tiles over a region given by the caller instead of the view. The region decides which copies are
// made but doesn't cut them, so border tiles can extend beyond it.
bool TPageEntry_DrawTiled(TPageEntry* e, float xorig, float yorig, float x, float y, float xscale, float yscale,
                          bool htiled, bool vtiled, float regionLeft, float regionTop, float regionWidth,
                          float regionHeight, uint32_t colour, float alpha) {
    return DrawEntryTiled(e, xorig, yorig, x, y, xscale, yscale, htiled, vtiled, regionLeft, regionTop, regionWidth,
                          regionHeight, colour, alpha);
}

// Emits a quad whose corners, texture coordinates and colours the caller has already worked out.
// The colours must be device colours, alpha included, and any corner marks must already be in
// them.
void Texture_EmitQuad(GRTexture* texture, float xTL, float yTL, float xTR, float yTR, float xBR, float yBR, float xBL,
                      float yBL, float uL, float vT, float uR, float vB, uint32_t colourTL, uint32_t colourTR,
                      uint32_t colourBR, uint32_t colourBL) {
    Quad q;
    q.x[kTL] = xTL, q.y[kTL] = yTL;
    q.x[kTR] = xTR, q.y[kTR] = yTR;
    q.x[kBR] = xBR, q.y[kBR] = yBR;
    q.x[kBL] = xBL, q.y[kBL] = yBL;
    q.uL = uL, q.vT = vT, q.uR = uR, q.vB = vB;
    q.colour[kTL] = colourTL, q.colour[kTR] = colourTR, q.colour[kBR] = colourBR, q.colour[kBL] = colourBL;
    Emit(GRTexture_DeviceTexture(texture), q, kStandardOrder, nullptr);
}
