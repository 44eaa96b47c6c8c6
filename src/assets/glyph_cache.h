// The glyph cache of a TrueType font: one square texture cut into equal cells, each holding one
// rendered glyph. A glyph is rendered on first use into the least recently used cell, and only that
// cell's rectangle is uploaded.
//
// The texture is capped at the device maximum and at 16384, so cell positions fit their int16 fields; a cache
// with fewer cells draws fewer glyphs.
#pragma once
#include <cstdint>

class FontFace;
struct FontGlyph;
struct GRTexture;

struct GlyphCell {
    GlyphCell* next = nullptr;      // toward the tail (less recently used)
    GlyphCell* previous = nullptr;  // toward the head
    FontGlyph* glyph = nullptr;     // null while free
    int32_t x = 0;
    int32_t y = 0;
    int64_t lastUse = -1;  // frame number of the last use
};

class GlyphCache {
public:
    GlyphCache() = default;
    ~GlyphCache();
    GlyphCache(const GlyphCache&) = delete;
    GlyphCache& operator=(const GlyphCache&) = delete;

    // The side of the square texture for a face's size metrics (26.6): the first power of two from
    // 512 that holds at least 20 padded cells, never above maxSide.
    static int32_t ChooseSide(int32_t heightUnits, int32_t maxAdvanceUnits, int32_t maxSide);

    // Creates the texture (side x side, transparent white) and the cells. The face stays the font's;
    // the cache only renders through it. False when no texture could be made (the cache then has no
    // cells and renders nothing).
    bool Init(int32_t side, FontFace* face);
    // Puts the glyph into the least recently used cell and returns the cell; null when the cache has
    // no cells. The batch is flushed first when the evicted cell was drawn in this frame.
    GlyphCell* RenderGlyph(FontGlyph* glyph, int64_t frame);
    // Deletes every cell; the glyphs they held go back to x = y = -1.
    void Free();
    // Frees the cells and the texture.
    void Release();

    GlyphCell* head = nullptr;
    GlyphCell* tail = nullptr;
    GRTexture* platformTexture = nullptr;
    int32_t texture = -1;
    int32_t cellCount = 0;
    FontFace* face = nullptr;
    int32_t cellWidth = 0;
    int32_t cellHeight = 0;
    int32_t textureWidth = 0;
    int32_t textureHeight = 0;
    int32_t spacingX = 2;
    int32_t spacingY = 2;
    int32_t ascender = 0;  // 26.6, of the face's size: where glyph rows start inside a cell
};
