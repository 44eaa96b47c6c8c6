// Games of our own played through the runner: which object a name finds when two share it, layers and
// elements found by an empty name, instances moved between layers from a draw event, and the webpage action.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <vector>

#include "port/children.h"
#include "shell/game_data_fixture.h"
#include "support/play_game.h"
#include "support/test_support.h"

namespace {

struct LookupLines : std::vector<std::string> {
    using std::vector<std::string>::vector;
};

LookupLines operator+(LookupLines a, const LookupLines& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

LookupLines LookupText(const std::string& text) { return {"push.s \"" + text + "\"", "conv.s.v"}; }
LookupLines LookupNumber(int value) { return {"push.i " + std::to_string(value), "conv.i.v"}; }

// Shows "label" followed by the text of the value the lines leave on the stack.
LookupLines LookupShow(const std::string& label, const LookupLines& value) {
    return LookupText(label) + value + LookupLines{"call.i string, 1", "add.v.v", "call.i show_debug_message, 1", "popz.v"};
}

// A call whose arguments are given first to last; the result stays on the stack.
LookupLines LookupCall(const std::string& name, const std::vector<LookupLines>& args) {
    LookupLines lines;
    for (auto at = args.rbegin(); at != args.rend(); ++at) lines = lines + *at;
    return lines + LookupLines{"call.i " + name + ", " + std::to_string(args.size())};
}

LookupLines LookupEnd() { return {"call.i game_end, 0", "popz.v"}; }

cltest::GamePlay LookupPlay(const cltest::TempDir& dir, const gamedata::GameRecipe& game, const std::string& environment = "",
                            const std::string& switches = "-noaudio") {
    std::string path = gamedata::Build(dir, game.Json());
    EXPECT_FALSE(path.empty());
    cltest::GamePlay run = cltest::PlayGameWith(dir, path, environment, switches);
    EXPECT_EQ(run.status, 0) << run.console << run.shown;
    return run;
}

// Object indices 2 and 513 share a name. A name finds the first object of the object table's order, by
// index & 511 and then in the order the objects went in: 513 (bucket 1) before 2 (bucket 2). The objects
// are prepared, and logged, in the same order.
TEST(LayerLookupGame, ANameSharedByTwoObjectsFindsTheFirstInTableOrder) {
    cltest::TempDir dir;
    gamedata::GameRecipe game;
    game.Header("name", gamedata::Quote("Twins"))
        .Object("shower", {{"create", 0,
                            gamedata::AsmLines(LookupShow("twin=", LookupCall("asset_get_index", {LookupText("twin")})) +
                                               LookupShow("single=", LookupCall("asset_get_index", {LookupText("single")})) +
                                               LookupEnd())}})
        .NoObject()
        .Object("twin");
    for (int index = 3; index < 513; ++index) game.NoObject();
    game.Object("twin").Object("single").Room("only", {{0, 0, "shower"}});
    cltest::GamePlay run = LookupPlay(dir, game, "", "-noaudio -debugoutput " + cltest::ShellQuote(dir / "debug.txt"));
    EXPECT_EQ(run.shown, "twin=513\nsingle=514\n");
    const std::string log = cltest::ReadFile(dir / "debug.txt");
    const size_t preparing = log.find("Preparing 515 objects:\n");
    ASSERT_NE(preparing, std::string::npos) << log;
    EXPECT_EQ(log.substr(preparing, log.find("\n\tObjects 514", preparing) - preparing),
              "Preparing 515 objects:\n\tObjects 0: shower\n\tObjects 513: twin\n\tObjects 2: twin");
}

// A layer, and a background element, stored with an empty name are found by the empty text; a layer whose
// record gives no name (offset 0) and layers made at run time are not.
TEST(LayerLookupGame, AnEmptyNameFindsWhatIsStoredUnderIt) {
    cltest::TempDir dir;
    LookupLines create = LookupShow("index=", LookupCall("layer_get_index", {LookupText("")})) +
                         LookupShow("background=", LookupCall("layer_background_get_id", {LookupNumber(5), LookupText("")})) +
                         LookupShow("unnamed=", LookupCall("layer_background_get_id", {LookupNumber(3), LookupText("")})) +
                         LookupShow("upper=", LookupCall("layer_get_index", {LookupText("SKY")})) + LookupEnd();
    gamedata::GameRecipe game;
    game.Header("name", gamedata::Quote("EmptyNames"))
        .Object("shower", {{"create", 0, gamedata::AsmLines(LookupCall("layer_create", {LookupNumber(-50)}) +
                                                            LookupLines{"popz.v"} + create)}})
        .Room("only", {{0, 0, "shower"}},
              R"("layers": [{"id": 3, "type": "background", "depth_code": -1, "sprite": -1},
                            {"name": "", "id": 5, "type": "background", "depth_code": 0, "sprite": -1},
                            {"name": "sky", "id": 9, "type": "instances", "depth_code": 1}])");
    cltest::GamePlay run = LookupPlay(dir, game);
    // Element ids: the unnamed layer's background is 0, the empty-named layer's 1, then the instance.
    EXPECT_EQ(run.shown, "index=5\nbackground=1\nunnamed=-1\nupper=9\n");
}

// A draw event moves its instance between layers at once: `layer` reads back the layer it was given, and
// layer_add_instance and layer_remove_instance act before they return. A depth change made before the
// `layer` assignment in the same draw event does not take the named layer along afterwards.
TEST(LayerLookupGame, ADrawEventMovesItsInstanceBetweenLayersAtOnce) {
    cltest::TempDir dir;
    const LookupLines id = {"push.v self.id"};
    LookupLines draw = LookupLines{"push.v self.n", "push.i 0", "set.i.v eq", "bf done"} +
                       LookupShow("start=", {"push.v self.layer"}) +
                       LookupLines{"push.i 7", "conv.i.v", "pop.v.v self.layer"} +
                       LookupShow("set=", {"push.v self.layer"}) +
                       LookupShow("has7=", LookupCall("layer_has_instance", {LookupNumber(7), id})) +
                       LookupCall("layer_add_instance", {LookupNumber(3), id}) + LookupLines{"popz.v"} +
                       LookupShow("added=", {"push.v self.layer"}) +
                       LookupCall("layer_remove_instance", {LookupNumber(3), id}) + LookupLines{"popz.v"} +
                       LookupShow("removed=", {"push.v self.layer"}) +
                       LookupLines{"push.i 3", "conv.i.v", "pop.v.v self.layer", "push.i 500", "conv.i.v",
                                   "pop.v.v self.depth", "push.i 7", "conv.i.v",
                                   "pop.v.v self.layer", "push.i 1", "conv.i.v", "pop.v.v self.n", "done:"};
    LookupLines step = LookupLines{"push.v self.n", "push.i 1", "set.i.v eq", "bf later"} +
                       LookupShow("after=", {"push.v self.layer"}) +
                       LookupShow("depth7=", LookupCall("layer_get_depth", {LookupNumber(7)})) + LookupEnd() +
                       LookupLines{"later:"};
    gamedata::GameRecipe game;
    game.Header("name", gamedata::Quote("DrawMoves"))
        .Set("builtin_vars", R"(["layer", "id", "depth"])")
        .Set("instance_vars", R"(["n"])")
        .Object("mover", {{"create", 0, gamedata::AsmLines({"push.i 0", "conv.i.v", "pop.v.v self.n"})},
                          {"step", 0, gamedata::AsmLines(step)},
                          {"draw", 0, gamedata::AsmLines(draw)}})
        .Room("only", {{0, 0, "mover"}},
              R"("layers": [{"name": "front", "id": 3, "type": "instances", "depth_code": -1},
                            {"name": "back", "id": 7, "type": "instances", "depth_code": 1, "instances": []}])");
    cltest::GamePlay run = LookupPlay(dir, game);
    EXPECT_EQ(run.shown, "start=3\nset=7\nhas7=1\nadded=3\nremoved=-1\nafter=7\ndepth7=200\n");
}

// A room entered again is a fresh copy of its data: its elements keep the ids they had, and a cell set in a
// tilemap of the data file stays set, since every copy uses the data file's cells.
TEST(LayerLookupGame, ARoomEnteredAgainKeepsItsElementIdsAndSharesItsDataCells) {
    cltest::TempDir dir;
    const LookupLines map = LookupCall("layer_tilemap_get_id", {LookupNumber(3), LookupText("map")});
    LookupLines first = LookupLines{"push.v global.n", "push.i 0", "set.i.v eq", "bf again"} +
                        LookupShow("sprite=", LookupCall("layer_sprite_get_id", {LookupNumber(2), LookupText("b")})) +
                        LookupShow("cell=", LookupCall("tilemap_get_tile", {map, LookupNumber(1), LookupNumber(0)})) +
                        LookupCall("tilemap_set_tile", {map, LookupNumber(48), LookupNumber(1), LookupNumber(0)}) +
                        LookupLines{"popz.v", "push.i 1", "conv.i.v", "pop.v.v global.n"} +
                        LookupCall("room_goto", {LookupNumber(1)}) + LookupLines{"popz.v", "b end", "again:"} +
                        LookupShow("sprite=", LookupCall("layer_sprite_get_id", {LookupNumber(2), LookupText("b")})) +
                        LookupShow("cell=", LookupCall("tilemap_get_tile", {map, LookupNumber(1), LookupNumber(0)})) +
                        LookupEnd() + LookupLines{"end:"};
    // The other room counts the visits from 0 and sends the game back.
    LookupLines other = LookupCall("variable_global_exists", {LookupText("n")}) +
                        LookupLines{"conv.v.b", "bt known", "push.i 0", "conv.i.v", "pop.v.v global.n", "known:"} +
                        LookupCall("room_goto", {LookupNumber(0)}) + LookupLines{"popz.v"};
    gamedata::GameRecipe game;
    game.Header("name", gamedata::Quote("Again"))
        .Header("room_order", "[1, 0]")
        .Set("globals", R"(["n"])")
        .Set("backgrounds", R"([{"name": "tiles", "width": 16, "height": 4, "tileset": [2, 4, 4, 0, 0, 4]}])")
        .Object("visitor", {{"create", 0, gamedata::AsmLines(first)}})
        .Object("sender", {{"create", 0, gamedata::AsmLines(other)}})
        .Room("layered", {{0, 0, "visitor"}},
              R"("layers": [{"name": "assets", "id": 2, "type": "assets", "depth_code": -1,
                             "sprites": [{"name": "a", "sprite": -1}, {"name": "b", "sprite": -1}]},
                            {"name": "map", "id": 3, "type": "tilemap", "depth_code": 2, "tileset": 0,
                             "width": 2, "height": 1, "cells": [16, 32]}])")
        .Room("plain", {{0, 0, "sender"}});
    cltest::GamePlay run = LookupPlay(dir, game);
    EXPECT_EQ(run.shown, "sprite=1\ncell=32\nsprite=1\ncell=48\n");
}

// action_webpage opens what url_open opens: web and mail addresses and the game's own files, through the
// opener started directly. Anything else reports "Failed to open the webpage." and starts nothing.
TEST(LayerLookupGame, TheWebpageActionOpensWhatUrlOpenOpens) {
    cltest::TempDir dir;
    cltest::TempDir bin;
    const std::string record = bin / "record.txt";
    const std::string opener = bin / "xdg-open";
    cltest::WriteFile(opener, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done >> \"$CL_URL_RECORD\"\n");
    chmod(opener.c_str(), 0755);
    cltest::WriteFile(dir / "manual.txt", "shipped");
    LookupLines create;
    for (const char* address : {"mailto:someone@example.com", "https://example.com//a", "manual.txt", "ftp://example.com/x",
                                "/etc/passwd", "no_such_file.txt", "file:///etc/passwd"}) {
        create = create + LookupShow(std::string("open ") + address, LookupText("")) +
                 LookupCall("action_webpage", {LookupText(address)}) + LookupLines{"popz.v"};
    }
    gamedata::GameRecipe game;
    game.Header("name", gamedata::Quote("Webpage"))
        .Object("opener", {{"create", 0, gamedata::AsmLines(create + LookupEnd())}})
        .Room("only", {{0, 0, "opener"}});
    const char* path = getenv("PATH");
    cltest::GamePlay run = LookupPlay(dir, game, "PATH=" + cltest::ShellQuote(std::string(bin.path()) + ":" + (path ? path : "")) +
                                                     " CL_URL_RECORD=" + cltest::ShellQuote(record));
    const std::string failed = "Failed to open the webpage.";
    size_t failures = 0;
    for (size_t at = run.console.find(failed); at != std::string::npos; at = run.console.find(failed, at + 1)) ++failures;
    EXPECT_EQ(failures, 4u) << run.console;
    // The opener runs detached: wait for its three lines.
    EXPECT_TRUE(cltest::WaitUntil([&] {
        std::string text = cltest::ReadFile(record);
        return std::count(text.begin(), text.end(), '\n') >= 3;
    }));
    const std::string received = cltest::ReadFile(record);
    EXPECT_NE(received.find("mailto:someone@example.com\n"), std::string::npos) << received;
    EXPECT_NE(received.find("https://example.com/a\n"), std::string::npos) << received;
    EXPECT_NE(received.find("/manual.txt\n"), std::string::npos) << received;
    EXPECT_EQ(received.find("passwd"), std::string::npos) << received;
    EXPECT_EQ(received.find("ftp:"), std::string::npos) << received;
}

}  // namespace
