// Two runtime processes on the loopback interface: a server game and a client game connect with the
// handshake, exchange a packet both ways, and part with the networking events each side expects.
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

using Lines = std::vector<std::string>;

// Takes the left side by value so that a chain of temporaries grows one vector. A braced list
// can't be an operand, hence the explicit Lines{...} at the uses.
Lines operator+(Lines a, const Lines& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Pushes a call's arguments (given first to last) as the compiler does: last first.
Lines Call(const std::string& function, const Lines& pushes, const std::string& into = "") {
    // Call("f", {A, B}, "self.x") gives B, A, "call.i f, 2", "pop.v.v self.x". The count is the
    // number of entries, so each argument must be exactly one entry, even when it takes two
    // instructions. Without a target the result is popped and dropped, which keeps the stack
    // balanced.
    Lines out;
    for (auto it = pushes.rbegin(); it != pushes.rend(); ++it) out.push_back(*it);
    out.push_back("call.i " + function + ", " + std::to_string(pushes.size()));
    out.push_back(into.empty() ? "popz.v" : "pop.v.v " + into);
    return out;
}
// One string for both instructions: as separate entries, Call would reverse them and count two
// arguments.
std::string Int(int value) { return "push.i " + std::to_string(value) + "\nconv.i.v"; }

// Arguments that need two instructions are written as one line with a newline; split them.
Lines Flatten(const Lines& lines) {
    // "push.i 4\nconv.i.v" becomes two lines; a line without a newline passes through whole. This
    // has to run after Call has done its reversing and counting.
    Lines out;
    for (const std::string& line : lines) {
        size_t start = 0;
        for (size_t at; (at = line.find('\n', start)) != std::string::npos; start = at + 1)
            out.push_back(line.substr(start, at - start));
        out.push_back(line.substr(start));
    }
    return out;
}

// show_debug_message(label + string(a) + " " + ... ) of self variables.
Lines Show(const std::string& label, const std::vector<std::string>& variables) {
    // Show("client", {"r", "s"}) prints "client r=0 s=17". Each round leaves one joined string on
    // the stack, and string() lets numbers and undefined values be joined too.
    Lines out = {"push.s \"" + label + "\"", "conv.s.v"};
    for (const std::string& v : variables)
        out = out + Lines{"push.s \" " + v + "=\"", "conv.s.v", "add.v.v", "push.v self." + v, "call.i string, 1",
                          "add.v.v"};
    return out + Lines{"call.i show_debug_message, 1", "popz.v"};
}

// Reads the networking map's keys into self variables.
Lines ReadMap(const std::vector<std::pair<std::string, std::string>>& keys) {
    // A key the event's map lacks reads as undefined, which is why connect and disconnect events
    // show "n=undefined".
    Lines out;
    for (const auto& [key, variable] : keys)
        out = out + Call("ds_map_find_value", {"push.v self.async_load", "push.s \"" + key + "\"\nconv.s.v"},
                         "self." + variable);
    return out;
}

// Announces its port with "server ready", which the test waits for, then logs each networking
// event. Data (3) is sent back to the socket it came from, and a disconnect (2) ends the game; a
// connect (1) falls through both tests.
std::string ServerGame(int port) {
    const Lines create = Call("network_create_server", {Int(0), Int(port), Int(4)}, "self.k") +
                         Show("server ready", {"k"});
    const Lines networking =
        ReadMap({{"type", "t"}, {"id", "i"}, {"socket", "c"}, {"size", "n"}, {"buffer", "b"}, {"ip", "a"}}) +
        Show("server event", {"t", "n", "a"}) +
        Lines{"push.v self.t", "push.i 3", "set.i.v eq", "bf notdata"} +
        Call("network_send_packet", {"push.v self.i", "push.v self.b", "push.v self.n"}) +
        Lines{"notdata:", "push.v self.t", "push.i 2", "set.i.v eq", "bf done"} + Call("game_end", {}) +
        Lines{"done:", "exit.i"};
    GameRecipe game;
    game.Header("name", gamedata::Quote("netserver"))
        .Set("builtin_vars", R"(["async_load"])")
        .Object("srv", {{"create", 0, AsmLines(Flatten(create))}, {"other", 68, AsmLines(Flatten(networking))}})
        .Room("r0", {InstanceSpec(0, 0, "srv")});
    return game.Json();
}

// Connects in the default blocking mode, so the send in the same create event already has a
// finished handshake. It sends a 5-byte buffer and waits for the echo; on that data event it
// destroys its socket, which gives the server its disconnect, and ends.
std::string ClientGame(int port) {
    const Lines create =
        Call("network_create_socket", {Int(0)}, "global.C") +
        Call("network_connect", {"push.v global.C", "push.s \"127.0.0.1\"\nconv.s.v", Int(port)}, "self.r") +
        Call("buffer_create", {Int(5), Int(0), Int(1)}, "self.b") +
        Call("network_send_packet", {"push.v global.C", "push.v self.b", Int(5)}, "self.s") +
        Show("client", {"r", "s"});
    const Lines networking = ReadMap({{"type", "t"}, {"size", "n"}}) + Show("client event", {"t", "n"}) +
                             Lines{"push.v self.t", "push.i 3", "set.i.v eq", "bf done"} +
                             Call("network_destroy", {"push.v global.C"}) + Call("game_end", {}) +
                             Lines{"done:", "exit.i"};
    GameRecipe game;
    game.Header("name", gamedata::Quote("netclient"))
        .Set("builtin_vars", R"(["async_load"])")
        .Object("cli", {{"create", 0, AsmLines(Flatten(create))}, {"other", 68, AsmLines(Flatten(networking))}})
        .Room("r0", {InstanceSpec(0, 0, "cli")});
    return game.Json();
}

// The data directory lies in the temporary one, so a run leaves the user's own data alone. timeout
// stops a hung game after 30 seconds and makes its exit status nonzero. The game's messages go to
// the output file, the console's to the returned text.
std::string RunnerCommand(const cltest::TempDir& dir, const std::string& game, const std::string& output) {
    return "XDG_DATA_HOME=" + cltest::ShellQuote(dir / "data") + " timeout 30 " + cltest::ShellQuote(CL_RUNNER) +
           " -noaudio -game " + cltest::ShellQuote(game) + " -output " + cltest::ShellQuote(output) + " 2>&1";
}

TEST(TwoRuntimes, ServerAndClientGamesConnectExchangeAndPart) {
    cltest::TempDir dir;
    const int port = cltest::FreePort();
    const std::string server = gamedata::Build(dir, ServerGame(port), "server.win");
    const std::string client = gamedata::Build(dir, ClientGame(port), "client.win");
    ASSERT_FALSE(server.empty() || client.empty());

    std::string serverOutput;
    int serverStatus = -1;
    // Atomic because the waiting loop reads it while the thread runs. serverOutput and
    // serverStatus are plain and may be read only after the join.
    std::atomic<bool> serverEnded{false};
    std::thread serverRun([&] {
        serverOutput = cltest::RunCommand(RunnerCommand(dir, server, dir / "server.txt"), &serverStatus);
        serverEnded = true;
    });
    // The client may connect once the server game has opened its port.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // Gives up early if the server game has already ended, for instance because no window could be
    // made.
    while (cltest::ReadFile(dir / "server.txt").find("server ready") == std::string::npos &&
           std::chrono::steady_clock::now() < end && !serverEnded)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    int clientStatus = -1;
    const std::string clientOutput = cltest::RunCommand(RunnerCommand(dir, client, dir / "client.txt"), &clientStatus);
    // The join must come before the skip below: leaving the test with a joinable thread would
    // terminate the process.
    serverRun.join();
    if ((serverOutput + clientOutput).find("Failed to create mainwindow") != std::string::npos)
        GTEST_SKIP() << "no window here";
    EXPECT_EQ(serverStatus, 0) << serverOutput;
    EXPECT_EQ(clientStatus, 0) << clientOutput;
    const std::string shownServer = cltest::ReadFile(dir / "server.txt");
    const std::string shownClient = cltest::ReadFile(dir / "client.txt");
    // 17 is the 5-byte payload plus the 12-byte packet header.
    EXPECT_NE(shownClient.find("client r=0 s=17\n"), std::string::npos) << shownClient << clientOutput;
    EXPECT_NE(shownClient.find("client event t=3 n=5\n"), std::string::npos) << shownClient;
    EXPECT_NE(shownServer.find("server ready k=0\n"), std::string::npos) << shownServer << serverOutput;
    // A missing line gives npos, the largest size_t, so `data < part` would hold without a
    // disconnect; the separate npos checks catch that.
    const size_t connect = shownServer.find("server event t=1 n=undefined a=127.0.0.1\n");
    const size_t data = shownServer.find("server event t=3 n=5 a=127.0.0.1\n");
    const size_t part = shownServer.find("server event t=2 n=undefined a=127.0.0.1\n");
    EXPECT_NE(connect, std::string::npos) << shownServer;
    EXPECT_NE(data, std::string::npos) << shownServer;
    EXPECT_NE(part, std::string::npos) << shownServer;
    EXPECT_TRUE(connect < data && data < part) << shownServer;
}

}  // namespace
