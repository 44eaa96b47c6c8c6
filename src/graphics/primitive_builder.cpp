// The primitive builder.
#include "graphics/primitive_builder.h"

#include "graphics/batch.h"
#include "graphics/draw_colour.h"
#include "graphics/graphics_state.h"
#include "graphics/slots.h"
#include "graphics/texture_device.h"
#include "graphics/texture_table.h"
#include "graphics/tpage.h"
#include "script/runtime_error.h"

namespace {

// Gathers vertices one at a time in the shared g_Graphics.primitiveBuilder and hands them to the
// batch as one run. Draw_PrimitiveBegin must come first, since it alone resets the count and fixes
// the kind and texture. The vertex calls all pass through here, where the current 2D depth is
// stamped on, page-relative coordinates are mapped to the whole texture and vertices beyond the
// limit are dropped. Draw_PrimitiveEnd then copies the run out.
void Append(float x, float y, uint32_t colour, float u, float v) {
    PrimitiveBuilder& b = g_Graphics.primitiveBuilder;
    if (b.vertexCount >= kPrimitiveMaxVertices) return;
    // With targetWidth 64, sourceX 128 and a 256-wide texture, u = 0.5 becomes (32 + 128) / 256 =
    // 0.625. A zero size skips the mapping and so avoids the division.
    if (b.pageEntry && b.textureWidth > 0 && b.textureHeight > 0) {
        u = (b.pageEntry->targetWidth * u + b.pageEntry->sourceX) / b.textureWidth;
        v = (b.pageEntry->targetHeight * v + b.pageEntry->sourceY) / b.textureHeight;
    }
    b.vertices[b.vertexCount++] = {x, y, g_Graphics.view3D.depth2D, colour, u, v};
}

}  // namespace

void Draw_PrimitiveBegin(int32_t kind, int64_t texture) {
    PrimitiveBuilder& b = g_Graphics.primitiveBuilder;
    b.vertexCount = 0;
    b.kind = kind;
    b.pageEntry = nullptr;
    b.textureId = static_cast<int32_t>(texture);
    // The range is tested before the cast, because a larger handle cut to 32 bits could match an
    // unrelated texture id.
    if (texture >= 0 && texture <= INT32_MAX && Texture_Exists(static_cast<int32_t>(texture))) return;
    if (texture == -1) {
        b.textureId = -1;
        return;
    }
    TPageEntry* entry = TextureHandle_PageEntry(texture);
    if (!entry) {
        // Small numbers that are no texture id, and large ones that name no page entry alike.
        b.textureId = -1;
        Code_RuntimeError("Illegal texture supplied.", true);
        return;
    }
    b.pageEntry = entry;
    b.textureId = entry->texture;
    GRTexture* t = Texture_GetHandle(entry->texture);
    b.textureWidth = t ? static_cast<float>(GRTexture_Width(t)) : 0.0f;
    b.textureHeight = t ? static_cast<float>(GRTexture_Height(t)) : 0.0f;
}

void Draw_Vertex(float x, float y) { Append(x, y, g_Graphics.drawColour.colour, 0, 0); }

void Draw_VertexColor(float x, float y, uint32_t colour, double alpha) {
    Append(x, y, Colour_PackARGB(colour, Colour_AlphaToByte(alpha)), 0, 0);
}

void Draw_VertexTexture(float x, float y, float u, float v) { Append(x, y, g_Graphics.drawColour.colour, u, v); }

void Draw_VertexTextureColor(float x, float y, float u, float v, uint32_t colour, double alpha) {
    Append(x, y, Colour_PackARGB(colour, Colour_AlphaToByte(alpha)), u, v);
}

void Draw_PrimitiveEnd() {
    const PrimitiveBuilder& b = g_Graphics.primitiveBuilder;
    int32_t n = b.vertexCount, primitives = 0;
    switch (b.kind) {
        // Five vertices make 5, 2, 4, 1 or 3 primitives for kinds 1, 2, 3, 4 and 5 or 6. Too few
        // give zero or less and submit nothing.
        case 1: primitives = n; break;
        case 2: primitives = n / 2; break;
        case 3: primitives = n - 1; break;
        case 4: primitives = n / 3; break;
        case 5:
        case 6: primitives = n - 2; break;
        default: return;
    }
    if (primitives <= 0) return;
    GRTexture* texture = Texture_Exists(b.textureId) ? Texture_GetHandle(b.textureId) : nullptr;
    // The batch draws whole primitives of list kinds; a spare vertex goes in but is never drawn.
    auto* v = static_cast<TexVertex*>(
        Graphics_AllocVerts(b.kind, GRTexture_DeviceTexture(texture), kLayoutTextured, n));
    if (!v) return;
    for (int32_t i = 0; i < n; ++i) v[i] = b.vertices[i];
}
