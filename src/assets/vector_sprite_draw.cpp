// Vector sprite drawing: a frame's display list through the stencil (clipping masks count up where
// they cover, entries draw where every active mask does), each shape's triangles with optional
// anti-aliasing fringes.
#include <algorithm>
#include <cmath>
#include <vector>

#include "assets/sprite.h"
#include "assets/vector_sprite.h"
#include "graphics/batch.h"
#include "graphics/device_state.h"
#include "graphics/draw_colour.h"
#include "graphics/draw_textures.h"
#include "graphics/graphics_state.h"
#include "graphics/matrices.h"
#include "graphics/render_state.h"
#include "graphics/shader.h"
#include "graphics/texture_device.h"

namespace {

// Turns one frame of a vector sprite into batched triangles. DrawVector picks the frame, builds
// the transform and colour factors, and walks the display list, passing each entry to
// DrawVectorEntry, which resolves fill and line styles into a Paint and hands each mesh to
// EmitMesh. The list of active masks and the stencil count move together: a mask is drawn once to
// count up and once more to count down, so both passes must cover the same pixels. Render and
// sampler states are shared with the rest of the renderer, so DrawVector saves them first and puts
// them back last.
constexpr int32_t kTriangleList = 4;
constexpr int32_t kFuncEqual = 3, kFuncAlways = 8;
constexpr int32_t kOpKeep = 1, kOpIncr = 7, kOpDecr = 8;
constexpr int32_t kAddressWrap = 0, kAddressClamp = 1;
// Whole triangles per batch allocation.
constexpr size_t kChunkVerts = 3 * 16384;

// EmitMesh writes this straight into the memory allocated for kLayoutColour, so field order and
// size are fixed by that layout.
struct ColourVertex {
    float x, y, z;
    uint32_t colour;
};
static_assert(sizeof(ColourVertex) == 16);

// Rounds towards minus infinity, where plain division rounds towards zero: -1 gives -1 rather than
// 0, and -257 gives -2. Negative multipliers in a display entry make such values possible.
int32_t FloorDiv256(int64_t v) { return static_cast<int32_t>(v >= 0 ? v / 256 : -((-v + 255) / 256)); }

// A style colour (ARGB) under the entry's colour transform and the factors (red, green, blue, alpha).
uint32_t Transform(uint32_t colour, const VectorDisplayEntry& e, const int32_t factors[4]) {
    // Red, green, blue, alpha: the order of the entry's multiply and offset arrays and of the
    // factors, not the byte order of the packed colour.
    const int shifts[4] = {16, 8, 0, 24};
    uint32_t out = 0;
    for (int c = 0; c < 4; ++c) {
        const int64_t s = (colour >> shifts[c]) & 0xFF;
        // The draw factor is applied first and rounded by itself. A factor of 255 on a channel of
        // 255 gives 65025 / 256 = 254.
        const int64_t scaled = FloorDiv256(s * factors[c]);
        // The offset comes last, so the draw factors do not scale it. With a fringe's alpha factor
        // of 0 the result is just the alpha offset, which is transparent unless that offset is
        // positive.
        const int64_t v = static_cast<int64_t>(e.offset[c]) + FloorDiv256(static_cast<int64_t>(e.multiply[c]) * scaled);
        // Clamping has to come before the shift, or a value outside 0..255 would spill into the
        // neighbouring channels.
        out |= static_cast<uint32_t>(std::clamp<int64_t>(v, 0, 255)) << shifts[c];
    }
    return out;
}

// The multiplier colour itself (the style colour white) for textured fills.
uint32_t TextureTint(const VectorDisplayEntry& e, const int32_t factors[4]) {
    const int shifts[4] = {16, 8, 0, 24};
    uint32_t out = 0;
    for (int c = 0; c < 4; ++c) {
        // A single rounding here, unlike Transform: factor 255 with multiplier 256 stays 255. The
        // texture supplies the style colour when it is sampled.
        const int64_t v = FloorDiv256(static_cast<int64_t>(factors[c]) * e.multiply[c]) + e.offset[c];
        out |= static_cast<uint32_t>(std::clamp<int64_t>(v, 0, 255)) << shifts[c];
    }
    return out;
}

// Points are row vectors with the translation in elements 12 and 13; z and w are left out, so this
// suits flat affine matrices and not a projection.
void Apply(const Matrix4& m, float x, float y, float& ox, float& oy) {
    ox = x * m.m[0] + y * m.m[4] + m.m[12];
    oy = x * m.m[1] + y * m.m[5] + m.m[13];
}

// Callers put the matrix that acts on the point first on the left.
Matrix4 Multiply(const Matrix4& a, const Matrix4& b) {
    Matrix4 out;
    Matrix_Multiply(out, a, b);
    return out;
}

Matrix4 Scale(float sx, float sy) {
    Matrix4 m{};
    m.m[0] = sx;
    m.m[5] = sy;
    m.m[10] = 1;
    m.m[15] = 1;
    return m;
}
Matrix4 Translate(float x, float y) {
    Matrix4 m = Scale(1, 1);
    m.m[12] = x;
    m.m[13] = y;
    return m;
}

// The points, triangles and fringes of one fill or stroke.
struct Mesh {
    // These point into the subshape's own vectors, which must outlive the mesh. Triangles and
    // fringes hold point indices: three per triangle, two per fringed edge. Vectors hold an x, y
    // pair per point, the direction in which the fringe grows.
    const std::vector<float>* points;
    const std::vector<uint16_t>* triangles;
    const std::vector<uint16_t>* fringes;
    const std::vector<float>* vectors;
};

// How one mesh is coloured: a texture (with the matrix from shape points to texture coordinates) or
// none.
struct Paint {
    // Null selects the untextured vertex layout in EmitMesh, so a textured fill whose texture is
    // missing must be skipped before it gets there.
    GLTexture* texture = nullptr;
    Matrix4 uv{};
    // Inner colours the mesh's own points, outer the displaced rim of the fringe; blending between
    // them makes the soft edge.
    uint32_t inner = 0, outer = 0;
};

// Expands the indexed mesh into a plain triangle list, fringes ahead of the body, and returns how
// many triangles were written. If an allocation fails, it stops and returns the count so far.
int32_t EmitMesh(const Mesh& mesh, const Matrix4& g, float fringeWidth, bool antialias, const Paint& paint) {
    const std::vector<float>& pts = *mesh.points;
    const size_t count = pts.size() / 2;
    std::vector<float> inner(pts.size()), outer;
    for (size_t i = 0; i < count; ++i) Apply(g, pts[2 * i], pts[2 * i + 1], inner[2 * i], inner[2 * i + 1]);
    const std::vector<float>& vecs = *mesh.vectors;
    const bool fringe = antialias && !mesh.fringes->empty() && !vecs.empty();
    // Shape-space fringe offsets of each point (zero for points without a vector).
    std::vector<float> offset;
    if (fringe) {
        offset.assign(pts.size(), 0.0f);
        outer.resize(pts.size());
        for (size_t i = 0; i < count; ++i) {
            // There may be fewer vectors than points. A point without one keeps a zero offset, so
            // its outer corner falls on the inner one.
            if (2 * i + 1 < vecs.size()) {
                offset[2 * i] = vecs[2 * i] * fringeWidth;
                offset[2 * i + 1] = vecs[2 * i + 1] * fringeWidth;
            }
            const float ox = offset[2 * i], oy = offset[2 * i + 1];
            // The offset is a direction, so just the linear part of the matrix applies; the
            // translation is already in the inner point.
            outer[2 * i] = inner[2 * i] + ox * g.m[0] + oy * g.m[4];
            outer[2 * i + 1] = inner[2 * i + 1] + ox * g.m[1] + oy * g.m[5];
        }
    }
    struct Corner {
        uint16_t point;
        bool outer;
    };
    std::vector<Corner> corners;
    if (fringe) {
        const std::vector<uint16_t>& f = *mesh.fringes;
        // An odd index left at the end has no partner and is ignored.
        for (size_t i = 0; i + 1 < f.size(); i += 2) {
            const uint16_t a = f[i], b = f[i + 1];
            // Each edge becomes a quad of two triangles between the edge and its displaced copy:
            // six corners, with the outer ones taking the outer colour.
            corners.insert(corners.end(), {{a, false}, {b, false}, {a, true}, {a, true}, {b, false}, {b, true}});
        }
    }
    for (uint16_t t : *mesh.triangles) corners.push_back({t, false});

    const float z = g_Graphics.view3D.depth2D;
    int32_t triangles = 0;
    // The chunk size is a multiple of three, so no triangle is split between allocations. For
    // 60000 corners the chunks are 49152 and 10848, giving 16384 + 3616 = 20000 triangles.
    for (size_t start = 0; start < corners.size(); start += kChunkVerts) {
        const size_t n = std::min(kChunkVerts, corners.size() - start);
        if (paint.texture) {
            auto* v = static_cast<TexVertex*>(
                Graphics_AllocVerts(kTriangleList, paint.texture, kLayoutTextured, static_cast<int32_t>(n)));
            if (!v) return triangles;
            for (size_t i = 0; i < n; ++i) {
                const Corner c = corners[start + i];
                const size_t p = 2 * static_cast<size_t>(c.point);
                // Texture coordinates come from the shape-space point, because the uv matrix
                // starts there. Fringe corners add their offset first, so the texture carries on
                // into the fringe instead of smearing.
                float sx = pts[p], sy = pts[p + 1];
                if (c.outer) {
                    sx += offset[p];
                    sy += offset[p + 1];
                }
                float u, w;
                Apply(paint.uv, sx, sy, u, w);
                const std::vector<float>& at = c.outer ? outer : inner;
                v[i] = {at[p], at[p + 1], z, c.outer ? paint.outer : paint.inner, u, w};
            }
        } else {
            auto* v = static_cast<ColourVertex*>(
                Graphics_AllocVerts(kTriangleList, nullptr, kLayoutColour, static_cast<int32_t>(n)));
            if (!v) return triangles;
            for (size_t i = 0; i < n; ++i) {
                const Corner c = corners[start + i];
                const size_t p = 2 * static_cast<size_t>(c.point);
                const std::vector<float>& at = c.outer ? outer : inner;
                v[i] = {at[p], at[p + 1], z, c.outer ? paint.outer : paint.inner};
            }
        }
        triangles += static_cast<int32_t>(n / 3);
    }
    return triangles;
}

// Screen pixels per shape unit under the transform and the current matrices.
float PixelsPerUnit(const Matrix4& g) {
    Matrix4 world, view, projection;
    Graphics_GetMatrix(2, world.m);
    Graphics_GetMatrix(0, view.m);
    Graphics_GetMatrix(1, projection.m);
    // Shape to sprite placement, then world, view and projection, giving clip space.
    const Matrix4 all = Multiply(Multiply(Multiply(g, world), view), projection);
    const float z = g_Graphics.view3D.depth2D;
    const float vw = static_cast<float>(g_Graphics.device.viewportWidth),
                vh = static_cast<float>(g_Graphics.device.viewportHeight);
    float sx[3], sy[3];
    // The shape's origin and one unit along each axis; their projected distances give the scale at
    // the origin.
    const float px[3] = {0, 1, 0}, py[3] = {0, 0, 1};
    for (int i = 0; i < 3; ++i) {
        const float* m = all.m;
        const float x = px[i] * m[0] + py[i] * m[4] + z * m[8] + m[12];
        const float y = px[i] * m[1] + py[i] * m[5] + z * m[9] + m[13];
        float w = px[i] * m[3] + py[i] * m[7] + z * m[11] + m[15];
        // Avoids a division by zero for a point that projects to w = 0.
        if (w == 0) w = 1;
        sx[i] = x / w * vw;
        sy[i] = y / w * vh;
    }
    const float d1 = std::hypot(sx[1] - sx[0], sy[1] - sy[0]), d2 = std::hypot(sx[2] - sx[0], sy[2] - sy[0]);
    // Clip space runs from -1 to 1, two units across the viewport, hence the half: a distance of
    // 0.1 at 640 pixels gives 64, then 32 pixels. The larger axis wins, so under uneven scaling
    // the fringe is thinner along the other one.
    return std::max(d1, d2) * 0.5f;
}

// The stencil must already be enabled. The test always passes, so the reference value does not
// matter, and colour and depth writes are off so that a mask leaves no visible trace.
void SetMaskWriting(int32_t op) {
    RenderState_Set(rs_id::kStencilFunc, kFuncAlways);
    RenderState_Set(rs_id::kStencilPass, op);
    RenderState_Set(rs_id::kColourWriteEnable, 0);
    RenderState_Set(rs_id::kZWriteEnable, 0);
}

// Depth is the number of active masks. With two active, a pixel under just one holds 1 and fails
// the test against 2. This relies on the counts starting from zero.
void SetMaskTesting(int32_t depth, int32_t colourWrite, int32_t zWrite) {
    RenderState_Set(rs_id::kStencilRef, depth);
    RenderState_Set(rs_id::kStencilFunc, kFuncEqual);
    RenderState_Set(rs_id::kStencilPass, kOpKeep);
    RenderState_Set(rs_id::kColourWriteEnable, colourWrite);
    RenderState_Set(rs_id::kZWriteEnable, zWrite);
}

}  // namespace

// Returns the triangles drawn, 0 for an entry that is not drawn, names no valid item or names
// something other than a shape. Masks go through here too, with antialias off.
int32_t CSprite::DrawVectorEntry(const VectorDisplayEntry& entry, const Matrix4& transform,
                                 const Matrix4& textureMatrix, const int32_t multiply[4], const int32_t fringe[4],
                                 bool antialias) {
    if (!entry.drawn || !vector || entry.item < 0 || static_cast<size_t>(entry.item) >= vector->items.size())
        return 0;
    const VectorItem& item = vector->items[static_cast<size_t>(entry.item)];
    if (item.type != vector_item::kShape) return 0;
    const Matrix4 g = Multiply(entry.matrix, transform);
    float fringeWidth = 0;
    if (antialias) {
        const float level = g_Graphics.displaySwitches.vectorAntiAliasLevel;
        const float s = PixelsPerUnit(g);
        // Converts a width in pixels to shape units: level 1 at 0.05 pixels per unit gives 20
        // units. A scale of zero falls back to the level itself rather than dividing by it.
        fringeWidth = s > 0 ? level / s : level;
    }
    int32_t triangles = 0;
    for (const VectorStyleGroup& group : item.groups) {
        for (const VectorSubshape& sub : group.subshapes) {
            // A style of -1 or one beyond the group's list means no fill; the stroke below is
            // checked separately.
            if (sub.fillStyle >= 0 && static_cast<size_t>(sub.fillStyle) < group.fills.size() &&
                !sub.fillTriangles.empty()) {
                const VectorFill& fill = group.fills[static_cast<size_t>(sub.fillStyle)];
                const Mesh mesh{&sub.fillPoints, &sub.fillTriangles, &sub.fillFringes, &sub.fillVectors};
                Paint paint;
                bool draws = true;
                if (fill.kind == vector_fill::kSolid) {
                    paint.inner = Transform(fill.colour, entry, multiply);
                    paint.outer = Transform(fill.colour, entry, fringe);
                    // A shader samples a texture: solid fills give it the white one at (0, 0).
                    if (Shader_IsApplied()) paint.texture = Graphics_GetWhiteTexture();
                } else if (fill.kind == vector_fill::kGradient || fill.kind == vector_fill::kBitmap) {
                    GRTexture* texture = nullptr;
                    bool wrap = false;
                    if (fill.kind == vector_fill::kGradient) {
                        texture = fill.platformTexture;
                        paint.uv = Multiply(fill.matrix, textureMatrix);
                    } else if (fill.bitmapItem >= 0 && static_cast<size_t>(fill.bitmapItem) < vector->items.size()) {
                        // Stays null while the bitmap item has no texture, and the fill is then
                        // skipped.
                        texture = vector->items[static_cast<size_t>(fill.bitmapItem)].platformTexture;
                        if (texture)
                            paint.uv = Multiply(fill.matrix, Scale(1.0f / static_cast<float>(GRTexture_Width(texture)),
                                                                   1.0f / static_cast<float>(GRTexture_Height(texture))));
                        wrap = fill.bitmapKind == 0 || fill.bitmapKind == 2;
                    }
                    paint.texture = texture ? GRTexture_DeviceTexture(texture) : nullptr;
                    // Without this a missing texture would send EmitMesh down its untextured path
                    // and paint the shape in the flat tint.
                    draws = paint.texture != nullptr;
                    SamplerState_Set(0, ss_id::kAddressU, wrap ? kAddressWrap : kAddressClamp);
                    SamplerState_Set(0, ss_id::kAddressV, wrap ? kAddressWrap : kAddressClamp);
                    paint.inner = TextureTint(entry, multiply);
                    paint.outer = TextureTint(entry, fringe);
                } else {
                    draws = false;
                }
                if (draws) triangles += EmitMesh(mesh, g, fringeWidth, antialias, paint);
            }
            // Strokes follow the fill of the same subshape, so they lie on top of it.
            if (sub.lineStyle >= 0 && static_cast<size_t>(sub.lineStyle) < group.lineColours.size() &&
                !sub.strokeTriangles.empty()) {
                const uint32_t colour = group.lineColours[static_cast<size_t>(sub.lineStyle)];
                Paint paint;
                paint.inner = Transform(colour, entry, multiply);
                paint.outer = Transform(colour, entry, fringe);
                // Strokes are coloured as solid fills are, the white texture included under a shader.
                if (Shader_IsApplied()) paint.texture = Graphics_GetWhiteTexture();
                const Mesh mesh{&sub.strokePoints, &sub.strokeTriangles, &sub.strokeFringes, &sub.strokeVectors};
                triangles += EmitMesh(mesh, g, fringeWidth, antialias, paint);
            }
        }
    }
    return triangles;
}

void CSprite::DrawVector(int32_t frame, float xorig, float yorig, float x, float y, float xscale, float yscale,
                         float angle, uint32_t colour, float alpha) {
    if (!vector || vector->items.empty() || vector->timeline.frameCount <= 0 || vector->timeline.frames.empty())
        return;
    // Saved before anything is drawn, since fills change the addressing modes and masks the
    // stencil and write states. The colour and depth write values are also reused whenever normal
    // drawing resumes after a mask.
    const int32_t savedU = SamplerState_Get(0, ss_id::kAddressU), savedV = SamplerState_Get(0, ss_id::kAddressV);
    const int32_t savedRef = RenderState_Get(rs_id::kStencilRef), savedEnable = RenderState_Get(rs_id::kStencilEnable),
                  savedFunc = RenderState_Get(rs_id::kStencilFunc), savedPass = RenderState_Get(rs_id::kStencilPass),
                  savedColour = RenderState_Get(rs_id::kColourWriteEnable),
                  savedZ = RenderState_Get(rs_id::kZWriteEnable);

    const auto count = static_cast<int32_t>(vector->timeline.frames.size());
    // Frames wrap in both directions: with 10 frames, -1 leaves a remainder of -1 and becomes 9.
    int32_t f = frame % count;
    if (f < 0) f += count;
    const VectorFrame& shown = vector->timeline.frames[static_cast<size_t>(f)];

    const uint32_t argb = Colour_ToARGB(colour, alpha);
    const int32_t red = static_cast<int32_t>((argb >> 16) & 0xFF), green = static_cast<int32_t>((argb >> 8) & 0xFF),
                  blue = static_cast<int32_t>(argb & 0xFF), alphaByte = static_cast<int32_t>(argb >> 24);
    const int32_t multiply[4] = {red, green, blue, alphaByte};
    // Same colour with no alpha, so fringes fade out without shifting in hue.
    const int32_t fringe[4] = {red, green, blue, 0};

    Matrix4 rotation;
    Matrix_BuildRotationZ(rotation, angle);
    // The origin is in pixels, so it is turned into twentieths before the scale brings everything
    // back to pixels. With xorig 8 and xscale 2, a point at 200 becomes 200 - 160 = 40, then 4
    // pixels, which is rotated and moved to x, y.
    const Matrix4 transform =
        Multiply(Multiply(Multiply(Translate(-xorig * 20.0f, -yorig * 20.0f), Scale(xscale * 0.05f, yscale * 0.05f)),
                          rotation),
                 Translate(x, y));
    // Maps gradient space to texture coordinates: -16384 becomes 0 and 16384 becomes 1.
    Matrix4 textureMatrix = Scale(1.0f / 32768.0f, 1.0f / 32768.0f);
    textureMatrix.m[12] = 0.5f;
    textureMatrix.m[13] = 0.5f;

    const bool antialiasSwitch = g_Graphics.displaySwitches.vectorAntiAlias;
    // Pointers into the frame's entries, which must not change while the frame is drawn.
    std::vector<const VectorDisplayEntry*> masks;
    for (const VectorDisplayEntry& entry : shown.entries) {
        for (size_t i = 0; i < masks.size();) {
            // A mask covers depths up to and including its clipDepth: one with 5 still clips an
            // entry at depth 5 and is dropped before depth 6. Dropped masks do not return, so
            // entries are expected in rising depth.
            if (masks[i]->clipDepth >= entry.depth) {
                ++i;
                continue;
            }
            SetMaskWriting(kOpDecr);
            DrawVectorEntry(*masks[i], transform, textureMatrix, multiply, fringe, false);
            // The mask is still in the list at this point, hence one less than its size.
            SetMaskTesting(static_cast<int32_t>(masks.size()) - 1, savedColour, savedZ);
            // The next mask moves into this slot, so the index stays where it is.
            masks.erase(masks.begin() + static_cast<std::ptrdiff_t>(i));
        }
        const bool isMask = entry.clipDepth >= 1;
        if (isMask) {
            // Added before drawing, so the reference set afterwards counts this mask as well.
            masks.push_back(&entry);
            RenderState_Set(rs_id::kStencilEnable, 1);
            SetMaskWriting(kOpIncr);
        }
        if (masks.empty()) RenderState_Set(rs_id::kStencilEnable, 0);
        // A mask gets no fringe, as the extra triangles would count in the stencil and widen the
        // clipped area.
        DrawVectorEntry(entry, transform, textureMatrix, multiply, fringe, !isMask && antialiasSwitch);
        if (isMask) SetMaskTesting(static_cast<int32_t>(masks.size()), savedColour, savedZ);
    }
    // Masks that last to the end of the list are counted back down here, so that the next sprite
    // does not start from leftover counts. The stencil is still enabled, because the list is not
    // empty.
    if (!masks.empty()) {
        SetMaskWriting(kOpDecr);
        for (const VectorDisplayEntry* mask : masks)
            DrawVectorEntry(*mask, transform, textureMatrix, multiply, fringe, false);
    }

    SamplerState_Set(0, ss_id::kAddressU, savedU);
    SamplerState_Set(0, ss_id::kAddressV, savedV);
    RenderState_Set(rs_id::kStencilRef, savedRef);
    RenderState_Set(rs_id::kStencilEnable, savedEnable);
    RenderState_Set(rs_id::kStencilFunc, savedFunc);
    RenderState_Set(rs_id::kStencilPass, savedPass);
    RenderState_Set(rs_id::kColourWriteEnable, savedColour);
    RenderState_Set(rs_id::kZWriteEnable, savedZ);
}
