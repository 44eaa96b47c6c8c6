// Fonts as a game played through the runner sees them: TrueType fonts added at sizes the font library takes
// in its own way, measured with string_width, the console lines of font files that do not open, and the
// character range of sprite fonts.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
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

}  // namespace
