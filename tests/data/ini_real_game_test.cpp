// ini_read_real and file_text_read_real read one text as the same number, played through the runner: a
// decimal number whose exponent is written with e or E; any other letter ends the number.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/room_code_game.h"
#include "shell/game_data_fixture.h"

// Named, not anonymous: the tests of this folder are compiled as one unit, and their helpers share names.
namespace inirealgame {

using namespace datagame;

TEST(IniRealGame, IniAndTextFileReadOneTextAsOneNumber) {
    struct Case {
        const char* stored;
        const char* shown;  // the text of the number both readers give
    };
    const std::vector<Case> cases = {
        {"2d2", "2"},     {"2D2", "2"},         {"2e2", "200"},  {"2E-1", "0.20"},
        {" -1.5e+1x", "-15"}, {"3,5", "3"},     {"7e", "7"},     {"x1", "0"},
    };
    Lines code = Do("ini_open", {Text("numbers.ini")});
    code = Join({code, Call("file_text_open_write", {Text("numbers.txt")}), {"pop.v.v global.f"}});
    for (size_t i = 0; i < cases.size(); ++i) {
        const std::string key = "k" + std::to_string(i);
        code = Join({code, Do("ini_write_string", {Text("s"), Text(key), Text(cases[i].stored)}),
                     Do("file_text_write_string", {{"push.v global.f"}, Text(cases[i].stored)}),
                     Do("file_text_writeln", {{"push.v global.f"}})});
    }
    code = Join({code, Do("file_text_close", {{"push.v global.f"}}), Call("file_text_open_read", {Text("numbers.txt")}),
                 {"pop.v.v global.f"}});
    std::string expected;
    for (size_t i = 0; i < cases.size(); ++i) {
        const std::string key = "k" + std::to_string(i);
        // "ini file-text" per stored text: the ini's number, a bar, the text file's number.
        code = Join({code, Do("show_debug_message",
                              {Join({Call("string", {Call("ini_read_real", {Text("s"), Text(key), {"push.i 99", "conv.i.v"}})}),
                                     Text(" | "), {"add.v.v"},
                                     Call("string", {Call("file_text_read_real", {{"push.v global.f"}})}), {"add.v.v"}})}),
                     Do("file_text_readln", {{"push.v global.f"}})});
        expected += std::string(cases[i].shown) + " | " + cases[i].shown + "\n";
    }
    code = Join({code, Do("file_text_close", {{"push.v global.f"}}), Do("ini_close", {})});
    EXPECT_EQ(datagame::PlayRoomCode(code, {"f"}), expected);
}

}  // namespace inirealgame
