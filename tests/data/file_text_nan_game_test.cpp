// file_text_read_real takes "nan" with its bracketed characters as one number, as the C library's
// conversion does, played through the runner; an unclosed bracket is left for the next read.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/room_code_game.h"
#include "shell/game_data_fixture.h"

// Named, not anonymous: the tests of this folder are compiled as one unit, and their helpers share names.
namespace textnangame {

using Lines = std::vector<std::string>;

Lines Join(std::initializer_list<Lines> parts) {
    Lines all;
    for (const Lines& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}
Lines Text(const std::string& text) { return {"push.s " + gamedata::Quote(text), "conv.s.v"}; }
Lines File() { return {"push.v global.f"}; }
Lines Call(const std::string& function, const std::vector<Lines>& arguments) {
    Lines lines;
    for (auto it = arguments.rbegin(); it != arguments.rend(); ++it) lines.insert(lines.end(), it->begin(), it->end());
    lines.push_back("call.i " + function + ", " + std::to_string(arguments.size()));
    return lines;
}
Lines Do(const std::string& function, const std::vector<Lines>& arguments) {
    return Join({Call(function, arguments), {"popz.v"}});
}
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
