// A game of our own, played through the runner, that serves and connects on 127.0.0.1: the networking events
// it sees when a handler destroys the server that accepted a client, and when a handler destroys the shared
// map that async_load names.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/game_data_fixture.h"
#include "support/free_port.h"
#include "support/play_game.h"
#include "support/test_support.h"

namespace {

using MapLines = std::vector<std::string>;

MapLines MapText(const std::string& text) { return {"push.s " + gamedata::Quote(text), "conv.s.v"}; }
MapLines MapNumber(int value) { return {"push.i " + std::to_string(value), "conv.i.v"}; }

// function(arguments...), leaving its value on the stack; arguments go on last first.
MapLines MapCall(const std::string& function, const std::vector<MapLines>& arguments) {
    MapLines out;
    for (auto it = arguments.rbegin(); it != arguments.rend(); ++it) out.insert(out.end(), it->begin(), it->end());
    out.push_back("call.i " + function + ", " + std::to_string(arguments.size()));
    return out;
}

// Shows label followed by the text of the value the lines leave.
MapLines MapShow(const std::string& label, const MapLines& value) {
    return gamedata::JoinLines({MapText(label), value, {"call.i string, 1", "add.v.v", "call.i show_debug_message, 1", "popz.v"}});
}

MapLines MapKey(const char* key) { return MapCall("ds_map_find_value", {{"push.v self.async_load"}, MapText(key)}); }

// A raw server (id 0) and a client (id 1) that connects and sends "hi" at once and again in step 3. The
// server's connect event destroys the server; each data event destroys the map async_load names. The second
// data event (or the 600th step) ends the game.
std::string MapGame(int port) {
    const MapLines sendHi = MapCall("network_send_raw", {{"push.v self.c"}, {"push.v self.b"}, MapNumber(2)});
    const MapLines create = gamedata::JoinLines(
        {{"push.i 0", "conv.i.v", "pop.v.v self.n", "push.i 0", "conv.i.v", "pop.v.v self.k"},
         MapShow("server=", MapCall("network_create_server_raw", {MapNumber(0), MapNumber(port), MapNumber(4)})),
         MapCall("network_create_socket", {MapNumber(0)}), {"pop.v.v self.c"},
         MapShow("connect=", MapCall("network_connect_raw", {{"push.v self.c"}, MapText("127.0.0.1"), MapNumber(port)})),
         MapCall("buffer_create", {MapNumber(16), MapNumber(0), MapNumber(1)}), {"pop.v.v self.b"},
         MapCall("buffer_write", {{"push.v self.b"}, MapNumber(1), MapNumber(104)}), {"popz.v"},
         MapCall("buffer_write", {{"push.v self.b"}, MapNumber(1), MapNumber(105)}), {"popz.v"},
         MapShow("sent=", sendHi)});
    MapLines networking;
    for (const char* key : {"type", "id", "socket", "size", "ip"})
        networking = gamedata::JoinLines({networking, MapShow(std::string(key) + "=", MapKey(key))});
    networking = gamedata::JoinLines(
        {networking,
         MapShow("port is the server's=", gamedata::JoinLines({MapKey("port"), MapNumber(port), {"set.v.v eq", "conv.b.v"}})),
         MapKey("type"), MapNumber(1), {"set.v.v eq", "bf data"},
         MapCall("network_destroy", {MapKey("id")}), {"popz.v", "exit.i", "data:"},
         MapCall("ds_map_destroy", {{"push.v self.async_load"}}), {"popz.v"},
         {"push.v self.k", "push.i 1", "add.i.v", "pop.v.v self.k", "push.v self.k", "push.i 2", "set.i.v ge",
          "bf later", "call.i game_end, 0", "popz.v", "later:"}});
    const MapLines step = gamedata::JoinLines(
        {{"push.v self.async_load", "push.i -1", "set.i.v eq", "bt quiet"}, MapShow("async_load in a step=", {"push.v self.async_load"}),
         {"quiet:", "push.v self.n", "push.i 1", "add.i.v", "pop.v.v self.n", "push.v self.n", "push.i 3",
          "set.i.v eq", "bf notyet"},
         MapShow("sent again=", sendHi),
         {"notyet:", "push.v self.n", "push.i 600", "set.i.v ge", "bf going", "call.i game_end, 0", "popz.v",
          "going:"}});
    gamedata::GameRecipe game;
    game.Header("name", gamedata::Quote("netmap"))
        .Set("builtin_vars", R"(["async_load"])")
        .Object("peer", {{"create", 0, gamedata::AsmLines(create)},
                         {"step", 0, gamedata::AsmLines(step)},
                         {"other", 68, gamedata::AsmLines(networking)}})
        .Room("r0", {gamedata::InstanceSpec(0, 0, "peer")});
    return game.Json();
}

// The server destroyed in its connect event leaves its client (id 2) an ordinary socket that goes on
// raising data events; a destroyed networking map is made anew for the next event, so no data is lost.
TEST(NetworkingMapGame, AClientOutlivesItsServerAndADestroyedMapIsMadeAnew) {
    cltest::TempDir dir;
    const int port = cltest::FreePort();
    const std::string game = gamedata::Build(dir, MapGame(port), "netmap.win");
    ASSERT_FALSE(game.empty());
    const cltest::GamePlay run = cltest::PlayGame(dir, game);
    ASSERT_EQ(run.status, 0) << run.console << run.shown;
    const std::string data = "type=3\nid=2\nsocket=undefined\nsize=2\nip=127.0.0.1\nport is the server's=1\n";
    EXPECT_EQ(run.shown, "server=0\nconnect=0\nsent=2\n"
                         "type=1\nid=0\nsocket=2\nsize=undefined\nip=127.0.0.1\nport is the server's=1\n" +
                             data + "sent again=2\n" + data)
        << run.console;
}

}  // namespace
