// A game in release mode reaches grid cells through the quiet accessors, played through the runner: a cell
// is slot x + y * width of the grid's storage whatever x and y are on their own, and a slot outside the
// storage is neither read nor written.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/room_code_game.h"
#include "shell/game_data_fixture.h"

// Named, not anonymous: the tests of this folder are compiled as one unit, and their helpers share names.
namespace gridreleasegame {

using namespace datagame;

Lines Number(double value) { return {"push.d " + std::to_string(value), "conv.d.v"}; }
Lines Grid() { return {"push.v global.g"}; }
Lines Set(double x, double y, const std::string& text) {
    return Do("ds_grid_set", {Grid(), Number(x), Number(y), Text(text)});
}
// Shows string(ds_grid_get(g, x, y)) after a label.
Lines ShowCell(const std::string& label, double x, double y) {
    return Do("show_debug_message",
              {Join({Text(label + " "), Call("string", {Call("ds_grid_get", {Grid(), Number(x), Number(y)})}), {"add.v.v"}})});
}

TEST(GridReleaseGame, QuietAccessorsUseTheStorageSlotAndStayInsideTheStorage) {
    const Lines code = Join({
        Call("ds_grid_create", {Number(10), Number(10)}), {"pop.v.v global.g"},
        Set(0, 1, "row one"), Set(9, 0, "end of row zero"),
        Do("csl_release_mode", {Number(1)}),
        ShowCell("past the row's end", 10, 0),     // slot 10: cell (0, 1)
        ShowCell("before the row's start", -1, 1),  // slot 9: cell (9, 0)
        Set(10, 1, "through slot 20"),              // cell (0, 2)
        Set(0, 10, "past the storage"),             // slot 100 of 100: nothing
        Set(-1, 0, "before the storage"),           // slot -1: nothing
        ShowCell("past the storage", 99, 9),
        Do("csl_release_mode", {Number(0)}),
        ShowCell("cell (0, 2)", 0, 2),
        ShowCell("checked", 10, 0),
    });
    const std::string shown = datagame::PlayRoomCode(code, {"g"});
    EXPECT_EQ(shown,
              "past the row's end row one\n"
              "before the row's start end of row zero\n"
              "past the storage 0\n"
              "cell (0, 2) through slot 20\n"
              "Grid 0, index out of bounds writing [10,0] - size is [10,10]\n"
              "checked undefined\n");
}

}  // namespace gridreleasegame
