// The tilemap built-ins on tilemap elements of a live room's layers: creation and lookup, cells by column
// and row and by pixel, the reports of missing maps, maps without cells and sizes out of range.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "assets/background.h"
#include "world/builtins_layer.h"
#include "world/builtins_tile.h"
#include "world/layer.h"
#include "world/room.h"
#include "world/tilemap.h"
#include "world/world_state.h"
#include "../script/builtins_call.h"
#include "support/builtin_family.h"

namespace {

using builtintest::Call;
using builtintest::CallReal;
using scripttest::ErrorOf;
using scripttest::Real;
using scripttest::String;

// The fixture gives each test a live room with one layer, and background 0 as a tile set of 16 x
// 16 tiles. The built-ins reach the room through g_World.room.current, while the tests also look
// into its elements directly to check what was stored.
class TilemapBuiltins : public ::testing::Test {
protected:
    void SetUp() override {
        g_Platform.switches.headless = true;
        Code_Function_Clear();
        cltest::RegisterBuiltinFamily(BuiltinFamily::kLayers);  // the layer family holds the tilemap rows
        // The background list is cleared after each test, so the one added here is read back as
        // index 0, the tile set that Create names.
        Background_Add();
        CBackground* set = Background_Data(0);
        set->tileWidth = set->tileHeight = 16;
        set->tileColumns = 4;
        g_World.room.current = &m_room;
        m_layer = Layer_Create(&m_room, 100);
        // A fatal failure here skips the test body, but TearDown still runs, with m_layer null.
        ASSERT_NE(m_layer, nullptr);
        // An offset other than zero lets the pixel tests tell whether the layer's own position is
        // added to the map's.
        m_layer->xOffset = 16;
    }
    void TearDown() override {
        // The order matters: the world lets go of the room first, then the layers are freed while
        // the room still lists them, and the pools are reset last.
        g_World.room.current = nullptr;
        Layer_FreeRoomLayers(&m_room);
        m_room.Clear();
        Background_Clear();
        Code_Function_Clear();
        World_ResetState();  // the layer and element pools the layers came from
    }

    // A tilemap on the test layer: x 32, tile set 0, width x height cells.
    double Create(double width = 10, double height = 5) {
        // The answer is the new element's id, or -1 when no map is made. The defaults give 10 x 5
        // = 50 cells.
        return CallReal("layer_tilemap_create", {Real(m_layer->id), Real(32), Real(0), Real(0), Real(width), Real(height)});
    }

    CRoom m_room;
    RoomLayer* m_layer = nullptr;
};

TEST_F(TilemapBuiltins, CreatedMapsAreFoundByIdAndName) {
    const double id = Create();
    ASSERT_GE(id, 0);
    EXPECT_EQ(CallReal("tilemap_get_width", {Real(id)}), 10);
    EXPECT_EQ(CallReal("tilemap_get_height", {Real(id)}), 5);
    EXPECT_EQ(CallReal("tilemap_get_x", {Real(id)}), 32);
    EXPECT_EQ(CallReal("tilemap_get_y", {Real(id)}), 0);
    EXPECT_EQ(CallReal("tilemap_get_tileset", {Real(id)}), 0);
    EXPECT_EQ(CallReal("tilemap_get_tile_width", {Real(id)}), 16);
    EXPECT_EQ(CallReal("layer_tilemap_exists", {Real(m_layer->id), Real(id)}), 1);
    // The map exists, but not on a layer of this id, so the lookup must respect the layer and not
    // just the element id.
    EXPECT_EQ(CallReal("layer_tilemap_exists", {Real(m_layer->id + 1), Real(id)}), 0);
    Call("tilemap_x", {Real(id), Real(-8.5)});
    // The setter accepts an index with no background behind it; the gap only shows when the tile
    // width is asked for, which reports an error and gives -1.
    Call("tilemap_tileset", {Real(id), Real(3)});
    EXPECT_EQ(CallReal("tilemap_get_x", {Real(id)}), -8.5);
    std::string error = ErrorOf([&] { EXPECT_EQ(CallReal("tilemap_get_tile_width", {Real(id)}), -1); });
    EXPECT_NE(error.find("layer_tilemap_get_tile_width() - could not find tileset for this map"), std::string::npos)
        << error;

    LayerElement* element = LayerElement_Find(&m_room, static_cast<int32_t>(id));
    ASSERT_NE(element, nullptr);
    // The create call takes no name, so it is set on the element itself. The capital letter makes
    // the lookup of "ground" below prove that case is ignored.
    element->name = "Ground";
    EXPECT_EQ(CallReal("layer_tilemap_get_id", {Real(m_layer->id), String("ground")}), id);
    EXPECT_EQ(CallReal("layer_tilemap_get_id", {Real(m_layer->id), String("sky")}), -1);
    // Missing maps: getters give -1 without a report.
    EXPECT_EQ(ErrorOf([&] { EXPECT_EQ(CallReal("tilemap_get_width", {Real(id + 100)}), -1); }), "");
}

TEST_F(TilemapBuiltins, CellsByColumnAndRowKeepEveryBitOfTheirWords) {
    const double id = Create();
    // The tile word comes before the column and row. Column 9, row 4 is the last cell of the 10 x
    // 5 map, and -1 sets all 32 bits of it.
    Call("tilemap_set_tile", {Real(id), Real(-1), Real(9), Real(4)});
    EXPECT_EQ(CallReal("tilemap_get_tile", {Real(id), Real(9), Real(4)}), 4294967295.0) << "read back unsigned";
    EXPECT_EQ(CallReal("tile_get_index", {Real(4294967295.0)}), 0) << "a real of 2^31 or more reads as 0x80000000";
    // Outside the map nothing is written (a console line, no dialog).
    EXPECT_EQ(ErrorOf([&] {
                  // Column 10 is one past the last. Without a column check it would land on cell 0
                  // * 10 + 10 = 10, which is column 0 of row 1, and still be inside the array.
                  Call("tilemap_set_tile", {Real(id), Real(80), Real(10), Real(0)});
                  Call("tilemap_set_tile", {Real(id), Real(80), Real(0), Real(-1)});
                  EXPECT_EQ(CallReal("tilemap_get_tile", {Real(id), Real(0), Real(5)}), -1);
              }),
              "");
    LayerElement* element = LayerElement_Find(&m_room, static_cast<int32_t>(id));
    ASSERT_NE(element, nullptr);
    // Of the 50 cells only number 4 * 10 + 9 = 49 was written, so 49 zeros show that neither
    // refused write landed somewhere else in the map.
    EXPECT_EQ(std::count(element->cells, element->cells + 50, 0u), 49);
}

TEST_F(TilemapBuiltins, PixelsMapToCellsFromTheLayersOffset) {
    const double id = Create();
    // The map starts at x 32 + 16 on 16-pixel tiles.
    const std::pair<double, double> columns[] = {{48, 0}, {63.9, 0}, {64, 1}, {207.9, 9}, {208, -1}, {47.9, -1}};
    // The map covers x from 48 up to but not including 48 + 10 * 16 = 208. At 207.9 the column is
    // 159.9 / 16 = 9.99, so 9. At 47.9 the quotient is just below zero and must count as outside,
    // where plain truncation would give column 0.
    for (const auto& [x, column] : columns)
        EXPECT_EQ(CallReal("tilemap_get_x_at_pixel", {Real(id), Real(x), Real(8)}), column) << x;
    // The layer has no vertical offset set, so 79.9 / 16 = 4.99 gives row 4, and 80 / 16 = 5 is
    // already past the five rows.
    EXPECT_EQ(CallReal("tilemap_get_y_at_pixel", {Real(id), Real(50), Real(79.9)}), 4);
    EXPECT_EQ(CallReal("tilemap_get_y_at_pixel", {Real(id), Real(50), Real(80)}), -1);
    // Pixel (100, 20) falls in column (100 - 48) / 16 = 3.25 and row 20 / 16 = 1.25, so cell (3,
    // 1). Pixel (111, 31), read below, is the last whole pixel of that same cell.
    Call("tilemap_set_tile_at_pixel", {Real(id), Real(80), Real(100), Real(20)});
    EXPECT_EQ(CallReal("tilemap_get_tile", {Real(id), Real(3), Real(1)}), 80);
    EXPECT_EQ(CallReal("tilemap_get_tile_at_pixel", {Real(id), Real(111), Real(31)}), 80);
    // A tile set whose tiles have no width or height spans no pixels: every pixel is outside the map, quietly.
    for (int32_t CBackground::*side : {&CBackground::tileWidth, &CBackground::tileHeight}) {
        // One side is set to zero at a time and put back at the end of the round, so width and
        // height are each tested alone as a divisor.
        const int32_t kept = Background_Data(0)->*side;
        Background_Data(0)->*side = 0;
        std::string error = ErrorOf([&] {
            EXPECT_EQ(CallReal("tilemap_get_x_at_pixel", {Real(id), Real(48), Real(8)}), -1);
            EXPECT_EQ(CallReal("tilemap_get_tile_at_pixel", {Real(id), Real(111), Real(31)}), -1);
            // With 16-pixel tiles this pixel would be cell (0, 0), the one read afterwards by
            // column and row.
            Call("tilemap_set_tile_at_pixel", {Real(id), Real(96), Real(48), Real(8)});
        });
        EXPECT_EQ(error, "");
        Background_Data(0)->*side = kept;
        EXPECT_EQ(CallReal("tilemap_get_tile", {Real(id), Real(0), Real(0)}), 0) << "nothing was written";
    }
}

TEST_F(TilemapBuiltins, SizesMapsWithoutCellsAndWrongCallsAreReported) {
    const struct {
        const char* name;
        // The ids are only known once the maps exist, so each case builds its arguments from them
        // when it runs. The lambdas capture nothing, which lets them convert to this plain
        // function pointer.
        std::vector<RValue> (*args)(double layer, double map);
        const char* message;
    } cases[] = {
        {"layer_tilemap_create",
         [](double layer, double) {
             // Both sides are negative but their product is 6, so a check of the cell count alone
             // would let this size through.
             return std::vector<RValue>{Real(layer), Real(0), Real(0), Real(0), Real(-2), Real(-3)};
         },
         "layer_tilemap_create() - tilemap size out of range"},
        {"layer_tilemap_create",
         [](double layer, double) {
             // 65536 * 65536 is 2^32, which wraps to 0 in 32 bits, so the size must be checked in
             // wider arithmetic.
             return std::vector<RValue>{Real(layer), Real(0), Real(0), Real(0), Real(65536), Real(65536)};
         },
         "layer_tilemap_create() - tilemap size out of range"},
        {"tilemap_set_tile", [](double, double map) { return std::vector<RValue>{Real(map), Real(1), Real(0), Real(0)}; },
         "layer_tilemap_set_tile() - tilemap element corrupted"},
        {"tilemap_set_tile", [](double, double map) { return std::vector<RValue>{Real(map), Real(1), Real(0)}; },
         "layer_tilemap_set_tile() - wrong number of arguments"},
        {"layer_tilemap_create",
         [](double layer, double) {
             // Text that looks like a number is still refused as the x position.
             return std::vector<RValue>{Real(layer), String("0"), Real(0), Real(0), Real(1), Real(1)};
         },
         "layer_tilemap_create() - argument type invalid"},
        {"tilemap_get_width", [](double, double) { return std::vector<RValue>{String("x")}; },
         "layer_tilemap_get_width() - parameter wrong type"},
    };
    // A map of width 0 exists but has no cells.
    const double empty = Create(0, 4);
    ASSERT_GE(empty, 0);
    // Counted after the empty map was added, so any difference at the end comes from the refused
    // calls.
    const int32_t elements = m_layer->elementCount;
    for (const auto& c : cases) {
        double result = 0;
        std::string error = ErrorOf([&] { result = CallReal(c.name, c.args(m_layer->id, empty)); });
        EXPECT_NE(error.find(c.message), std::string::npos) << c.message << ": " << error;
        EXPECT_EQ(result, -1) << c.message;
    }
    EXPECT_EQ(m_layer->elementCount, elements) << "refused sizes make no element";
}

TEST_F(TilemapBuiltins, DestroyTakesTheElementOfThatIdWhateverItsKind) {
    LayerElement* sprite = LayerElement_New(LAYER_ELEMENT_SPRITE);
    ASSERT_NE(sprite, nullptr);
    Layer_AddElement(&m_room, m_layer, sprite, true);
    // The id is kept in a local because the element must not be read once it has been destroyed.
    const int32_t spriteId = sprite->id;
    const double id = Create();
    Call("layer_tilemap_destroy", {Real(spriteId)});
    EXPECT_EQ(LayerElement_Find(&m_room, spriteId), nullptr);
    // Taking out the sprite must leave the map on the same layer untouched.
    EXPECT_EQ(CallReal("layer_tilemap_exists", {Real(m_layer->id), Real(id)}), 1);
    Call("layer_tilemap_destroy", {Real(id)});
    EXPECT_EQ(CallReal("layer_tilemap_exists", {Real(m_layer->id), Real(id)}), 0);
    // Without a room nothing is found or made.
    g_World.room.current = nullptr;
    // The layer still exists in m_room and its id is still passed, but ids are looked up in the
    // current room only. TearDown frees the layers through m_room itself, so the cleared pointer
    // does not get in its way.
    EXPECT_EQ(Create(), -1);
}

}  // namespace
