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
