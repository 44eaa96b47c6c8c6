// Grid paths as a game played through the runner sees them: the path runs from the start position through
// the centres of the cells it crosses to the goal position, never cuts the corner of a forbidden cell, keeps
// its old points when the goal cannot be reached, and the grid holds only free and forbidden cells after.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "../graphics/game_script.h"
#include "shell/game_data_fixture.h"
#include "support/play_game.h"
#include "support/test_support.h"

namespace {

using Points = std::vector<std::pair<int, int>>;

TEST(MpGridGame, PathsRunThroughCellCentresAndKeepOffCorners) {
    // A grid of 4 x 3 cells of 10 pixels whose top row is forbidden from the second column on: the rectangle
    // reaches past the grid's top and right edges and is clamped to it.
    struct Case {
        const char* start[2];
        const char* goal[2];
        bool diagonal;
        bool found;
        Points points;  // the path after the search, which keeps its old points when nothing was found
    };
    const Points diagonal = {{8, 3}, {5, 15}, {15, 25}, {25, 25}, {38, 27}};
    const Points straight = {{8, 3}, {5, 15}, {5, 25}, {15, 25}, {25, 25}, {38, 27}};
    const std::vector<Case> cases = {
        // Diagonally past the forbidden row, but not across its corner at (1, 0).
        {{"8", "3"}, {"38", "27"}, true, true, diagonal},
        {{"8", "3"}, {"38", "27"}, false, true, straight},
        // A goal in a forbidden cell, or outside the grid, finds nothing.
        {{"8", "3"}, {"25", "5"}, false, false, straight},
        {{"8", "3"}, {"45", "5"}, true, false, straight},
        // A start forbidden finds nothing either.
        {{"15", "5"}, {"38", "27"}, true, false, straight},
        // Start and goal in one cell: the two positions alone.
        {{"1", "1"}, {"8", "8"}, false, true, {{1, 1}, {8, 8}}},
    };
    graphicsgame::Script s;
    s.Show("string", {"\"start\""});
    s.Store("g", "mp_grid_create", {"0", "0", "4", "3", "10", "10"}).Store("p", "path_add", {});
    s.Do("mp_grid_add_rectangle", {"self.g", "15", "-5", "100", "5"});
    std::string want = "start\n";
    for (const Case& c : cases) {
        s.Show("mp_grid_path", {"self.g", "self.p", c.start[0], c.start[1], c.goal[0], c.goal[1], c.diagonal ? "1" : "0"});
        s.Show("path_get_number", {"self.p"});
        want += std::string(c.found ? "1" : "0") + "\n" + std::to_string(c.points.size()) + "\n";
        for (size_t i = 0; i < c.points.size(); ++i) {
            s.Show("path_get_point_x", {"self.p", std::to_string(i)}).Show("path_get_point_y", {"self.p", std::to_string(i)});
            want += std::to_string(c.points[i].first) + "\n" + std::to_string(c.points[i].second) + "\n";
        }
    }
    // The search's marks are gone: the reached cells read free, the forbidden ones forbidden.
    for (const auto& [h, v] : Points{{0, 0}, {0, 1}, {1, 1}, {3, 2}, {1, 0}, {3, 0}}) {
        s.Show("mp_grid_get_cell", {"self.g", std::to_string(h), std::to_string(v)});
        want += (v == 0 && h >= 1 ? "-1\n" : "0\n");
    }
    s.Do("game_end");
    gamedata::GameRecipe game;
    game.Header("name", gamedata::Quote("GridPaths"))
        .Header("room_order", "[0]")
        .Set("instance_vars", R"(["g", "p"])")
        .Object("planner", {{"create", 0, gamedata::AsmLines(s.Lines())}})
        .Room("only", {{0, 0, "planner"}}, R"("width": 64, "height": 64, "speed": 60)");
    graphicsgame::ExpectShown(game, want);
}

}  // namespace
