// Games played through the runner that read files shipped beside the game a line at a time: each line
// ending (CR LF, a lone CR, none at all) and a leading byte-order mark reach the script as the text
// built-ins promise, and appending to a shipped file writes an extended copy into the save area, leaving
// the shipped file as it was.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/room_code_game.h"
#include "shell/game_data_fixture.h"
#include "support/play_game.h"
#include "support/test_support.h"

// Named, not anonymous: the tests of this folder are compiled as one unit, and their helpers share names.
namespace textlinesgame {

using namespace datagame;

Lines Slot() { return {"push.v global.f"}; }
Lines Open(const std::string& function, const std::string& name) {
    return Join({Call(function, {Text(name)}), {"pop.v.v global.f"}});
}
// show_debug_message(label + string(value))
Lines Show(const std::string& label, const Lines& value) {
    return Do("show_debug_message", {Join({Text(label), Call("string", {value}), {"add.v.v"}})});
}
// A line read whole is shown by its length, so that its line end is counted rather than printed.
Lines ShowReadln(const std::string& label) {
    return Show(label, Call("string_length", {Call("file_text_readln", {Slot()})}));
}

struct ShippedFile {
    const char* name;
    std::string bytes;
};

TEST(TextLinesGame, ShippedLinesReadWithTheirEndsAndAnAppendGoesToACopyInTheSaveArea) {
    const std::vector<ShippedFile> shipped = {
        {"crlf.txt", "ab\r\ncd"},
        {"cr.txt", "a\rb\n"},
        {"bom.txt", "\xEF\xBB\xBFhi\n"},
        {"log.txt", "shipped"},
    };
    const Lines code = Join({
        // A line ended by CR LF: the string stops before it, readln takes both bytes; the last line has no end.
        Open("file_text_open_read", "crlf.txt"),
        Show("crlf string: ", Call("file_text_read_string", {Slot()})),
        Show("crlf eoln: ", Call("file_text_eoln", {Slot()})),
        ShowReadln("crlf readln: "),
        Show("crlf string: ", Call("file_text_read_string", {Slot()})),
        Show("crlf eof: ", Call("file_text_eof", {Slot()})),
        ShowReadln("crlf readln at end: "),
        Do("file_text_close", {Slot()}),
        // A lone CR ends the string too, but readln reads on to the LF.
        Open("file_text_open_read", "cr.txt"),
        Show("cr string: ", Call("file_text_read_string", {Slot()})),
        Show("cr eoln: ", Call("file_text_eoln", {Slot()})),
        ShowReadln("cr readln: "),
        Show("cr eof: ", Call("file_text_eof", {Slot()})),
        Do("file_text_close", {Slot()}),
        // The mark is skipped by the text reader only; the binary reader sees all of the file.
        Open("file_text_open_read", "bom.txt"),
        Show("bom string: ", Call("file_text_read_string", {Slot()})),
        Do("file_text_close", {Slot()}),
        Join({Call("file_bin_open", {Text("bom.txt"), {"push.i 0", "conv.i.v"}}), {"pop.v.v global.f"}}),
        Show("bom size: ", Call("file_bin_size", {Slot()})),
        Show("bom first byte: ", Call("file_bin_read_byte", {Slot()})),
        Do("file_bin_close", {Slot()}),
        // Appending to a shipped file: the text read back afterwards is the save area's extended copy.
        Open("file_text_open_append", "log.txt"),
        Do("file_text_write_string", {Slot(), Text("+more")}),
        Do("file_text_close", {Slot()}),
        Open("file_text_open_read", "log.txt"),
        Show("log: ", Call("file_text_read_string", {Slot()})),
        Do("file_text_close", {Slot()}),
        {"call.i game_end, 0", "popz.v", "exit.i"},
    });
    gamedata::GameRecipe game;
    game.Header("name", gamedata::Quote("Lines"))
        .Header("room_order", "[0]")
        .Set("globals", "[\"f\"]")
        .Room("first", {}, R"("creation_code": {"asm": )" + gamedata::AsmLines(code) + "}");
    cltest::TempDir dir;
    const std::string path = gamedata::Build(dir, game.Json());
    ASSERT_FALSE(path.empty());
    for (const ShippedFile& file : shipped) cltest::WriteFile(dir / file.name, file.bytes);
    const cltest::GamePlay played = cltest::PlayGame(dir, path);
    EXPECT_EQ(played.status, 0) << played.console;
    EXPECT_EQ(played.shown,
              "crlf string: ab\ncrlf eoln: 1\ncrlf readln: 2\ncrlf string: cd\ncrlf eof: 1\ncrlf readln at end: 0\n"
              "cr string: a\ncr eoln: 1\ncr readln: 3\ncr eof: 1\n"
              "bom string: hi\nbom size: 6\nbom first byte: 239\n"
              "log: shipped+more\n")
        << played.console;
    EXPECT_EQ(cltest::ReadFile(dir / "log.txt"), "shipped");
    EXPECT_EQ(cltest::ReadFile(dir / "data/craftloom/Lines/log.txt"), "shipped+more");
}

}  // namespace textlinesgame
