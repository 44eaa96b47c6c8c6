// Asynchronous buffer saves and loads played through the runner: every request is carried out in the
// asynchronous pass after it was made, newest first, and its event reports its id and status.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "shell/game_data_fixture.h"
#include "support/play_game.h"
#include "support/test_support.h"

namespace {

using AsyncLines = std::vector<std::string>;

AsyncLines AsyncJoin(std::initializer_list<AsyncLines> parts) {
    AsyncLines all;
    for (const AsyncLines& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

AsyncLines AsyncValue(int value) { return {"push.i " + std::to_string(value), "conv.i.v"}; }
AsyncLines AsyncText(const std::string& text) { return {"push.s " + gamedata::Quote(text), "conv.s.v"}; }

// function(arguments...), its value shown (show) or dropped; arguments go on last first.
AsyncLines AsyncCall(const std::string& function, const std::vector<AsyncLines>& arguments, bool show = false) {
    AsyncLines out;
    for (auto it = arguments.rbegin(); it != arguments.rend(); ++it) out.insert(out.end(), it->begin(), it->end());
    out.push_back("call.i " + function + ", " + std::to_string(arguments.size()));
    if (show) out.push_back("call.i show_debug_message, 1");
    out.push_back("popz.v");
    return out;
}

// The create event saves a 200-byte buffer (first byte 'A') twice outside any group and the same name twice
// in a group, changing the byte to 'B' between the two. The second step loads 100 bytes of the first file
// at offset 10 into a fixed buffer of 16 bytes and, in a group, a file that does not exist; the fourth
// shows the loaded buffer's size and bytes and ends the game. Every asynchronous event shows id and status.
std::string AsyncSaveLoadGame() {
    const AsyncLines buffer = {"push.v global.b"};
    const AsyncLines loaded = {"push.v global.c"};
    const AsyncLines create = AsyncJoin({
        {"push.i 1", "conv.i.v", "push.i 0", "conv.i.v", "push.i 200", "conv.i.v"},
        {"call.i buffer_create, 3", "pop.v.v global.b", "push.i 0", "pop.v.i global.steps"},
        AsyncCall("buffer_poke", {buffer, AsyncValue(0), AsyncValue(1), AsyncValue(65)}),
        AsyncCall("buffer_save_async", {buffer, AsyncText("one.bin"), AsyncValue(0), AsyncValue(200)}, true),
        AsyncCall("buffer_save_async", {buffer, AsyncText("two.bin"), AsyncValue(0), AsyncValue(4)}, true),
        AsyncCall("buffer_async_group_begin", {AsyncText("g")}),
        AsyncCall("buffer_save_async", {buffer, AsyncText("same.bin"), AsyncValue(0), AsyncValue(1)}, true),
        AsyncCall("buffer_poke", {buffer, AsyncValue(0), AsyncValue(1), AsyncValue(66)}),
        AsyncCall("buffer_save_async", {buffer, AsyncText("same.bin"), AsyncValue(0), AsyncValue(1)}, true),
        AsyncCall("buffer_async_group_end", {}, true)});
    AsyncLines event = AsyncText("event");
    event.insert(event.end(), {"call.i show_debug_message, 1", "popz.v"});
    for (const char* key : {"id", "status", "error"})
        event = AsyncJoin({event, AsyncCall("ds_map_find_value", {{"push.v self.async_load"}, AsyncText(key)}, true)});
    const AsyncLines step = AsyncJoin({
        {"push.v global.steps", "push.i 1", "add.i.v", "pop.v.v global.steps",
         "push.v global.steps", "push.i 2", "set.i.v eq", "bf later"},
        {"push.i 1", "conv.i.v", "push.i 0", "conv.i.v", "push.i 16", "conv.i.v"},
        {"call.i buffer_create, 3", "pop.v.v global.c"},
        AsyncCall("buffer_load_async", {loaded, AsyncText("one.bin"), AsyncValue(10), AsyncValue(100)}, true),
        AsyncCall("buffer_async_group_begin", {AsyncText("g2")}),
        AsyncCall("buffer_load_async", {loaded, AsyncText("missing.bin"), AsyncValue(0), AsyncValue(10)}),
        AsyncCall("buffer_async_group_end", {}, true),
        {"later:", "push.v global.steps", "push.i 4", "set.i.v eq", "bf done"},
        AsyncCall("buffer_get_size", {loaded}, true),
        AsyncCall("buffer_peek", {loaded, AsyncValue(10), AsyncValue(1)}, true),
        AsyncCall("buffer_peek", {loaded, AsyncValue(109), AsyncValue(1)}, true),
        AsyncCall("game_end", {}),
        {"done:"}});
    gamedata::GameRecipe game;
    game.Set("globals", R"(["b", "c", "steps"])")
        .Set("builtin_vars", R"(["async_load"])")
        .Object("saver", {{"create", 0, gamedata::AsmLines(create)},
                          {"other", 72, gamedata::AsmLines(event)},
                          {"step", 0, gamedata::AsmLines(step)}})
        .Room("only", {{0, 0, "saver"}});
    return game.Json();
}

TEST(BufferAsyncGame, RequestsCompleteNewestFirstAndALoadGrowsItsBuffer) {
    cltest::TempDir dir;
    const std::string path = gamedata::Build(dir, AsyncSaveLoadGame());
    ASSERT_FALSE(path.empty());
    const cltest::GamePlay run = cltest::PlayGame(dir, path);
    ASSERT_EQ(run.status, 0) << run.console;
    // Saves outside a group give their ids, saves inside one -1 until the group ends; the three save
    // requests fire together, newest first, and so do the two loads (the missing file's with status 0).
    // The load fills 100 bytes from offset 10, so the fixed buffer of 16 bytes grows to 110.
    EXPECT_EQ(run.shown,
              "0\n1\n-1\n-1\n2\n"
              "event\n2\n1\n0\nevent\n1\n1\n0\nevent\n0\n1\n0\n"
              "3\n4\n"
              "event\n4\n0\n0\nevent\n3\n1\n0\n"
              "110\n65\n0\n")
        << run.console;
    std::vector<std::filesystem::path> same;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir / "data"))
        if (entry.path().filename() == "same.bin") same.push_back(entry.path());
    ASSERT_EQ(same.size(), 1u);
    // Of two saves of one name in a group, the one queued first is written last.
    EXPECT_EQ(same[0].parent_path().filename(), "g");
    EXPECT_EQ(cltest::ReadFile(same[0]), "A");
}

}  // namespace
