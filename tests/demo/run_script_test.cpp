// ./run.sh decides whether there is a display by asking the runner (--check-display), not by the display
// variables alone: with a DISPLAY that no server answers the demo plays its recording offscreen and the run ends,
// rather than playing where no one sees it until someone stops it. The script runs from a checkout of its own
// whose build folder holds this build's runner and demo; a cmake that builds nothing stands in for the build.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "support/test_support.h"
#include "support/virtual_display.h"

namespace {

TEST(RunScript, ADisplayTheRunnerCannotUseMakesTheDemoPlayItsRecordingAndEnd) {
    namespace fs = std::filesystem;
    cltest::TempDir root;
    fs::create_directories(root / "scripts");
    fs::create_directories(root / "bin");
    fs::create_directories(root / "build/src");
    fs::create_directories(root / "build/examples/demo");
    fs::copy_file(CL_SOURCE_DIR "/run.sh", root / "run.sh");
    fs::copy_file(CL_SOURCE_DIR "/scripts/compile_cache.sh", root / "scripts/compile_cache.sh");
    fs::create_symlink(CL_RUNNER, root / "build/src/craftloom");
    fs::copy_file(CL_DEMO_GAME, root / "build/examples/demo/demo.win");
    fs::copy_file(std::string(CL_DEMO_WORK) + "/demo.rec", root / "build/examples/demo/demo.rec");
    cltest::WriteFile(root / "build/build.ninja", "");
    cltest::WriteFile(root / "bin/cmake", "#!/bin/sh\nexit 0\n");
    chmod((root / "bin/cmake").c_str(), 0755);

    const std::string display = cltest::UnusedDisplayName();
    int status = -1;
    const std::string output = cltest::RunCommand(
        "timeout -s KILL 300 env -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER PATH=" + cltest::ShellQuote(root / "bin") +
            ":\"$PATH\" DISPLAY=" + display + " XDG_DATA_HOME=" + cltest::ShellQuote(root / "data") + " " +
            cltest::ShellQuote(root / "run.sh") + " " + cltest::ShellQuote(root / "build/examples/demo/demo.win") +
            " -noaudio 2>&1",
        &status);
    EXPECT_EQ(status, 0) << output;
    EXPECT_NE(output.find("craftloom: the display cannot be used (DISPLAY=" + display + "): cannot open display " +
                          display + ": no X server answers there ("),
              std::string::npos)
        << output;
    EXPECT_NE(output.find("run.sh: the display cannot show the game: the game runs offscreen\n"), std::string::npos)
        << output;
    EXPECT_NE(output.find("run.sh: the demo plays its recorded input"), std::string::npos) << output;
    // The recording ends with a screenshot and Escape.
    EXPECT_TRUE(fs::exists(root / "data/craftloom/CraftloomDemo/screenshot.png")) << output;
}

}  // namespace
