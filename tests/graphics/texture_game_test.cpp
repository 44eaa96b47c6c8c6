// What a game sees of its textures and images, played through the runner: pages from the data file, surfaces
// and particle shapes, with textures made at load or on first use, before and after draw_texture_flush; and
// image files that are cut short.
#include <gtest/gtest.h>

#include <string>

#include <zlib.h>

#include "game_script.h"
#include "shell/game_data_fixture.h"
#include "support/play_game.h"
#include "support/test_support.h"

namespace {

// A game of one 32 x 32 room whose only instance runs the script in its draw event. Sprite 0 is a 2 x 2 red
// image on a PNG page, sprite 1 a 2 x 2 blue image on a page stored as a "RAW " block (bytes red, green,
// blue, alpha).
std::string BuildTextureGame(const cltest::TempDir& dir, const graphicsgame::Script& draw) {
    gamedata::GameRecipe game;
    game.Header("name", gamedata::Quote("Textures"))
        .Header("width", "32")
        .Header("height", "32")
        .Header("room_order", "[0]")
        .Set("instance_vars", R"(["s", "ps", "pt"])")
        .Set("textures", R"([{"raw": {"width": 2, "height": 2, "kind": 0,
                                      "hex": "0000ffff0000ffff0000ffff0000ffff"}}])")
        .Set("tpag", R"([{"source": [0, 0, 2, 2], "target": [0, 0, 2, 2], "full": [2, 2], "texture": 0}])")
        .Set("sprites", R"([{"name": "red", "width": 2, "height": 2, "origin": [0, 0],
                             "frames": [{"rgba": "ff0000ffff0000ffff0000ffff0000ff"}]},
                            {"name": "blue", "width": 2, "height": 2, "origin": [0, 0], "frames": [0]}])")
        .Object("drawer", {{"draw", 0, gamedata::AsmLines(draw.Lines())}})
        .Room("only", {{0, 0, "drawer"}}, R"("width": 32, "height": 32, "speed": 60, "colour": 0)");
    return gamedata::Build(dir, game.Json());
}

// Builds and plays the game, its textures made on first use (options.ini beside it) or at load.
cltest::GamePlay PlayTextureGame(const graphicsgame::Script& draw, bool onDemand) {
    cltest::TempDir dir;
    const std::string path = BuildTextureGame(dir, draw);
    if (path.empty()) return {};
    if (onDemand) cltest::WriteFile(dir / "options.ini", "[Windows]\nCreateTexturesOnDemand=1\n");
    return cltest::PlayGame(dir, path);
}

// Adds an object drawing `draw` and a 32 x 32 room holding it to the game, then builds and plays it, its
// textures made on first use or at load.
cltest::GamePlay PlayWithDrawer(gamedata::GameRecipe& game, const graphicsgame::Script& draw, bool onDemand) {
    game.Object("drawer", {{"draw", 0, gamedata::AsmLines(draw.Lines())}})
        .Room("only", {{0, 0, "drawer"}}, R"("width": 32, "height": 32, "speed": 60, "colour": 0)");
    cltest::TempDir dir;
    const std::string path = gamedata::Build(dir, game.Json());
    if (path.empty()) return {};
    if (onDemand) cltest::WriteFile(dir / "options.ini", "[Windows]\nCreateTexturesOnDemand=1\n");
    return cltest::PlayGame(dir, path);
}

// Draws both sprites on a cleared screen and shows the pixel each covers.
void DrawAndShowSprites(graphicsgame::Script& draw) {
    draw.Do("draw_clear", {"0"})
        .Do("draw_sprite", {"0", "0", "0", "0"})
        .Do("draw_sprite", {"1", "0", "4", "0"})
        .Show("draw_getpixel", {"1", "1"})
        .Show("draw_getpixel", {"5", "1"});
}

class TextureGame : public ::testing::TestWithParam<bool> {};

// Pages read from the data file draw the same whether their textures are made at load or on first use, and
// again after draw_texture_flush has let go of the device textures. A surface drawn into keeps its picture
// while textures are made at load; on first use, the flush gives it back empty.
TEST_P(TextureGame, PagesComeBackAfterAFlush) {
    const bool onDemand = GetParam();
    graphicsgame::Script draw;
    DrawAndShowSprites(draw);
    draw.Target("s", 4, 4, "65280")
        .Do("surface_reset_target")
        .Show("surface_getpixel", {"self.s", "1", "1"})
        .Do("draw_texture_flush");
    DrawAndShowSprites(draw);
    draw.Show("surface_getpixel", {"self.s", "1", "1"}).Show("surface_exists", {"self.s"}).Do("game_end");

    const cltest::GamePlay run = PlayTextureGame(draw, onDemand);
    ASSERT_EQ(run.status, 0) << run.console << run.shown;
    const std::string sprites = "255\n16711680\n";
    EXPECT_EQ(run.shown, sprites + "65280\n" + sprites + (onDemand ? "0\n" : "65280\n") + "1\n") << run.console;
}

// The built-in particle shapes come from the images compiled into the runner: a disk particle of the default
// size (a white disk of radius 30 on a 64 x 64 image) drawn at the room's top-left corner covers that corner
// but not the pixel at 28, 28, which its square reaches; made at load or on first use alike, and again after
// draw_texture_flush.
TEST_P(TextureGame, ParticleShapesDrawFromTheProgramsImages) {
    graphicsgame::Script draw;
    draw.Do("draw_clear", {"0"})
        .Store("ps", "part_system_create", {})
        .Do("part_system_automatic_draw", {"self.ps", "0"})
        .Store("pt", "part_type_create", {})
        .Do("part_type_shape", {"self.pt", "1"})
        .Do("part_particles_create", {"self.ps", "0", "0", "self.pt", "1"})
        .Do("part_system_drawit", {"self.ps"})
        .Show("draw_getpixel", {"1", "1"})
        .Show("draw_getpixel", {"28", "28"})
        .Do("draw_texture_flush")
        .Do("draw_clear", {"0"})
        .Do("part_system_drawit", {"self.ps"})
        .Show("draw_getpixel", {"1", "1"})
        .Show("draw_getpixel", {"28", "28"})
        .Do("game_end");

    const cltest::GamePlay run = PlayTextureGame(draw, GetParam());
    ASSERT_EQ(run.status, 0) << run.console << run.shown;
    EXPECT_EQ(run.shown, "16777215\n0\n16777215\n0\n") << run.console;
}

// Images a game adds from files that are cut short are refused one by one with the reason on the debug output,
// and the game plays on: a JPEG does not end the runner.
TEST(ImageFileGame, CutShortImagesAreRefusedAndTheGamePlaysOn) {
    cltest::TempDir dir;
    int status = -1;
    cltest::RunCommand("cd " + cltest::ShellQuote(dir.path()) +
                           " && convert -size 8x4 gradient:red-blue good.jpg && convert -size 8x4 gradient:red-blue good.png"
                           " && convert -size 8x4 gradient:red-blue -colors 4 good.gif"
                           " && head -c 120 good.jpg > cut.jpg && head -c 60 good.png > cut.png"
                           " && head -c 30 good.gif > cut.gif",
                       &status);
    ASSERT_EQ(status, 0) << "ImageMagick could not write the images";
    graphicsgame::Script draw;
    for (const char* name : {"\"cut.jpg\"", "\"cut.png\"", "\"cut.gif\"", "\"good.jpg\""})
        draw.Show("sprite_add", {name, "1", "0", "0", "0", "0"});
    draw.Show("sprite_get_width", {"2"}).Do("game_end");
    const std::string path = BuildTextureGame(dir, draw);
    ASSERT_FALSE(path.empty());
    const cltest::GamePlay run =
        cltest::PlayGameWith(dir, path, "", "-noaudio -debugoutput " + cltest::ShellQuote(dir / "debug.txt"));
    ASSERT_EQ(run.status, 0) << run.console << run.shown;
    // Sprites 0 and 1 come from the data file; the good JPEG is sprite 2, 8 pixels wide.
    EXPECT_EQ(run.shown, "-1\n-1\n-1\n2\n8\n") << run.console;
    const std::string debug = cltest::ReadFile(dir / "debug.txt");
    for (const char* reason : {"JPEG_Decode :: Premature end of input file\n", "ReadPNG :: a PNG error occured\n",
                               "GIF_Decode :: "})
        EXPECT_NE(debug.find(reason), std::string::npos) << reason << " missing from\n" << debug;
}

// A page stored as a 16-bit "RAW " block (each pixel a little-endian word of blue, green, red and alpha from the
// top four bits down) draws the colours its words name, whether made at load or on first use: opaque red, opaque
// green, a fully transparent blue that leaves the black beneath, and opaque blue.
TEST_P(TextureGame, SixteenBitRawPagesDrawTheirColours) {
    gamedata::GameRecipe game;
    game.Header("name", gamedata::Quote("Raw16"))
        .Header("width", "32")
        .Header("height", "32")
        .Header("room_order", "[0]")
        .Set("textures", R"([{"raw": {"width": 4, "height": 1, "kind": 1, "hex": "ff000f0f00f00ff0"}}])")
        .Set("tpag", R"([{"source": [0, 0, 4, 1], "target": [0, 0, 4, 1], "full": [4, 1], "texture": 0}])")
        .Set("sprites", R"([{"name": "strip", "width": 4, "height": 1, "origin": [0, 0], "frames": [0]}])");
    graphicsgame::Script draw;
    draw.Do("draw_clear", {"0"}).Do("draw_sprite", {"0", "0", "0", "0"});
    for (const char* x : {"0", "1", "2", "3"}) draw.Show("draw_getpixel", {x, "0"});
    draw.Do("game_end");
    const cltest::GamePlay run = PlayWithDrawer(game, draw, GetParam());
    ASSERT_EQ(run.status, 0) << run.console << run.shown;
    EXPECT_EQ(run.shown, "255\n65280\n0\n16711680\n") << run.console;
}

// A PNG that names a size and holds no pixels (its image data chunk is empty): enough for a reader to judge the
// size.
std::string PngHeaderHex(uint32_t width, uint32_t height) {
    const auto be32 = [](uint32_t v) {
        return std::string{static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
                           static_cast<char>(v)};
    };
    const auto chunk = [&be32](const std::string& kind, const std::string& body) {
        const std::string typed = kind + body;
        const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(typed.data()), static_cast<uInt>(typed.size()));
        return be32(static_cast<uint32_t>(body.size())) + typed + be32(static_cast<uint32_t>(crc));
    };
    const std::string png = std::string("\x89PNG\r\n\x1a\n", 8) +
                            chunk("IHDR", be32(width) + be32(height) + std::string("\x08\x06\0\0\0", 5)) +
                            chunk("IDAT", "") + chunk("IEND", "");
    return cltest::ToHex(png.data(), png.size());
}

// A page whose PNG names a size too large to read (wider than the limit, or more pixels in all) is told on
// standard error by its number, its size and the limits, in the runtime's words and none of the image
// library's. The game plays on, its pages made at load or on first use; a sprite on such a page draws its
// blend colour alone, white, as with no texture.
TEST_P(TextureGame, APageTooLargeToReadIsNamedWithItsSizeAndTheLimits) {
    gamedata::GameRecipe game;
    game.Header("name", gamedata::Quote("Large"))
        .Header("width", "32")
        .Header("height", "32")
        .Header("room_order", "[0]")
        .Set("textures", R"([{"raw": {"width": 1, "height": 1, "kind": 0, "hex": "0000ffff"}},
                             {"hex": ")" + PngHeaderHex(20000, 4) + R"("}, {"hex": ")" + PngHeaderHex(10000, 10000) +
                             R"("}])")
        .Set("tpag", R"([{"source": [0, 0, 1, 1], "target": [0, 0, 1, 1], "full": [1, 1], "texture": 0},
                         {"source": [0, 0, 4, 4], "target": [0, 0, 4, 4], "full": [4, 4], "texture": 1},
                         {"source": [0, 0, 4, 4], "target": [0, 0, 4, 4], "full": [4, 4], "texture": 2}])")
        .Set("sprites", R"([{"name": "blue", "width": 1, "height": 1, "origin": [0, 0], "frames": [0]},
                            {"name": "wide", "width": 4, "height": 4, "origin": [0, 0], "frames": [1]},
                            {"name": "many", "width": 4, "height": 4, "origin": [0, 0], "frames": [2]}])");
    graphicsgame::Script draw;
    draw.Do("draw_clear", {"0"});
    // Each sprite 8 pixels right of the one before; the pixels its first row covers.
    for (int sprite = 0; sprite < 3; ++sprite)
        draw.Do("draw_sprite", {std::to_string(sprite), "0", std::to_string(8 * sprite), "0"});
    draw.Show("draw_getpixel", {"0", "0"}).Show("draw_getpixel", {"9", "0"}).Show("draw_getpixel", {"17", "0"});
    draw.Do("game_end");
    const cltest::GamePlay run = PlayWithDrawer(game, draw, GetParam());
    ASSERT_EQ(run.status, 0) << run.console << run.shown;
    EXPECT_EQ(run.shown, "16711680\n16777215\n16777215\n") << run.console;
    const std::string limits =
        ", too large to read (at most 16384 pixels a side and 67108864 pixels in all); the page is left without its "
        "picture\n";
    for (const std::string& line : {"Texture page 1 is a PNG image of 20000 x 4 pixels" + limits,
                                    "Texture page 2 is a PNG image of 10000 x 10000 pixels" + limits})
        EXPECT_NE(run.console.find(line), std::string::npos) << line << "missing from\n" << run.console;
    EXPECT_EQ(run.console.find("libpng"), std::string::npos) << run.console;
}

INSTANTIATE_TEST_SUITE_P(Creation, TextureGame, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "OnFirstUse" : "AtLoad"; });

}  // namespace
