// A room of a built data file whose tilemap layer uses a background of the file as its tile set: the
// live copy's tilemap element drawn through the layer drawer's entry, against a picture computed here
// from the tile set's own pixels, with the layer's offsets and every turn of a tile.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "assets/background.h"
#include "graphics/device_ops.h"
#include "graphics/device_state.h"
#include "graphics/matrices.h"
#include "shell/datafile.h"
#include "shell/game_data_fixture.h"
#include "support/test_support.h"
#include "views_fixture.h"
#include "world/layer.h"
#include "world/tilemap.h"

namespace viewstest {
namespace {

// 3 columns x 2 rows of 4 x 4 tiles with a 1-pixel border.
constexpr int32_t kRoomTile = 4, kRoomColumns = 3, kRoomSetW = 18, kRoomSetH = 12;
constexpr uint32_t kRoomClear = 0xFF303030;  // grey: the same in either channel order

// The tile set's pixels as the file holds them (RGBA), and as the device reads them back (ARGB).
uint32_t SetArgb(int32_t x, int32_t y) {
    return 0xFF000000u | static_cast<uint32_t>((x * 29 + 7) & 0xFF) << 16 | static_cast<uint32_t>((y * 41 + 3) & 0xFF) << 8 |
           static_cast<uint32_t>((x * y * 5 + 90) & 0xFF);
}
std::string SetRgbaHex() {
    std::string hex;
    char byte[3];
    for (int32_t y = 0; y < kRoomSetH; ++y)
        for (int32_t x = 0; x < kRoomSetW; ++x) {
            const uint32_t p = SetArgb(x, y);
            for (uint32_t v : {p >> 16 & 0xFF, p >> 8 & 0xFF, p & 0xFF, p >> 24}) {
                std::snprintf(byte, sizeof byte, "%02x", v);
                hex += byte;
            }
        }
    return hex;
}

// Cell pixel (dx, dy) of a word: mirror and flip first, then a quarter turn clockwise for rotate.
uint32_t RoomCellPixel(uint32_t word, int32_t dx, int32_t dy) {
    const bool mirror = word & kTileMirrorBit, flip = word & kTileFlipBit;
    int32_t sx = mirror ? kRoomTile - 1 - dx : dx, sy = flip ? kRoomTile - 1 - dy : dy;
    if (word & kTileRotateBit) {
        sx = mirror ? kRoomTile - 1 - dy : dy;
        sy = flip ? dx : kRoomTile - 1 - dx;
    }
    const uint32_t t = TileWord_Index(word);
    const auto col = static_cast<int32_t>(t % kRoomColumns), row = static_cast<int32_t>(t / kRoomColumns);
    return SetArgb(col * (kRoomTile + 2) + 1 + sx, row * (kRoomTile + 2) + 1 + sy);
}

class TilemapRoom : public RoomDrawTest {
protected:
    void TearDown() override {
        m_live.Clear();
        Room_FreeAll();
        Background_Clear();
        gamedata::Reset();
        RoomDrawTest::TearDown();
    }
    cltest::TempDir m_dir;
    CRoom m_live;
};

TEST_F(TilemapRoom, TheFilesTilemapLayerDrawsItsCellsAtTheLayersOffset) {
    std::vector<uint32_t> cells;
    for (uint32_t i = 0; i < 8 * 5; ++i) cells.push_back(i % 6 == 5 ? 0 : (1 + i % 5) << kTileIndexShift | (i % 8) << 1);
    std::string cellList;
    for (uint32_t c : cells) cellList += (cellList.empty() ? "" : ", ") + std::to_string(c);
    const std::string recipe = R"({"bytecode_version": 16, "header": {"layer_marker": 2},
        "backgrounds": [{"name": "bg_set", "width": 18, "height": 12, "image": {"rgba": ")" + SetRgbaHex() +
                               R"("}, "tileset": [2, 4, 4, 1, 1, 3]}],
        "rooms": [{"name": "ground", "layers": [
            {"name": "Ground", "id": 7, "type": "tilemap", "depth_code": 1, "x": 6, "y": 3,
             "tileset": 0, "width": 8, "height": 5, "cells": [)" + cellList + R"(]}]}]})";
    const std::string path = gamedata::Build(m_dir, recipe);
    ASSERT_FALSE(path.empty());
    uint32_t size = 0;
    uint8_t* image = GameFile_ReadImage(path.c_str(), &size);
    ASSERT_NE(image, nullptr);
    GameFile_SetImage(image, size);
    ASSERT_TRUE(GameFile_ReadHeaderChunks(image, size) && GameFile_ProcessChunks(image, size)) << GameFile_LoadErrorText();

    m_live.CopyFrom(Room_Get(0), true);
    RoomLayer* layer = Layer_Find(&m_live, 7);
    ASSERT_NE(layer, nullptr);
    ASSERT_NE(layer->firstElement, nullptr);
    const LayerElement* map = layer->firstElement;
    ASSERT_EQ(map->kind, LAYER_ELEMENT_TILEMAP);

    Picture expected(kW, kH, kRoomClear);
    for (int32_t row = 0; row < 5; ++row)
        for (int32_t col = 0; col < 8; ++col) {
            const uint32_t word = cells[static_cast<size_t>(row * 8 + col)];
            if (TileWord_Index(word) == 0) continue;
            for (int32_t dy = 0; dy < kRoomTile; ++dy)
                for (int32_t dx = 0; dx < kRoomTile; ++dx)
                    expected.at(6 + col * kRoomTile + dx, 3 + row * kRoomTile + dy) = RoomCellPixel(word, dx, dy);
        }
    Graphics_SetViewport(0, 0, kW, kH);
    Graphics_SetViewProjection(0, 0, kW, kH, 0);
    Graphics_Clear(kRoomClear, 1.0f, 0, 1 | 2 | 4);
    // The x and y given are the built-in's; a layer's own offsets take their place.
    Layer_DrawTilemapElement({0, 0, kW, kH}, layer, map, 40, 40, 0);
    EXPECT_EQ(Diff(expected, ReadBack()), "");

    // The same through the room drawer, which draws a room with layers layer by layer.
    m_live.colour = 0x303030;
    m_live.showColour = true;
    g_World.room.current = &m_live;
    Graphics_Clear(0xFF000000, 1.0f, 0, 1 | 2 | 4);
    DrawTheRoom({0, 0, kW, kH});
    g_World.room.current = nullptr;
    EXPECT_EQ(Diff(expected, ReadBack()), "") << "through the room drawer";
}

}  // namespace
}  // namespace viewstest
