// file_text_read_real takes "nan" with its bracketed characters as one number, as the C library's
// conversion does, played through the runner; an unclosed bracket is left for the next read.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/room_code_game.h"
#include "shell/game_data_fixture.h"

// Named, not anonymous: the tests of this folder are compiled as one unit, and their helpers share names.
namespace textnangame {

using namespace datagame;

Lines File() { return {"push.v global.f"}; }
// Shows the number read, a bar, and the rest of its line; then steps over the line end.
Lines ReadLine() {
    return Join({Do("show_debug_message", {Join({Call("string", {Call("file_text_read_real", {File()})}), Text(" | "),
                                                {"add.v.v"}, Call("file_text_read_string", {File()}), {"add.v.v"}})}),
                 Do("file_text_readln", {File()})});
}

TEST(TextNanGame, ReadRealTakesTheBracketedNanForm) {
    const Lines code = Join({
        Call("file_text_open_write", {Text("numbers.txt")}), {"pop.v.v global.f"},
        Do("file_text_write_string", {File(), Text("nan(12)x\n-NaN(ab_1)y\nnan()z\nnan(q\nnan(a-b)\n")}),
        Do("file_text_close", {File()}),
        Call("file_text_open_read", {Text("numbers.txt")}), {"pop.v.v global.f"},
        ReadLine(), ReadLine(), ReadLine(), ReadLine(), ReadLine(),
        Do("file_text_close", {File()}),
    });
    EXPECT_EQ(datagame::PlayRoomCode(code, {"f"}),
              "NaN | x\n"
              "NaN | y\n"
              "NaN | z\n"
              "NaN | (q\n"
              "NaN | (a-b)\n");
}

}  // namespace textnangame
