// Plays a game of one room whose creation code runs the given instructions, with the given globals, then
// ends the game; gives what the game showed (empty if it could not be built). The run must end cleanly.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/game_data_fixture.h"
#include "support/play_game.h"
#include "support/test_support.h"

namespace datagame {

// Instruction lines of a game's code, and the small builders the data games share.
using Lines = std::vector<std::string>;

inline Lines Join(std::initializer_list<Lines> parts) {
    Lines all;
    for (const Lines& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}
inline Lines Text(const std::string& text) { return {"push.s " + gamedata::Quote(text), "conv.s.v"}; }
// function(arguments...), its value left on the stack; the arguments are pushed last first.
inline Lines Call(const std::string& function, const std::vector<Lines>& arguments) {
    Lines lines;
    for (auto it = arguments.rbegin(); it != arguments.rend(); ++it) lines.insert(lines.end(), it->begin(), it->end());
    lines.push_back("call.i " + function + ", " + std::to_string(arguments.size()));
    return lines;
}
// The same call with its value dropped.
inline Lines Do(const std::string& function, const std::vector<Lines>& arguments) {
    return Join({Call(function, arguments), {"popz.v"}});
}

inline std::string PlayRoomCode(std::vector<std::string> code, const std::vector<std::string>& globals) {
    code.insert(code.end(), {"call.i game_end, 0", "popz.v", "exit.i"});
    std::string names = "[";
    for (const std::string& name : globals) names += (names.size() > 1 ? ", " : "") + gamedata::Quote(name);
    gamedata::GameRecipe game;
    game.Header("room_order", "[0]")
        .Set("globals", names + "]")
        .Room("first", {}, R"("creation_code": {"asm": )" + gamedata::AsmLines(code) + "}");
    cltest::TempDir dir;
    const std::string path = gamedata::Build(dir, game.Json());
    if (path.empty()) return "";
    const cltest::GamePlay played = cltest::PlayGame(dir, path);
    EXPECT_EQ(played.status, 0) << played.console;
    return played.shown;
}

}  // namespace datagame
