// A headless run on the system's sound layer writes nothing to the terminal, whether or not the machine has
// a sound card: the device's answer reaches the run's log once, and the sound library's own complaints
// are kept off stderr.
#include <gtest/gtest.h>

#include <string>

#include "shell/game_data_fixture.h"
#include "support/test_support.h"

namespace {

TEST(SoundDeviceRun, NoSoundCardMeansOneLogLineAndAQuietTerminal) {
    cltest::TempDir dir;
    const std::string game = gamedata::Build(dir, R"({"bytecode_version": 16, "header": {"room_order": [0]},
        "functions": ["game_end"],
        "rooms": [{"name": "only", "creation_code": {"asm": ["call.i game_end, 0", "popz.v"]}}]})");
    ASSERT_FALSE(game.empty());
    const std::string log = dir / "debug.txt";
    int status = -1;
    // Standard output and the debug log go to files; what is left on the terminal is standard error.
    const std::string err = cltest::RunCommand(
        "env -u ALSOFT_LOGLEVEL ALSOFT_DRIVERS=alsa " + cltest::ShellQuote(CL_RUNNER) + " -headless -game " +
            cltest::ShellQuote(game) + " -debugoutput " + cltest::ShellQuote(log) + " 2>&1 >/dev/null",
        &status);
    EXPECT_EQ(status, 0) << err;
    EXPECT_EQ(err, "");
    const std::string text = cltest::ReadFile(log);
    const bool opened = text.find("Audio device: ") != std::string::npos;
    const bool silent = text.find("No sound device could be opened: the game runs without sound\n") != std::string::npos;
    EXPECT_NE(opened, silent) << text;
}

}  // namespace
