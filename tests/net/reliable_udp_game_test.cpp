// A game with reliable UDP on its socket, played through the runner against a Python peer: how damaged
// and short datagrams are told on the debug output, and which buffer slots the game's data events get
// once the runtime has sent its acknowledgements.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "net/net_fixture.h"
#include "shell/game_data_fixture.h"
#include "support/free_port.h"
#include "support/test_support.h"

namespace {

using RelyLines = std::vector<std::string>;

RelyLines RelyJoin(std::initializer_list<RelyLines> parts) {
    RelyLines all;
    for (const RelyLines& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

RelyLines RelyInt(int value) { return {"push.i " + std::to_string(value), "conv.i.v"}; }

// function(arguments...) with its value stored in `into` (or dropped); arguments go on last first.
RelyLines RelyCall(const std::string& function, const std::vector<RelyLines>& arguments, const std::string& into = "") {
    RelyLines out;
    for (auto it = arguments.rbegin(); it != arguments.rend(); ++it) out.insert(out.end(), it->begin(), it->end());
    out.push_back("call.i " + function + ", " + std::to_string(arguments.size()));
    out.push_back(into.empty() ? "popz.v" : "pop.v.v " + into);
    return out;
}

// show_debug_message(label + " name=" + string(self.name) ...).
RelyLines RelyShow(const std::string& label, const std::vector<std::string>& variables) {
    RelyLines out = {"push.s " + gamedata::Quote(label), "conv.s.v"};
    for (const std::string& v : variables)
        out = RelyJoin({out, {"push.s " + gamedata::Quote(" " + v + "="), "conv.s.v", "add.v.v", "push.v self." + v,
                              "call.i string, 1", "add.v.v"}});
    return RelyJoin({out, {"call.i show_debug_message, 1", "popz.v"}});
}

// async_load[? key] into self.variable.
RelyLines RelyRead(const std::string& key, const std::string& variable) {
    return RelyCall("ds_map_find_value", {{"push.v self.async_load"}, {"push.s " + gamedata::Quote(key), "conv.s.v"}},
                    "self." + variable);
}

// A UDP socket on `port` with reliable UDP on; each data event shows its buffer index and size, and the
// second ends the game (as does the 600th step, should the peer never send it).
std::string RelyGame(int port) {
    const RelyLines create = RelyJoin({RelyCall("network_create_socket_ext", {RelyInt(1), RelyInt(port)}, "self.s"),
                                       RelyCall("network_set_config", {RelyInt(2), {"push.v self.s"}}),
                                       {"push.i 0", "conv.i.v", "pop.v.v self.k", "push.i 0", "conv.i.v", "pop.v.v self.n"},
                                       RelyShow("ready", {"s"})});
    const RelyLines networking =
        RelyJoin({RelyRead("type", "t"), {"push.v self.t", "push.i 3", "set.i.v eq", "bf done"}, RelyRead("buffer", "b"),
                  RelyRead("size", "z"), RelyShow("data", {"b", "z"}),
                  {"push.v self.k", "push.i 1", "add.i.v", "pop.v.v self.k", "push.v self.k", "push.i 2", "set.i.v ge",
                   "bf done", "call.i game_end, 0", "popz.v", "done:", "exit.i"}});
    const RelyLines step = {"push.v self.n", "push.i 1",  "add.i.v", "pop.v.v self.n",     "push.v self.n",
                            "push.i 600",    "set.i.v ge", "bf later", "call.i game_end, 0", "popz.v",
                            "later:",        "exit.i"};
    gamedata::GameRecipe game;
    game.Header("name", gamedata::Quote("relygame"))
        .Set("builtin_vars", R"(["async_load"])")
        .Object("peer", {{"create", 0, gamedata::AsmLines(create)},
                         {"step", 0, gamedata::AsmLines(step)},
                         {"other", 68, gamedata::AsmLines(networking)}})
        .Room("r0", {gamedata::InstanceSpec(0, 0, "peer")});
    return game.Json();
}

// The peer: damaged and short datagrams first, then a reliable packet numbered 7; it waits for the
// runtime's acknowledgement, prints it, and then sends an unreliable packet.
constexpr const char* kRelyPeer = R"(
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
to = ('127.0.0.1', int(sys.argv[1]))
def checked(body): return u32(jam(body)) + body
for d in (b'abc', u32(1) + bytes([1, 0]), checked(bytes([9, 0])), checked(bytes([1, 0, 0, 0, 7, 0])), checked(b'')):
    s.sendto(d, to)
    time.sleep(0.05)
s.sendto(checked(bytes([1, 0, 0, 0]) + u32(7) + b'hi'), to)
d, _ = s.recvfrom(2000)
crc, kind, seq = struct.unpack('<IB3xI', d[:12])
print('ack', kind, crc == jam(d[4:]), struct.unpack('<%dI' % ((len(d) - 12) // 4), d[12:]))
s.sendto(checked(bytes([0, 0, 0, 0]) + b'go'), to)
)";

TEST(ReliableUdpGame, DamagedDatagramsAreToldByWhatFailsFirstAndAcknowledgementsLeaveNoBufferSlotTaken) {
    cltest::TempDir dir;
    const int port = cltest::FreePort();
    const std::string game = gamedata::Build(dir, RelyGame(port), "rely.win");
    ASSERT_FALSE(game.empty());
    std::string console;
    int status = -1;
    std::atomic<bool> ended{false};
    std::thread run([&] {
        console = cltest::RunCommand("XDG_DATA_HOME=" + cltest::ShellQuote(dir / "data") + " timeout -s KILL 120 " +
                                         cltest::ShellQuote(CL_RUNNER) + " -headless -noaudio -game " +
                                         cltest::ShellQuote(game) + " -output " + cltest::ShellQuote(dir / "shown.txt") +
                                         " -debugoutput " + cltest::ShellQuote(dir / "debug.txt") + " 2>&1",
                                     &status);
        ended = true;
    });
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (cltest::ReadFile(dir / "shown.txt").find("ready") == std::string::npos && !ended &&
           std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    nettest::PythonPeer peer(kRelyPeer, {std::to_string(port)});
    const std::string heard = peer.Finish();
    run.join();
    EXPECT_EQ(status, 0) << console;
    const std::string shown = cltest::ReadFile(dir / "shown.txt");
    const std::string debug = cltest::ReadFile(dir / "debug.txt");
    EXPECT_EQ(heard, "ack 2 True (7,)\n") << debug;
    // The packet's buffer is gone after its event; the acknowledgement's list went with the packet built,
    // so the next data event takes slot 0 again.
    EXPECT_EQ(shown, "ready s=0\ndata b=0 z=2\ndata b=0 z=2\n") << debug << console;
    // In the order sent: too short for the checksum; a wrong checksum, however short; an unknown kind
    // with the right checksum; a reliable packet too short for its number; the right checksum of nothing.
    const std::string from = "127.0.0.1:";
    size_t searchFrom = 0;
    for (const char* line : {"RELY: short packet from ", "RELY: crc on incoming packet from ",
                             "RELY: malformed packet from ", "RELY: short packet from ", "RELY: short packet from "}) {
        searchFrom = debug.find(line, searchFrom);
        ASSERT_NE(searchFrom, std::string::npos) << line << "\n" << debug;
        EXPECT_EQ(debug.compare(searchFrom + strlen(line), from.size(), from), 0) << debug;
        searchFrom += strlen(line);
    }
    EXPECT_EQ(debug.find("RELY: crc on incoming packet from ", debug.find("RELY: crc on incoming packet from ") + 1),
              std::string::npos)
        << debug;
}

}  // namespace
