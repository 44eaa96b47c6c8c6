// The glyph cache: cells of one texture in use order, filled from FreeType on demand.
#include "assets/glyph_cache.h"

#include <algorithm>

#include "assets/font.h"
#include "graphics/batch.h"
#include "graphics/texture_device.h"
#include "graphics/texture_table.h"
#include "port/font_face.h"

namespace {

// Divides one texture into equal cells and renders glyphs into them on demand. Init makes the
// texture and chains the cells; RenderGlyph then takes the tail cell, moves it to the head, draws
// the bitmap into the texture's pixels and uploads that rectangle. Glyph and cell are tied
// together: the glyph stores the cell's position, and losing the cell sets that position back to
// -1. The glyphs must therefore stay alive and in place in memory while cells point to them.
int64_t Ceil26(int64_t v) { return (v + 63) >> 6; }

int32_t BytesPerPixel(int32_t format) {
    switch (format) {
        case 6: case 7: case 8: case 10: return 4;
        case 9: case 11: return 2;
        default: return 1;
    }
}

// Coverage of one bitmap pixel as an alpha; -1 for a pixel mode the cache does not copy.
int32_t Coverage(const FontBitmap& b, const uint8_t* row, int32_t x) {
    // Packed modes keep the leftmost pixel in the high bits: in mode 1, x = 10 reads byte 1 at
    // shift 5. The factors 85 and 17 stretch the top values 3 and 15 to 255.
    switch (b.mode) {
        case 1: return (row[x >> 3] >> (7 - (x & 7))) & 1 ? 255 : 0;
        case 2: case 5: case 6: return row[x];
        case 3: return ((row[x >> 2] >> (6 - 2 * (x & 3))) & 3) * 85;
        case 4: return ((row[x >> 1] >> (4 - 4 * (x & 1))) & 15) * 17;
        default: return -1;
    }
}

}  // namespace

// In CFontCL the cache is declared after the glyph vector and so is destroyed before it, which
// matters because Free writes to the glyphs.
GlyphCache::~GlyphCache() { Release(); }

int32_t GlyphCache::ChooseSide(int32_t heightUnits, int32_t maxAdvanceUnits, int32_t maxSide) {
    // For a glyph box of 128 by 128 pixels (8192 units each way) the padded area is 132 * 132 =
    // 17424. Side 512 holds 15 of these, so 1024 with 60 is taken if maxSide allows it. The lower
    // bound of 1 avoids a division by zero.
    const int64_t area = std::max<int64_t>((Ceil26(heightUnits) + 4) * (Ceil26(maxAdvanceUnits) + 4), 1);
    int64_t side = 512;
    while (side * side / area < 20 && side * 2 <= std::max(maxSide, 512)) side *= 2;
    // A device that cannot hold 512 gets what it can; the cache then has fewer cells.
    return static_cast<int32_t>(std::min<int64_t>(side, std::max(maxSide, 1)));
}

bool GlyphCache::Init(int32_t side, FontFace* fontFace) {
    Release();
    face = fontFace;
    if (side <= 0) return false;
    texture = Texture_CreateRenderTarget(side, side, false);
    platformTexture = Texture_GetHandle(texture);
    if (!platformTexture || !platformTexture->pixels) {
        if (texture >= 0) Texture_Free(texture);
        texture = -1;
        platformTexture = nullptr;
        return false;
    }
    textureWidth = GRTexture_Width(platformTexture);
    textureHeight = GRTexture_Height(platformTexture);
    const int32_t bpp = BytesPerPixel(platformTexture->format);
    const int64_t bytes = static_cast<int64_t>(textureWidth) * textureHeight * bpp;
    for (int64_t i = 0; i + 3 < bytes; i += 4) {
        platformTexture->pixels[i] = 0xFF;
        platformTexture->pixels[i + 1] = 0xFF;
        platformTexture->pixels[i + 2] = 0xFF;
        platformTexture->pixels[i + 3] = 0x00;
    }
    GRTexture_UpdateRect(platformTexture, 0, 0, textureWidth, textureHeight);

    const FontFaceMetrics m = face ? face->SizeMetrics() : FontFaceMetrics();
    ascender = m.ascender;
    cellWidth = static_cast<int32_t>(std::clamp<int64_t>(Ceil26(m.maxAdvance), 1, INT16_MAX));
    cellHeight = static_cast<int32_t>(std::clamp<int64_t>(Ceil26(m.height), 1, INT16_MAX));
    spacingX = spacingY = 2;
    const int64_t columns = std::max<int64_t>((textureWidth - 4) / (cellWidth + 2), 0);
    const int64_t rows = std::max<int64_t>((textureHeight - 4) / (cellHeight + 2), 0);
    cellCount = static_cast<int32_t>(columns * rows);
    int32_t x = 2, y = 2;
    GlyphCell* previous = nullptr;
    for (int32_t i = 0; i < cellCount; ++i) {
        auto* cell = new GlyphCell();
        cell->x = x;
        cell->y = y;
        cell->previous = previous;
        if (previous) previous->next = cell;
        else head = cell;
        previous = cell;
        x += cellWidth + 2;
        // With a 512-pixel texture and 20-pixel cells, x runs 2, 24 and so on to 486; the next,
        // 508, exceeds 492 and starts a new row.
        if (x > textureWidth - cellWidth) {
            x = 2;
            y += cellHeight + 2;
        }
    }
    tail = previous;
    return true;
}

GlyphCell* GlyphCache::RenderGlyph(FontGlyph* glyph, int64_t frame) {
    GlyphCell* cell = tail;
    if (!cell || !platformTexture) return nullptr;
    if (cell != head) {
        tail = cell->previous;
        tail->next = nullptr;
        cell->previous = nullptr;
        cell->next = head;
        head->previous = cell;
        head = cell;
    }
    if (cell->glyph) {
        // Vertices of this frame may still sample the old image.
        if (cell->lastUse == frame) Graphics_FlushBatch();
        // Reset before the new position is written below, so a glyph drawn again into its own cell
        // ends with a valid position.
        cell->glyph->x = cell->glyph->y = -1;
    }
    cell->glyph = glyph;
    glyph->x = static_cast<int16_t>(cell->x);
    glyph->y = static_cast<int16_t>(cell->y);

    const int32_t stride = textureWidth * 4;
    uint8_t* pixels = platformTexture->pixels;
    const int32_t right = std::min(cell->x + cellWidth, textureWidth);
    const int32_t bottom = std::min(cell->y + cellHeight, textureHeight);
    for (int32_t y = cell->y; y < bottom; ++y) {
        // Clearing alpha hides the previous image. It happens before rendering is tried, so a
        // glyph without a bitmap leaves a blank cell.
        for (int32_t x = cell->x; x < right; ++x) pixels[static_cast<size_t>(y) * stride + 4 * x + 3] = 0;
    }

    FontBitmap bitmap;
    if (face && face->RenderGlyph(face->CharIndex(glyph->code), &bitmap) == 0 && bitmap.buffer) {
        // The offset from the cell's top to the bitmap's first row, rounded up: ascender 1216 and
        // bearingY 960 differ by 256, which is 4 pixels.
        const int64_t top = cell->y + Ceil26(static_cast<int64_t>(ascender) - bitmap.bearingY);
        for (int32_t r = 0; r < bitmap.rows; ++r) {
            const int64_t ty = top + r;
            if (ty < cell->y || ty >= bottom) continue;
            // With a negative pitch the rows are read bottom up: for 10 rows and pitch -4, row 0
            // starts at byte 36.
            const uint8_t* row = bitmap.pitch >= 0
                                     ? bitmap.buffer + static_cast<int64_t>(r) * bitmap.pitch
                                     : bitmap.buffer + static_cast<int64_t>(bitmap.rows - 1 - r) * -bitmap.pitch;
            for (int32_t c = 0; c < bitmap.width; ++c) {
                const int32_t tx = cell->x + c;
                if (tx >= right) break;
                const int32_t alpha = Coverage(bitmap, row, c);
                if (alpha < 0) break;
                uint8_t* p = pixels + static_cast<size_t>(ty) * stride + 4 * static_cast<size_t>(tx);
                p[0] = p[1] = p[2] = 0xFF;
                p[3] = static_cast<uint8_t>(alpha);
            }
        }
    }
    GRTexture_UpdateRect(platformTexture, cell->x, cell->y, cellWidth, cellHeight);
    return cell;
}

void GlyphCache::Free() {
    for (GlyphCell* cell = head; cell;) {
        GlyphCell* next = cell->next;
        if (cell->glyph) cell->glyph->x = cell->glyph->y = -1;
        delete cell;
        cell = next;
    }
    head = tail = nullptr;
    cellCount = 0;
}

// A repeated call finds an empty list and texture -1 and does nothing more, so Init and the
// destructor can both call it unconditionally.
void GlyphCache::Release() {
    Free();
    if (texture >= 0) Texture_Free(texture);
    texture = -1;
    platformTexture = nullptr;
}
