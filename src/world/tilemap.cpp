// Tilemaps: cells and their drawing. An untrimmed tile set fills the primitive batch directly with the
// cells that can meet the view; a trimmed page entry draws every cell through the background drawer,
// which knows how to place a cropped image.
#include "world/tilemap.h"

#include <algorithm>
#include <cmath>

#include "assets/background.h"
#include "graphics/batch.h"
#include "graphics/draw_textures.h"
#include "graphics/graphics_state.h"
#include "graphics/texture_device.h"
#include "graphics/texture_table.h"
#include "graphics/tpage.h"
#include "platform/memory.h"
#include "port/gl_codes.h"

namespace {

constexpr uint32_t kWhite = 0xFFFFFFFFu;

// A cell range bound [0, limit] from a value that may be huge, negative or NaN.
int32_t ClampCell(double value, int32_t limit) {
    // Written as a negated test so that NaN, which fails every comparison, gives 0 here and never
    // reaches the cast, which is undefined for NaN and for values outside int32_t.
    if (!(value > 0.0)) return 0;
    if (value >= static_cast<double>(limit)) return limit;
    return static_cast<int32_t>(value);
}

// Any offset or any size that differs from the full image means the page holds a crop. Such an
// entry must leave Tilemap_Draw before its texture coordinates are worked out, because those
// assume the whole image is on the page.
bool Trimmed(const TPageEntry* e) {
    return e->targetX != 0 || e->targetY != 0 || e->targetWidth != e->fullWidth || e->targetHeight != e->fullHeight;
}

// Every non-empty cell through the background drawer, without culling: a cropped entry cannot be cut
// into cells by texture coordinates alone.
void DrawTrimmed(const LayerElement& map, CBackground* set, const TPageEntry* e, float x, float y) {
    const float tw = static_cast<float>(set->tileWidth), th = static_cast<float>(set->tileHeight);
    const float bx = static_cast<float>(set->borderX), by = static_cast<float>(set->borderY);
    // The page's own scale (source pixels per frame pixel). The crop is the background drawer's: a ratio
    // against the full size would stretch a cropped set.
    const float kx = e->targetWidth > 0 ? static_cast<float>(e->sourceWidth) / e->targetWidth : 1.0f;
    const float ky = e->targetHeight > 0 ? static_cast<float>(e->sourceHeight) / e->targetHeight : 1.0f;
    // Unsigned to match the tile index in the % and / below. Tilemap_Draw has already turned away
    // sets with no columns, so neither can divide by zero.
    const auto columns = static_cast<uint32_t>(set->tileColumns);
    for (int32_t row = 0; row < map.height; ++row) {
        for (int32_t col = 0; col < map.width; ++col) {
            const uint32_t word = map.cells[static_cast<size_t>(row) * static_cast<size_t>(map.width) +
                                            static_cast<size_t>(col)];
            const uint32_t t = TileWord_Index(word);
            // The index is not lowered by one after this test: index 1 picks the second place of
            // the set's grid, and the first place is never drawn.
            if (t == 0) continue;
            // A tile takes its own width plus a border on both sides, scaled to page pixels. With
            // 16-pixel tiles, a border of 2, scale 1 and 4 columns, tile 5 lies at column 1, row
            // 1, so left and top are both 2 + 20 = 22.
            const float left = bx * kx + (tw * kx + 2 * bx * kx) * static_cast<float>(t % columns);
            const float top = by * ky + (th * ky + 2 * by * ky) * static_cast<float>(t / columns);
            const float mx = (word & kTileMirrorBit) ? -1.0f : 1.0f;
            const float my = (word & kTileFlipBit) ? -1.0f : 1.0f;
            const bool rotated = (word & kTileRotateBit) != 0;
            float px = x + static_cast<float>(col) * tw, py = y + static_cast<float>(row) * th;
            // A negative scale or a quarter turn draws away from the given position, so the
            // position moves to keep the image in its cell. Unrotated, a mirrored tile moves right
            // by tw and a plain one by 0. Rotated, the width and height swap roles: a plain tile
            // moves right by th, and a flipped one does not.
            if (rotated) {
                px += th / 2 + my * th / 2;
                py += tw / 2 - mx * tw / 2;
            } else {
                px += tw / 2 - mx * tw / 2;
                py += th / 2 - my * th / 2;
            }
            // The source rectangle is measured in page pixels, so dividing the scale by kx and ky
            // brings the drawn size back to tw by th.
            set->DrawGeneral(left, top, tw * kx, th * ky, px, py, mx / kx, my / ky, rotated ? -90.0f : 0.0f,
                             0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 1.0f);
        }
    }
}

}  // namespace

bool Tilemap_SizeAllowed(int64_t width, int64_t height) {
    // Each side is held to the cap before the multiplication, so the product is at most 2^50 and
    // cannot overflow 64 bits.
    return width >= 0 && height >= 0 && width <= kTilemapMaxCells && height <= kTilemapMaxCells &&
           width * height <= kTilemapMaxCells;
}

bool Tilemap_SetSize(LayerElement* element, int32_t width, int32_t height) {
    // The size is tested before anything is freed, otherwise a refused size would cost the element
    // its old cells.
    if (!element || !Tilemap_SizeAllowed(width, height)) return false;
    Tilemap_FreeCells(element);
    element->width = width;
    element->height = height;
    const int64_t cells = static_cast<int64_t>(width) * height;
    if (cells == 0) return true;
    element->cells = static_cast<uint32_t*>(CL_CALLOC(static_cast<size_t>(cells) * sizeof(uint32_t)));
    element->cellsOwned = true;
    return true;
}

void Tilemap_FreeCells(LayerElement* element) {
    if (!element) return;
    // Only owned cells go back to the allocator. Clearing both the pointer and the flag below
    // makes a second call harmless.
    if (element->cellsOwned && element->cells) CL_FREE(element->cells);
    element->cells = nullptr;
    element->cellsOwned = false;
}

// Cells lie row after row. The pointer leads into the element's own array, so it must not be kept
// across Tilemap_SetSize or Tilemap_FreeCells.
uint32_t* Tilemap_Cell(LayerElement* element, int32_t column, int32_t row) {
    if (!element || !element->cells || column < 0 || row < 0 || column >= element->width || row >= element->height)
        return nullptr;
    return &element->cells[static_cast<size_t>(row) * static_cast<size_t>(element->width) + static_cast<size_t>(column)];
}

void Layer_DrawTilemapElement(ViewRect view, const RoomLayer* layer, const LayerElement* element, float x, float y,
                              float depth) {
    if (!element || element->kind != LAYER_ELEMENT_TILEMAP) return;
    if (layer) {
        x = element->x + layer->xOffset;
        y = element->y + layer->yOffset;
        depth = static_cast<float>(layer->depth);
    }
    Tilemap_Draw(*element, x, y, depth, view);
}

void Tilemap_Draw(const LayerElement& map, float x, float y, float depth, ViewRect view) {
    CBackground* set = Background_Data(map.tileSet);
    // The size is checked again because cells can also be shared from the data file, without
    // passing through Tilemap_SetSize.
    if (!set || !map.cells || !Tilemap_SizeAllowed(map.width, map.height)) return;
    const int32_t tw = set->tileWidth, th = set->tileHeight, columns = set->tileColumns;
    // A tile set without tile geometry cuts no tiles (and must not divide by zero).
    if (tw <= 0 || th <= 0 || columns <= 0) return;

    const TPageEntry* entry = set->pageEntry;
    if (entry && Trimmed(entry)) {
        DrawTrimmed(map, set, entry, x, y);
        return;
    }
    // Without a page entry the set's own texture is used whole, with scale 1 and origin 0.
    TextureEntry* texture = Texture_GetEntry(entry ? entry->texture : set->texture);
    if (!texture) return;
    GLTexture* device = GRTexture_DeviceTexture(texture->texture);

    // Texture coordinates of the cell grid: a page entry's pixels may be scaled on the page.
    float kx = 1.0f, ky = 1.0f, originU = 0.0f, originV = 0.0f;
    if (entry) {
        // The full size equals the target size here, as trimmed entries have already left. A set
        // 512 pixels wide stored in 256 page pixels gives kx 0.5, so a 32-pixel tile spans 16 of
        // them.
        if (entry->fullWidth > 0) kx = static_cast<float>(entry->sourceWidth) / entry->fullWidth;
        if (entry->fullHeight > 0) ky = static_cast<float>(entry->sourceHeight) / entry->fullHeight;
        originU = entry->sourceX * texture->texelWidth;
        originV = entry->sourceY * texture->texelHeight;
    }
    const float du = static_cast<float>(tw) * kx * texture->texelWidth;
    const float dv = static_cast<float>(th) * ky * texture->texelHeight;
    const float bu = static_cast<float>(set->borderX) * kx * texture->texelWidth;
    const float bv = static_cast<float>(set->borderY) * ky * texture->texelHeight;
    // The origin moves past the first border, so each stride, a tile plus two borders, lands on
    // the tile's own pixels.
    originU += bu;
    originV += bv;
    const float strideU = du + 2 * bu, strideV = dv + 2 * bv;

    // Only the cells that can meet the view.
    const int32_t col0 = ClampCell(std::trunc((static_cast<double>(view.left) - x) / tw), map.width);
    // The upper bounds are exclusive, and adding one tile before truncating keeps the partly
    // visible last cell. With 32-pixel tiles, x 0 and a view from 100 to 400, col0 is 3 and col1
    // is trunc(13.5) = 13, so columns 3 to 12 are visited.
    const int32_t col1 = ClampCell(std::trunc((static_cast<double>(view.right) - x + tw) / tw), map.width);
    const int32_t row0 = ClampCell(std::trunc((static_cast<double>(view.top) - y) / th), map.height);
    const int32_t row1 = ClampCell(std::trunc((static_cast<double>(view.bottom) - y + th) / th), map.height);
    if (col0 >= col1 || row0 >= row1) return;

    // The depth passed in counts only in 3-D mode, held to 16000 either way; in 2-D every vertex
    // takes the graphics state's current depth.
    const float z = g_Graphics.view3D.mode3D ? std::clamp(depth, -16000.0f, 16000.0f) : g_Graphics.view3D.depth2D;
    // A cell needs six vertices, so a run is what one batch can hold, and at least one cell.
    const int64_t runCells = std::max(1, Graphics_GetMaxBatchVerts() / 6);
    int64_t cellsLeft = static_cast<int64_t>(col1 - col0) * (row1 - row0);
    TexVertex* v = nullptr;
    int64_t room = 0;
    const auto ctw = static_cast<float>(tw), cth = static_cast<float>(th);
    for (int32_t row = row0; row < row1; ++row) {
        const uint32_t* cells = &map.cells[static_cast<size_t>(row) * static_cast<size_t>(map.width)];
        const float top = y + static_cast<float>(row) * cth, bottom = top + cth;
        // The count falls in the loop header so that skipped empty cells are counted too. It still
        // includes the current cell inside the body, so a reservation is never zero.
        for (int32_t col = col0; col < col1; ++col, --cellsLeft) {
            const uint32_t word = cells[col];
            const uint32_t t = TileWord_Index(word);
            if (t == 0) continue;
            // Vertices are reserved only on meeting a non-empty cell, so a view of empty cells
            // allocates nothing.
            if (room == 0) {
                const auto reserve = static_cast<int32_t>(std::min(runCells, cellsLeft));
                v = static_cast<TexVertex*>(Graphics_AllocVerts(gl_prim::kTriangleList, device, kLayoutTextured, reserve * 6));
                if (!v) return;
                room = reserve;
            }
            float ul = originU + strideU * static_cast<float>(t % static_cast<uint32_t>(columns));
            float vt = originV + strideV * static_cast<float>(t / static_cast<uint32_t>(columns));
            float ur = ul + du, vb = vt + dv;
            // Mirror and flip swap the edges before the corners are assigned, so they act on the
            // unturned tile and the rotation comes after.
            if (word & kTileMirrorBit) std::swap(ul, ur);
            if (word & kTileFlipBit) std::swap(vt, vb);
            // Corner texture coordinates: top-left, top-right, bottom-right, bottom-left.
            float cu[4], cv[4];
            // The cell's top-left corner takes the tile's bottom-left and its top-right takes the
            // tile's top-left, which is a quarter turn clockwise.
            if (word & kTileRotateBit) {
                cu[0] = ul, cv[0] = vb, cu[1] = ul, cv[1] = vt, cu[2] = ur, cv[2] = vt, cu[3] = ur, cv[3] = vb;
            } else {
                cu[0] = ul, cv[0] = vt, cu[1] = ur, cv[1] = vt, cu[2] = ur, cv[2] = vb, cu[3] = ul, cv[3] = vb;
            }
            const float left = x + static_cast<float>(col) * ctw, right = left + ctw;
            const TexVertex tl{left, top, z, kWhite, cu[0], cv[0]}, tr{right, top, z, kWhite, cu[1], cv[1]};
            const TexVertex br{right, bottom, z, kWhite, cu[2], cv[2]}, bl{left, bottom, z, kWhite, cu[3], cv[3]};
            // Two triangles share the diagonal from top-left to bottom-right.
            v[0] = tl, v[1] = tr, v[2] = br, v[3] = br, v[4] = bl, v[5] = tl;
            v += 6;
            --room;
        }
    }
    // Reservations count empty cells as well, so unwritten vertices may remain at the end and must
    // be given back. If 100 cells were reserved and 70 written, 180 vertices are returned.
    if (room > 0) Graphics_UnallocVerts(static_cast<int32_t>(room * 6));
}
