// Surface copies and read-backs as a game meets them: copies clip to both surfaces whatever the
// coordinates, and a read-back rectangle far larger than any image fails quietly while the game goes on.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "graphics/image_png.h"
#include "shell/game_data_fixture.h"
#include "support/play_game.h"
#include "support/test_support.h"

namespace {

// One argument of a built-in call: a number, or an instance variable named "self.<name>", or a text in
// double quotes.
std::vector<std::string> ReadbackGamePush(const std::string& argument) {
    if (argument.rfind("self.", 0) == 0) return {"push.v " + argument};
    if (!argument.empty() && argument[0] == '"') return {"push.s " + argument, "conv.s.v"};
    return {"push.d " + argument, "conv.d.v"};
}

// The lines of a call with its result left on the stack (arguments are pushed last first).
std::vector<std::string> ReadbackGameCall(const std::string& name, const std::vector<std::string>& arguments) {
    std::vector<std::string> lines;
    for (auto it = arguments.rbegin(); it != arguments.rend(); ++it) {
        for (std::string& line : ReadbackGamePush(*it)) lines.push_back(line);
    }
    lines.push_back("call.i " + name + ", " + std::to_string(arguments.size()));
    return lines;
}

class ReadbackGameScript {
public:
    ReadbackGameScript& Do(const std::string& name, const std::vector<std::string>& arguments = {}) {
        Append(ReadbackGameCall(name, arguments));
        m_lines.push_back("popz.v");
        return *this;
    }
    ReadbackGameScript& Store(const std::string& variable, const std::string& name,
                              const std::vector<std::string>& arguments) {
        Append(ReadbackGameCall(name, arguments));
        m_lines.push_back("pop.v.v self." + variable);
        return *this;
    }
    // Shows the result of the call on the game's output.
    ReadbackGameScript& Show(const std::string& name, const std::vector<std::string>& arguments) {
        Append(ReadbackGameCall(name, arguments));
        m_lines.push_back("call.i show_debug_message, 1");
        m_lines.push_back("popz.v");
        return *this;
    }
    std::vector<std::string> Lines() const {
        std::vector<std::string> lines = m_lines;
        lines.push_back("exit.i");
        return lines;
    }

private:
    void Append(const std::vector<std::string>& lines) { m_lines.insert(m_lines.end(), lines.begin(), lines.end()); }
    std::vector<std::string> m_lines;
};

// The width and height a PNG file's header gives, or -1, -1.
std::pair<int64_t, int64_t> ReadbackGamePngSize(const std::string& bytes) {
    if (bytes.size() < 24) return {-1, -1};
    auto word = [&](size_t at) {
        int64_t v = 0;
        for (size_t i = 0; i < 4; ++i) v = v << 8 | static_cast<uint8_t>(bytes[at + i]);
        return v;
    };
    return {word(16), word(20)};
}

TEST(SurfaceReadbackGame, CopiesClipAnyCoordinatesAndOversizedReadsFailQuietly) {
    const std::string kFar = "2000000000", kLowest = "-2147483648", kHighest = "2147483647";
    ReadbackGameScript draw;
    // s is red, d black; both 8 x 8.
    draw.Store("s", "surface_create", {"8", "8"})
        .Store("d", "surface_create", {"8", "8"})
        .Do("surface_set_target", {"self.s"})
        .Do("draw_clear", {"255"})
        .Do("surface_reset_target")
        .Do("surface_set_target", {"self.d"})
        .Do("draw_clear", {"0"})
        .Do("surface_reset_target")
        // A source two columns left of the surface lands two columns to the right, two narrower.
        .Do("surface_copy_part", {"self.d", "0", "0", "self.s", "-2", "0", "4", "4"})
        .Show("surface_getpixel", {"self.d", "1", "0"})
        .Show("surface_getpixel", {"self.d", "2", "0"})
        .Show("surface_getpixel", {"self.d", "3", "3"})
        .Show("surface_getpixel", {"self.d", "4", "0"});
    // Coordinates at the ends of the integer range copy nothing.
    for (const std::vector<std::string>& far : std::vector<std::vector<std::string>>{
             {"self.d", "0", "0", "self.s", kLowest, "0", "8", "8"},
             {"self.d", "0", "0", "self.s", "0", kLowest, "8", "8"},
             {"self.d", kLowest, "0", "self.s", "0", "0", "8", "8"},
             {"self.d", "0", kLowest, "self.s", "0", "0", "8", "8"},
             {"self.d", kHighest, "0", "self.s", kLowest, "0", kHighest, "8"},
             {"self.d", "0", "0", "self.s", kHighest, kHighest, "8", "8"}}) {
        draw.Do("surface_copy_part", far);
    }
    draw.Show("surface_getpixel", {"self.d", "0", "0"})
        .Show("surface_getpixel", {"self.d", "7", "7"})
        // Far larger than any image: nothing is read or saved, and the game goes on.
        .Do("surface_save_part", {"self.s", "\"huge.png\"", "0", "0", kFar, kFar})
        .Do("sprite_create_from_surface", {"self.s", "0", "0", kFar, kFar, "0", "0", "0", "0"})
        // Beyond the surface but of a size an image may have: saved whole, the rest transparent.
        .Do("surface_save_part", {"self.s", "\"wide.png\"", "4", "0", "16", "2"})
        .Show("surface_getpixel", {"self.s", "0", "0"})
        .Do("game_end");

    gamedata::GameRecipe game;
    game.Header("name", gamedata::Quote("SurfaceReadback"))
        .Header("width", "64")
        .Header("height", "48")
        .Header("room_order", "[0]")
        .Set("instance_vars", R"(["s", "d"])")
        .Object("copier", {{"draw", 0, gamedata::AsmLines(draw.Lines())}})
        .Room("only", {{0, 0, "copier"}}, R"("width": 64, "height": 48, "speed": 60)");
    cltest::TempDir dir;
    const std::string path = gamedata::Build(dir, game.Json());
    ASSERT_FALSE(path.empty());
    const cltest::GamePlay run = cltest::PlayGame(dir, path, "");
    ASSERT_EQ(run.status, 0) << run.console << run.shown;
    EXPECT_EQ(run.shown, "0\n255\n255\n0\n0\n0\n255\n") << run.console;

    const std::string saves = dir / "data/craftloom/SurfaceReadback/";
    EXPECT_FALSE(std::filesystem::exists(saves + "huge.png"));
    const std::string wide = cltest::ReadFile(saves + "wide.png");
    EXPECT_EQ(ReadbackGamePngSize(wide), (std::pair<int64_t, int64_t>{16, 2}));
    int32_t width = -1, height = -1;
    const uint8_t* pixels =
        PNG_DecodeFromMemory(wide.data(), static_cast<int32_t>(wide.size()), &width, &height, false);
    ASSERT_NE(pixels, nullptr);
    // Blue, green, red, alpha: the surface's red for four columns, then nothing.
    const uint8_t* inside = pixels + 4 * 3;
    const uint8_t* beyond = pixels + 4 * 4;
    EXPECT_EQ((std::vector<int>{inside[0], inside[1], inside[2], inside[3]}), (std::vector<int>{0, 0, 255, 255}));
    EXPECT_EQ((std::vector<int>{beyond[0], beyond[1], beyond[2], beyond[3]}), (std::vector<int>{0, 0, 0, 0}));
    PNG_FreeDecoded();
}

// A read-back larger than the surface is refused past the size of an image the runtime holds (16,384 pixels a
// side, 67,108,864 pixels) and taken whole up to it, the part beyond the surface transparent.
TEST(SurfaceReadbackGame, ReadsBeyondTheSurfaceStopAtTheLargestImage) {
    ReadbackGameScript draw;
    draw.Store("s", "surface_create", {"8", "8"})
        .Do("surface_set_target", {"self.s"})
        .Do("draw_clear", {"255"})
        .Do("surface_reset_target")
        .Do("surface_save_part", {"self.s", "\"widest.png\"", "0", "0", "16384", "1"})
        .Do("surface_save_part", {"self.s", "\"wider.png\"", "0", "0", "16385", "1"})
        .Do("surface_save_part", {"self.s", "\"most.png\"", "0", "0", "8193", "8192"})
        .Store("p", "sprite_create_from_surface", {"self.s", "0", "0", "16384", "1", "0", "0", "0", "0"})
        .Show("sprite_get_width", {"self.p"})
        .Store("p", "sprite_create_from_surface", {"self.s", "0", "0", "16385", "1", "0", "0", "0", "0"})
        .Show("sprite_get_number", {"self.p"})
        .Store("p", "background_create_from_surface", {"self.s", "0", "0", "1", "16385", "0", "0"})
        .Show("background_get_height", {"self.p"})
        .Do("game_end");

    gamedata::GameRecipe game;
    game.Header("name", gamedata::Quote("LargestRead"))
        .Header("room_order", "[0]")
        .Set("instance_vars", R"(["s", "p"])")
        .Object("reader", {{"draw", 0, gamedata::AsmLines(draw.Lines())}})
        .Room("only", {{0, 0, "reader"}}, R"("width": 32, "height": 32, "speed": 60)");
    cltest::TempDir dir;
    const std::string path = gamedata::Build(dir, game.Json());
    ASSERT_FALSE(path.empty());
    const cltest::GamePlay run = cltest::PlayGame(dir, path, "");
    ASSERT_EQ(run.status, 0) << run.console << run.shown;
    EXPECT_EQ(run.shown, "16384\n0\n0\n") << run.console;
    const std::string saves = dir / "data/craftloom/LargestRead/";
    EXPECT_EQ(ReadbackGamePngSize(cltest::ReadFile(saves + "widest.png")), (std::pair<int64_t, int64_t>{16384, 1}));
    EXPECT_FALSE(std::filesystem::exists(saves + "wider.png"));
    EXPECT_FALSE(std::filesystem::exists(saves + "most.png"));
}

}  // namespace
