// Event code for small test games, written as calls to built-ins: arguments are numbers, texts in double
// quotes, or variables named "self.<name>" (built-in ones included). Also the one-room game that runs such a
// script in its draw event, and the check of what it showed.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "shell/game_data_fixture.h"
#include "support/play_game.h"
#include "support/test_support.h"

namespace graphicsgame {

class Script {
public:
    // Calls the built-in and drops its result.
    Script& Do(const std::string& name, const std::vector<std::string>& arguments = {}) {
        Call(name, arguments);
        m_lines.push_back("popz.v");
        return *this;
    }
    // Calls the built-in and keeps its result in the instance variable.
    Script& Store(const std::string& variable, const std::string& name, const std::vector<std::string>& arguments) {
        Call(name, arguments);
        m_lines.push_back("pop.v.v self." + variable);
        return *this;
    }
    // Shows the result of the call on the game's output.
    Script& Show(const std::string& name, const std::vector<std::string>& arguments) {
        Call(name, arguments);
        return ShowTop();
    }
    // Shows a global built-in variable.
    Script& ShowVariable(const std::string& name) {
        m_lines.push_back("push.v self." + name);
        return ShowTop();
    }
    // Stores a new width x height surface in the instance variable, draws on it from here and clears it.
    Script& Target(const std::string& variable, int width, int height, const std::string& colour) {
        return Store(variable, "surface_create", {std::to_string(width), std::to_string(height)})
            .Do("surface_set_target", {"self." + variable})
            .Do("draw_clear", {colour});
    }
    // Shows the pixel of the surface (an argument such as "self.s") at each point, in turn.
    Script& ShowPixels(const std::string& surface, const std::vector<std::pair<int, int>>& points) {
        for (const auto& [x, y] : points) Show("surface_getpixel", {surface, std::to_string(x), std::to_string(y)});
        return *this;
    }
    std::vector<std::string> Lines() const {
        std::vector<std::string> lines = m_lines;
        lines.push_back("exit.i");
        return lines;
    }

private:
    void Call(const std::string& name, const std::vector<std::string>& arguments) {
        for (auto it = arguments.rbegin(); it != arguments.rend(); ++it) Push(*it);
        m_lines.push_back("call.i " + name + ", " + std::to_string(arguments.size()));
    }
    Script& ShowTop() {
        m_lines.push_back("call.i show_debug_message, 1");
        m_lines.push_back("popz.v");
        return *this;
    }
    void Push(const std::string& argument) {
        if (argument.rfind("self.", 0) == 0) {
            m_lines.push_back("push.v " + argument);
        } else if (!argument.empty() && argument[0] == '"') {
            m_lines.push_back("push.s " + argument);
            m_lines.push_back("conv.s.v");
        } else {
            m_lines.push_back("push.d " + argument);
            m_lines.push_back("conv.d.v");
        }
    }
    std::vector<std::string> m_lines;
};

// A game named `name` of one 32 x 32 room whose only instance, of object "drawer", runs the script in its draw
// event; `instanceVariables` is the JSON list of the instance variables the script uses. Callers add members.
inline gamedata::GameRecipe DrawerGame(const std::string& name, const Script& draw,
                                       const std::string& instanceVariables = R"(["s"])") {
    gamedata::GameRecipe game;
    game.Header("name", gamedata::Quote(name))
        .Header("room_order", "[0]")
        .Set("instance_vars", instanceVariables)
        .Object("drawer", {{"draw", 0, gamedata::AsmLines(draw.Lines())}})
        .Room("only", {{0, 0, "drawer"}}, R"("width": 32, "height": 32, "speed": 60)");
    return game;
}

// The same with a 32 x 32 window.
inline gamedata::GameRecipe WindowedDrawerGame(const std::string& name, const Script& draw,
                                               const std::string& instanceVariables = R"(["s"])") {
    return DrawerGame(name, draw, instanceVariables).Header("width", "32").Header("height", "32");
}

// Builds and plays the game, which must end well and show exactly `want`.
inline void ExpectShown(const gamedata::GameRecipe& game, const std::string& want) {
    cltest::TempDir dir;
    const std::string path = gamedata::Build(dir, game.Json());
    ASSERT_FALSE(path.empty());
    const cltest::GamePlay run = cltest::PlayGame(dir, path);
    ASSERT_EQ(run.status, 0) << run.console << run.shown;
    EXPECT_EQ(run.shown, want) << run.console;
}

// A 4 x 4 sprite of four frames, red, green, blue and white, with its origin at (2, 2).
inline std::string FourColourSprite() {
    std::string frames;
    for (const char* pixel : {"ff0000ff", "00ff00ff", "0000ffff", "ffffffff"}) {
        std::string rgba;
        for (int i = 0; i < 16; ++i) rgba += pixel;
        frames += std::string(frames.empty() ? "" : ", ") + R"({"rgba": ")" + rgba + R"("})";
    }
    return R"([{"name": "spr_four", "width": 4, "height": 4, "origin": [2, 2], "frames": [)" + frames + "]}]";
}

}  // namespace graphicsgame
