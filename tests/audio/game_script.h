// Room-creation code for the audio games: built-in calls whose answers land in globals, and a line that
// shows them; and the run of such a game with no sound device, its debug output added to its console.
#pragma once
#include <string>
#include <vector>

#include "shell/game_data_fixture.h"
#include "support/play_game.h"
#include "support/test_support.h"

namespace audiotest {

// Room-creation code built from built-in calls. Arguments are "$name" for a global, "\"text\"" for a
// string, numbers with a point for reals, anything else for an integer.
class Script {
public:
    // name(args...), its answer stored in global `into` (or dropped).
    Script& Call(const std::string& name, const std::vector<std::string>& args = {}, const std::string& into = "") {
        for (auto it = args.rbegin(); it != args.rend(); ++it) Push(*it);
        m_lines.push_back("call.i " + name + ", " + std::to_string(args.size()));
        m_lines.push_back(into.empty() ? "popz.v" : "pop.v.v global." + into);
        if (!into.empty()) m_globals.push_back(into);
        return *this;
    }
    // Shows the globals' values joined by spaces.
    Script& Show(const std::vector<std::string>& globals) {
        for (size_t i = 0; i < globals.size(); ++i) {
            m_lines.insert(m_lines.end(), {"push.v global." + globals[i], "call.i string, 1"});
            if (i > 0) m_lines.push_back("add.v.v");
            if (i + 1 < globals.size()) m_lines.insert(m_lines.end(), {"push.s \" \"", "conv.s.v", "add.v.v"});
        }
        m_lines.insert(m_lines.end(), {"call.i show_debug_message, 1", "popz.v"});
        return *this;
    }
    const std::vector<std::string>& Globals() const { return m_globals; }
    // The code, ending the game after it with `end`.
    std::vector<std::string> Lines(bool end = true) const {
        std::vector<std::string> lines = m_lines;
        if (end) lines.insert(lines.end(), {"call.i game_end, 0", "popz.v"});
        return lines;
    }

private:
    void Push(const std::string& arg) {
        if (arg[0] == '$') {
            m_lines.push_back("push.v global." + arg.substr(1));
        } else if (arg[0] == '"') {
            m_lines.insert(m_lines.end(), {"push.s " + arg, "conv.s.v"});
        } else if (arg.find('.') != std::string::npos) {
            m_lines.insert(m_lines.end(), {"push.d " + arg, "conv.d.v"});
        } else {
            m_lines.insert(m_lines.end(), {"push.i " + arg, "conv.i.v"});
        }
    }
    std::vector<std::string> m_lines;
    std::vector<std::string> m_globals;
};

// The globals as the recipe's JSON list.
inline std::string GlobalsJson(const std::vector<std::string>& globals) {
    std::string list;
    for (const std::string& g : globals) list += (list.empty() ? "\"" : ", \"") + g + "\"";
    return "[" + list + "]";
}

// Builds the game in `dir` and plays it with the null sound driver (or the sound library's `drivers`),
// and the runner's `switches` such as "-noaudio"; the debug output follows the console.
inline cltest::GamePlay PlayAudioGame(const cltest::TempDir& dir, const gamedata::GameRecipe& game,
                                      const std::string& switches = "", const std::string& drivers = "null") {
    const std::string path = gamedata::Build(dir, game.Json(), "data.win");
    EXPECT_FALSE(path.empty());
    const std::string debug = "-debugoutput " + cltest::ShellQuote(dir / "debug.txt");
    cltest::GamePlay run =
        cltest::PlayGameWith(dir, path, "ALSOFT_DRIVERS=" + drivers, switches.empty() ? debug : switches + " " + debug);
    run.console += cltest::ReadFile(dir / "debug.txt");
    return run;
}

}  // namespace audiotest
