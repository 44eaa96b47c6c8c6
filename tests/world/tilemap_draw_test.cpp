// Tilemaps drawn on a real device against pictures computed here from the tile set's own pixels: every
// turn of a tile, tile sets on a whole texture, on a page entry and on a trimmed page entry, and the
// cells culled to the view rectangle.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "assets/background.h"
#include "graphics/device_ops.h"
#include "graphics/device_state.h"
#include "graphics/matrices.h"
#include "graphics/texture_table.h"
#include "graphics/tpage.h"
#include "views_fixture.h"
#include "world/tilemap.h"

namespace viewstest {
namespace {

// The tile set: 3 columns x 2 rows of 4 x 4 tiles with a 1-pixel border, at (kSetX, kSetY) of a larger
// image. Every texel differs, so any wrong texel shows.
constexpr int32_t kTile = 4, kBorder = 1, kColumns = 3, kRows = 2;
constexpr int32_t kSetW = kColumns * (kTile + 2 * kBorder), kSetH = kRows * (kTile + 2 * kBorder);
constexpr int32_t kSetX = 3, kSetY = 2;
constexpr int32_t kImageW = 32, kImageH = 16;
constexpr uint32_t kClear = 0xFF202020;

uint32_t ImageTexel(int32_t x, int32_t y) {
    return 0xFF000000u | static_cast<uint32_t>((x * 37 + 11) & 0xFF) << 16 | static_cast<uint32_t>((y * 53 + 29) & 0xFF) << 8 |
           static_cast<uint32_t>((x * y * 7 + 3) & 0xFF);
}

// Texel (sx, sy) of tile t, inside its border.
uint32_t TileTexel(uint32_t t, int32_t sx, int32_t sy) {
    const auto col = static_cast<int32_t>(t % kColumns), row = static_cast<int32_t>(t / kColumns);
    return ImageTexel(kSetX + col * (kTile + 2 * kBorder) + kBorder + sx, kSetY + row * (kTile + 2 * kBorder) + kBorder + sy);
}

// What a cell shows at (dx, dy) of itself: mirror swaps left and right, flip top and bottom, and rotate
// then turns the tile a quarter turn clockwise.
uint32_t CellPixel(uint32_t word, int32_t dx, int32_t dy) {
    const bool mirror = word & kTileMirrorBit, flip = word & kTileFlipBit;
    int32_t sx, sy;
    if (word & kTileRotateBit) {
        sx = mirror ? kTile - 1 - dy : dy;
        sy = flip ? dx : kTile - 1 - dx;
    } else {
        sx = mirror ? kTile - 1 - dx : dx;
        sy = flip ? kTile - 1 - dy : dy;
    }
    return TileTexel(TileWord_Index(word), sx, sy);
}

// The picture of a map drawn at (x, y) (whole pixels), its cells limited to [c0, c1) x [r0, r1).
Picture Expected(const LayerElement& map, int32_t x, int32_t y, int32_t c0, int32_t c1, int32_t r0, int32_t r1, int32_t w,
                 int32_t h) {
    Picture p(w, h, kClear);
    for (int32_t row = r0; row < r1; ++row)
        for (int32_t col = c0; col < c1; ++col) {
            const uint32_t word = map.cells[static_cast<size_t>(row * map.width + col)];
            if (TileWord_Index(word) == 0) continue;
            for (int32_t dy = 0; dy < kTile; ++dy)
                for (int32_t dx = 0; dx < kTile; ++dx) {
                    const int32_t px = x + col * kTile + dx, py = y + row * kTile + dy;
                    if (px >= 0 && py >= 0 && px < w && py < h) p.at(px, py) = CellPixel(word, dx, dy);
                }
        }
    return p;
}

// A tilemap element with cells of its own, freed with it.
struct OwnedMap {
    LayerElement element;
    OwnedMap() { element.kind = LAYER_ELEMENT_TILEMAP; }
    OwnedMap(const OwnedMap&) = delete;
    OwnedMap& operator=(const OwnedMap&) = delete;
    ~OwnedMap() { Tilemap_FreeCells(&element); }
};

// Every tile index with every combination of the three turns, and empty cells between; bits outside
// the index and turns are set on some words and must change nothing.
void FillAllTurns(OwnedMap& owned) {
    LayerElement& map = owned.element;
    map.tileSet = 0;
    ASSERT_TRUE(Tilemap_SetSize(&map, 12, 9));
    uint32_t turn = 0;
    for (int32_t row = 0; row < map.height; ++row)
        for (int32_t col = 0; col < map.width; ++col) {
            const auto i = static_cast<uint32_t>(row * map.width + col);
            if (i % 7 == 3) continue;  // empty
            const uint32_t index = 1 + i % (kColumns * kRows - 1);
            map.cells[i] = index << kTileIndexShift | (turn++ % 8) << 1 | (i % 5 == 0 ? 0xFFF00001u : 0u);
        }
}

enum class SetKind { kWholeTexture, kPageEntry, kTrimmedPageEntry };

class TilemapDraw : public RoomDrawTest {
protected:
    void SetUp() override {
        RoomDrawTest::SetUp();
        if (HasFatalFailure()) return;
        std::vector<uint32_t> pixels;
        for (int32_t y = 0; y < kImageH; ++y)
            for (int32_t x = 0; x < kImageW; ++x) pixels.push_back(ImageTexel(x, y));
        m_texture = Texture_CreateFromPixels(kImageW, kImageH, reinterpret_cast<uint8_t*>(pixels.data()),
                                             static_cast<int32_t>(pixels.size() * 4));
        ASSERT_GE(m_texture, 0);
        ASSERT_EQ(Background_Add(), 0);
    }
    void TearDown() override {
        if (CBackground* set = Background_Data(0)) {
            set->pageEntry = nullptr;
            set->texture = -1;  // the texture table frees it
        }
        Background_Clear();
        RoomDrawTest::TearDown();
    }

    // Background 0 as a tile set of the kind asked for.
    void UseSet(SetKind kind) {
        CBackground* set = Background_Data(0);
        set->tileWidth = set->tileHeight = kTile;
        set->borderX = set->borderY = kBorder;
        set->tileColumns = kColumns;
        set->width = kSetW;
        set->height = kSetH;
        if (kind == SetKind::kWholeTexture) {
            // The set starts at the texture's corner: the image is cut to the set.
            std::vector<uint32_t> pixels;
            for (int32_t y = 0; y < kSetH; ++y)
                for (int32_t x = 0; x < kSetW; ++x) pixels.push_back(ImageTexel(kSetX + x, kSetY + y));
            set->pageEntry = nullptr;
            set->texture = Texture_CreateFromPixels(kSetW, kSetH, reinterpret_cast<uint8_t*>(pixels.data()),
                                                    static_cast<int32_t>(pixels.size() * 4));
            return;
        }
        m_entry = TPageEntry{};
        m_entry.sourceX = kSetX, m_entry.sourceY = kSetY, m_entry.sourceWidth = kSetW, m_entry.sourceHeight = kSetH;
        m_entry.targetWidth = kSetW, m_entry.targetHeight = kSetH;
        m_entry.fullWidth = kSetW, m_entry.fullHeight = kSetH;
        m_entry.texture = static_cast<int16_t>(m_texture);
        if (kind == SetKind::kTrimmedPageEntry) {
            // The last border row cropped away: nothing a tile shows is lost.
            m_entry.sourceHeight = m_entry.targetHeight = kSetH - 1;
        }
        set->pageEntry = &m_entry;
    }

    static Picture DrawMap(const LayerElement& map, float x, float y, ViewRect cull) {
        Graphics_SetViewport(0, 0, kW, kH);
        Graphics_SetViewProjection(0, 0, kW, kH, 0);
        Graphics_Clear(kClear, 1.0f, 0, 1 | 2 | 4);
        Tilemap_Draw(map, x, y, 0.0f, cull);
        return ReadBack();
    }

    int32_t m_texture = -1;
    TPageEntry m_entry;
};

TEST_F(TilemapDraw, EveryTurnOfEveryTileShowsTheTileSetsPixels) {
    OwnedMap owned;
    FillAllTurns(owned);
    const LayerElement& map = owned.element;
    const ViewRect whole{0, 0, kW, kH};
    const struct {
        const char* name;
        SetKind kind;
        float x, y;
    } cases[] = {
        {"whole texture", SetKind::kWholeTexture, 0, 0},
        {"page entry, map moved", SetKind::kPageEntry, 5, 3},
        {"trimmed page entry", SetKind::kTrimmedPageEntry, 0, 0},
        {"trimmed page entry, map moved", SetKind::kTrimmedPageEntry, 7, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        UseSet(c.kind);
        const Picture expected = Expected(map, static_cast<int32_t>(c.x), static_cast<int32_t>(c.y), 0, map.width, 0,
                                          map.height, kW, kH);
        EXPECT_EQ(Diff(expected, DrawMap(map, c.x, c.y, whole)), "");
    }
}

TEST_F(TilemapDraw, OnlyTheCellsThatMeetTheViewAreDrawn) {
    UseSet(SetKind::kPageEntry);
    OwnedMap owned;
    FillAllTurns(owned);
    const LayerElement& map = owned.element;
    // The map at (2, 1): cells meeting x 10..30 are columns 2..7, y 9..21 rows 2..5 (edges count).
    const Picture expected = Expected(map, 2, 1, 2, 8, 2, 6, kW, kH);
    EXPECT_EQ(Diff(expected, DrawMap(map, 2, 1, {10, 9, 30, 21})), "");
    // A view past the map, or before it, draws nothing.
    EXPECT_EQ(Diff(Picture(kW, kH, kClear), DrawMap(map, 2, 1, {60, 0, 90, 40})), "");
    EXPECT_EQ(Diff(Picture(kW, kH, kClear), DrawMap(map, 2, 1, {-90, -90, -10, -10})), "");
}

TEST_F(TilemapDraw, MapsTheTileSetCannotCutDrawNothing) {
    UseSet(SetKind::kPageEntry);
    OwnedMap owned;
    FillAllTurns(owned);
    const LayerElement& map = owned.element;
    const Picture empty(kW, kH, kClear);
    CBackground* set = Background_Data(0);
    set->tileWidth = 0;
    EXPECT_EQ(Diff(empty, DrawMap(map, 0, 0, {0, 0, kW, kH})), "") << "tile width 0";
    set->tileWidth = kTile;
    set->tileColumns = 0;
    EXPECT_EQ(Diff(empty, DrawMap(map, 0, 0, {0, 0, kW, kH})), "") << "no columns";
    set->tileColumns = kColumns;
    owned.element.tileSet = 5;
    EXPECT_EQ(Diff(empty, DrawMap(map, 0, 0, {0, 0, kW, kH})), "") << "no such background";
}

TEST(Tilemap, SizesArePositiveAndCapped) {
    OwnedMap owned;
    LayerElement& map = owned.element;
    EXPECT_FALSE(Tilemap_SetSize(&map, -2, -3)) << "a negative product is not a size";
    EXPECT_FALSE(Tilemap_SetSize(&map, 65536, 65536)) << "the 32-bit product would wrap to 0";
    EXPECT_FALSE(Tilemap_SetSize(&map, static_cast<int32_t>(kTilemapMaxCells + 1), 1));
    EXPECT_EQ(map.cells, nullptr);
    EXPECT_EQ(map.width, 0) << "a refused size leaves the map alone";
    ASSERT_TRUE(Tilemap_SetSize(&map, 3, 2));
    EXPECT_EQ(std::vector<uint32_t>(map.cells, map.cells + 6), std::vector<uint32_t>(6, 0u));
    EXPECT_TRUE(map.cellsOwned);
    *Tilemap_Cell(&map, 2, 1) = 7;
    EXPECT_EQ(map.cells[5], 7u);
    EXPECT_EQ(Tilemap_Cell(&map, 3, 0), nullptr);
    EXPECT_EQ(Tilemap_Cell(&map, 0, -1), nullptr);
    ASSERT_TRUE(Tilemap_SetSize(&map, 0, 4));
    EXPECT_EQ(Tilemap_Cell(&map, 0, 0), nullptr) << "a map without cells";
    // Cells the element does not own are never freed by it.
    uint32_t shared[2] = {1, 2};
    map.cells = shared;
    map.cellsOwned = false;
    map.width = 2;
    map.height = 1;
    Tilemap_FreeCells(&map);
    EXPECT_EQ(map.cells, nullptr);
    EXPECT_EQ(shared[1], 2u);
}

}  // namespace
}  // namespace viewstest
