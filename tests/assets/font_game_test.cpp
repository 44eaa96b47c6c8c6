// Fonts as a game played through the runner sees them: TrueType fonts added at sizes the font library takes
// in its own way, measured with string_width, the console lines of font files that do not open, the
// character range of sprite fonts, and a text with more letters than its font's glyph cache holds.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "../graphics/game_script.h"
#include "shell/game_data_fixture.h"
#include "support/play_game.h"
#include "support/test_support.h"

namespace {

using gamedata::AsmLines;
using gamedata::EventSpec;
using gamedata::InstanceSpec;
using gamedata::Quote;

const char* const kSansPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// One argument pushed as the assembler writes it: a number, or a text in quotes.
std::vector<std::string> Push(const std::string& value) {
    if (!value.empty() && value[0] == '"') return {"push.s " + value, "conv.s.v"};
    return {"push.i " + value, "conv.i.v"};
}

// Calls the built-in with the arguments (pushed last first), leaving its result on the stack.
std::vector<std::string> Call(const std::string& name, const std::vector<std::string>& args) {
    std::vector<std::string> lines;
    for (auto it = args.rbegin(); it != args.rend(); ++it) {
        const std::vector<std::string> push = Push(*it);
        lines.insert(lines.end(), push.begin(), push.end());
    }
    lines.push_back("call.i " + name + ", " + std::to_string(args.size()));
    return lines;
}

// Plays a game whose one instance runs `create` as its create event, with the font file in the game's folder;
// the run's console holds the runtime's console lines too.
cltest::GamePlay PlayFontGame(const cltest::TempDir& dir, const char* name, const std::vector<std::string>& create) {
    std::filesystem::copy_file(kSansPath, dir / "sans.ttf", std::filesystem::copy_options::overwrite_existing);
    gamedata::GameRecipe game;
    game.Header("room_order", "[0]")
        .Header("name", Quote(name))
        .Object("fonts", {EventSpec("create", 0, AsmLines(create))})
        .Room("r0", {InstanceSpec(0, 0, "fonts")});
    const std::string path = gamedata::Build(dir, game.Json(), "data.win");
    if (path.empty()) return {};
    cltest::GamePlay run =
        cltest::PlayGameWith(dir, path, "", "-noaudio -debugoutput " + cltest::ShellQuote(dir / "debug.txt"));
    // The runtime's console lines, kept in their file.
    run.console += cltest::ReadFile(dir / "debug.txt");
    return run;
}

// The number shown after `label` on its own line, or -1 when the line is missing.
int ShownNumber(const std::string& shown, const std::string& label) {
    const size_t at = shown.find(label);
    if (at == std::string::npos) return -1;
    return std::stoi(shown.substr(at + label.size()));
}

TEST(FontGame, TrueTypeSizesBelowOnePointDrawAtOnePointAndTooLargeOnesAreRefused) {
    if (!std::filesystem::exists(kSansPath)) GTEST_SKIP() << "fonts-dejavu-core is not installed";
    cltest::TempDir dir;
    const struct {
        const char* size;
        const char* label;
    } cases[] = {{"1", "one"}, {"0", "zero"}, {"-5", "negative"}, {"12", "twelve"}, {"70000", "huge"}};
    std::vector<std::string> create;
    for (const auto& c : cases) {
        std::vector<std::string> lines = Call("font_add", {"\"sans.ttf\"", c.size, "0", "0", "32", "128"});
        lines.insert(lines.end(), {"call.i draw_set_font, 1", "popz.v"});
        const std::vector<std::string> show = Call("string_width", {"\"MMMMMMMMMM\""});
        lines.insert(lines.end(), {"push.s \"" + std::string(c.label) + "=\"", "conv.s.v"});
        lines.insert(lines.end(), show.begin(), show.end());
        lines.insert(lines.end(), {"call.i string, 1", "add.v.v", "call.i show_debug_message, 1", "popz.v"});
        // The glyphs go through the glyph cache when drawn.
        const std::vector<std::string> text = Call("draw_text", {"0", "0", "\"MMMMMMMMMM\""});
        lines.insert(lines.end(), text.begin(), text.end());
        lines.push_back("popz.v");
        create.insert(create.end(), lines.begin(), lines.end());
    }
    create.insert(create.end(), {"call.i game_end, 0", "popz.v"});
    const cltest::GamePlay run = PlayFontGame(dir, "fontsizes", create);
    ASSERT_EQ(run.status, 0) << run.console;

    const int one = ShownNumber(run.shown, "one="), twelve = ShownNumber(run.shown, "twelve=");
    EXPECT_GT(one, 0) << run.shown;
    EXPECT_GT(twelve, one) << run.shown;
    EXPECT_EQ(ShownNumber(run.shown, "zero="), one) << run.shown << run.console;
    EXPECT_EQ(ShownNumber(run.shown, "negative="), one) << run.shown << run.console;
    // Above 65,535 points the library refuses the size: the font has no glyphs, and says why.
    EXPECT_EQ(ShownNumber(run.shown, "huge="), 0) << run.shown;
    EXPECT_NE(run.console.find("FreeType :: error = 00000017(23) :: Unable to set font pixel size"), std::string::npos)
        << run.console;
}

TEST(FontGame, FontFilesThatDoNotOpenSayWhyOnTheConsole) {
    if (!std::filesystem::exists(kSansPath)) GTEST_SKIP() << "fonts-dejavu-core is not installed";
    cltest::TempDir dir;
    cltest::WriteFile(dir / "empty.ttf", "");
    cltest::WriteFile(dir / "junk.ttf", std::string(4096, 'j'));
    const struct {
        const char* file;
        const char* line;
    } cases[] = {
        {"missing.ttf", "FreeType :: unable to find font file missing.ttf\n"},
        // An empty file is found: the library refuses it (its invalid stream operation).
        {"empty.ttf", "FreeType :: error = 00000055(85) :: Unable to open font file empty.ttf\n"},
        {"junk.ttf", "FreeType :: error = 00000002(2) :: Unable to open font file junk.ttf\n"},
    };
    std::vector<std::string> create;
    for (const auto& c : cases) {
        std::vector<std::string> lines = Call("font_add", {"\"" + std::string(c.file) + "\"", "12", "0", "0", "32", "128"});
        lines.insert(lines.end(), {"call.i draw_set_font, 1", "popz.v"});
        const std::vector<std::string> show = Call("string_width", {"\"MM\""});
        lines.insert(lines.end(), {"push.s \"" + std::string(c.file) + "=\"", "conv.s.v"});
        lines.insert(lines.end(), show.begin(), show.end());
        lines.insert(lines.end(), {"call.i string, 1", "add.v.v", "call.i show_debug_message, 1", "popz.v"});
        create.insert(create.end(), lines.begin(), lines.end());
    }
    create.insert(create.end(), {"call.i game_end, 0", "popz.v"});
    const cltest::GamePlay run = PlayFontGame(dir, "fontfiles", create);
    ASSERT_EQ(run.status, 0) << run.console;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        EXPECT_NE(run.console.find(c.line), std::string::npos) << run.console;
        EXPECT_EQ(ShownNumber(run.shown, std::string(c.file) + "="), 0) << "a font that did not open has no glyphs";
    }
}

// font_get_last of a sprite font is its smallest character plus its glyph count, a repeated character
// counted each time it is given.
TEST(FontGame, ASpriteFontsLastCharacterCountsEveryGlyphMade) {
    const struct {
        const char* characters;
        const char* shown;  // first, last
    } cases[] = {
        {"ABX", "32\n36\n"},  // three glyphs and the blank appended
        {"AAB", "32\n36\n"},  // a repeated character is a glyph all the same
        {"A B", "32\n35\n"},  // the blank is one of the characters
        {"ABC ", "65\n68\n"}, // the blank lies past the three frames: dropped, and none is appended
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.characters);
        graphicsgame::Script create;
        create.Store("f", "font_add_sprite_ext", {"0", "\"" + std::string(c.characters) + "\"", "0", "1"})
            .Show("font_get_first", {"self.f"})
            .Show("font_get_last", {"self.f"})
            .Do("game_end");
        const std::string frame = R"({"rgba": "ff0000ff00000000ff0000ff00000000"})";
        gamedata::GameRecipe game;
        game.Header("room_order", "[0]")
            .Header("name", Quote("spritefont"))
            .Set("instance_vars", R"(["f"])")
            .Set("sprites", R"([{"name": "spr_letters", "width": 2, "height": 2, "frames": [)" + frame + ", " + frame +
                                ", " + frame + "]}]")
            .Object("fonts", {EventSpec("create", 0, AsmLines(create.Lines()))})
            .Room("r0", {InstanceSpec(0, 0, "fonts")});
        cltest::TempDir dir;
        const std::string path = gamedata::Build(dir, game.Json(), "data.win");
        ASSERT_FALSE(path.empty());
        const cltest::GamePlay run = cltest::PlayGame(dir, path);
        ASSERT_EQ(run.status, 0) << run.console;
        EXPECT_EQ(run.shown, c.shown) << run.console;
    }
}

// A text with more different letters than the font's glyph cache has cells, drawn in one call, evicts cells its
// own earlier letters took in that frame: it must look exactly as the same letters drawn a few at a time over
// several frames, where no letter loses its cell before it is drawn.
TEST(FontGame, ATextWithMoreLettersThanCacheCellsDrawsAsOverSeveralFrames) {
    if (!std::filesystem::exists(kSansPath)) GTEST_SKIP() << "fonts-dejavu-core is not installed";
    // 90 different characters: more than the cells of a cache sized for 64-pixel letters.
    std::string letters;
    for (char c = '!'; c <= '~'; ++c) {
        if (c != '"' && c != '#' && c != '\\') letters += c;
    }
    ASSERT_EQ(letters.size(), 91u);
    letters.pop_back();
    constexpr int kChunk = 8;  // letters drawn a frame in the reference
    const int frames = static_cast<int>((letters.size() + kChunk - 1) / kChunk);
    const std::string kBytes = std::to_string(4096 * 128 * 4);

    auto text = [](const std::string& t) { return "\"" + t + "\""; };
    // Event code that runs the script only in the given frame (counted by self.n).
    std::vector<std::string> draw;
    auto inFrame = [&](int frame, const graphicsgame::Script& script) {
        const std::string skip = "skip" + std::to_string(frame);
        draw.insert(draw.end(), {"push.v self.n", "push.i " + std::to_string(frame), "set.i.v eq", "bf " + skip});
        std::vector<std::string> lines = script.Lines();
        lines.pop_back();  // its exit
        draw.insert(draw.end(), lines.begin(), lines.end());
        draw.push_back(skip + ":");
    };
    graphicsgame::Script whole;
    whole.Do("draw_set_font", {"self.f"})
        .Do("draw_set_colour", {"16777215"})
        .Do("surface_set_target", {"self.a"})
        .Do("draw_clear_alpha", {"0", "0"})
        .Do("draw_text", {"0", "0", text(letters)})
        .Do("surface_reset_target")
        .Do("surface_set_target", {"self.b"})
        .Do("draw_clear_alpha", {"0", "0"})
        .Do("surface_reset_target");
    inFrame(0, whole);
    for (int i = 0; i < frames; ++i) {
        const size_t from = static_cast<size_t>(i) * kChunk;
        graphicsgame::Script part;
        part.Do("draw_set_font", {"self.f"})
            .Do("draw_set_colour", {"16777215"})
            .Store("w", "string_width", {text(letters.substr(0, from))})
            .Do("surface_set_target", {"self.b"})
            .Do("draw_text", {"self.w", "0", text(letters.substr(from, kChunk))})
            .Do("surface_reset_target");
        inFrame(i + 1, part);
    }
    graphicsgame::Script compare;
    compare.Do("buffer_get_surface", {"self.buf", "self.a", "0", "0", "0"})
        .Show("buffer_md5", {"self.buf", "0", kBytes})
        .Do("buffer_get_surface", {"self.buf", "self.b", "0", "0", "0"})
        .Show("buffer_md5", {"self.buf", "0", kBytes})
        .Do("surface_set_target", {"self.b"})
        .Do("draw_clear_alpha", {"0", "0"})
        .Do("surface_reset_target")
        .Do("buffer_get_surface", {"self.buf", "self.b", "0", "0", "0"})
        .Show("buffer_md5", {"self.buf", "0", kBytes})
        .Do("game_end");
    inFrame(frames + 1, compare);
    draw.insert(draw.end(), {"push.v self.n", "push.i 1", "add.i.v", "pop.v.v self.n", "exit.i"});

    graphicsgame::Script create;
    create.Store("f", "font_add", {"\"sans.ttf\"", "64", "0", "0", "32", "127"})
        .Store("a", "surface_create", {"4096", "128"})
        .Store("b", "surface_create", {"4096", "128"})
        .Store("buf", "buffer_create", {kBytes, "0", "1"})
        .Do("draw_set_font", {"self.f"})
        .Show("string_width", {text(letters)});
    std::vector<std::string> createLines = create.Lines();
    createLines.insert(createLines.end() - 1, {"push.i 0", "pop.v.i self.n"});

    cltest::TempDir dir;
    std::filesystem::copy_file(kSansPath, dir / "sans.ttf");
    gamedata::GameRecipe game;
    game.Header("room_order", "[0]")
        .Header("name", Quote("glyphcells"))
        .Set("instance_vars", R"(["f","a","b","buf","n","w"])")
        .Object("fonts", {EventSpec("create", 0, AsmLines(createLines)), EventSpec("draw", 0, AsmLines(draw))})
        .Room("r0", {InstanceSpec(0, 0, "fonts")});
    const std::string path = gamedata::Build(dir, game.Json(), "data.win");
    ASSERT_FALSE(path.empty());
    const cltest::GamePlay run = cltest::PlayGame(dir, path);
    ASSERT_EQ(run.status, 0) << run.console;
    std::vector<std::string> shown;
    for (size_t at = 0, end; (end = run.shown.find('\n', at)) != std::string::npos; at = end + 1)
        shown.push_back(run.shown.substr(at, end - at));
    ASSERT_EQ(shown.size(), 4u) << run.shown << run.console;
    ASSERT_GT(std::stoi(shown[0]), 90 * 16) << "the letters fit the surface only when the font is loaded";
    ASSERT_LE(std::stoi(shown[0]), 4096);
    EXPECT_EQ(shown[1], shown[2]) << "one call and the letters drawn over several frames differ";
    EXPECT_NE(shown[2], shown[3]) << "nothing was drawn";
}

// A character beyond U+FFFF, such as an emoji, measures as one replacement character and leaves the letters
// around it whole, also at the very end of the text.
TEST(FontGame, AnEmojiMeasuresAsOneReplacementCharacterAndLeavesItsNeighboursWhole) {
    const struct {
        const char* what;
        const char* text;  // as the assembler writes it
        const char* width;
    } cases[] = {
        {"plain letters", "aa", "8"},
        {"an emoji between letters", "a\xF0\x9F\x98\x80" "a", "15"},
        {"an emoji at the end", "a\xF0\x9F\x98\x80", "11"},
        {"a character the font lacks", "a\xE2\x80\x94", "7"},
    };
    graphicsgame::Script draw;
    std::string want;
    draw.Do("draw_set_font", {"0"});
    for (const auto& c : cases) {
        draw.Show("string_width", {std::string("\"") + c.text + "\""});
        want += std::string(c.width) + "\n";
    }
    draw.Do("game_end");
    std::string white;
    for (int i = 0; i < 16 * 16; ++i) white += "ffffffff";
    gamedata::GameRecipe game;
    game.Header("room_order", "[0]")
        .Header("name", Quote("brokentext"))
        .Set("textures", R"([{"png": {"width": 16, "height": 16, "rgba": ")" + white + R"("}}])")
        .Set("tpag", R"([{"source": [0, 0, 16, 16], "target": [0, 0, 16, 16], "full": [16, 16], "texture": 0}])")
        // a advances 4, the fall-back glyph 3 and the replacement character 7.
        .Set("fonts", R"([{"name": "f", "face": "F", "size": 8, "tpag": 0,
                           "glyphs": [[97, 0, 0, 4, 8, 4, 0], [9647, 0, 0, 3, 8, 3, 0], [65533, 0, 0, 7, 8, 7, 0]]}])")
        .Object("drawer", {EventSpec("draw", 0, AsmLines(draw.Lines()))})
        .Room("r0", {InstanceSpec(0, 0, "drawer")});
    cltest::TempDir dir;
    const std::string path = gamedata::Build(dir, game.Json(), "data.win");
    ASSERT_FALSE(path.empty());
    const cltest::GamePlay run = cltest::PlayGame(dir, path);
    ASSERT_EQ(run.status, 0) << run.console;
    EXPECT_EQ(run.shown, want) << run.console;
}

// Transformed text places its lines along its turn: the vertical alignment moves the first line back by half (or
// all) of the lines' steps, unrounded; the horizontal one moves each line back along its own direction by half (or
// all) of its scaled width. Each case draws on its own black surface with a page font whose "a" is 4 x 8 and
// "c" 5 x 8 pixels, and shows the pixels at its points (white 16777215 where ink lies).
TEST(FontGame, TransformedTextAlignsAlongItsTurn) {
    struct Case {
        const char* what;
        const char* halign;
        const char* valign;
        std::vector<std::string> draw;  // draw_text_ext_transformed arguments
        std::vector<std::pair<int, int>> points;
        const char* shown;
    };
    const Case cases[] = {
        {"three lines of 10 in the middle start 15 higher", "0", "1", {"2", "30", "\"a#a#a\"", "10", "-1", "1", "1", "0"},
         {{3, 14}, {3, 15}, {3, 42}, {3, 43}}, "0 W W 0"},
        {"centred at double width", "1", "0", {"20", "50", "\"c\"", "-1", "-1", "2", "1", "0"},
         {{14, 51}, {15, 51}, {24, 51}, {25, 51}}, "0 W W 0"},
        {"a quarter turn runs up the screen", "0", "0", {"40", "40", "\"c\"", "-1", "-1", "1", "1", "90"},
         {{41, 36}, {41, 34}, {47, 39}, {49, 36}, {41, 41}}, "W 0 W 0 0"},
        {"right-aligned on a quarter turn moves down", "2", "0", {"52", "40", "\"c\"", "-1", "-1", "1", "1", "90"},
         {{53, 42}, {53, 39}, {53, 46}}, "W 0 0"},
        {"bottom-aligned lines on a quarter turn step left", "0", "2", {"30", "10", "\"a#a\"", "10", "-1", "1", "1", "90"},
         {{11, 6}, {19, 6}, {20, 6}, {29, 6}, {11, 11}}, "W 0 W 0 0"},
    };
    graphicsgame::Script draw;
    draw.Do("draw_set_font", {"0"}).Do("draw_set_colour", {"16777215"});
    std::string want;
    for (const Case& c : cases) {
        draw.Target("s", 64, 64, "0")
            .Do("draw_set_halign", {c.halign})
            .Do("draw_set_valign", {c.valign})
            .Do("draw_text_ext_transformed", c.draw)
            .Do("draw_set_halign", {"0"})
            .Do("draw_set_valign", {"0"})
            .Do("surface_reset_target")
            .Show("string", {Quote(c.what)})
            .ShowPixels("self.s", c.points)
            .Do("surface_free", {"self.s"});
        want += std::string(c.what) + "\n";
        for (const char* at = c.shown; *at != '\0'; ++at) {
            if (*at == 'W') want += "16777215\n";
            if (*at == '0') want += "0\n";
        }
    }
    draw.Do("game_end");
    std::string white;
    for (int i = 0; i < 16 * 16; ++i) white += "ffffffff";
    gamedata::GameRecipe game = graphicsgame::DrawerGame("turnedtext", draw);
    game.Set("textures", R"([{"png": {"width": 16, "height": 16, "rgba": ")" + white + R"("}}])")
        .Set("tpag", R"([{"source": [0, 0, 16, 16], "target": [0, 0, 16, 16], "full": [16, 16], "texture": 0}])")
        .Set("fonts", R"([{"name": "f", "face": "F", "size": 8, "tpag": 0,
                           "glyphs": [[97, 0, 0, 4, 8, 4, 0], [99, 0, 0, 5, 8, 5, 0]]}])");
    graphicsgame::ExpectShown(game, want);
}

}  // namespace
