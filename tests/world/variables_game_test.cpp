// Global built-in variables through the interpreter's variable access: game, room, input, display,
// time, events and errors, the lives and health events, the working directory and the names dump.
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "support/capture_console.h"
#include "support/test_support.h"
#include "variables_fixture.h"
#include "platform/temp_folder.h"
#include "event_game_fixture.h"
#include "world/event_perform.h"
#include "script/slots.h"
#include "world/world_state.h"
#include "world/variables.h"
#include "script/state_setters.h"

using namespace scripttest;

namespace {

// Assigns global built-ins by name, reads them back and compares the results with the world and
// script state behind them. One fixture makes an empty room current and gives its instances to
// that room; the other loads small compiled codes that record which instance received an event.
// Several tests walk a table whose rows share state, so the value expected in one row can depend
// on the rows above it.
constexpr int32_t kEventOther = 7;

class GameVariables : public worldtest::VariablesTest {
protected:
    void SetUp() override {
        VariablesTest::SetUp();
        // The room is made current through the pointer alone; the variable "room" still reads -1
        // in the tests below.
        g_World.room.current = &m_room;
    }
    void TearDown() override {
        // The pointer is cleared before the instances are deleted, so no current room is visible
        // while m_room is emptied.
        g_World.room.current = nullptr;
        // The room owns its instances.
        m_room.DeleteAllActive();
        m_room.DeleteAllDeactivated();
        Instance_DeleteAll();
        VariablesTest::TearDown();
    }
    // The instance passes to m_room, which deletes it in TearDown. Its depth has to be set before
    // the insertion, because the list is ordered by that value and would otherwise place it as
    // depth 0.
    CInstance* AddInstance(int32_t id, int32_t objectIndex, float depth = 0) {
        auto* instance = new CInstance(0.0f, 0.0f, id, objectIndex, true);
        instance->i_depth = depth;
        InstanceIdMap_Add(instance);
        InstanceList_InsertByDepth(&m_room.activeInstances, instance);
        return instance;
    }
    CRoom m_room;
};

// The lives and health events are compiled codes of a built game that record their instance.
class GameVariableEvents : public eventgame::EventGameTest {
protected:
    void SetUp() override {
        EventGameTest::SetUp();
        // The start-up's own built-in variables in place of the fixture's three.
        Variable_BuiltIn_Free();
        Variable_BuiltIn_Init();
        // The two recordings are spliced into a JSON array of named codes. Each one records the
        // number of the event it will be bound to, 6 or 9, which is how Fired tells them apart.
        LoadCodes(R"([{"name": "no_more_lives", "asm": )" + eventgame::Recording(6) +
                  R"(}, {"name": "no_more_health", "asm": )" + eventgame::Recording(9) + "}]");
        MakeRoom({});
    }
    static bool SetVar(const char* name, double value) {
        RValue v = Real(value);
        return Variable_SetValue_Direct(nullptr, Variable_BuiltIn_Find(name), ARRAY_NO_INDEX, &v);
    }
    static double ReadVar(const char* name) {
        RValue out{};
        out.kind = VALUE_UNSET;
        EXPECT_TRUE(Variable_GetValue_Direct(nullptr, Variable_BuiltIn_Find(name), ARRAY_NO_INDEX, &out)) << name;
        return out.val.real;
    }
    // "L" or "H" and the instance's last digit per event, in order; forgets them.
    static std::string Fired() {
        std::string fired;
        for (const eventgame::Recorded& r : eventgame::Records())
            fired += (r.tag == 6 ? "L" : "H") + std::to_string(r.self->i_id % 10);
        eventgame::Records().clear();
        return fired;
    }
};

// An event fires when the old value was above zero and the new one is not. Going from 1 to 0 fires
// for both instances, while 0 to -1 is silent because the value was already down. Lives are
// rounded first, so 3 to 0.5 stores 0 and fires; health keeps its fraction, so 0.5 is still alive
// and -0.1 is what fires.
TEST_F(GameVariableEvents, LivesAndHealthFireTheirEventsOnlyWhenTheyDropToZero) {
    Object(0, -1, "obj_player");
    // The codes are bound to object 0, so both instances of it run them, in the order they were
    // added.
    Event(0, kEventOther, 6, "no_more_lives");
    Event(0, kEventOther, 9, "no_more_health");
    AddInstance(100001, 0);
    AddInstance(100002, 0);
    struct Step {
        const char* name;
        double value;
        const char* fired;
    } steps[] = {
        {"lives", 1, ""},    {"lives", 0, "L1L2"}, {"lives", -1, ""}, {"lives", 3, ""},   {"lives", 0.5, "L1L2"},
        {"health", 0.5, ""}, {"health", -0.1, "H1H2"}, {"health", 0, ""}, {"health", -5, ""}, {"health", 2, ""},
    };
    for (const Step& s : steps) {
        ASSERT_TRUE(SetVar(s.name, s.value));
        EXPECT_EQ(Fired(), s.fired) << s.name << " = " << s.value;
    }
    // The last lives step assigned 0.5, and the 0 read here shows that the rounded value was
    // stored.
    EXPECT_EQ(ReadVar("lives"), 0);
    EXPECT_EQ(ReadVar("health"), 2);
}

TEST_F(GameVariables, StartValuesOfTheGameWideState) {
    struct Start {
        const char* name;
        double value;
    } starts[] = {{"score", 0},        {"lives", -1},      {"health", 100},        {"transition_kind", 0},
                  {"cursor_sprite", -1}, {"show_score", 1}, {"show_lives", 0},      {"show_health", 0},
                  {"async_load", -1},  {"event_action", 0}, {"secure_mode", 0}, {"application_surface", -17899859},
                  {"room", -1},        {"error_occurred", 0}, {"game_id", 0}};
    // Real also checks the kind, so a start value held as anything but a number fails here even if
    // its bits match.
    for (const Start& s : starts) EXPECT_EQ(Real(nullptr, s.name), s.value) << s.name;
    EXPECT_EQ(Text(nullptr, "caption_health"), "Health: ");
    EXPECT_EQ(Text(nullptr, "caption_score"), "");
    EXPECT_EQ(Text(nullptr, "game_guid"), "");
    // These three are not numbers or texts, so they go through Get and have their kind checked
    // directly.
    RValue v = Get(nullptr, "undefined");
    EXPECT_EQ(RValue_Kind(&v), VALUE_UNDEFINED);
    v = Get(nullptr, "null");
    EXPECT_EQ(RValue_Kind(&v), VALUE_NULL);
    v = Get(nullptr, "pointer_invalid");
    EXPECT_EQ(RValue_Kind(&v), VALUE_PTR);
    // The invalid pointer is -1 converted to a pointer, which keeps it distinct from a null one.
    EXPECT_EQ(v.val.pointer, reinterpret_cast<void*>(intptr_t{-1}));
}

// Halves go to the even neighbour: score 2.5 gives 2 and 3.5 gives 4. The flags differ at the same
// point, as show_lives takes 0.5 as off and error_occurred takes it as on. An out-of-range
// keyboard_key or mouse_button is accepted but changes nothing, so -1 leaves the 65 of the row
// before. A room_speed that rounds to 0 or less is refused outright, and 0.4 leaves the earlier 1
// in place.
TEST_F(GameVariables, AssignmentsFollowEachVariablesRule) {
    struct Case {
        const char* name;
        double assigned, read;
        bool ok;
    } cases[] = {
        {"score", 2.5, 2, true},           {"score", 3.5, 4, true},          {"transition_steps", 10, 0, true},
        {"room_persistent", 0.5, 0, true}, {"room_persistent", 1.5, 1, true}, {"room_persistent", -1, 0, true},
        {"room_speed", 0.6, 1, true},      {"room_speed", 0.4, 1, false},     {"room_speed", -30, 1, false},
        {"room_width", 1023.5, 1024, true}, {"room_height", 99.5, 100, true},
        {"keyboard_key", 300, 0, true},    {"keyboard_key", 65, 65, true},    {"keyboard_key", -1, 65, true},
        {"keyboard_lastkey", 300, 300, true}, {"mouse_button", 0, 0, true},   {"mouse_button", 2, 2, true},
        {"mouse_button", 4, 2, true},      {"mouse_lastbutton", 3, 3, true},  {"cursor_sprite", 4.5, 4, true},
        {"error_occurred", 0.5, 1, true},  {"error_occurred", 0.49, 0, true}, {"show_lives", 0.5, 0, true},
        {"show_health", 1.5, 1, true},
    };
    // Success and the value read are checked separately, because an ignored assignment still
    // reports success.
    for (const Case& c : cases) {
        EXPECT_EQ(Set(nullptr, c.name, c.assigned), c.ok) << c.name << " = " << c.assigned;
        EXPECT_EQ(Real(nullptr, c.name), c.read) << c.name << " = " << c.assigned;
    }
    // ErrorOf gives the text of the error raised inside the lambda; a search is used so that other
    // text around the message does not matter.
    std::string error = ErrorOf([] { Set(nullptr, "room_speed", 0.4); });
    EXPECT_NE(error.find("Trying to set the room speed to a value <= 0."), std::string::npos) << error;
}

// The assignment reports success although the value is dropped. The exact match on the captured
// text also shows that the read in between logs nothing.
TEST_F(GameVariables, TransitionKindLogsAndStaysZero) {
    cltest::DebugConsoleCapture log;
    ASSERT_TRUE(Set(nullptr, "transition_kind", 5));
    EXPECT_EQ(Real(nullptr, "transition_kind"), 0);
    EXPECT_EQ(log.text,
              "BUG: Room transitions don't function well - setting to 0 - look at Variable_BuiltIn "
              "SV_TransitionKind() .\n");
}

// The flag records that show_score was assigned, not what it was set to: assigning 0 turns it on,
// while show_lives leaves it alone.
TEST_F(GameVariables, ShowScoreRecordsThatACaptionSettingWasMade) {
    ASSERT_TRUE(Set(nullptr, "show_lives", 1));
    EXPECT_FALSE(g_World.variables.captionSettings);
    ASSERT_TRUE(Set(nullptr, "show_score", 0));
    EXPECT_TRUE(g_World.variables.captionSettings);
}

// The list runs from the lowest depth up, so depths 5, -5 and 0 come out as 100002, 100003, 100001
// whatever the order of adding. An index past the end, a negative one or a missing one reads as -4
// instead of failing.
TEST_F(GameVariables, InstanceIdWalksTheActiveListByDepth) {
    AddObject(0, "obj");
    AddInstance(100001, 0, 5);
    AddInstance(100002, 0, -5);
    AddInstance(100003, 0, 0);
    EXPECT_EQ(Real(nullptr, "instance_count"), 3);
    struct Case {
        int32_t index;
        double id;
    } cases[] = {{0, 100002}, {1, 100003}, {2, 100001}, {3, -4}, {-1, -4}, {ARRAY_NO_INDEX, -4}};
    for (const Case& c : cases) EXPECT_EQ(Real(nullptr, "instance_id", c.index), c.id) << c.index;
}

// Reads and writes of the room's own settings fail without a current room, but the instance
// variables still answer, with a count of 0 and the id -4.
TEST_F(GameVariables, RoomVariablesFailWithoutARoom) {
    g_World.room.current = nullptr;
    for (const char* name : {"room_width", "room_height", "room_speed", "room_persistent", "room_caption"}) {
        RValue v = Get(nullptr, name);
        EXPECT_EQ(RValue_Kind(&v), VALUE_UNSET) << name;
        EXPECT_FALSE(Set(nullptr, name, 1)) << name;
    }
    EXPECT_EQ(Real(nullptr, "instance_count"), 0);
    EXPECT_EQ(Real(nullptr, "instance_id", 0), -4);
}

// Each text variable has its own answer to a number: room_caption and keyboard_string become
// empty, caption_lives refuses it, and keyboard_lastchar accepts it but keeps the old character.
TEST_F(GameVariables, TextsAreCopiedOrSharedAsEachVariableKeepsThem) {
    EXPECT_EQ(Text(nullptr, "room_caption"), "");
    // Set frees its value before returning, so the caption read next must be held by the room
    // itself.
    ASSERT_TRUE(Set(nullptr, "room_caption", String("Level 1")));
    EXPECT_EQ(Text(nullptr, "room_caption"), "Level 1");
    ASSERT_TRUE(Set(nullptr, "room_caption", 3));  // not a text: no caption
    EXPECT_EQ(m_room.caption, "");

    RValue caption = String("Points: ");
    // Set would free the value at once, so the access function is called directly to keep it for
    // the checks on the shared record.
    ASSERT_TRUE(Variable_SetValue_Direct(nullptr, Id("caption_score"), ARRAY_NO_INDEX, &caption));
    EXPECT_EQ(g_World.variables.captionScore, caption.val.string);  // one record, two holders
    EXPECT_EQ(caption.val.string->refCount, 2);
    // This gives up the test's own reference; the variable's remaining one must keep the text
    // alive for the next read.
    RValue_Free(&caption);
    EXPECT_EQ(Text(nullptr, "caption_score"), "Points: ");
    EXPECT_FALSE(Set(nullptr, "caption_lives", 5));
    ASSERT_TRUE(Set(nullptr, "error_last", String("boom")));
    EXPECT_EQ(Text(nullptr, "error_last"), "boom");

    ASSERT_TRUE(Set(nullptr, "keyboard_string", String("héllo")));
    EXPECT_EQ(Text(nullptr, "keyboard_string"), "héllo");
    // A longer text is cut rather than refused: of 1030 characters the first 1024 stay.
    ASSERT_TRUE(Set(nullptr, "keyboard_string", String(std::string(1030, 'k').c_str())));
    EXPECT_EQ(Text(nullptr, "keyboard_string"), std::string(1024, 'k'));
    ASSERT_TRUE(Set(nullptr, "keyboard_string", 1));
    EXPECT_EQ(Text(nullptr, "keyboard_string"), "");
    // Only the first character is kept, so "Qx" reads as "Q".
    ASSERT_TRUE(Set(nullptr, "keyboard_lastchar", String("Qx")));
    EXPECT_EQ(Text(nullptr, "keyboard_lastchar"), "Q");
    ASSERT_TRUE(Set(nullptr, "keyboard_lastchar", 66));  // ignored
    EXPECT_EQ(Text(nullptr, "keyboard_lastchar"), "Q");
}

TEST_F(GameVariables, TheHeaderAndTheRunStateAreReadThroughTheirOwners) {
    // A copy of the header is kept so that it can be put back once the three header reads are
    // done.
    const LoadedGameInfo loadedGame = g_Script.loaded.game;
    LoadedGameInfo game;
    // This id is above 2147483647, the largest signed 32-bit number, so a getter going through a
    // signed integer would read it as negative.
    game.gameId = 4000000000u;
    game.displayName = "Shown Name";
    game.debugMode = true;
    Script_SetLoadedGame(game);
    EXPECT_EQ(Real(nullptr, "game_id"), 4000000000.0);
    EXPECT_EQ(Text(nullptr, "game_display_name"), "Shown Name");
    EXPECT_EQ(Real(nullptr, "debug_mode"), 1);
    Script_SetLoadedGame(loadedGame);
    g_Script.run.eventType = 100000;
    g_Script.run.eventNumber = 12;
    g_Script.run.eventObject = 3;
    EXPECT_EQ(Real(nullptr, "event_type"), 100000);
    EXPECT_EQ(Real(nullptr, "event_number"), 12);
    EXPECT_EQ(Real(nullptr, "event_object"), 3);
    g_World.variables.fps = 59;
    g_World.variables.deltaTime = 16667;
    EXPECT_EQ(Real(nullptr, "fps"), 59);
    EXPECT_EQ(Real(nullptr, "delta_time"), 16667);
    double year = Real(nullptr, "current_year");
    EXPECT_GE(year, 2024);
    double month = Real(nullptr, "current_month");
    EXPECT_GE(month, 1);
    EXPECT_LE(month, 12);
    double weekday = Real(nullptr, "current_weekday");
    EXPECT_LE(weekday, 6);
    double before = Real(nullptr, "current_time");
    // The sleep is 20 milliseconds and current_time counts milliseconds; asking for 19 allows for
    // the fraction lost when each reading is cut to a whole number.
    usleep(20000);
    EXPECT_GE(Real(nullptr, "current_time") - before, 19);
    EXPECT_EQ(Text(nullptr, "temp_directory"), TempDirectory_Get());
}

// Assigning "room" only leaves a request in PendingRoom, with 2.4 rounded to 2, and the variable
// itself does not change yet. room_first and room_last are the ends of the room order, here 1 and
// 2, not the lowest and highest room numbers.
TEST_F(GameVariables, RoomAssignmentAsksTheFrameForTheRoom) {
    for (int i = 0; i < 4; i++) Room_Add();
    g_World.room.order = {1, 3, 0, 2};
    g_Script.run.PendingRoom = -1;
    EXPECT_TRUE(Set(nullptr, "room", 2.4));
    EXPECT_EQ(g_Script.run.PendingRoom, 2);
    EXPECT_EQ(Real(nullptr, "room_first"), 1);
    EXPECT_EQ(Real(nullptr, "room_last"), 2);
    EXPECT_EQ(Real(nullptr, "room"), -1) << "no room is current";
    Room_FreeAll();
}

// The directory is the path up to and including its last separator. A separator at position 0
// counts as none, so "/data.win" gives an empty directory, and an empty directory is not logged.
TEST_F(GameVariables, WorkingDirectoryComesFromTheGameFilesPath) {
    struct Case {
        const char* path;
        const char* directory;
        bool logged;
    } cases[] = {
        {"C:/games\\data.win", "C:/", true},  // a '/' anywhere wins over a later '\'
        {"D:\\games\\data.win", "D:\\games\\", true},
        {"/home/player/game/data.win", "/home/player/game/", true},
        {"data.win", "", false},
        {"/data.win", "", false},  // the separator is the first character
    };
    for (const Case& c : cases) {
        // The directory is set once and then kept, so the one from the previous row has to be
        // freed or the new path would be ignored.
        Variable_BuiltIn_FreeGlobals();
        cltest::DebugConsoleCapture log;
        Variable_InitProgramDirectory(c.path);
        EXPECT_EQ(Text(nullptr, "working_directory"), c.directory) << c.path;
        std::string rule(73, '#');
        std::string expected = c.logged ? rule + "\n####!!!!$$$$$$ pwd - " + c.directory + "\n" + rule + "\n" : "";
        EXPECT_EQ(log.text, expected) << c.path;
        // The rows with an empty directory go through this too, so an empty result also counts as
        // known.
        Variable_InitProgramDirectory("/else/where.win");  // already known: kept
        EXPECT_EQ(Text(nullptr, "working_directory"), c.directory) << c.path;
    }
}

// The dump is written to the current directory, so the test moves into a temporary one for the
// call. It moves back before checking the result, so that a failed dump cannot leave the process
// in a folder about to be removed.
TEST_F(GameVariables, NamesDumpMarksReadOnlyNames) {
    cltest::TempDir dir;
    char previous[4096];
    ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
    ASSERT_EQ(chdir(dir.path().c_str()), 0);
    bool written = Variable_BuiltIn_DumpNames();
    ASSERT_EQ(chdir(previous), 0);
    ASSERT_TRUE(written);
    std::ifstream file(dir / "vnames.txt");
    std::stringstream text;
    text << file.rdbuf();
    // The added newline lets the first name be matched as a whole line like the others, between
    // two newlines.
    std::string names = "\n" + text.str();
    EXPECT_EQ(names.rfind("\nx\ny\n", 0), 0u);
    EXPECT_NE(names.find("\nroom_speed\n"), std::string::npos);
    EXPECT_NE(names.find("\nfps*\n"), std::string::npos);
    EXPECT_NE(names.find("\nid*\n"), std::string::npos);
    // One newline was added above; the other 202 are one for each registered variable. A star
    // after the name marks it as read-only.
    EXPECT_EQ(std::count(names.begin(), names.end(), '\n'), 1 + 202);
}

}  // namespace
