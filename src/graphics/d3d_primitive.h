// 3-D primitives built vertex by vertex: every vertex carries a position, a normal, a colour and
// one texture coordinate pair. Vertices collect in a fixed staging array and go to the primitive
// batch when the primitive ends, or in pieces when the array fills (strips and fans stay
// continuous across the pieces). While a model is recorded they go to its recorder instead.
#pragma once
#include <cstdint>

struct TPageEntry;
struct GRTexture;
struct GraphicsRecorder;

// The batch's 36-byte lit vertex (layout kLayoutNormal).
struct D3DVertex {
    float x, y, z;
    float nx, ny, nz;
    uint32_t colour;  // ARGB
    float u, v;
};
static_assert(sizeof(D3DVertex) == 36);

// Primitive kinds of the scripting constants pr_pointlist .. pr_trianglefan.
namespace d3d_kind {
constexpr int32_t kPointList = 1, kLineList = 2, kLineStrip = 3, kTriangleList = 4, kTriangleStrip = 5,
                  kTriangleFan = 6;
}

constexpr int32_t kD3DStagingVertices = 1000;

struct D3DPrimitiveState {
    int32_t kind = 0;
    int32_t count = 0;
    int32_t capacity = 0;
    int32_t texture = -1;  // texture id, -1 for none
    TPageEntry* pageEntry = nullptr;
    float textureWidth = 0, textureHeight = 0;
    // Set only while a model is being recorded.
    GraphicsRecorder* recorder = nullptr;
    D3DVertex staging[kD3DStagingVertices] = {};
    // Which staged vertices took the draw colour: a recording recolours those and no others, as an
    // own colour can have the same word.
    bool tookDrawColour[kD3DStagingVertices] = {};
};

// texture: -1, a live texture id or a page-entry handle. Any other number draws untextured: it is
// never taken as an entry.
void D3D_PrimitiveBegin(int32_t kind, int64_t texture);
void D3D_Vertex(float x, float y, float z);
void D3D_VertexColour(float x, float y, float z, int32_t colour, double alpha);
void D3D_VertexTexture(float x, float y, float z, float u, float v);
void D3D_VertexTextureColour(float x, float y, float z, float u, float v, int32_t colour, double alpha);
void D3D_VertexNormal(float x, float y, float z, float nx, float ny, float nz);
void D3D_VertexNormalColour(float x, float y, float z, float nx, float ny, float nz, int32_t colour, double alpha);
void D3D_VertexNormalTexture(float x, float y, float z, float nx, float ny, float nz, float u, float v);
void D3D_VertexNormalTextureColour(float x, float y, float z, float nx, float ny, float nz, float u, float v,
                                   int32_t colour, double alpha);
// Hands the collected vertices on; may be called again and submits the same vertices.
void D3D_PrimitiveEnd();

// The draw colour as a vertex colour: ARGB with bit 0 cleared (recordings also mark which vertices
// took it, as an own colour can have the same word).
uint32_t D3D_DrawColour();
// A colour value (red in the low byte) with bit 0 set, packed with the alpha into ARGB.
uint32_t D3D_OwnColour(int32_t colour, double alpha);
// u, v through the primitive's page entry (as given without one).
void D3D_MapTexture(float& u, float& v);
// The platform texture a texture handle names: -1 and unknown numbers none, a live id its texture,
// a page-entry handle its page's texture.
GRTexture* D3D_TextureOfHandle(int64_t handle);
