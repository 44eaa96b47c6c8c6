// The legacy tile built-ins of the graphics table, called by name on the live copy of a room read from a
// built data file: tile ids continuing the file's, lookups, edits, whole depths and their reports.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "assets/builtins_sprite.h"
#include "script/array.h"
#include "script/bytecode.h"
#include "shell/game_data_fixture.h"
#include "shell/general_header.h"
#include "shell/shell_state.h"
#include "world/room.h"
#include "world/world_state.h"
#include "../script/builtins_call.h"
#include "support/builtin_family.h"

namespace {

using builtintest::Call;
using builtintest::CallReal;
using scripttest::ErrorOf;
using scripttest::Real;

// Exercises tiles at two levels: through the script-visible functions, called by name with real
// arguments, and through the CRoom operations directly. The fixture loads a one-room data file,
// copies that room into m_live and makes it the current room, which is where the built-ins look
// for tiles. Tiles keep their array order through edits, and several results depend on it. New ids
// come from one global counter, set from the loaded file before a tile is added. This constant is
// the id of the first tile in the file; the other two follow it.
constexpr int32_t kFirstTile = 10000001;

class TileBuiltins : public gamedata::LoadTest {
protected:
    void SetUp() override {
        LoadTest::SetUp();
        // The function table is global, so it is emptied before registration, and the calls by
        // name find just the graphics family.
        Code_Function_Clear();
        cltest::RegisterBuiltinFamily(BuiltinFamily::kGraphic);
        // Three tiles of background 0; the last two overlap at depth 50.
        const std::string recipe = R"({"bytecode_version": 16, "header": {},
            "backgrounds": [{"name": "bg_tiles", "width": 2, "height": 2, "image": {"rgba": "ff0000ff00ff00ff0000ffffffffffff"}}],
            "rooms": [{"name": "tiled", "tiles": [
                {"x": 10, "y": 20, "background": 0, "left": 2, "top": 1, "width": 4, "height": 3, "depth": 100,
                 "scale_x": 2.0, "scale_y": 0.5, "colour": 2164195328},
                {"x": 0, "y": 0, "background": 0, "width": 10, "height": 10, "depth": 50},
                {"x": 0, "y": 0, "background": 0, "width": 10, "height": 10, "depth": 50}]}]})";
        ASSERT_TRUE(BuildAndLoad(recipe)) << LoadErrorText();
        ASSERT_EQ(Room_Count(), 1);
        // The counter continues from the file's last id, 10000003 for three tiles, so the first
        // tile added by a test gets 10000004.
        Room_SetLastTileID(static_cast<int32_t>(g_Shell.datafile.generalInfo.lastTileId));
        // The live room is a copy, so the edits made by the tests go to m_live while the loaded
        // room stays as it was read. The load has to come first, as it supplies room 0.
        m_live.CopyFrom(Room_Get(0), true);
        g_World.room.current = &m_live;
    }
    void TearDown() override {
        // The global pointer is cleared first so that it never names a room already emptied; the
        // base fixture is torn down last, the reverse of the set-up.
        g_World.room.current = nullptr;
        m_live.Clear();
        Room_FreeAll();
        Code_Function_Clear();
        LoadTest::TearDown();
    }

    // Reads row 0 of an array result. A result of another kind gives an empty list, which stays
    // distinct from the one-element list holding 0 that a depth without tiles produces.
    static std::vector<double> Ids(const builtintest::Result& r) {
        std::vector<double> ids;
        if (r.kind() != VALUE_ARRAY) return ids;
        const RValueArray* array = r.value().val.array;
        if (!array || array->rowCount < 1) return ids;
        const RValueArrayRow& row = array->rows[0];
        for (int32_t i = 0; i < row.length; ++i) ids.push_back(row.values[i].val.real);
        return ids;
    }

    CRoom m_live;
};

TEST_F(TileBuiltins, GettersReadTheTilesPlacedFromTheFile) {
    ASSERT_EQ(CallReal("tile_get_count"), 3);
    const int32_t id = kFirstTile;
    EXPECT_EQ(CallReal("tile_get_id", {Real(0)}), id) << "the builder numbers tiles from 10000001";
    struct Field {
        const char* name;
        double value;
    };
    // The expected alpha is narrowed to float because the tile stores a float: 128/255 has no
    // exact binary form, and the double value would not compare equal.
    const Field fields[] = {
        {"tile_get_x", 10},     {"tile_get_y", 20},      {"tile_get_left", 2},      {"tile_get_top", 1},
        {"tile_get_width", 4},  {"tile_get_height", 3},  {"tile_get_depth", 100},   {"tile_get_visible", 1},
        {"tile_get_xscale", 2}, {"tile_get_yscale", 0.5}, {"tile_get_background", 0},
        // The colour word's low 24 bits are the blend, its top byte the alpha.
        {"tile_get_blend", 0xFF0000}, {"tile_get_alpha", static_cast<float>(128.0 / 255.0)},
    };
    for (const Field& f : fields) EXPECT_EQ(CallReal(f.name, {Real(id)}), f.value) << f.name;
    EXPECT_EQ(Ids(Call("tile_get_ids")), (std::vector<double>{id, id + 1.0, id + 2.0}));
    // Positions run from 0 to count - 1, so with three tiles 3 is the first one past the end. It
    // and -1 both give -1 without naming a tile.
    EXPECT_EQ(CallReal("tile_get_id", {Real(3)}), -1) << "tile_get_id(tile_get_count())";
    EXPECT_EQ(CallReal("tile_get_id", {Real(-1)}), -1);
    EXPECT_EQ(CallReal("tile_exists", {Real(id + 2)}), 1);
    EXPECT_EQ(CallReal("tile_exists", {Real(id + 3)}), 0);
}

TEST_F(TileBuiltins, AddedTilesTakeTheNextIdsAndAMissingBackgroundUsesNone) {
    // Background 7 does not exist, as the file has only number 0. The refused call uses up no id:
    // the next tile still gets kFirstTile + 3.
    std::string error = ErrorOf([] {
        EXPECT_EQ(CallReal("tile_add", {Real(7), Real(0), Real(0), Real(1), Real(1), Real(0), Real(0), Real(0)}), -1);
    });
    EXPECT_NE(error.find("Background does not exist."), std::string::npos) << error;
    EXPECT_EQ(CallReal("tile_get_count"), 3);
    // The arguments are the background, the region's left, top, width and height, then x, y and
    // depth, so 5.5 is the x read back below. Blend, alpha and scale are not passed and start as
    // white, 1 and 1.
    const double first = CallReal("tile_add", {Real(0), Real(1), Real(0), Real(1), Real(2), Real(5.5), Real(6), Real(-3)});
    const double second = CallReal("tile_add", {Real(0), Real(0), Real(0), Real(1), Real(1), Real(0), Real(0), Real(0)});
    EXPECT_EQ(first, kFirstTile + 3);
    EXPECT_EQ(second, first + 1);
    EXPECT_EQ(CallReal("tile_get_x", {Real(first)}), 5.5) << "positions are not rounded";
    EXPECT_EQ(CallReal("tile_get_blend", {Real(first)}), 0xFFFFFF);
    EXPECT_EQ(CallReal("tile_get_alpha", {Real(first)}), 1);
    EXPECT_EQ(CallReal("tile_get_xscale", {Real(first)}), 1);
}

// A last tile id at the top of the range (a data file's or a saved game's) counts on in 32 bits.
TEST_F(TileBuiltins, TileIdsCountOnPastTheTopOfTheirRange) {
    // One past 2147483647 wraps to -2147483648, and the tile after it gets -2147483647. Negative
    // ids are therefore valid, and code must not take a negative id as a sign of failure; only the
    // -1 of a refused tile_add means that.
    Room_SetLastTileID(INT32_MAX);
    const double wrapped = CallReal("tile_add", {Real(0), Real(0), Real(0), Real(1), Real(1), Real(4), Real(0), Real(0)});
    EXPECT_EQ(wrapped, INT32_MIN);
    EXPECT_EQ(CallReal("tile_get_x", {Real(wrapped)}), 4) << "the tile is found by its id";
    EXPECT_EQ(CallReal("tile_add", {Real(0), Real(0), Real(0), Real(1), Real(1), Real(0), Real(0), Real(0)}), INT32_MIN + 1.0);
    EXPECT_EQ(CallReal("tile_get_count"), 5);
}

TEST_F(TileBuiltins, SettersStoreValuesAsGivenAndMissingTilesAreReported) {
    const double id = kFirstTile;
    // An empty error text shows that the setters accept values out of the ordinary: background 99
    // does not exist, the width is -3 and alpha is 7, yet they are stored unchanged. Visibility is
    // the exception, as 0.4 reads back as 0.
    EXPECT_EQ(ErrorOf([&] {
                  Call("tile_set_position", {Real(id), Real(-4.25), Real(8)});
                  Call("tile_set_visible", {Real(id), Real(0.4)});
                  Call("tile_set_background", {Real(id), Real(99)});
                  Call("tile_set_region", {Real(id), Real(1), Real(2), Real(-3), Real(4)});
                  Call("tile_set_scale", {Real(id), Real(3), Real(-1)});
                  Call("tile_set_blend", {Real(id), Real(0x123456)});
                  Call("tile_set_alpha", {Real(id), Real(7)});
              }),
              "");
    const std::vector<std::pair<const char*, double>> expected = {
        {"tile_get_x", -4.25}, {"tile_get_y", 8},     {"tile_get_visible", 0},  {"tile_get_background", 99},
        {"tile_get_left", 1},  {"tile_get_top", 2},   {"tile_get_width", -3},   {"tile_get_height", 4},
        {"tile_get_xscale", 3}, {"tile_get_yscale", -1}, {"tile_get_blend", 0x123456}, {"tile_get_alpha", 7},
    };
    for (const auto& [name, value] : expected) EXPECT_EQ(CallReal(name, {Real(id)}), value) << name;

    Call("tile_delete", {Real(id)});
    EXPECT_EQ(CallReal("tile_get_count"), 2);
    // One getter, one setter and the delete stand for the functions that take a tile id. The
    // result starts at -5 so that the 0 expected afterwards must come from the call itself.
    for (const char* name : {"tile_get_x", "tile_set_alpha", "tile_delete"}) {
        SCOPED_TRACE(name);
        double result = -5;
        std::string error = ErrorOf([&] {
            // tile_set_alpha takes a value after the id, while the other two take the id alone.
            result = CallReal(name, std::string(name) == "tile_set_alpha" ? std::vector<RValue>{Real(id), Real(1)}
                                                                          : std::vector<RValue>{Real(id)});
        });
        EXPECT_NE(error.find("Tile does not exist."), std::string::npos) << error;
        EXPECT_EQ(result, 0);
    }
    // The failed second delete must not remove a neighbour, so the two remaining tiles are still
    // there.
    EXPECT_EQ(CallReal("tile_get_count"), 2);
}

TEST_F(TileBuiltins, DepthsSelectTilesForTheWholeDepthOperations) {
    const double a = kFirstTile, b = kFirstTile + 1, c = kFirstTile + 2;
    EXPECT_EQ(Ids(Call("tile_get_ids_at_depth", {Real(50)})), (std::vector<double>{b, c}));
    EXPECT_EQ(Ids(Call("tile_get_ids_at_depth", {Real(1000)})), (std::vector<double>{0})) << "no match: one 0";
    // Changing the depth does not move the tile within the array, so a is listed before b and c.
    Call("tile_set_depth", {Real(a), Real(50)});
    EXPECT_EQ(Ids(Call("tile_get_ids_at_depth", {Real(50)})), (std::vector<double>{a, b, c})) << "at once";

    // Overlapping tiles with the same centre: the earlier wins; the right edge is outside.
    Call("tile_set_depth", {Real(a), Real(100)});
    // Both tiles cover 0 to 10 with their centre at (5, 5), so distance cannot decide and array
    // order does. At x = 10 the point lies outside, since a tile covers 0 <= x < 10.
    EXPECT_EQ(CallReal("tile_layer_find", {Real(50), Real(3), Real(3)}), b);
    EXPECT_EQ(CallReal("tile_layer_find", {Real(50), Real(10), Real(3)}), -1);
    EXPECT_EQ(CallReal("tile_layer_find", {Real(51), Real(3), Real(3)}), -1);
    // A nearer centre wins over array order.
    Call("tile_set_position", {Real(b), Real(-6), Real(0)});
    EXPECT_EQ(CallReal("tile_layer_find", {Real(50), Real(3), Real(3)}), c);

    Call("tile_layer_hide", {Real(50)});
    // A sum of 0 means that both tiles are hidden; a, at depth 100, must be untouched by an
    // operation on depth 50.
    EXPECT_EQ(CallReal("tile_get_visible", {Real(b)}) + CallReal("tile_get_visible", {Real(c)}), 0);
    EXPECT_EQ(CallReal("tile_get_visible", {Real(a)}), 1);
    Call("tile_layer_show", {Real(50)});
    EXPECT_EQ(CallReal("tile_get_visible", {Real(c)}), 1);
    // The shift is relative: b goes from x -6 to -4 and c from y 0 to -1.
    Call("tile_layer_shift", {Real(50), Real(2), Real(-1)});
    EXPECT_EQ(CallReal("tile_get_x", {Real(b)}), -4);
    EXPECT_EQ(CallReal("tile_get_y", {Real(c)}), -1);
    EXPECT_EQ(CallReal("tile_get_x", {Real(a)}), 10);
    Call("tile_layer_depth", {Real(50), Real(70)});
    EXPECT_EQ(Ids(Call("tile_get_ids_at_depth", {Real(70)})), (std::vector<double>{b, c}));
    // c covers (2, -1)..(12, 9); b covers (-4, -1)..(6, 9): only c contains x = 8.
    Call("tile_layer_delete_at", {Real(70), Real(8), Real(0)});
    EXPECT_EQ(Ids(Call("tile_get_ids")), (std::vector<double>{a, b}));
    Call("tile_layer_delete", {Real(70)});
    Call("tile_layer_delete", {Real(100)});
    EXPECT_EQ(CallReal("tile_get_count"), 0);
    // Capacity rather than size is checked because clearing a std::vector keeps its storage; 0
    // shows that the storage was given up too.
    EXPECT_EQ(m_live.tiles.capacity(), 0u) << "no tile array is left";

    // A room without tiles sets no result.
    builtintest::Result ids = Call("tile_get_ids_at_depth", {Real(1000)});
    EXPECT_EQ(ids.kind(), static_cast<uint32_t>(VALUE_REAL));
    EXPECT_EQ(ids.real(), 0);
    EXPECT_EQ(Call("tile_get_ids").kind(), static_cast<uint32_t>(VALUE_REAL));
}

TEST_F(TileBuiltins, WithoutARoomNothingIsReadOrChanged) {
    g_World.room.current = nullptr;
    EXPECT_EQ(ErrorOf([] {
                  EXPECT_EQ(CallReal("tile_get_x", {Real(kFirstTile)}), 0);
                  // Without a room the answer is 0, not the -1 given for a missing background, and
                  // no error is raised.
                  EXPECT_EQ(CallReal("tile_add", {Real(0), Real(0), Real(0), Real(1), Real(1), Real(0), Real(0), Real(0)}), 0);
                  Call("tile_layer_delete", {Real(50)});
              }),
              "");
    // The room is put back so that it can be counted: 3 shows that neither the add nor the delete
    // at depth 50, which would have removed two tiles, reached it.
    g_World.room.current = &m_live;
    EXPECT_EQ(CallReal("tile_get_count"), 3);
}

// The room operations under the built-ins.
TEST(RoomTiles, SortingKeepsEqualDepthsInOrderAndTheLookupHintFollowsHits) {
    CRoom room;
    // Ids 100 to 104 are given in this order. Sorting puts the deepest first: 20 (103), then the
    // two at 10 (101, 104), then the two at 5 (100, 102), with ties in their former order.
    const float depths[] = {5, 10, 5, 20, 10};
    for (int32_t i = 0; i < 5; ++i) {
        RoomTile tile;
        tile.depth = depths[i];
        room.tiles.push_back(tile);
        room.tiles.back().id = 100 + i;
    }
    room.SortTilesByDepth();
    std::vector<int32_t> ids;
    for (const RoomTile& tile : room.tiles) ids.push_back(tile.id);
    EXPECT_EQ(ids, (std::vector<int32_t>{103, 101, 104, 100, 102}));

    EXPECT_EQ(room.FindTileIndex(100), 3);
    // A hit stores the index it found, here 3 for id 100, as the place to remember for later
    // lookups.
    EXPECT_EQ(room.tileLookupHint, 3);
    EXPECT_EQ(room.FindTileIndex(555), -1);
    EXPECT_EQ(room.tileLookupHint, 3) << "a miss leaves the hint alone";
    // With five tiles, index 5 is one past the end; it and -1 are ignored.
    room.DeleteTileIndex(5);
    room.DeleteTileIndex(-1);
    EXPECT_EQ(room.tiles.size(), 5u);

    // A definition added to a template gets a new id and is placed at the next start.
    Room_SetLastTileID(700);
    CRoom templ;
    templ.InitOwnedDefinitions();
    // On a template the tile is kept as a definition and takes its id from the global counter at
    // once, 700 + 1. CopyFrom then turns the definition into a live tile with that same id.
    EXPECT_EQ(templ.AddTile(0, 1, 2, 3, 4, 5, 6, 7, 1.5f, 1.0f, 0x80FFFFFFu), 701);
    EXPECT_EQ(Room_GetLastTileID(), 701);
    CRoom live;
    live.CopyFrom(&templ, true);
    ASSERT_EQ(live.tiles.size(), 1u);
    EXPECT_EQ(live.tiles[0].id, 701);
    EXPECT_EQ(live.tiles[0].xscale, 1.5f);
    templ.ClearTileDefinitions();
    EXPECT_TRUE(templ.tileDefinitions.empty());
}

}  // namespace
