// A game whose non-blocking connects are refused, played through the runner: each socket's connect result
// event says the connection failed. Reading a refused connect's pending error clears it, after which the
// handle looks writable and error-free; that must not pass for a connection made.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/game_data_fixture.h"
#include "support/free_port.h"
#include "support/test_support.h"

namespace {

using RefusedLines = std::vector<std::string>;

RefusedLines RefusedJoin(std::initializer_list<RefusedLines> parts) {
    RefusedLines all;
    for (const RefusedLines& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

RefusedLines RefusedValue(int value) { return {"push.i " + std::to_string(value), "conv.i.v"}; }
RefusedLines RefusedText(const std::string& text) { return {"push.s " + gamedata::Quote(text), "conv.s.v"}; }

// function(arguments...) with its value stored in `into` (or dropped); arguments go on last first.
RefusedLines RefusedCall(const std::string& function, const std::vector<RefusedLines>& arguments,
                         const std::string& into = "") {
    RefusedLines out;
    for (auto it = arguments.rbegin(); it != arguments.rend(); ++it) out.insert(out.end(), it->begin(), it->end());
    out.push_back("call.i " + function + ", " + std::to_string(arguments.size()));
    out.push_back(into.empty() ? "popz.v" : "pop.v.v " + into);
    return out;
}

// Two sockets connect to a port nothing listens on, one without and one with the greeting handshake, with
// non-blocking connects and a 300 ms connect timeout. Every networking event shows its type, socket and
// "succeeded"; the second connect result (or the 600th step) ends the game.
std::string RefusedGame(int port) {
    const RefusedLines create = RefusedJoin(
        {RefusedCall("network_set_config", {RefusedValue(1), RefusedValue(1)}),
         RefusedCall("network_set_config", {RefusedValue(0), RefusedValue(300)}),
         RefusedCall("network_create_socket", {RefusedValue(0)}, "self.a"),
         RefusedCall("network_create_socket", {RefusedValue(0)}, "self.b"),
         RefusedCall("network_connect_raw", {{"push.v self.a"}, RefusedText("127.0.0.1"), RefusedValue(port)}),
         RefusedCall("network_connect", {{"push.v self.b"}, RefusedText("127.0.0.1"), RefusedValue(port)}),
         {"push.i 0", "conv.i.v", "pop.v.v self.k", "push.i 0", "conv.i.v", "pop.v.v self.n"}});
    RefusedLines networking;
    for (const char* key : {"type", "socket", "succeeded"})
        networking = RefusedJoin({networking, RefusedCall("ds_map_find_value",
                                                          {{"push.v self.async_load"}, RefusedText(key)},
                                                          std::string("self.") + key)});
    networking = RefusedJoin(
        {networking,
         {"push.s \"event type=\"", "conv.s.v", "push.v self.type", "call.i string, 1", "add.v.v",
          "push.s \" socket=\"", "conv.s.v", "add.v.v", "push.v self.socket", "call.i string, 1", "add.v.v",
          "push.s \" succeeded=\"", "conv.s.v", "add.v.v", "push.v self.succeeded", "call.i string, 1", "add.v.v",
          "call.i show_debug_message, 1", "popz.v"},
         {"push.v self.type", "push.i 4", "set.i.v eq", "bf done", "push.v self.k", "push.i 1", "add.i.v",
          "pop.v.v self.k", "push.v self.k", "push.i 2", "set.i.v ge", "bf done", "call.i game_end, 0", "popz.v",
          "done:", "exit.i"}});
    const RefusedLines step = {"push.v self.n", "push.i 1",   "add.i.v",  "pop.v.v self.n",     "push.v self.n",
                               "push.i 600",    "set.i.v ge", "bf later", "call.i game_end, 0", "popz.v",
                               "later:",        "exit.i"};
    gamedata::GameRecipe game;
    game.Header("name", gamedata::Quote("refused"))
        .Set("builtin_vars", R"(["async_load"])")
        .Object("dialer", {{"create", 0, gamedata::AsmLines(create)},
                           {"step", 0, gamedata::AsmLines(step)},
                           {"other", 68, gamedata::AsmLines(networking)}})
        .Room("r0", {gamedata::InstanceSpec(0, 0, "dialer")});
    return game.Json();
}

TEST(ConnectRefusedGame, ARefusedNonBlockingConnectIsReportedAsFailedWithOrWithoutTheHandshake) {
    cltest::TempDir dir;
    const int port = cltest::FreePort();
    const std::string game = gamedata::Build(dir, RefusedGame(port), "refused.win");
    ASSERT_FALSE(game.empty());
    int status = -1;
    const std::string console =
        cltest::RunCommand("XDG_DATA_HOME=" + cltest::ShellQuote(dir / "data") + " timeout -s KILL 120 " +
                               cltest::ShellQuote(CL_RUNNER) + " -headless -noaudio -game " + cltest::ShellQuote(game) +
                               " -output " + cltest::ShellQuote(dir / "shown.txt") + " 2>&1",
                           &status);
    EXPECT_EQ(status, 0) << console;
    // One result per socket, each a failure; nothing else reaches the game.
    const std::string shown = cltest::ReadFile(dir / "shown.txt");
    const std::string raw = "event type=4 socket=0 succeeded=0\n";
    const std::string greeted = "event type=4 socket=1 succeeded=0\n";
    EXPECT_TRUE(shown == raw + greeted || shown == greeted + raw) << shown;
}

}  // namespace
