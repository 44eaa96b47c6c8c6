// Primitives that scripts build vertex by vertex (and path drawing), submitted to the batch whole.
#pragma once
#include <cstdint>

#include "graphics/draw_textures.h"

struct TPageEntry;

constexpr int32_t kPrimitiveMaxVertices = 1001;

struct PrimitiveBuilder {
    int32_t kind = 0;
    int32_t textureId = -1;
    TPageEntry* pageEntry = nullptr;
    float textureWidth = 0, textureHeight = 0;
    int32_t vertexCount = 0;
    TexVertex vertices[kPrimitiveMaxVertices] = {};
};

// texture: a texture handle (-1, a texture id, or a page-entry handle). Any other value is the fatal
// runtime error "Illegal texture supplied.".
void Draw_PrimitiveBegin(int32_t kind, int64_t texture);
void Draw_Vertex(float x, float y);
void Draw_VertexColor(float x, float y, uint32_t colour, double alpha);
void Draw_VertexTexture(float x, float y, float u, float v);
void Draw_VertexTextureColor(float x, float y, float u, float v, uint32_t colour, double alpha);
void Draw_PrimitiveEnd();
