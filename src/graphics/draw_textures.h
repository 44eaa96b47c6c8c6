// Textured quads: the drawers that turn a texture (by id) or a texture-page entry into vertices of
// the open primitive batch. They draw nothing themselves and cull nothing; angles are in radians.
#pragma once
#include <cstdint>

struct GRTexture;
struct TPageEntry;

// The batch's textured vertex.
struct TexVertex {
    float x, y, z;
    uint32_t colour;
    float u, v;
};
static_assert(sizeof(TexVertex) == 24);

bool Texture_DrawQuad(int32_t id, float x, float y);
bool Texture_DrawExt(int32_t id, float xorig, float yorig, float x, float y, float xscale, float yscale, float angle,
                     uint32_t colour, float alpha);
bool Texture_DrawPartExt(int32_t id, float left, float top, float width, float height, float x, float y, float xscale,
                         float yscale, float angle, uint32_t colour, float alpha);
bool Texture_DrawGeneral(int32_t id, float left, float top, float width, float height, float x, float y, float xscale,
                         float yscale, float angle, uint32_t colourTL, uint32_t colourTR, uint32_t colourBR,
                         uint32_t colourBL, float alpha);
bool Texture_DrawTiled(int32_t id, float xorig, float yorig, float x, float y, float xscale, float yscale, bool htiled,
                       bool vtiled, float regionLeft, float regionTop, float regionWidth, float regionHeight,
                       uint32_t colour, float alpha);

bool TPageEntry_Draw(TPageEntry* entry, float x, float y);
bool TPageEntry_DrawPos(TPageEntry* entry, float x1, float y1, float x2, float y2, float x3, float y3, float x4,
                        float y4, uint32_t colour, float alpha);
bool TPageEntry_DrawExt(TPageEntry* entry, float xorig, float yorig, float x, float y, float xscale, float yscale,
                        float angle, uint32_t colour, float alpha);
bool TPageEntry_DrawPartExt(TPageEntry* entry, float left, float top, float width, float height, float x, float y,
                            float xscale, float yscale, float angle, uint32_t colour, float alpha);
bool TPageEntry_DrawGeneral(TPageEntry* entry, float left, float top, float width, float height, float x, float y,
                            float xscale, float yscale, float angle, uint32_t colourTL, uint32_t colourTR,
                            uint32_t colourBR, uint32_t colourBL, float alpha);
// Repeats the frame over the current view rectangle (the view bounds of the device matrices).
bool TPageEntry_DrawTiled(TPageEntry* entry, float xorig, float yorig, float x, float y, float xscale, float yscale,
                          bool htiled, bool vtiled, uint32_t colour, float alpha);
// The same over a region of the room (left, top, width, height) in place of the view.
bool TPageEntry_DrawTiled(TPageEntry* entry, float xorig, float yorig, float x, float y, float xscale, float yscale,
                          bool htiled, bool vtiled, float regionLeft, float regionTop, float regionWidth,
                          float regionHeight, uint32_t colour, float alpha);

// One quad of 6 vertices (TL, TR, BR, BR, BL, TL) with the texture rectangle (uL, vT)-(uR, vB).
void Texture_EmitQuad(GRTexture* texture, float xTL, float yTL, float xTR, float yTR, float xBR, float yBR, float xBL,
                      float yBL, float uL, float vT, float uR, float vB, uint32_t colourTL, uint32_t colourTR,
                      uint32_t colourBR, uint32_t colourBL);
