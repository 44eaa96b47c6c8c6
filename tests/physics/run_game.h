// Plays a built game through the runner, headless and silent, with its save area inside the test's folder.
#pragma once
#include <string>

#include "support/test_support.h"

namespace physicstest {

struct GameRun {
    int status = -1;
    std::string output;  // what the runner wrote to its standard output and error
    std::string shown;   // what the game showed (its -output file)
};

inline GameRun RunGame(const cltest::TempDir& dir, const std::string& path) {
    GameRun run;
    run.output = cltest::RunCommand("XDG_DATA_HOME=" + cltest::ShellQuote(dir / "data") + " timeout 120 " +
                                        cltest::ShellQuote(CL_RUNNER) + " -headless -noaudio -game " +
                                        cltest::ShellQuote(path) + " -output " +
                                        cltest::ShellQuote(dir / "output.txt") + " 2>&1",
                                    &run.status);
    run.shown = cltest::ReadFile(dir / "output.txt");
    return run;
}

}  // namespace physicstest
