// Saved games on games built by the data-file builder: a game saved and loaded comes back with the same
// room, instances and variables; the stream's run-state and virtual-key sections match layouts written
// independently with Python's struct; damaged, truncated and foreign saves are refused with the running
// game left exactly as it was.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "data/buffer.h"
#include "data/buffer_registry.h"
#include "graphics/graphics_state.h"
#include "script/instance.h"
#include "script/instance_map.h"
#include "script/object.h"
#include "shell/game_data_fixture.h"
#include "shell/room_switch.h"
#include "shell/save_game.h"
#include "shell/shell_state.h"
#include "shell/input.h"
#include "support/game_folders.h"
#include "support/play_game.h"
#include "support/test_support.h"
#include "world/room.h"
#include "world/run_command.h"
#include "world/world_state.h"

namespace {

using gamedata::GameRecipe;
using gamedata::InstanceSpec;
using gamedata::Quote;

// ---- The whole game through the runner ----------------------------------------------------------------

std::string SaveLines(const std::vector<std::string>& lines) { return gamedata::AsmLines(lines); }

std::vector<std::string> SetSelf(const std::string& name, int value, const std::string& scope = "self") {
    return {"push.i " + std::to_string(value), "conv.i.v", "pop.v.v " + scope + "." + name};
}

std::vector<std::string> Call1(const std::string& function, const std::string& text) {
    return {"push.s \"" + text + "\"", "conv.s.v", "call.i " + function + ", 1", "popz.v"};
}

std::vector<std::string> Append(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Step 1 saves, step 2 spoils the state, asks for the load and leaves the room; step 3 shows what it
// finds. A list that no save holds counts the steps.
std::string StepCode(const std::string& saveName) {
    std::vector<std::string> code = {"push.v self.n", "push.i 1", "add.i.v", "pop.v.v self.n",
                                     "push.v self.n", "push.v global.L", "call.i ds_list_add, 2", "popz.v",
                                     "push.v global.L", "call.i ds_list_size, 1", "push.i 1", "set.i.v eq",
                                     "bf phase2"};
    code = Append(code, SetSelf("x", 50));
    code = Append(code, SetSelf("g", 7, "global"));
    code = Append(code, SetSelf("score", 42));
    code = Append(code, Call1("game_save", saveName));
    code = Append(code, {"exit.i", "phase2:", "push.v global.L", "call.i ds_list_size, 1", "push.i 2", "set.i.v eq",
                         "bf phase3"});
    code = Append(code, SetSelf("x", 99));
    code = Append(code, SetSelf("g", 1, "global"));
    code = Append(code, SetSelf("score", 0));
    code = Append(code, Call1("game_load", saveName));
    code = Append(code, {"push.i 1", "conv.i.v", "call.i room_goto, 1", "popz.v", "exit.i", "phase3:"});
    // "room=R x=X g=G n=N score=S"
    std::vector<std::string> show = {"push.s \"room=\"", "conv.s.v", "push.v self.room", "call.i string, 1",
                                     "add.v.v"};
    for (const char* field : {"x", "global.g", "n", "score"}) {
        std::string name = field;
        std::string label = name.rfind("global.", 0) == 0 ? name.substr(7) : name;
        std::string variable = name.rfind("global.", 0) == 0 ? name : "self." + name;
        show = Append(show, {"push.s \" " + label + "=\"", "conv.s.v", "add.v.v", "push.v " + variable,
                             "call.i string, 1", "add.v.v"});
    }
    code = Append(code, show);
    code = Append(code, {"call.i show_debug_message, 1", "popz.v", "call.i game_end, 0", "popz.v", "exit.i"});
    return SaveLines(code);
}

TEST(SaveGameRun, AGameSavedAndLoadedAtALaterFrameGoesOnFromTheSavedRoomInstancesAndVariables) {
    cltest::TempDir dir;
    GameRecipe game;
    game.Header("room_order", "[0, 1]")
        .Header("name", Quote("savetest"))
        .Set("builtin_vars", R"(["x", "room", "score"])")
        .Object("o", {{"create", 0,
                       SaveLines(Append({"call.i ds_list_create, 0", "pop.v.v global.L"}, SetSelf("n", 0)))},
                      {"step", 0, StepCode("slot.sav")}})
        .Room("r0", {InstanceSpec(10, 20, "o")})
        .Room("r1");
    std::string path = gamedata::Build(dir, game.Json());
    ASSERT_FALSE(path.empty());
    int status = -1;
    // The save area goes inside the test's folder.
    std::string output = cltest::RunCommand("XDG_DATA_HOME=" + cltest::ShellQuote(dir / "data") + " " +
                                                cltest::ShellQuote(CL_RUNNER) + " -noaudio -game " + cltest::ShellQuote(path) +
                                                " -output " + cltest::ShellQuote(dir / "output.txt") + " 2>&1",
                                            &status);
    if (output.find("Failed to create mainwindow") != std::string::npos) GTEST_SKIP() << "no window here";
    EXPECT_EQ(status, 0) << output;
    std::string shown = cltest::ReadFile(dir / "output.txt");
    EXPECT_NE(shown.find("room=0 x=50 g=7 n=2 score=42\n"), std::string::npos) << shown << output;
    // Written through a temporary name that was renamed: the save alone is left in its folder.
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir / "data/craftloom/savetest"))
        names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"slot.sav"});
}

// Instances switched off before a save come back switched off, and switched on again they step in the order the
// lists give: the switched-off list keeps the order in which instances left the active list, through the save.
// An instance switched off in the very step that saves has not left the active list yet: it comes back there,
// still off, and steps again once switched on, ahead of those that had already left.
TEST(SaveGameRun, InstancesSwitchedOffBeforeASaveStepAgainOnceSwitchedOnAfterTheLoad) {
    const struct {
        const char* first;   // switched off in step 1
        const char* second;  // switched off in step 2
        int saveStep;        // 2: in the step that switches off the second, 3: a step later
        const char* wantOn;  // who steps once all are switched on again
    } cases[] = {
        {"c", "b", 3, "A C B"},
        {"b", "c", 3, "A B C"},
        {"c", "b", 2, "A B C"},
        {"b", "c", 2, "A C B"},
    };
    int labels = 0;
    auto when = [&labels](int step, const std::vector<std::string>& lines) {
        const std::string skip = "skip" + std::to_string(++labels);
        std::vector<std::string> code = {"push.v global.t", "push.i " + std::to_string(step), "set.i.v eq", "bf " + skip};
        code = Append(code, lines);
        code.push_back(skip + ":");
        return code;
    };
    auto call1 = [](const std::string& function, const std::string& argument) {
        return std::vector<std::string>{"push.v " + argument, "call.i " + function + ", 1", "popz.v"};
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.first) + " then " + c.second + ", saved in step " + std::to_string(c.saveStep));
        // The step count lives in a list, which no save holds.
        std::vector<std::string> control = {"push.i 0", "conv.i.v", "push.v global.L", "call.i ds_list_add, 2", "popz.v",
                                            "push.v global.L", "call.i ds_list_size, 1", "pop.v.v global.t",
                                            "push.v global.t", "call.i show_debug_message, 1", "popz.v"};
        control = Append(control, when(1, call1("instance_deactivate_object", std::string("global.") + c.first)));
        control = Append(control, when(2, call1("instance_deactivate_object", std::string("global.") + c.second)));
        control = Append(control, when(c.saveStep, Call1("game_save", "slot.sav")));
        control = Append(control, when(4, Call1("game_load", "slot.sav")));
        control = Append(control, when(6, {"call.i instance_activate_all, 0", "popz.v"}));
        control = Append(control, when(8, {"call.i game_end, 0", "popz.v"}));
        control.push_back("exit.i");
        auto named = [](const char* name) {
            return SaveLines({"push.s \"" + std::string(name) + "\"", "conv.s.v", "pop.v.v self.nm", "push.v self.id",
                              "pop.v.v global." + std::string(1, static_cast<char>(name[0] - 'A' + 'a')), "exit.i"});
        };
        GameRecipe game;
        game.Header("room_order", "[0]")
            .Header("name", Quote("switchedoff"))
            .Set("globals", R"(["L", "t", "a", "b", "c"])")
            .Set("instance_vars", R"(["nm"])")
            .Set("builtin_vars", R"(["id"])")
            .Object("o", {{"step", 0, SaveLines({"push.v self.nm", "call.i show_debug_message, 1", "popz.v", "exit.i"})}})
            .Object("control",
                    {{"create", 0, SaveLines({"call.i ds_list_create, 0", "pop.v.v global.L", "exit.i"})},
                     {"step", "begin", SaveLines(control)}},
                    R"("depth": -5)")
            .Room("r0", {InstanceSpec(0, 0, "control"), InstanceSpec(0, 0, "o", named("A")),
                         InstanceSpec(0, 0, "o", named("B")), InstanceSpec(0, 0, "o", named("C"))});
        cltest::TempDir dir;
        const std::string path = gamedata::Build(dir, game.Json());
        ASSERT_FALSE(path.empty());
        const cltest::GamePlay run = cltest::PlayGame(dir, path);
        ASSERT_EQ(run.status, 0) << run.console;
        // One name a line.
        std::string on = std::string(c.wantOn) + "\n";
        for (char& ch : on) ch = ch == ' ' ? '\n' : ch;
        const std::string want = std::string("1\nA\n") + (c.first[0] == 'b' ? "C" : "B") +
                                 "\n2\nA\n3\nA\n4\nA\n5\nA\n6\n" + on + "7\n" + on + "8\n";
        EXPECT_EQ(run.shown, want) << run.console;
    }
}

// A game whose global variables changed since a save was written stops with the fatal error when it loads
// that save, before its next step runs.
TEST(SaveGameRun, ASaveWithAnotherGlobalCountIsAFatalError) {
    cltest::TempDir dir;
    auto game = [](const char* globals, const std::vector<std::string>& roomCode) {
        GameRecipe recipe;
        recipe.Header("room_order", "[0]")
            .Header("name", Quote("globalcount"))
            .Set("globals", globals)
            .Object("o", {{"step", 0, SaveLines(Append(Call1("show_debug_message", "went on"),
                                                        {"call.i game_end, 0", "popz.v", "exit.i"}))}})
            .Room("r0", {InstanceSpec(0, 0, "o")}, R"("creation_code": {"asm": )" + SaveLines(roomCode) + "}");
        return recipe.Json();
    };
    const std::vector<std::string> games = gamedata::BuildAll(
        dir, {{"saver.win", game(R"(["g"])", Append(Call1("game_save", "slot.sav"), {"exit.i"}))},
              {"loader.win", game(R"(["g", "h"])", Append(Call1("game_load", "slot.sav"), {"exit.i"}))}});
    ASSERT_EQ(games.size(), 2u);
    auto play = [&](const std::string& path, int* status) {
        return cltest::RunCommand("XDG_DATA_HOME=" + cltest::ShellQuote(dir / "data") + " " + cltest::ShellQuote(CL_RUNNER) +
                                      " -noaudio -game " + cltest::ShellQuote(path) + " -output " +
                                      cltest::ShellQuote(dir / "output.txt") + " 2>&1",
                                  status);
    };
    int status = -1;
    std::string console = play(games[0], &status);
    if (console.find("Failed to create mainwindow") != std::string::npos) GTEST_SKIP() << "no window here";
    ASSERT_EQ(status, 0) << console;
    ASSERT_TRUE(std::filesystem::exists(dir / "data/craftloom/globalcount/slot.sav")) << console;
    std::filesystem::remove(dir / "output.txt");
    console = play(games[1], &status);
    const std::string shown = cltest::ReadFile(dir / "output.txt");
    EXPECT_EQ(status, 1) << console;
    EXPECT_NE(shown.find("Save game format has changed"), std::string::npos) << shown << console;
    EXPECT_EQ(shown.find("went on"), std::string::npos) << shown;
}

// ---- In-process: the stream and its checks -------------------------------------------------------------

class SaveGame : public gamedata::LoadTest {
protected:
    void SetUp() override {
        LoadTest::SetUp();
        g_Platform.switches.headless = false;
        GameRecipe game;
        // The room creation code names the globals, so the game has them.
        game.Header("room_order", "[0, 1]")
            .Header("game_id", "31")
            .Object("a")
            .Object("b")
            .Room("r0", {InstanceSpec(10, 20, "a"), InstanceSpec(30, 40, "b"), InstanceSpec(50, 60, "a")},
                  "\"creation_code\": {\"asm\": " +
                      SaveLines(Append(SetSelf("g", 5, "global"), SetSelf("h", 6, "global"))) + "}")
            .Room("r1", {InstanceSpec(1, 2, "b")});
        ASSERT_TRUE(BuildAndLoad(game.Json())) << LoadErrorText();
        g_Shell.run.running = true;
        g_Shell.run.sleepEnabled = false;
        IO_Init();
        ASSERT_TRUE(StartGame());
        ASSERT_NE(g_World.room.current, nullptr);
    }
    void TearDown() override {
        Run_EndGame();
        World_FreeCarriedInstances();
        InstanceIdMap_DeleteAll();
        Buffer_FreeAll();
        World_ResetState();
        g_Shell.run = ShellRunControl();
        g_Shell.saveGame = ShellSaveGameState();
        GamePaths_Reset();
        PermittedPaths_Reset();
        LoadTest::TearDown();
    }

    // Everything a load replaces, as one text.
    static std::string Fingerprint() {
        std::ostringstream out;
        out << "room " << g_World.room.currentIndex << " slots " << g_World.room.copies.size() << " pending "
            << g_Script.run.PendingRoom << " score " << g_World.variables.score << " lives " << g_World.variables.lives
            << " health " << g_World.variables.health << " step " << g_Shell.run.stepCounter << " ids "
            << g_World.room.lastInstanceId << " map " << InstanceIdMap_Count() << "\n";
        if (CRoom* room = g_World.room.current) {
            out << "caption " << room->caption << " speed " << room->speed << " index " << room->roomIndex << " " << room->name << "\n";
            for (CInstance* i = room->activeInstances.head; i; i = i->next)
                out << i->i_id << " " << i->i_objindex << " " << i->i_x << "," << i->i_y << "\n";
        }
        for (int32_t g = 0; g < g_Script.variables.globalVariableCount; ++g) {
            RValue* slot = g_Script.globals.GlobalObject->GetSlot(g);
            out << "global " << g << " kind " << slot->kind << " " << (slot->kind == VALUE_REAL ? slot->val.real : 0) << "\n";
        }
        out << "key0 " << g_Shell.input.virtualKeys[0].flags << " " << g_Shell.input.virtualKeys[0].x << "\n";
        return out.str();
    }

    // The state after the save: instances moved, one destroyed, a global and the run state changed.
    static void Spoil() {
        CRoom* room = g_World.room.current;
        room->activeInstances.head->i_x = 999;
        room->DeleteInstance(room->activeInstances.head->next);
        room->CreateInstance(5, 5, 1);
        RValue* slot = g_Script.globals.GlobalObject->GetSlot(0);
        RValue_Free(slot);
        RValue_InitReal(slot, 77);
        g_World.variables.score = 1234;
        g_World.variables.lives = 2;
        g_Shell.run.stepCounter = 500;
        g_Shell.input.virtualKeys[0].flags = 0;
    }

    static std::vector<uint8_t> Bytes(int32_t index) {
        IBuffer* b = Buffer_Get(index);
        return std::vector<uint8_t>(b->GetData(), b->GetData() + b->GetUsedSize());
    }

    static int32_t BufferOf(const std::vector<uint8_t>& bytes) {
        int32_t index = Buffer_Create(static_cast<int32_t>(bytes.size()), buffer_grow, 1);
        IBuffer* b = Buffer_Get(index);
        b->WriteBytes(bytes.data(), 1, static_cast<int32_t>(bytes.size()));
        b->Seek(0, 0);
        return index;
    }

    static bool LoadBytes(const std::vector<uint8_t>& bytes) {
        int32_t index = BufferOf(bytes);
        EXPECT_TRUE(Game_LoadFromBuffer(index));
        bool loaded = Run_LoadQueuedGame();
        Buffer_Delete(index);
        return loaded;
    }

    // A save of the game as it stands, with some run state and one virtual key set.
    std::vector<uint8_t> SaveNow() {
        g_World.variables.score = 17;
        g_World.variables.lives = 3;
        g_World.variables.health = 62.5;
        g_Shell.run.stepCounter = 9;
        VirtualKey& key = g_Shell.input.virtualKeys[0];
        key.flags = 1;
        key.x = 4;
        key.right = 20;
        int32_t index = Buffer_Create(1024, buffer_grow, 1);
        EXPECT_TRUE(Game_SaveToBuffer(index));
        std::vector<uint8_t> bytes = Bytes(index);
        Buffer_Delete(index);
        return bytes;
    }
};

TEST_F(SaveGame, ABufferSavedAndLoadedGivesBackTheRoomInstancesGlobalsAndRunState) {
    std::vector<uint8_t> saved = SaveNow();
    const std::string before = Fingerprint();
    Spoil();
    ASSERT_NE(Fingerprint(), before);
    ASSERT_TRUE(LoadBytes(saved));
    EXPECT_EQ(Fingerprint(), before);
    // The loaded instances are the ones scripts find by id and through their objects.
    for (CInstance* i = g_World.room.current->activeInstances.head; i; i = i->next) {
        EXPECT_EQ(InstanceIdMap_Find(i->i_id), i);
        ASSERT_NE(i->object, nullptr);
    }
    // Saving again gives the same bytes.
    g_Shell.input.virtualKeys[0].flags = 1;
    int32_t again = Buffer_Create(1024, buffer_grow, 1);
    Game_SaveToBuffer(again);
    EXPECT_EQ(Bytes(again), saved);
}

TEST_F(SaveGame, ALoadAfterARoomChangeBringsBackTheSavedRoomAndItsPendingChange) {
    g_Script.run.PendingRoom = 1;  // a room_goto earlier in the saving event
    std::vector<uint8_t> saved = SaveNow();
    g_Script.run.PendingRoom = kPendingNone;
    World_GotoRoom(1);
    ASSERT_EQ(g_World.room.currentIndex, 1);
    ASSERT_TRUE(LoadBytes(saved));
    EXPECT_EQ(g_World.room.currentIndex, 0);
    EXPECT_EQ(g_World.room.current, g_World.room.copies[0]);
    EXPECT_EQ(g_Script.run.PendingRoom, 1);
    int32_t count = 0;
    for (CInstance* i = g_World.room.current->activeInstances.head; i; i = i->next) ++count;
    EXPECT_EQ(count, 3);
}

TEST_F(SaveGame, TheRunStateAndVirtualKeySectionsMatchLayoutsWrittenWithPythonStruct) {
    g_World.variables.score = -5;
    g_World.variables.showScore = true;
    g_World.variables.captionSettings = true;
    g_World.variables.lives = 3;
    g_World.variables.showLives = false;
    g_World.variables.health = 12.25;
    g_World.variables.showHealth = true;
    g_World.variables.cursorSprite = -1;
    g_World.variables.transitionKind = 4;
    g_World.variables.captionScore = RValueString_ReleaseNull(g_World.variables.captionScore);
    g_World.variables.captionScore = new RValueString("Pts: ");
    g_World.variables.captionLives = RValueString_ReleaseNull(g_World.variables.captionLives);
    g_World.variables.captionHealth = RValueString_ReleaseNull(g_World.variables.captionHealth);
    g_World.variables.captionHealth = new RValueString("HP");
    g_Shell.run.stepCounter = 70000;
    g_Graphics.displaySwitches.drawEvent = true;
    g_Script.run.PendingRoom = -1;
    g_Shell.input.virtualKeys.assign(2, VirtualKey{});
    g_Shell.input.virtualKeys[1] = VirtualKey{3, 1, -10, 20, 30, 40, 40, 20, 7, 8, 65, 0};

    int32_t state = Buffer_Create(64, buffer_grow, 1);
    Run_WriteState(Buffer_Get(state));
    int32_t keys = Buffer_Create(64, buffer_grow, 1);
    IO_SaveVirtualKeys(Buffer_Get(keys));

    const std::string program = R"(import struct, sys
def s(t): return t.encode() + b"\0"
state = (struct.pack("<iiiiiiii", 851, 31, 0, -1, 4, -5, 1, 1) + s("Pts: ") + struct.pack("<ii", 3, 0) + s("")
         + struct.pack("<di", 12.25, 1) + s("HP") + struct.pack("<iii", -1, 70000, 1))
keys = struct.pack("<ii", 851, 2) + struct.pack("<hh10i", 0, 0, *([0] * 10)) + struct.pack("<hh10i", 3, 1, -10, 20, 30, 40, 40, 20, 7, 8, 65, 0)
print(state.hex()); print(keys.hex())
)";
    int status = -1;
    std::string text = cltest::RunPython(program, {}, &status);
    ASSERT_EQ(status, 0) << text;
    auto hex = [](const std::vector<uint8_t>& bytes) {
        static const char kDigits[] = "0123456789abcdef";
        std::string out;
        for (uint8_t b : bytes) {
            out += kDigits[b >> 4];
            out += kDigits[b & 15];
        }
        return out;
    };
    EXPECT_EQ(hex(Bytes(state)) + "\n" + hex(Bytes(keys)) + "\n", text);
}

// The score-display-changed flag is the one a caption setting sets (show_score assigned, even to 0):
// the saved run state holds it in its eighth word.
TEST_F(SaveGame, TheSavedScoreDisplayChangedFlagIsTheCaptionSetting) {
    for (bool made : {true, false}) {
        SCOPED_TRACE(made);
        g_World.variables.captionSettings = made;
        int32_t state = Buffer_Create(64, buffer_grow, 1);
        Run_WriteState(Buffer_Get(state));
        const std::vector<uint8_t> bytes = Bytes(state);
        ASSERT_GE(bytes.size(), 32u);
        int32_t word = 0;
        memcpy(&word, bytes.data() + 28, 4);
        EXPECT_EQ(word, made ? 1 : 0);
        Buffer_Delete(state);
    }
}

// Every prefix of a save is refused with nothing changed; so are saves with one field made wrong.
TEST_F(SaveGame, TruncatedDamagedAndForeignSavesAreRefusedWithNothingChanged) {
    std::vector<uint8_t> saved = SaveNow();
    Spoil();
    const std::string before = Fingerprint();
    for (size_t cut = 0; cut < saved.size(); cut += (cut < 200 ? 1 : 7)) {
        SCOPED_TRACE("cut at " + std::to_string(cut));
        std::vector<uint8_t> prefix(saved.begin(), saved.begin() + static_cast<std::ptrdiff_t>(cut));
        ASSERT_FALSE(LoadBytes(prefix));
        ASSERT_EQ(Fingerprint(), before);
    }
    auto withWord = [&](size_t at, int32_t value) {
        std::vector<uint8_t> copy = saved;
        std::memcpy(copy.data() + at, &value, 4);
        return copy;
    };
    // Offsets in the run state: marker 0, room index 8, pending room 12; the globals' count follows it.
    size_t globals = 0;
    {
        int32_t state = Buffer_Create(64, buffer_grow, 1);
        Run_WriteState(Buffer_Get(state));
        globals = static_cast<size_t>(Buffer_Get(state)->GetUsedSize());
    }
    struct Case {
        const char* name;
        size_t at;
        int32_t value;
    };
    const Case cases[] = {{"older marker", 0, 850}, {"another game's id", 4, 32},      {"room past the slots", 8, 2},  {"negative room", 8, -3},
                          {"pending room not in the game", 12, 57}, {"unknown run command", 12, -77},
                          {"load command no script can give", 12, -300}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(LoadBytes(withWord(c.at, c.value)));
        EXPECT_EQ(Fingerprint(), before);
    }
    // Another global count is the fatal "Save game format has changed"; a game started by another goes on
    // after the report, and its load is refused whole.
    {
        const bool relaunched = g_Platform.switches.relaunched;
        const int32_t pending = g_Script.run.PendingRoom;
        g_Platform.switches.relaunched = true;
        g_Platform.switches.headless = true;
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        EXPECT_FALSE(LoadBytes(withWord(globals, 99)));
        const std::string report = testing::internal::GetCapturedStdout() + testing::internal::GetCapturedStderr();
        g_Platform.switches.relaunched = relaunched;
        g_Platform.switches.headless = false;
        g_Script.run.PendingRoom = pending;
        const RValueString* last = g_Script.errors.Code_ErrorLast;
        EXPECT_NE(std::string(last && last->text ? last->text : "").find("Save game format has changed"), std::string::npos)
            << report;
        EXPECT_EQ(Fingerprint(), before);
    }
    // The virtual keys close the stream: their count is the last record's second word from its start.
    const size_t keysAt = saved.size() - (8 + static_cast<size_t>(kVirtualKeys) * 44);
    EXPECT_FALSE(LoadBytes(withWord(keysAt, 850)));
    EXPECT_FALSE(LoadBytes(withWord(keysAt + 4, kVirtualKeys + 1)));
    EXPECT_EQ(Fingerprint(), before);
    // The untouched save still loads.
    EXPECT_TRUE(LoadBytes(saved));
}

TEST_F(SaveGame, TheLoadQueueTakesOneFileLoadAndTheLastBufferAndDropsDeletedBuffers) {
    cltest::ScopedEnv data("XDG_DATA_HOME", (m_dir / "data").c_str());
    cltest::PointAtGame(m_dir / "", "queue");
    // Two file loads in one step: the second is ignored and leaves no buffer behind.
    Game_Save("q.sav");
    Game_Load("q.sav");
    ASSERT_NE(g_Shell.saveGame.temporaryBuffer, -1);
    const int32_t temporary = g_Shell.saveGame.temporaryBuffer;
    Game_Load("q.sav");
    EXPECT_EQ(Buffer_Get(temporary + 1), nullptr);
    EXPECT_TRUE(Run_LoadQueuedGame());
    EXPECT_EQ(Buffer_Get(temporary), nullptr) << "the file's buffer goes after the load";
    EXPECT_EQ(g_Shell.saveGame.temporaryBuffer, -1);
    EXPECT_FALSE(Run_LoadQueuedGame()) << "nothing queued";

    // A missing file queues nothing.
    Game_Load("absent.sav");
    EXPECT_EQ(g_Shell.saveGame.queuedBuffer, -1);

    // A buffer deleted before the step is not read; the buffers a script queued are its own.
    int32_t first = Buffer_Create(1024, buffer_grow, 1);
    Game_SaveToBuffer(first);
    Buffer_Get(first)->Seek(0, 0);
    int32_t second = Buffer_Create(1024, buffer_grow, 1);
    Game_SaveToBuffer(second);
    Buffer_Get(second)->Seek(0, 0);
    EXPECT_TRUE(Game_LoadFromBuffer(first));
    EXPECT_TRUE(Game_LoadFromBuffer(second));
    EXPECT_EQ(g_Shell.saveGame.queuedBuffer, second);
    EXPECT_TRUE(Run_LoadQueuedGame());
    EXPECT_NE(Buffer_Get(first), nullptr);
    EXPECT_NE(Buffer_Get(second), nullptr);
    EXPECT_TRUE(Game_LoadFromBuffer(second));
    Buffer_Delete(second);
    EXPECT_FALSE(Run_LoadQueuedGame());
    EXPECT_FALSE(Game_LoadFromBuffer(4000));
}

}  // namespace
