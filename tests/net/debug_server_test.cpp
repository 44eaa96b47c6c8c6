// The debug server of a game started with -debug: it pings the debugger address options.ini names and
// waits, paused, for a debugger on the loopback interface; the test's debugger client reads the game's
// structure, sets a breakpoint on a step event, sees the game held there, reads the instance and a ds_map,
// then clears the breakpoint and lets it go.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "shell/game_data_fixture.h"
#include "support/free_port.h"
#include "support/test_support.h"

namespace {

using gamedata::AsmLines;
using gamedata::GameRecipe;
using gamedata::InstanceSpec;

const char kDebugger[] = R"(
import runpy, socket, sys, time
client_module = runpy.run_path(sys.argv[1])
port = int(sys.argv[2])
ping = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
ping.bind(('127.0.0.1', int(sys.argv[3])))
ping.settimeout(20)
print('ping', ping.recv(100).hex())
end = time.time() + 20
while True:
    try:
        c = client_module['DebuggerClient'](port)
        break
    except OSError:
        if time.time() > end: raise
        time.sleep(0.05)
print('waiting paused', c.status()['paused'])
structure = c.structure()
step = [e for e in structure['objects']['o_held']['events'] if e['kind'] == 3][0]
c.breakpoints([(step['address'], 1)])
c.send(4)
held = c.wait_for(lambda s: s['paused'] == 1)
view = c.instances([100001])[100001]
print('instance', view and (view['id'], view['x'], view['y']))
print('map', c.ds(1, 0))
c.breakpoints([])
c.send(4)
c.close()
)";

TEST(DebugServer, ADebuggerHoldsTheGameAtABreakpointAndReadsIt) {
    cltest::TempDir dir;
    const int port = cltest::FreePort();
    const int pingPort = cltest::FreePort();
    GameRecipe game;
    game.Header("name", gamedata::Quote("debugged"))
        .Header("debugger_port", std::to_string(port))
        .Object("o_held", {{"create", 0, AsmLines({"call.i ds_map_create, 0", "pop.v.v self.m", "push.s \"seen\"",
                                                   "conv.s.v", "push.s \"key\"", "conv.s.v", "push.v self.m",
                                                   "call.i ds_map_add, 3", "popz.v"})},
                           {"step", 0, AsmLines({"push.s \"stepped\"", "conv.s.v", "call.i show_debug_message, 1",
                                                 "popz.v", "call.i game_end, 0", "popz.v"})}})
        .Room("r0", {InstanceSpec(12, 34, "o_held")});
    const std::string path = gamedata::Build(dir, game.Json(), "debugged.win");
    ASSERT_FALSE(path.empty());
    cltest::WriteFile(dir / "options.ini", "[DEFAULT]\ndebugIP=127.0.0.1:" + std::to_string(pingPort) + "\n");

    std::string runOutput;
    int runStatus = -1;
    std::thread run([&] {
        runOutput = cltest::RunCommand("XDG_DATA_HOME=" + cltest::ShellQuote(dir / "data") + " timeout 60 " +
                                           cltest::ShellQuote(CL_RUNNER) + " -debug -noaudio -game " +
                                           cltest::ShellQuote(path) + " -output " +
                                           cltest::ShellQuote(dir / "output.txt") + " 2>&1",
                                       &runStatus);
    });
    const std::string debugger =
        cltest::RunPython(kDebugger, {std::string(CL_TOOLS_DIR) + "/debugger_client.py", std::to_string(port),
                                       std::to_string(pingPort)});
    run.join();
    if (runOutput.find("Failed to create mainwindow") != std::string::npos) GTEST_SKIP() << "no window here";
    EXPECT_EQ(runStatus, 0) << runOutput;
    // A framed datagram: the 12-byte header, then "CLA:Ping" without its zero.
    EXPECT_NE(debugger.find("ping dec0adde0c00000008000000434c413a50696e67\n"), std::string::npos) << debugger;
    EXPECT_NE(runOutput.find("DebuggerDestroyIPSocket"), std::string::npos) << runOutput;
    EXPECT_NE(debugger.find("waiting paused 1\n"), std::string::npos) << debugger << runOutput;
    EXPECT_NE(debugger.find("instance (100001, 12.0, 34.0)\n"), std::string::npos) << debugger;
    EXPECT_NE(debugger.find("('key', 'seen')"), std::string::npos) << debugger;
    const std::string shown = cltest::ReadFile(dir / "output.txt");
    EXPECT_NE(shown.find("stepped"), std::string::npos) << shown << runOutput;
}

}  // namespace
