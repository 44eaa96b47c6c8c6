// A game building vertex buffers through the runner: the sizes it reads back as the block grows, the
// slots buffers take, and the release-mode writers, which store elements in the order the script writes.
#include <gtest/gtest.h>

#include <string>

#include "game_script.h"
#include "shell/game_data_fixture.h"
#include "support/play_game.h"
#include "support/test_support.h"

namespace {

cltest::GamePlay BuilderPlay(const std::string& name, const graphicsgame::Script& draw) {
    cltest::TempDir dir;
    gamedata::GameRecipe game;
    game.Header("name", gamedata::Quote(name))
        .Header("width", "32")
        .Header("height", "32")
        .Header("room_order", "[0]")
        .Set("instance_vars", R"(["s", "f", "v", "g", "w"])")
        .Object("drawer", {{"draw", 0, gamedata::AsmLines(draw.Lines())}})
        .Room("only", {{0, 0, "drawer"}}, R"("width": 32, "height": 32, "speed": 60)");
    const std::string path = gamedata::Build(dir, game.Json());
    EXPECT_FALSE(path.empty());
    return cltest::PlayGame(dir, path);
}

graphicsgame::Script BuilderFormat24() {
    graphicsgame::Script d;
    d.Do("vertex_format_begin").Do("vertex_format_add_position_3d").Do("vertex_format_add_colour")
        .Do("vertex_format_add_textcoord").Store("f", "vertex_format_end", {});
    return d;
}

// A buffer of 256 bytes holds ten vertices of 24 bytes; the first element of the eleventh grows it by
// half plus a stride. Rebuilding empties it in place, and a new buffer takes the lowest free slot.
TEST(VertexBuilderGame, SizesSlotsAndRebuilding) {
    graphicsgame::Script d = BuilderFormat24();
    d.Do("show_debug_message", {"\"control\""});
    d.Store("v", "vertex_create_buffer", {}).Show("vertex_get_buffer_size", {"self.v"});
    d.Store("v", "vertex_create_buffer_ext", {"10"}).Show("vertex_get_buffer_size", {"self.v"});
    d.Store("w", "vertex_create_buffer_ext", {"255.9"}).Show("vertex_get_buffer_size", {"self.w"});
    d.Store("w", "vertex_create_buffer_ext", {"257"}).Show("vertex_get_buffer_size", {"self.w"});
    d.Show("vertex_begin", {"self.v", "self.f"});
    for (int i = 0; i < 10; ++i) {
        d.Do("vertex_position_3d", {"self.v", "1", "2", "3"})
            .Do("vertex_colour", {"self.v", "255", "1"})
            .Do("vertex_texcoord", {"self.v", "0", "0"});
    }
    d.Show("vertex_get_buffer_size", {"self.v"});
    d.Show("vertex_colour", {"self.v", "255", "1"});
    d.Show("vertex_get_buffer_size", {"self.v"});
    d.Show("vertex_get_number", {"self.v"});
    d.Do("vertex_texcoord", {"self.v", "0", "0"}).Do("vertex_position_3d", {"self.v", "1", "2", "3"});
    d.Show("vertex_get_number", {"self.v"});
    d.Show("vertex_end", {"self.v"});
    d.Show("vertex_begin", {"self.v", "self.f"});
    d.Show("vertex_get_number", {"self.v"});
    d.Show("vertex_delete_buffer", {"self.w"});
    d.Store("g", "vertex_create_buffer", {}).Do("show_debug_message", {"self.g"});
    d.Do("game_end");
    const cltest::GamePlay run = BuilderPlay("VertexSizes", d);
    ASSERT_EQ(run.status, 0) << run.console << run.shown;
    EXPECT_EQ(run.shown, "control\n32768\n256\n256\n257\n0\n256\n0\n408\n10\n11\n0\n0\n0\n-1\n3\n") << run.console;
}

// Release-mode writers trust the script's order: a texcoord written first lands at the vertex's start.
TEST(VertexBuilderGame, ReleaseModeStoresInWritingOrder) {
    graphicsgame::Script d = BuilderFormat24();
    d.Do("show_debug_message", {"\"control\""});
    d.Store("v", "vertex_create_buffer", {});
    d.Do("csl_release_mode", {"1"}).Show("vertex_begin", {"self.v", "self.f"});
    d.Show("vertex_texcoord", {"self.v", "0.5", "0.25"}).Show("vertex_colour", {"self.v", "255", "0.5"})
        .Show("vertex_position_3d", {"self.v", "1", "2", "3"});
    d.Show("vertex_get_number", {"self.v"}).Show("vertex_end", {"self.v"});
    d.Store("s", "buffer_create_from_vertex_buffer", {"self.v", "0", "1"});
    d.Show("buffer_get_size", {"self.s"});
    // The texcoord's two floats, then the colour word, then the position's x.
    d.Show("buffer_peek", {"self.s", "0", "8"})
        .Show("buffer_peek", {"self.s", "4", "8"})
        .Show("buffer_peek", {"self.s", "8", "5"})
        .Show("buffer_peek", {"self.s", "12", "8"})
        .Show("buffer_peek", {"self.s", "20", "8"});
    d.Do("csl_release_mode", {"0"}).Show("vertex_begin", {"self.v", "self.f"});
    d.Show("vertex_colour", {"self.v", "255", "0.5"}).Show("vertex_get_buffer_size", {"self.v"});
    d.Do("game_end");
    const cltest::GamePlay run = BuilderPlay("VertexReleaseOrder", d);
    ASSERT_EQ(run.status, 0) << run.console << run.shown;
    EXPECT_EQ(run.shown, "control\n0\n0\n0\n0\n1\n0\n24\n0.50\n0.25\n2147418112\n1\n3\n0\n0\n32768\n") << run.console;
}

}  // namespace
