// The 3-D primitive builder.
#include "graphics/d3d_primitive.h"

#include <cmath>

#include "graphics/batch.h"
#include "graphics/d3d_primitive_recorder.h"
#include "graphics/draw_colour.h"
#include "graphics/graphics_state.h"
#include "graphics/texture_device.h"
#include "graphics/texture_table.h"
#include "graphics/tpage.h"

namespace {

// Collects the vertices of one primitive in a fixed array and hands them to the batch, or to a
// recorder while one is set. D3D_PrimitiveBegin resets the shared state and picks texture and
// capacity, the vertex calls settle colour and coordinates and go through Add, and
// D3D_PrimitiveEnd passes the array on. When the array is full, Add goes through FlushFull, which
// submits a piece and carries over the vertices that join it to the next. Begin has to come first,
// since kind, capacity and page entry steer the later calls.
D3DPrimitiveState& State() { return g_Graphics.d3dShapes.primitive; }

// Vertices the staging array may hold for a kind; kinds outside the table hold none, so each
// vertex first discards the one before it. The triangle list keeps whole triangles.
int32_t CapacityOf(int32_t kind) {
    // Indexed by kind, with 0 unused. 999 is 333 whole triangles and 1000 is 500 whole segments,
    // so a list split here cuts no shape in two.
    constexpr int32_t kCapacity[7] = {0, 1000, 1000, 1000, 999, 1000, 1000};
    return kind >= 0 && kind < 7 ? kCapacity[kind] : 0;
}

// The array is full and another vertex comes: submit what it holds and keep what the kind needs
// to go on (the strip's last two, the fan's first and last, the line strip's last).
void FlushFull() {
    D3DPrimitiveState& s = State();
    D3DVertex keep[2] = {};
    bool keepTook[2] = {};
    int32_t kept = 0;
    auto hold = [&s, &keep, &keepTook, &kept](int32_t i) {
        keep[kept] = s.staging[i];
        keepTook[kept] = s.tookDrawColour[i];
        ++kept;
    };
    if (s.count > 0) {
        switch (s.kind) {
            case d3d_kind::kLineStrip: hold(s.count - 1); break;
            case d3d_kind::kTriangleStrip:
                // A full strip of 1000 gives triangles 0 to 997; vertices 998 and 999 move to the
                // front and start triangle 998. That number is even and so is its new index 0, so
                // the alternating winding carries on unbroken. An odd capacity would flip it.
                if (s.count >= 2) {
                    hold(s.count - 2);
                    hold(s.count - 1);
                }
                break;
            case d3d_kind::kTriangleFan:
                if (s.count >= 2) {
                    // Vertex 0 is the centre shared by the whole fan, and the last one is the edge
                    // where the next triangle begins.
                    hold(0);
                    hold(s.count - 1);
                }
                break;
            default: break;
        }
    }
    // The end call reads the staging array and leaves count as it was, so the kept vertices are
    // put back and count is set after it.
    D3D_PrimitiveEnd();
    for (int32_t i = 0; i < kept; ++i) {
        s.staging[i] = keep[i];
        s.tookDrawColour[i] = keepTook[i];
    }
    s.count = kept;
}

void Add(float x, float y, float z, float nx, float ny, float nz, uint32_t colour, bool drawColour, float u, float v) {
    D3DPrimitiveState& s = State();
    if (s.count >= s.capacity) FlushFull();
    // A kind without room (capacity 0) keeps its one vertex at the front.
    if (s.count >= kD3DStagingVertices) s.count = 0;
    // The mark shares the vertex's index, so it is written before count moves on.
    s.tookDrawColour[s.count] = drawColour;
    s.staging[s.count++] = {x, y, z, nx, ny, nz, colour, u, v};
}

}  // namespace

// 0xFFFFFFFF becomes 0xFFFFFFFE. GraphicsRecorder_Recolour applies the same mask, so both yield
// the same word for one draw colour.
uint32_t D3D_DrawColour() { return g_Graphics.drawColour.colour & ~1u; }

uint32_t D3D_OwnColour(int32_t colour, double alpha) {
    // NaN reads as 0; the rest clamps to 0..1 and truncates.
    double a = std::isnan(alpha) ? 0.0 : alpha;
    // The bit is set before packing, while red is still the low byte: red 254 turns into 255 and
    // red 0 into 1.
    return Colour_PackARGB(static_cast<uint32_t>(colour) | 1u, Colour_AlphaToByte(a));
}

// Scales a coordinate from the entry's region to the whole texture. With a target width of 64, a
// source x of 128 and a texture 256 wide, u = 0.5 becomes (32 + 128) / 256 = 0.625. A size of 0
// leaves both values alone, which also avoids dividing by zero.
void D3D_MapTexture(float& u, float& v) {
    const D3DPrimitiveState& s = State();
    if (!s.pageEntry || s.textureWidth <= 0 || s.textureHeight <= 0) return;
    float un = static_cast<float>(s.pageEntry->targetWidth) * u + static_cast<float>(s.pageEntry->sourceX);
    float vn = static_cast<float>(s.pageEntry->targetHeight) * v + static_cast<float>(s.pageEntry->sourceY);
    u = un / s.textureWidth;
    v = vn / s.textureHeight;
}

GRTexture* D3D_TextureOfHandle(int64_t handle) {
    // The range is tested before the cast, as a larger handle would otherwise narrow to some
    // unrelated id: 2^32 + 5 would read as 5.
    if (handle >= 0 && handle <= INT32_MAX && Texture_Exists(static_cast<int32_t>(handle)))
        return Texture_GetHandle(static_cast<int32_t>(handle));
    TPageEntry* entry = TextureHandle_PageEntry(handle);
    return entry ? Texture_GetHandle(entry->texture) : nullptr;
}

void D3D_PrimitiveBegin(int32_t kind, int64_t texture) {
    D3DPrimitiveState& s = State();
    // Vertices left from a primitive that was not ended are dropped here. The recorder is left as
    // it is, so it stays in force across primitives.
    s.count = 0;
    s.kind = kind;
    s.texture = -1;
    s.pageEntry = nullptr;
    s.textureWidth = s.textureHeight = 0;
    s.capacity = CapacityOf(kind);
    if (texture >= 0 && texture <= INT32_MAX && Texture_Exists(static_cast<int32_t>(texture))) {
        s.texture = static_cast<int32_t>(texture);
        // With no page entry set, D3D_MapTexture passes coordinates through unchanged.
        return;
    }
    if (texture == -1) return;
    // Only a handle that names a live entry is used as one; any other number draws untextured.
    TPageEntry* entry = TextureHandle_PageEntry(texture);
    if (!entry) return;
    s.pageEntry = entry;
    s.texture = entry->texture;
    GRTexture* t = Texture_GetHandle(entry->texture);
    if (t) {
        s.textureWidth = static_cast<float>(GRTexture_Width(t));
        s.textureHeight = static_cast<float>(GRTexture_Height(t));
    }
}

void D3D_Vertex(float x, float y, float z) { Add(x, y, z, 0, 0, 0, D3D_DrawColour(), true, 0, 0); }

void D3D_VertexColour(float x, float y, float z, int32_t colour, double alpha) {
    Add(x, y, z, 0, 0, 0, D3D_OwnColour(colour, alpha), false, 0, 0);
}

void D3D_VertexTexture(float x, float y, float z, float u, float v) {
    // Mapped before staging, because the array holds final texture coordinates and nothing
    // converts them later.
    D3D_MapTexture(u, v);
    Add(x, y, z, 0, 0, 0, D3D_DrawColour(), true, u, v);
}

void D3D_VertexTextureColour(float x, float y, float z, float u, float v, int32_t colour, double alpha) {
    D3D_MapTexture(u, v);
    Add(x, y, z, 0, 0, 0, D3D_OwnColour(colour, alpha), false, u, v);
}

void D3D_VertexNormal(float x, float y, float z, float nx, float ny, float nz) {
    Add(x, y, z, nx, ny, nz, D3D_DrawColour(), true, 0, 0);
}

void D3D_VertexNormalColour(float x, float y, float z, float nx, float ny, float nz, int32_t colour, double alpha) {
    Add(x, y, z, nx, ny, nz, D3D_OwnColour(colour, alpha), false, 0, 0);
}

void D3D_VertexNormalTexture(float x, float y, float z, float nx, float ny, float nz, float u, float v) {
    D3D_MapTexture(u, v);
    Add(x, y, z, nx, ny, nz, D3D_DrawColour(), true, u, v);
}

void D3D_VertexNormalTextureColour(float x, float y, float z, float nx, float ny, float nz, float u, float v,
                                   int32_t colour, double alpha) {
    D3D_MapTexture(u, v);
    Add(x, y, z, nx, ny, nz, D3D_OwnColour(colour, alpha), false, u, v);
}

void D3D_PrimitiveEnd() {
    const D3DPrimitiveState& s = State();
    if (s.kind < d3d_kind::kPointList || s.kind > d3d_kind::kTriangleFan) return;
    // No texture is passed on: the recorder looks up its own handle when it draws, and the
    // coordinates are already mapped.
    if (s.recorder) {
        GraphicsRecorder_Record(s.recorder, s.kind, s.count, s.staging, s.tookDrawColour);
        return;
    }
    if (s.count <= 0) return;
    GRTexture* texture = Texture_GetHandle(s.texture);
    auto* out = static_cast<D3DVertex*>(
        Graphics_AllocVerts(s.kind, GRTexture_DeviceTexture(texture), kLayoutNormal, s.count));
    if (!out) return;
    for (int32_t i = 0; i < s.count; ++i) out[i] = s.staging[i];
}
