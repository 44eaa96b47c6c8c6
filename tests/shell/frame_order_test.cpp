// The order of a game's events through start-up, frames, room switches and the game's end, on a game
// built by the data-file builder (its creation codes are real bytecode) with the world's stand-in event
// routines, all logging to one captured output console.
#include <gtest/gtest.h>

#include <time.h>

#include <cstdarg>
#include <memory>
#include <string>
#include <vector>

#include "../world/native_events.h"
#include "assets/assets_state.h"
#include "assets/particle.h"
#include "assets/particle_effects.h"
#include "data/ds_services.h"
#include "graphics/device_ops.h"
#include "graphics/device_state.h"
#include "graphics/graphics_state.h"
#include "graphics/overlay.h"
#include "graphics/slots.h"
#include "platform/memory.h"
#include "port/window.h"
#include "data/async_requests.h"
#include "platform/timing.h"
#include "port/window.h"
#include "script/code.h"
#include "script/instance.h"
#include "script/instance_map.h"
#include "world/step.h"
#include "shell/frame.h"
#include "shell/game_data_fixture.h"
#include "shell/input.h"
#include "shell/main_window.h"
#include "shell/room_switch.h"
#include "shell/shell_state.h"
#include "shell/startup.h"
#include "support/capture_console.h"
#include "world/event_perform.h"
#include "world/instance_geometry.h"
#include "world/instance_services.h"
#include "world/object_type.h"
#include "world/room.h"
#include "world/timeline.h"
#include "world/world_state.h"

namespace {

// Prints the event's kind and number with the instance's id, so LogEvent<7, 4> run by instance
// 100002 writes "7/4 100002". The pair is a template argument because an event routine receives
// only the two instances and could not otherwise tell which event it was installed for. The tests
// compare the collected lines as one string, which checks the order, the receivers and the absence
// of other events together.
template <int Kind, int Number>
void LogEvent(CInstance* self, CInstance*) {
    OutputConsole->Output("%d/%d %d\n", Kind, Number, self->i_id);
}

// An alarm set to 1 reaches zero in the next alarm pass, so an instance created at start-up gets
// its 2/0 event in the first frame.
void CreateSettingAlarm(CInstance* self, CInstance*) {
    OutputConsole->Output("0/0 %d\n", self->i_id);
    Instance_SetAlarm(self, 0, 1);
}

// The routine only records the wanted room. The switch is made later by the code that runs the
// frame, so the calling instance is still in its old room when this returns.
void BeginStepGoingToRoom1(CInstance* self, CInstance*) {
    OutputConsole->Output("3/1 %d\n", self->i_id);
    g_Script.run.PendingRoom = 1;
}

// Asks for the end and returns normally; the passes that would follow in the same step are what
// the game end test watches.
void StepEndingGame(CInstance* self, CInstance*) {
    OutputConsole->Output("3/0 %d\n", self->i_id);
    Script_RequestGameEnd();
}

// Builds an instance of object 1 with id 900 by hand in the middle of the alarm pass. It must go
// into both the id map, where the test looks it up, and the room's active list, which the passes
// walk.
void AlarmCreatingInstance(CInstance* self, CInstance*) {
    OutputConsole->Output("2/0 %d\n", self->i_id);
    auto* made = new CInstance(0, 0, 900, 1, true);
    // With the alarm at 1, a single countdown in the step that made the instance would already
    // fire it, so the test would notice.
    Instance_SetAlarm(made, 0, 1);
    InstanceIdMap_Add(made);
    InstanceList_InsertByDepth(&g_World.room.current->activeInstances, made);
}

// The pending room holds -200 here, which is no room index: the frame treats it as a request to
// restart, and the restart test follows what comes of it.
void StepRestartingGame(CInstance* self, CInstance*) {
    OutputConsole->Output("3/0 %d\n", self->i_id);
    g_Script.run.PendingRoom = -200;
}

// As a create event this runs while the first room is still being started, so the change is
// pending before that start is complete.
void CreateGoingToRoom1(CInstance* self, CInstance*) {
    OutputConsole->Output("0/0 %d\n", self->i_id);
    g_Script.run.PendingRoom = 1;
}

// Toggles between the two rooms: from index 0 it asks for 1, from any other index for 0.
void StepGoingToPendingTarget(CInstance* self, CInstance*) {
    OutputConsole->Output("3/0 %d\n", self->i_id);
    g_Script.run.PendingRoom = g_World.room.currentIndex == 0 ? 1 : 0;
}

// Gives each test a loaded game with two bare objects, a handful of codes and a captured console.
// A test installs its event routines, adds rooms, sets the room order and then starts the game, in
// that order, because starting reads all of them. The world, script and shell state are globals,
// so whatever a test changes there outlives it unless TearDown or the test itself puts it back.
class FrameOrderTest : public gamedata::LoadTest {
protected:
    void SetUp() override {
        LoadTest::SetUp();
        g_Platform.switches.headless = false;  // the room creation code would end the process
        m_savedOutput = OutputConsole;
        // The console is swapped before the game is built, so nothing from loading reaches the
        // real one. The old pointer is kept for TearDown.
        OutputConsole = &m_output;
        // Three creation codes, each showing its name.
        std::string codes;
        // Positions 0 to 2 serve as creation codes, reached through Code(). Positions 3 and 4 are
        // for the time line test, which names them by number.
        for (const char* name : {"cc 1", "cc 2", "room cc", "moment 10", "moment 11"}) {
            // Each code pushes its own name and shows it as a message, so running it adds one line
            // to the log. The comma goes before every entry but the first.
            codes += std::string(codes.empty() ? "" : ", ") + R"({"name": ")" + name +
                     R"(", "asm": ["push.s \")" + name + R"(\"", "conv.s.v", "call.i show_debug_message, 1", "popz.v", "exit.i"]})";
        }
        ASSERT_TRUE(BuildAndLoad(R"({"bytecode_version": 16, "header": {"room_order": [0]},
            "functions": ["show_debug_message"], "codes": [)" + codes + "]}"))
            << LoadErrorText();
        // The game's table of codes, as the room reader fills it; rooms name a code by its position.
        for (int32_t i = 0; i < 3; ++i) m_codes.push_back(Code_AddCCode(i, 0));
        // Rooms are added by the tests after this, so the first AddRoom makes room 0 and the
        // second room 1, the indices used in SetRoomOrder.
        Room_Init();
        for (int32_t index = 0; index < 2; ++index) ObjectTypeTable_Insert(index, new CObject(index));
        // The run state is global, so counters and flags of an earlier test are dropped first. The
        // game must then count as running before a frame is played.
        g_Shell.run = ShellRunControl();
        g_Shell.run.running = true;
        g_Shell.run.sleepEnabled = false;
        // Drops what building and loading wrote, so the first Log() of a test starts at its own
        // events.
        m_output.text.clear();
    }
    // The game is ended first, while its rooms, instances and console still exist, since end
    // events may still run and write to the log. The saved console goes back before the fixture is
    // destroyed, because m_output is a member and the global pointer would otherwise outlive it.
    void TearDown() override {
        Run_EndGame();
        World_FreeCarriedInstances();
        InstanceIdMap_DeleteAll();
        World_ResetState();
        g_Shell.run = ShellRunControl();
        m_codes.clear();
        OutputConsole = m_savedOutput;
        LoadTest::TearDown();
    }

    // The index counts this fixture's codes, and m_codes turns it into the position in the game's
    // own table.
    CCode* Code(int32_t index) { return Code_GetCCode(m_codes[static_cast<size_t>(index)]); }
    // An instance a room template places: position, id, object and the creation code (null: none).
    struct Placed {
        float x, y;
        int32_t id, objectIndex;
        CCode* code;
    };
    // Adds a room whose template places the given instances in the given order. The room belongs
    // to the room table; the pointer is returned so that a test can change further fields before
    // the start.
    CRoom* AddRoom(const std::vector<Placed>& placed, CCode* creationCode = nullptr) {
        CRoom* room = Room_Get(Room_Add());
        room->hasDefinitions = room->instanceMarker = true;
        for (const Placed& p : placed) {
            // A room definition names its code by table position, so the pointer is searched for
            // in the table. With a null code nothing matches and -1 stays, meaning no creation
            // code.
            int32_t code = -1;
            for (int32_t position : m_codes)
                if (Code_GetCCode(position) == p.code) code = position;
            // The definition takes the object index before the id, the reverse of Placed, so the
            // two are swapped here. Both are plain integers and the compiler would not notice a
            // mix-up.
            room->instanceDefinitions.push_back({static_cast<int32_t>(p.x), static_cast<int32_t>(p.y), p.objectIndex, p.id,
                                                 code, 1.0f, 1.0f, 0xFFFFFFFFu, 0.0f});
        }
        room->creationCode = creationCode;
        return room;
    }
    static void SetRoomOrder(std::vector<int32_t> order) { g_World.room.order = std::move(order); }
    // Starts the game and forgets what start-up logged.
    void Start() {
        // ASSERT_TRUE returns from the enclosing function, which is why Start has to be void.
        ASSERT_TRUE(StartGame());
        m_output.text.clear();
    }
    // Returns the text and leaves the log empty, so each check covers only what was written since
    // the last call. Calling it without using the result discards output that is of no interest.
    std::string Log() { return std::exchange(m_output.text, std::string()); }

    cltest::CaptureConsole m_output;

private:
    tagIConsole* m_savedOutput = nullptr;
    std::vector<int32_t> m_codes;  // positions in the table of codes
};

TEST_F(FrameOrderTest, FirstRoomStartsWithCreateEventsCreationCodesGameStartRoomCodeAndRoomStart) {
    // Both objects get the same routines, so the log tells instances apart by id alone and any
    // difference in order comes from the room.
    for (int32_t object : {0, 1}) {
        ObjectEvents_Set(object, 0, 0, LogEvent<0, 0>);
        ObjectEvents_Set(object, 7, 2, LogEvent<7, 2>);
        ObjectEvents_Set(object, 7, 4, LogEvent<7, 4>);
    }
    // The ids do not rise in definition order, so a start that sorted by id would give another
    // log. The third instance has no code, and nothing may follow its create event.
    AddRoom({{0, 0, 100002, 1, Code(0)}, {0, 0, 100001, 0, Code(1)}, {0, 0, 100003, 0, nullptr}}, Code(2));
    SetRoomOrder({0});
    ASSERT_TRUE(StartGame());
    // Create events go in definition order, each followed by its own creation code; the passes over
    // every instance go in the room's list order.
    EXPECT_EQ(Log(),
              "0/0 100002\ncc 1\n0/0 100001\ncc 2\n0/0 100003\n"
              "7/2 100002\n7/2 100001\n7/2 100003\nroom cc\n7/4 100002\n7/4 100001\n7/4 100003\n");
    // A value of -1 means that no room change is waiting, so start-up has consumed its own
    // request.
    EXPECT_EQ(g_Script.run.PendingRoom, -1);
}

// One instance listens to every pass of interest: begin step, alarm, keyboard, step and end step.
// The 5/0 line appears because no key is held, and it marks where the keyboard pass falls, between
// the alarms and the step event.
TEST_F(FrameOrderTest, StepRunsItsPassesInOrderAndAlarmsFireOnTheirStep) {
    ObjectEvents_Set(0, 0, 0, CreateSettingAlarm);
    ObjectEvents_Set(0, 3, 1, LogEvent<3, 1>);
    ObjectEvents_Set(0, 3, 0, LogEvent<3, 0>);
    ObjectEvents_Set(0, 3, 2, LogEvent<3, 2>);
    ObjectEvents_Set(0, 5, 0, LogEvent<5, 0>);
    ObjectEvents_Set(0, 2, 0, LogEvent<2, 0>);
    AddRoom({{0, 0, 7, 0, nullptr}});
    SetRoomOrder({0});
    ASSERT_TRUE(StartGame());
    EXPECT_EQ(Log(), "0/0 7\n");
    Run_DoFrame();
    EXPECT_EQ(Log(), "3/1 7\n2/0 7\n5/0 7\n3/0 7\n3/2 7\n");
    Run_DoFrame();
    EXPECT_EQ(Log(), "3/1 7\n5/0 7\n3/0 7\n3/2 7\n") << "alarm 0 fires once";
    EXPECT_EQ(g_Shell.run.stepCounter, 2);
}

TEST_F(FrameOrderTest, AsyncResultsFireBetweenOtherAndEndStepAndTheFrameWritesItsTimings) {
    ObjectEvents_Set(0, 3, 0, LogEvent<3, 0>);
    ObjectEvents_Set(0, 3, 2, LogEvent<3, 2>);
    ObjectEvents_Set(0, 7, 62, LogEvent<7, 62>);
    AddRoom({{0, 0, 7, 0, nullptr}});
    SetRoomOrder({0});
    Start();
    // Both values are set to ones a finished frame cannot leave behind, so the checks below pass
    // only if the frame wrote them.
    g_World.variables.fpsReal = 0.0f;
    g_World.variables.deltaTime = -1;
    // Queues a result as though a request had completed; 62 is the number under event kind 7 that
    // it is delivered to. The map is handed over with it and is not destroyed here.
    Async_PostEventMap(DsMap_Create(), 62);
    Run_DoFrame();
    EXPECT_EQ(Log(), "3/0 7\n7/62 7\n3/2 7\n");
    EXPECT_GT(g_World.variables.fpsReal, 0.0f);
    EXPECT_GE(g_World.variables.deltaTime, 0);
    Run_DoFrame();
    EXPECT_EQ(Log(), "3/0 7\n3/2 7\n") << "a result fires once";
    // The queue must be empty as well, since an entry left in it could be delivered in a later
    // frame.
    EXPECT_EQ(Async_ListHead(), nullptr);
}

// Instance 7 sets its alarm in its create event, so the first frame fires it and makes 900 during
// that same pass. The alarm of 900 must still read 1 afterwards and fire in the second frame, when
// 7 is silent because its own alarm was not set again.
TEST_F(FrameOrderTest, InstanceMadeInAnAlarmDoesNotCountDownInThatStep) {
    ObjectEvents_Set(0, 0, 0, CreateSettingAlarm);
    ObjectEvents_Set(0, 2, 0, AlarmCreatingInstance);
    ObjectEvents_Set(1, 2, 0, LogEvent<2, 0>);
    AddRoom({{0, 0, 7, 0, nullptr}});
    SetRoomOrder({0});
    Start();
    Run_DoFrame();
    EXPECT_EQ(Log(), "2/0 7\n");
    EXPECT_EQ(Instance_GetAlarm(InstanceIdMap_Find(900), 0), 1);
    Run_DoFrame();
    EXPECT_EQ(Log(), "2/0 900\n");
}

TEST_F(FrameOrderTest, RoomGotoStopsTheStepAndCarriesPersistentInstances) {
    // The flag is set on the object before the start, so that the instances made from it are
    // persistent.
    ObjectTypeTable_Find(1)->flags |= OBJECT_PERSISTENT;
    for (int32_t object : {0, 1}) {
        ObjectEvents_Set(object, 0, 0, LogEvent<0, 0>);
        ObjectEvents_Set(object, 3, 0, LogEvent<3, 0>);
        ObjectEvents_Set(object, 7, 4, LogEvent<7, 4>);
        ObjectEvents_Set(object, 7, 5, LogEvent<7, 5>);
    }
    ObjectEvents_Set(0, 3, 1, BeginStepGoingToRoom1);
    AddRoom({{0, 0, 1, 1, nullptr}, {0, 0, 2, 0, nullptr}});
    // Room 1 also places an instance with id 1, the id of the persistent one that arrives from
    // room 0. That clash is the case under test.
    AddRoom({{0, 0, 3, 0, nullptr}, {0, 0, 1, 1, nullptr}});
    SetRoomOrder({0, 1});
    Start();
    // A position no template contains: finding 55 after the switch proves that the old instance's
    // state survived and not the new room's placement.
    InstanceIdMap_Find(1)->i_x = 55;
    Run_DoFrame();
    // The begin step asked for room 1: no later pass ran; the room ends; in the new room the placed
    // instance with the carried id takes the carried state and gets no create event.
    EXPECT_EQ(Log(), "3/1 2\n7/5 1\n7/5 2\n0/0 3\n7/4 3\n7/4 1\n");
    EXPECT_EQ(g_World.room.currentIndex, 1);
    CInstance* carried = InstanceIdMap_Find(1);
    ASSERT_NE(carried, nullptr);
    EXPECT_EQ(carried->i_x, 55);
    EXPECT_EQ(InstanceIdMap_Find(2), nullptr) << "the room's other instance went with it";
    // Instance 3 and the carried 1, so the placement with the same id added no third entry.
    EXPECT_EQ(g_World.room.current->activeInstances.count, 2);
}

// Particle systems live outside the rooms, so entering a room has to empty them explicitly. The
// systems themselves stay, and the ids kept in the effects state remain valid for the next effect.
TEST_F(FrameOrderTest, EnteringAnotherRoomClearsTheEffectsButKeepsTheirSystems) {
    ObjectEvents_Set(0, 3, 1, BeginStepGoingToRoom1);
    AddRoom({{0, 0, 2, 0, nullptr}});
    AddRoom({});
    SetRoomOrder({0, 1});
    Start();
    Effect_Create(false, kEffectFirework, 10, 10, 1, 0xFFFFFF);
    Effect_Create(true, kEffectRing, 10, 10, 1, 0xFFFFFF);
    const AssetsParticleEffectsState& effects = g_Assets.particleEffects;
    // Shows that there are particles to clear; without it the zero counts below would prove
    // nothing.
    EXPECT_EQ(ParticleSystem_ParticleCount(effects.aboveSystem), 150);
    Run_DoFrame();
    EXPECT_EQ(g_World.room.currentIndex, 1);
    EXPECT_TRUE(ParticleSystem_Exists(effects.aboveSystem));
    EXPECT_TRUE(ParticleSystem_Exists(effects.belowSystem));
    EXPECT_EQ(ParticleSystem_ParticleCount(effects.aboveSystem), 0);
    EXPECT_EQ(ParticleSystem_ParticleCount(effects.belowSystem), 0);
    // The effects state holds ids of systems that the reset removes, so it is set back together
    // with them.
    Particles_Reset();
    g_Assets.particleEffects = AssetsParticleEffectsState{};
}

// The request made in the step event keeps the end step from running, hence no 3/2 line. The frame
// only clears the running flag for its caller, and the log is read after Run_EndGame. TearDown
// calls Run_EndGame once more, by then with no current room.
TEST_F(FrameOrderTest, GameEndRunsRoomEndThenGameEndAndStopsTheLoop) {
    ObjectEvents_Set(0, 3, 0, StepEndingGame);
    ObjectEvents_Set(0, 3, 2, LogEvent<3, 2>);
    ObjectEvents_Set(0, 7, 5, LogEvent<7, 5>);
    ObjectEvents_Set(0, 7, 3, LogEvent<7, 3>);
    AddRoom({{0, 0, 4, 0, nullptr}});
    SetRoomOrder({0});
    Start();
    Run_DoFrame();
    EXPECT_FALSE(g_Shell.run.running);
    Run_EndGame();
    EXPECT_EQ(Log(), "3/0 4\n7/5 4\n7/3 4\n");
    EXPECT_EQ(g_World.room.current, nullptr);
}

// Whether the window is the active one is the window system's answer, the one window_has_focus gives: a
// keyboard focus message alone changes nothing, and without a window to leave the game is never frozen. (A
// window on a screen that loses the focus is played through the runner in window_system_game_test.cpp.)
TEST_F(FrameOrderTest, AGameThatFreezesWhileInactiveAsksTheWindowSystemWhetherItIsActive) {
    ObjectEvents_Set(0, 3, 1, LogEvent<3, 1>);
    ObjectEvents_Set(0, 3, 0, LogEvent<3, 0>);
    AddRoom({{0, 0, 7, 0, nullptr}});
    SetRoomOrder({0});
    Start();
    struct Case {
        bool freeze, focus;
        const char* events;
        int64_t steps;
    };
    const Case cases[] = {
        {false, false, "3/1 7\n3/0 7\n", 1},  // without the option another window changes nothing
        {true, false, "3/1 7\n3/0 7\n", 1},   // no window: nothing else can be active
        {true, true, "3/1 7\n3/0 7\n", 1},
    };
    // The cases share one running game, so the step counter is compared with its value before each
    // frame and not with a fixed number.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.freeze ? "freeze, " : "no freeze, ") + (c.focus ? "active" : "inactive"));
        g_Shell.options.freezeWhenInactive = c.freeze;
        MainWindow_SetFocus(c.focus);
        const int64_t before = g_Shell.run.stepCounter;
        Run_DoFrame();
        EXPECT_EQ(Log(), c.events);
        EXPECT_EQ(g_Shell.run.stepCounter - before, c.steps);
    }
    // The options are global and no part of the run state that TearDown resets.
    g_Shell.options.freezeWhenInactive = false;
}

TEST_F(FrameOrderTest, TheStepTimesItsInputUpdateDrawAndScrollOnTheOverlay) {
    ObjectEvents_Set(0, 3, 0, LogEvent<3, 0>);
    AddRoom({{0, 0, 7, 0, nullptr}});
    SetRoomOrder({0});
    Start();
    // Without a device nothing opens the overlay's frame: this one starts the bars afresh.
    Overlay_BeginFrame();
    Run_DoFrame();
    std::vector<std::pair<std::string, uint32_t>> bars;
    // Markers are kept in the order they were opened, so comparing the whole list checks order,
    // names and colours at once. "Total" is left out of the list, but its end is still checked.
    for (int32_t i = 0; i < g_Graphics.overlay.markerCount; ++i) {
        const OverlayMarker& m = g_Graphics.overlay.markers[i];
        if (std::string(m.name) != "Total") bars.emplace_back(m.name, m.colour);
        EXPECT_GE(m.end, m.start) << m.name << " was closed";
    }
    const std::vector<std::pair<std::string, uint32_t>> expected = {
        {"IO&Kuvo", 0xFF00FF00u}, {"Update", 0xFF0000FFu}, {"Draw", 0xFF00FFFFu}, {"Scroll", 0xFF008080u}};
    EXPECT_EQ(bars, expected);
}

// The first step asks for the restart; then the room ends, the game ends, and the first room
// starts again with new create and game start events, all within one frame. The room keeps id 6
// for its instance because the id comes from the template.
TEST_F(FrameOrderTest, RestartEndsTheRoomAndGameThenStartsTheFirstRoomAgain) {
    ObjectEvents_Set(0, 0, 0, LogEvent<0, 0>);
    ObjectEvents_Set(0, 3, 0, StepRestartingGame);
    ObjectEvents_Set(0, 7, 2, LogEvent<7, 2>);
    ObjectEvents_Set(0, 7, 3, LogEvent<7, 3>);
    ObjectEvents_Set(0, 7, 5, LogEvent<7, 5>);
    AddRoom({{0, 0, 6, 0, nullptr}});
    SetRoomOrder({0});
    Start();
    Run_DoFrame();
    EXPECT_EQ(Log(), "3/0 6\n7/5 6\n7/3 6\n0/0 6\n7/2 6\n");
    // The game end event also runs on a restart, so that event alone must not stop the loop.
    EXPECT_TRUE(g_Shell.run.running);
    EXPECT_EQ(g_Script.run.PendingRoom, -1);
}

TEST_F(FrameOrderTest, RoomGotoInACreateEventSwitchesRightAfterTheFirstRoomStarts) {
    ObjectEvents_Set(0, 0, 0, CreateGoingToRoom1);
    ObjectEvents_Set(1, 0, 0, LogEvent<0, 0>);
    for (int32_t object : {0, 1}) {
        ObjectEvents_Set(object, 7, 2, LogEvent<7, 2>);
        ObjectEvents_Set(object, 7, 4, LogEvent<7, 4>);
        ObjectEvents_Set(object, 7, 5, LogEvent<7, 5>);
    }
    // Instance 2 has both a create event and a creation code, which separates the two rules: its
    // "0/0 2" is missing while "cc 1" appears.
    AddRoom({{0, 0, 1, 0, nullptr}, {0, 0, 2, 1, Code(0)}}, Code(2));
    AddRoom({{0, 0, 3, 1, nullptr}});
    SetRoomOrder({0, 1});
    // No frame is run in this test: StartGame itself carries out the pending change before it
    // returns. Room 1 then logs no 7/2, as the game start event belongs to the first room only.
    ASSERT_TRUE(StartGame());
    // While the change is pending the events of instances that are not persistent do nothing (the second
    // create event among them), but the creation codes run; the room's end events then run in full before
    // room 1 starts.
    EXPECT_EQ(Log(), "0/0 1\ncc 1\nroom cc\n7/5 1\n7/5 2\n0/0 3\n7/4 3\n");
    EXPECT_EQ(g_World.room.currentIndex, 1);
}

TEST_F(FrameOrderTest, PersistentRoomKeepsItsInstancesAndSkipsCreateEventsOnItsNextVisit) {
    ObjectEvents_Set(0, 0, 0, LogEvent<0, 0>);
    ObjectEvents_Set(0, 7, 4, LogEvent<7, 4>);
    ObjectEvents_Set(1, 3, 0, StepGoingToPendingTarget);
    // The room gets a creation code so that its absence from the log on the second visit can be
    // seen.
    CRoom* first = AddRoom({{0, 0, 10, 0, nullptr}}, Code(2));
    first->persistent = true;
    AddRoom({{0, 0, 20, 1, nullptr}});
    SetRoomOrder({0, 1});
    // The switcher instance is persistent, so it travels between both rooms.
    ObjectTypeTable_Find(1)->flags |= OBJECT_PERSISTENT;
    Start();
    // Instance 30 is added by hand after the start and is in no template, so it exists only by
    // being carried along.
    auto* switcher = new CInstance(0, 0, 30, 1, true);
    InstanceIdMap_Add(switcher);
    InstanceList_InsertByDepth(&g_World.room.current->activeInstances, switcher);
    InstanceIdMap_Find(10)->i_x = 77;
    // The step of 30 leads to room 1. On the next frame it is 20, placed there, that leads back.
    Run_DoFrame();
    EXPECT_EQ(g_World.room.currentIndex, 1);
    EXPECT_EQ(InstanceIdMap_Find(10), nullptr) << "the kept room's instances are out of the id map";
    Log();
    Run_DoFrame();
    EXPECT_EQ(g_World.room.currentIndex, 0);
    // Once 20 asked for the change, the step of 30 waits (steps do not pass the pending-room gate); back in
    // the first room there is no create event and no room creation code the second time.
    EXPECT_EQ(Log(), "3/0 20\n7/4 10\n");
    ASSERT_NE(InstanceIdMap_Find(10), nullptr);
    EXPECT_EQ(InstanceIdMap_Find(10)->i_x, 77);
}

TEST_F(FrameOrderTest, LeavingTheRoomFiresOutsideRoomOncePerExcursion) {
    ObjectEvents_Set(0, 7, 0, LogEvent<7, 0>);
    // Without a sprite the instance is judged by its position alone: 630 + 6 = 636 is still inside
    // a width of 640, and 642 is outside.
    AddRoom({{630, 10, 8, 0, nullptr}});
    Room_Get(0)->width = 640;
    SetRoomOrder({0});
    Start();
    CInstance* instance = InstanceIdMap_Find(8);
    instance->i_hspeed = 6;
    Run_DoFrame();
    EXPECT_FLOAT_EQ(instance->i_x, 636);
    EXPECT_FLOAT_EQ(instance->i_xprevious, 630);
    EXPECT_EQ(Log(), "");
    Run_DoFrame();  // 642: outside
    Run_DoFrame();
    EXPECT_EQ(Log(), "7/0 8\n");
    instance->i_hspeed = 0;
    // Coming back inside for one frame arms the event again. The jump to 700 then fires it once,
    // although the instance stays outside for two frames.
    instance->i_x = 300;
    Run_DoFrame();
    instance->i_x = 700;
    Run_DoFrame();
    Run_DoFrame();
    EXPECT_EQ(Log(), "7/0 8\n");
}

// Each step fires the moment at the current position and then moves on by the speed. From 10,
// three frames pass 10, 11 and 12, where 12 has no moment, and leave the position at 13.
TEST_F(FrameOrderTest, TimeLineFiresItsMomentsOnePerStep) {
    int32_t index = TimeLine_Add();
    CTimeLine* line = TimeLine_Get(index);
    line->GetEvent(line->AddMoment(10)).event->SetCode(new CCode(3));  // shows "moment 10"
    line->GetEvent(line->AddMoment(11)).event->SetCode(new CCode(4));
    AddRoom({{0, 0, 5, 0, nullptr}});
    SetRoomOrder({0});
    Start();
    CInstance* instance = InstanceIdMap_Find(5);
    // The instance is attached after the start, at the position of the first moment, so no frames
    // are spent getting there.
    instance->i_timelineindex = index;
    instance->i_timelineposition = 10;
    instance->i_timelinespeed = 1;
    instance->i_timelinerunning = true;
    Run_DoFrame();
    EXPECT_EQ(Log(), "moment 10\n");
    Run_DoFrame();
    EXPECT_EQ(Log(), "moment 11\n");
    Run_DoFrame();
    EXPECT_EQ(Log(), "");
    EXPECT_EQ(instance->i_timelineposition, 13);
}

TEST_F(FrameOrderTest, AMissingRoomStopsTheGameInsteadOfCrashing) {
    AddRoom({});
    SetRoomOrder({0});
    Start();
    // Nothing checks the number when it is stored, so the missing room is found only when the
    // frame tries to switch. That frame logs the error and leaves no current room; the following
    // one must cope with that and stop the loop.
    g_Script.run.PendingRoom = 42;
    Run_DoFrame();
    EXPECT_EQ(g_World.room.current, nullptr);
    EXPECT_NE(Log().find("There is no room 42"), std::string::npos);
    Run_DoFrame();
    EXPECT_FALSE(g_Shell.run.running);
}

// The speed is in steps per second; the time used and the wait are in microseconds.
struct WaitCase {
    int32_t speed;
    int64_t used;
    int64_t wait;
};

// The period is 1000000 / speed, rounded down: at 30 it is 33333, less 10000 used gives 23333. At
// 60 with 20000 used the result would be negative and becomes 0. A speed of 0 or below gives the
// full second, and a negative time used, as from a clock that jumped, cannot push the wait beyond
// it.
TEST(FrameWait, WaitIsThePeriodLessTheTimeUsedWithinZeroAndOneSecond) {
    const WaitCase cases[] = {
        {30, 10000, 23333}, {60, 0, 16666}, {30, 0, 33333}, {0, 0, 1000000},
        {-5, 0, 1000000},   {60, 20000, 0}, {1, -5000000, 1000000},
    };
    for (const WaitCase& c : cases) {
        EXPECT_EQ(Frame_ComputeWait(c.speed, c.used), c.wait) << c.speed << " " << c.used;
    }
}

}  // namespace

namespace {

// Two clocks are compared: elapsed time must reach the 50 ms asked for, while this thread's
// processor time stays below 25 ms. A short spin at the end of the wait is therefore allowed, a
// loop over the whole wait is not.
TEST(FrameWait, WaitsAtLeastItsTimeOnTheMonotonicClockAndMostlySleeps) {
    Timing_Init();
    timespec cpuStart{}, cpuEnd{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpuStart);
    int64_t start = Timing_Microseconds();
    Frame_Wait(50000);
    int64_t waited = Timing_Microseconds() - start;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpuEnd);
    double cpuMicroseconds = (cpuEnd.tv_sec - cpuStart.tv_sec) * 1e6 + (cpuEnd.tv_nsec - cpuStart.tv_nsec) / 1e3;
    EXPECT_GE(waited, 50000);
    EXPECT_LT(cpuMicroseconds, 25000) << "the wait spun instead of sleeping";
    // Zero and negative waits must return at once. The 20 ms limit leaves room for a busy machine.
    start = Timing_Microseconds();
    Frame_Wait(0);
    Frame_Wait(-5);
    EXPECT_LT(Timing_Microseconds() - start, 20000);
}

}  // namespace

namespace {

// The colour of one pixel of what the device shows, as engine colour (red in the low byte).
uint32_t ScreenPixel(int32_t x, int32_t y) {
    int32_t width = 1, height = 1;
    uint8_t* pixels = Graphics_ReadScreenPixels(g_Graphics.device.backBufferWidth, g_Graphics.device.backBufferHeight, x, y,
                                                width, height);
    // The marker has bits above the lowest 24 set, so it can equal none of the expected colours
    // and a failed read shows up as a mismatch.
    if (!pixels) return 0xDEADBEEF;
    // The bytes arrive blue first. For 0x3366CC they are 33, 66, CC: the third goes to the low
    // byte, the first to bits 16 to 23. The buffer belongs to the caller and is freed below.
    uint32_t colour = pixels[2] | (pixels[1] << 8) | (pixels[0] << 16);
    MemoryManager::Free(pixels);
    return colour;
}

}  // namespace

TEST_F(FrameOrderTest, AWindowedRunDrawsEachFrameInTheRoomColourAndShutDownReleasesTheDevice) {
    if (!PortVideo_Start()) GTEST_SKIP() << "no video driver";
    g_Shell.datafile.generalInfo.width = 64;
    g_Shell.datafile.generalInfo.height = 48;
    g_Shell.datafile.generalInfo.flags = 0;
    g_Shell.options = SGameOptions{};
    AddRoom({{0, 0, 7, 0, nullptr}});
    SetRoomOrder({0});
    // The window has to exist before the graphics start, because the device is bound to it, as the
    // check on device.window confirms.
    ASSERT_NE(MainWindow_Create(64, 48), nullptr);
    ASSERT_TRUE(Runner_InitGraphics());
    ASSERT_NE(g_Graphics.device.device, nullptr);
    EXPECT_EQ(g_Graphics.device.window, g_Shell.window.mainWindow);
    Start();
    struct Case {
        uint32_t roomColour;
        bool drawing;
        uint32_t expect;
    };
    const Case cases[] = {
        {0x3366CC, true, 0x3366CC},
        {0x10E020, true, 0x10E020},
        {0x0000FF, false, 0x10E020},  // drawing switched off: the last drawn frame stays
    };
    ASSERT_NE(g_World.room.current, nullptr);
    // The cases depend on their order: the last one switches drawing off and expects the colour
    // left by the case before it.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.roomColour);
        g_World.room.current->colour = c.roomColour;
        g_Graphics.displaySwitches.drawEvent = c.drawing;
        Run_DoFrame();
        EXPECT_EQ(g_Graphics.device.sceneDepth, 0) << "the frame ended";
        EXPECT_EQ(ScreenPixel(5, 5), c.expect);
        // The last pixel of the 64 by 48 window, so together with the one near the opposite corner
        // it shows that the clear covers the whole area.
        EXPECT_EQ(ScreenPixel(63, 47), c.expect);
    }
    EXPECT_TRUE(g_Graphics.device.windowShown) << "the first present shows the window";
    ShutdownRunner();
    EXPECT_EQ(g_Graphics.device.device, nullptr);
    EXPECT_EQ(g_Shell.window.mainWindow, nullptr);
    // TearDown still runs after this test, so the graphics globals are put back to their starting
    // state here, where the device is already gone.
    Graphics_ResetState();
    g_GraphicsSlots = GraphicsSlots{};
    CompositionRoot_Install();
}

// With 16 pixel boxes, 7 covers 0 to 15 and 8 covers 8 to 23, so they overlap, while 9 starts at
// 40 and touches neither. Each of the pair gets its own event, numbered by the other's object: 4/1
// for 7 and 4/0 for 8.
TEST_F(FrameOrderTest, CollisionEventsComeAfterTheStepAndBeforeTheEndStep) {
    auto* sprite = new CSprite();
    sprite->frameCount = 1;
    sprite->width = sprite->height = 16;
    sprite->bboxRight = sprite->bboxBottom = 15;
    // Without precise checking the bounding box decides, so the sprite needs no pixel data.
    sprite->precise = false;
    Sprite_Store(0, sprite, "spr_block");
    for (int32_t index : {0, 1}) ObjectTypeTable_Find(index)->sprite = 0;
    ObjectEvents_Set(0, 3, 0, LogEvent<3, 0>);
    ObjectEvents_Set(0, 3, 2, LogEvent<3, 2>);
    ObjectEvents_Set(0, 4, 1, LogEvent<4, 1>);
    ObjectEvents_Set(1, 4, 0, LogEvent<4, 0>);
    AddRoom({{0, 0, 7, 0, nullptr}, {8, 8, 8, 1, nullptr}, {40, 40, 9, 1, nullptr}});
    SetRoomOrder({0});
    Start();
    Run_DoFrame();
    EXPECT_EQ(Log(), "3/0 7\n4/1 7\n4/0 8\n3/2 7\n");
}

// The pointer visits 7, then 8, then leaves and returns. Events 6/50 go to both instances wherever
// the pointer is, while the others need it on the instance or, for 6/10 and 6/11, moving onto or
// off it.
TEST_F(FrameOrderTest, InstanceMouseEventsFireOnlyUnderThePointer) {
    auto* sprite = new CSprite();
    sprite->frameCount = 1;
    sprite->width = sprite->height = 16;
    sprite->bboxRight = sprite->bboxBottom = 15;
    sprite->precise = false;
    Sprite_Store(0, sprite, "spr_pointer");
    ObjectTypeTable_Find(0)->sprite = 0;
    ObjectEvents_Set(0, 6, 0, LogEvent<6, 0>);
    ObjectEvents_Set(0, 6, 3, LogEvent<6, 3>);
    ObjectEvents_Set(0, 6, 4, LogEvent<6, 4>);
    ObjectEvents_Set(0, 6, 7, LogEvent<6, 7>);
    ObjectEvents_Set(0, 6, 10, LogEvent<6, 10>);
    ObjectEvents_Set(0, 6, 11, LogEvent<6, 11>);
    ObjectEvents_Set(0, 6, 50, LogEvent<6, 50>);
    // 7 covers 0..15 and 8 covers 100..115 in both directions.
    AddRoom({{0, 0, 7, 0, nullptr}, {100, 100, 8, 0, nullptr}});
    SetRoomOrder({0});
    IO_Init();
    Start();
    IO_OnMouseMove(3, 4);
    Run_DoFrame();
    // Room and window coordinates agree here, so the positions below can be read directly against
    // the instances' boxes.
    ASSERT_EQ(g_World.run.mouseRoomX, 3);
    ASSERT_EQ(g_World.run.mouseRoomY, 4);
    EXPECT_EQ(Log(), "6/3 7\n6/10 7\n");
    IO_OnMouseDown(1, 105, 106);
    Run_DoFrame();
    EXPECT_EQ(Log(), "6/0 8\n6/50 7\n6/50 8\n6/4 8\n6/10 8\n6/11 7\n");
    // 116 is one past the last column of 8, so the release happens outside and only the leave
    // event remains.
    IO_OnMouseUp(1, 116, 106);
    Run_DoFrame();
    EXPECT_EQ(Log(), "6/11 8\n") << "released and no-button events need the pointer on the instance";
    // 115 is the last pixel of 8 in both directions and still counts as inside.
    IO_OnMouseDown(1, 115, 115);
    Run_DoFrame();
    IO_OnMouseUp(1, 115, 115);
    Run_DoFrame();
    EXPECT_EQ(Log(), "6/0 8\n6/50 7\n6/50 8\n6/4 8\n6/10 8\n6/3 8\n6/7 8\n");
    IO_End();
    g_Shell.input = ShellInputState{};
}

TEST_F(FrameOrderTest, KeyAndGlobalMouseEventsFireFromTheStepsInput) {
    for (int32_t number : {0, 1, 65}) {
        // The number is a template argument and must be known at compile time, so the loop
        // variable has to choose among ready instances of LogEvent.
        ObjectEvents_Set(0, 5, number, number == 0 ? LogEvent<5, 0> : number == 1 ? LogEvent<5, 1> : LogEvent<5, 65>);
        ObjectEvents_Set(0, 9, number, number == 0 ? LogEvent<9, 0> : number == 1 ? LogEvent<9, 1> : LogEvent<9, 65>);
        ObjectEvents_Set(0, 10, number, number == 0 ? LogEvent<10, 0> : number == 1 ? LogEvent<10, 1> : LogEvent<10, 65>);
    }
    ObjectEvents_Set(0, 6, 50, LogEvent<6, 50>);
    ObjectEvents_Set(0, 6, 12, LogEvent<6, 12>);
    ObjectEvents_Set(0, 6, 53, LogEvent<6, 53>);
    ObjectEvents_Set(0, 6, 13, LogEvent<6, 13>);
    ObjectEvents_Set(0, 6, 56, LogEvent<6, 56>);
    ObjectEvents_Set(0, 6, 60, LogEvent<6, 60>);
    AddRoom({{0, 0, 7, 0, nullptr}});
    SetRoomOrder({0});
    IO_Init();
    Start();
    // With no input, the 0 number of each keyboard kind fires, standing for no key held, pressed
    // or released.
    Run_DoFrame();
    EXPECT_EQ(Log(), "5/0 7\n9/0 7\n10/0 7\n");
    // Key, button and wheel change together before one frame, so its log also fixes the order of
    // the passes: keyboard first, then mouse. The 10/0 line remains because nothing has been
    // released yet.
    IO_OnKeyDown(65, false);
    IO_OnMouseDown(1, 3, 4);
    IO_OnWheelUp();
    Run_DoFrame();
    EXPECT_EQ(Log(), "5/65 7\n9/65 7\n5/1 7\n9/1 7\n10/0 7\n6/50 7\n6/12 7\n6/53 7\n6/60 7\n");
    // No new message arrives, so the key and button are merely held: 5/65 and 6/50 repeat, while
    // the pressed events give way to 9/0.
    Run_DoFrame();
    EXPECT_EQ(Log(), "5/65 7\n5/1 7\n9/0 7\n10/0 7\n6/50 7\n") << "pressed and the wheel count once";
    IO_OnKeyUp(65);
    IO_OnMouseUp(1, 3, 4);
    Run_DoFrame();
    EXPECT_EQ(Log(), "10/65 7\n5/0 7\n9/0 7\n10/1 7\n6/13 7\n6/56 7\n");
    // Input state is global and not reset by TearDown, so a test that starts the input also ends
    // it and clears what is left.
    IO_End();
    g_Shell.input = ShellInputState{};
}

// Set by a test: the begin-step event clears key A and the left button before the input passes run.
bool s_frameOrderClearInBeginStep = false;
// Writes nothing to the log, so the test can expect an empty one. Begin step runs before the input
// passes, which makes it the latest point at which clearing affects all of them in the same step.
void BeginStepClearingInput(CInstance*, CInstance*) {
    if (!s_frameOrderClearInBeginStep) return;
    IO_ClearKey(65);
    IO_ClearMouseButton(1, 0);
}

TEST_F(FrameOrderTest, TheInputPassesSeeAKeyOrButtonAnEarlierEventClearedInTheSameStep) {
    ObjectEvents_Set(0, 3, 1, BeginStepClearingInput);
    ObjectEvents_Set(0, 5, 65, LogEvent<5, 65>);
    ObjectEvents_Set(0, 9, 65, LogEvent<9, 65>);
    ObjectEvents_Set(0, 6, 50, LogEvent<6, 50>);
    ObjectEvents_Set(0, 6, 53, LogEvent<6, 53>);
    AddRoom({{0, 0, 7, 0, nullptr}});
    SetRoomOrder({0});
    IO_Init();
    Start();
    Run_DoFrame();
    // The first turn shows that this input does produce the four events; only then does the empty
    // log of the second turn prove that clearing removed them.
    for (bool clear : {false, true}) {
        s_frameOrderClearInBeginStep = clear;
        IO_OnKeyDown(65, false);
        IO_OnMouseDown(1, 3, 4);
        Run_DoFrame();
        EXPECT_EQ(Log(), clear ? "" : "5/65 7\n9/65 7\n6/50 7\n6/53 7\n") << (clear ? "cleared" : "held");
        // The release gets a frame of its own with its log discarded, so the next turn begins with
        // key and button up and its press counts as new.
        IO_OnKeyUp(65);
        IO_OnMouseUp(1, 3, 4);
        Run_DoFrame();
        Log();
    }
    // The flag outlives the test and is put back to its starting value.
    s_frameOrderClearInBeginStep = false;
    IO_End();
    g_Shell.input = ShellInputState{};
}
