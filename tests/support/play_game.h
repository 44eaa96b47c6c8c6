// Plays a built game through the runner, headless and silent, with its save areas below the test's folder.
#pragma once
#include <string>

#include "support/test_support.h"

namespace cltest {

struct GamePlay {
    int status = -1;
    std::string console;  // what the runner wrote to its standard output and error
    std::string shown;    // what the game showed (its -output file)
};

// `environment` is a list of assignments the runner starts with. A run that has not ended after two minutes is
// killed, so a hang fails the test instead of holding it. `switches` go to the runner before its -game.
inline GamePlay PlayGameWith(const TempDir& dir, const std::string& game, const std::string& environment,
                             const std::string& switches) {
    GamePlay run;
    run.console = RunCommand("timeout -s KILL 120 env " + environment + " XDG_DATA_HOME=" + ShellQuote(dir / "data") +
                                 " " + ShellQuote(CL_RUNNER) + " -headless " + switches + " -game " +
                                 ShellQuote(game) + " -output " + ShellQuote(dir / "output.txt") + " 2>&1",
                             &run.status);
    run.shown = ReadFile(dir / "output.txt");
    return run;
}

inline GamePlay PlayGame(const TempDir& dir, const std::string& game, const std::string& environment = "") {
    return PlayGameWith(dir, game, environment, "-noaudio");
}

// With sound on, mixed by the sound library's null device into nothing.
inline GamePlay PlayGameWithSound(const TempDir& dir, const std::string& game) {
    return PlayGameWith(dir, game, "ALSOFT_DRIVERS=null", "");
}

}  // namespace cltest
