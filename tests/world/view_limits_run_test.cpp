// Rooms whose views or ports lie near the 32-bit limit (a damaged room) played through the runner: the
// frames stay short enough that the run still answers the request to end it.
#include <gtest/gtest.h>

#include <string>

#include "shell/game_data_fixture.h"
#include "support/test_support.h"

namespace {

struct Case {
    const char* name;
    const char* room;  // the room's members after its name and instances, as JSON
};

const Case kCases[] = {
    {"ViewWidth", R"("views_enabled": true, "views": [{"visible": true, "width": 2147483000}])"},
    {"ViewHeight", R"("views_enabled": true, "views": [{"visible": true, "height": 2147483000}])"},
    {"PortWidthAndHeight",
     R"("views_enabled": true, "views": [{"visible": true, "port_width": 2147483000, "port_height": 2147483000}])"},
    {"PortPlace", R"("views_enabled": true, "views": [{"visible": true, "port_x": 2147483000, "port_y": -2147483000}])"},
};

class ViewLimitsRun : public ::testing::TestWithParam<Case> {};

TEST_P(ViewLimitsRun, TheRoomRunsAndEndsWhenAsked) {
    const Case& c = GetParam();
    cltest::TempDir dir;
    // A tiled 8 x 8 background covers whatever the view shows, and the step says each frame has begun.
    std::string pixels;
    for (int i = 0; i < 64; ++i) pixels += "ff0000ff";
    const std::string recipe =
        R"({"bytecode_version": 16, "header": {"room_order": [0]}, "functions": ["show_debug_message"],
        "backgrounds": [{"name": "b", "width": 8, "height": 8, "image": {"rgba": ")" + pixels + R"("}}],
        "objects": [{"name": "a", "events": [{"kind": "step", "asm": )" + gamedata::PrintAsm("frame") + R"(}]}],
        "rooms": [{"name": "only", "backgrounds": [{"visible": true, "index": 0}], "instances": [{"object": "a"}], )" +
        c.room + "}]}";
    const std::string game = gamedata::Build(dir, recipe);
    ASSERT_FALSE(game.empty());
    // Once a few frames have run, SIGTERM goes to the runner, which then has twenty seconds to end in order
    // (exit code 128 + 15) before it is killed (a frame of a view this large takes seconds under the
    // sanitizers on a busy machine).
    const std::string output = dir / "output.txt";
    const std::string command =
        cltest::ShellQuote(CL_RUNNER) + " -noaudio -game " + cltest::ShellQuote(game) + " -output " +
        cltest::ShellQuote(output) + " >" + cltest::ShellQuote(dir / "run.txt") +
        " 2>&1 & pid=$!; for i in $(seq 300); do [ \"$(cat " + cltest::ShellQuote(output) +
        " 2>/dev/null | grep -c frame)\" -ge 3 ] && break; kill -0 $pid 2>/dev/null || break; sleep 0.1; done;"
        " kill -TERM $pid; for i in $(seq 200); do kill -0 $pid 2>/dev/null || break; sleep 0.1; done;"
        " if kill -0 $pid 2>/dev/null; then echo 'still running'; kill -KILL $pid; fi; wait $pid; echo \"status $?\"";
    const std::string result = cltest::RunCommand(command);
    const std::string run = cltest::ReadFile(dir / "run.txt");
    if (run.find("Failed to create mainwindow") != std::string::npos) GTEST_SKIP() << "no window here";
    EXPECT_GE(cltest::ReadFile(output).size(), 3 * std::string("frame\n").size()) << run;
    EXPECT_EQ(result.find("still running"), std::string::npos) << result << run;
    EXPECT_NE(result.find("status 143"), std::string::npos) << result << run;
}

INSTANTIATE_TEST_SUITE_P(NearTheLimit, ViewLimitsRun, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
