// The action built-ins on a room of a built game: motion, alarms, time lines and sprites with and
// without the relative flag, the tests and their instance sets, instance creation, the room order
// questions, score, lives and health with their events, the action particle system's slots and the
// stand-ins for sound, CD audio and dialogs.
#include <cmath>
#include <functional>

#include "assets/particle.h"
#include "assets/sprite.h"
#include "assets/sprite_list.h"
#include "native_events.h"
#include "platform/random.h"
#include "script/code.h"
#include "script/instance_map.h"
#include "script/slots.h"
#include "shell/game_data_fixture.h"
#include "world/action.h"
#include "world/builtins_action.h"
#include "world/instance_geometry.h"
#include "world/run_command.h"
#include "world/step.h"
#include "world/world_state.h"
#include "native_events.h"
#include "support/builtin_family.h"

namespace {

// Object indices in the order the recipe in SetUp lists its objects. Find compares them with
// i_objindex, so a change to that list must be made here too.
constexpr int32_t kMover = 0, kWall = 1, kGhost = 2, kSpawn = 3;

// Gives each test a loaded game whose first room is copied and made current, with the mover as the
// acting instance. Tests run an action through Act or ActReal, then read the instance, the world
// state or the last recorded error, which Reported and ClearError look after.
class ActionGame : public gamedata::LoadTest {
protected:
    // The steps build on each other: the base set-up, the built game, the action family its code
    // names, the load, the sprite, and then the room copy in which the mover is found. An ASSERT
    // that fails leaves the rest undone, and TearDown still runs.
    void SetUp() override {
        LoadTest::SetUp();
        // The mover's step event: action_set_relative(1); action_move_to(10, 0).
        std::string path = gamedata::Build(m_dir, R"({"bytecode_version": 16, "header": {"room_order": [0, 1]},
            "objects": [{"name": "mover", "events": [{"kind": "step", "number": 0, "asm": [
                            "push.i 1", "conv.i.v", "call.i action_set_relative, 1", "popz.v",
                            "push.i 0", "conv.i.v", "push.i 10", "conv.i.v", "call.i action_move_to, 2", "popz.v"]}]},
                        {"name": "wall", "solid": true}, {"name": "ghost"}, {"name": "spawn"}],
            "rooms": [{"name": "first", "width": 400, "height": 300,
                       "instances": [{"x": 100, "y": 100, "object": "mover"}, {"x": 200, "y": 100, "object": "wall"},
                                     {"x": 300, "y": 100, "object": "ghost"}]},
                      {"name": "second"}]})");
        ASSERT_FALSE(path.empty());
        cltest::RegisterBuiltinFamily(BuiltinFamily::kAction);  // the game's code names the actions
        ASSERT_TRUE(Load(path)) << LoadErrorText();
        // One 10 x 10 box sprite for every object, so places can meet.
        auto* sprite = new CSprite();
        // The box's right and bottom edges are the last pixel inside it, so a width of 10 goes
        // with 9. A mover placed at x 200 then meets the wall there, while at x 100 it covers 100
        // to 109 and touches neither wall nor ghost.
        sprite->frameCount = 1;
        sprite->width = sprite->height = 10;
        sprite->bboxRight = sprite->bboxBottom = 9;
        sprite->precise = false;
        ASSERT_TRUE(Sprite_Store(0, sprite, "spr_box"));
        // The bound 4 covers kMover to kSpawn; a fifth object in the recipe needs it raised to
        // have a box as well.
        for (int32_t object = 0; object < 4; ++object) ObjectTypeTable_Find(object)->sprite = 0;
        // The tests move, mark and add instances in this copy, which the fixture owns until
        // TearDown deletes it.
        m_live = new CRoom();
        m_live->CopyFrom(Room_Get(0), true);
        Run_SetCurrentRoom(m_live);
        mover = Find(kMover);
        ASSERT_NE(mover, nullptr);
        // Drops any error that building or loading left behind, so a test that expects none with
        // Reported("") starts from nothing.
        g_Script.errors.Code_ErrorLast = RValueString_ReleaseNull(g_Script.errors.Code_ErrorLast);
    }
    // Undoes SetUp and what the tests changed in global state. It also runs after a SetUp that
    // stopped early, when m_live may still be null, which delete accepts.
    void TearDown() override {
        Code_SetArgumentRelative(0);
        // The current room is unset before the copy is deleted, so the run state does not keep a
        // pointer to a freed room.
        Run_SetCurrentRoom(nullptr);
        delete m_live;
        ParticleSystem_DestroyAll();
        ParticleType_DestroyAll();
        Sprite_Clear();
        World_ResetState();
        // Takes out the message and question handlers a test has put in. The slots in
        // g_ScriptSlots are not reset here, so a test that changes one has to put it back itself.
        g_WorldSlots = WorldSlots{};
        LoadTest::TearDown();
    }

    // Gives the first instance of the object in list order, or null when there is none. An
    // instance marked for destruction is still found while it remains in the active list, which
    // the destruction test relies on.
    CInstance* Find(int32_t object) const {
        for (CInstance* i = m_live->activeInstances.head; i; i = i->next)
            if (i->i_objindex == object) return i;
        return nullptr;
    }
    static RValue Real(double v) {
        RValue r{};
        RValue_InitReal(&r, v);
        return r;
    }
    // Makes a string value that somebody has to free; when it is passed to Act, Act does that
    // after the call.
    static RValue Text(const char* text) {
        RValue r{};
        RValue_MakeString(&r, text);
        return r;
    }
    static RValue Bool(bool v) {
        RValue r{};
        RValue_InitBool(&r, v);
        return r;
    }
    static RValue Int64(int64_t v) {
        RValue r{};
        RValue_InitInt64(&r, v);
        return r;
    }
    // Calls an action as self's event code would, with the relative flag as given.
    RValue Act(const char* name, std::vector<RValue> args, bool relative = false, CInstance* self = nullptr) {
        int32_t id = -1;
        EXPECT_TRUE(Code_Function_Find(name, &id)) << name;
        RValue result{};
        RValue_InitReal(&result, 0.0);
        // An unknown name has already failed the EXPECT above, so the case goes on with a real 0
        // instead of looking up function -1.
        if (id < 0) return result;
        Code_SetArgumentRelative(relative ? 1 : 0);
        // Sets the current built-in by hand before its routine is called directly, so state that
        // refers to the running function names this one.
        g_Script.builtins.CurrentBuiltin = Code_Function_Get(id);
        g_Script.builtins.CurrentBuiltin->routine(result, self ? self : mover, nullptr, static_cast<int32_t>(args.size()),
                                                  args.data());
        // Act frees the arguments it is handed, so callers build them in the call and free none
        // themselves.
        for (RValue& a : args) RValue_Free(&a);
        // Clears the flag again, so a relative call does not carry over into an event or action
        // the test runs next.
        Code_SetArgumentRelative(0);
        return result;
    }
    // Takes plain numbers and insists on a real as the answer. Actions that return nothing pass as
    // well, because Act starts the result as real 0; an answer of another kind, such as a bool,
    // fails here even if its value is right.
    double ActReal(const char* name, std::vector<double> args, bool relative = false) {
        std::vector<RValue> values;
        for (double a : args) values.push_back(Real(a));
        RValue r = Act(name, values, relative);
        EXPECT_EQ(RValue_Kind(&r), VALUE_REAL) << name;
        return r.val.real;
    }
    // Looks for the text anywhere in the last error; an empty text asks the opposite, that no
    // error is recorded. An error stays until it is replaced or cleared, so call ClearError before
    // expecting silence.
    static bool Reported(const std::string& text) {
        const RValueString* last = g_Script.errors.Code_ErrorLast;
        const std::string error = last && last->text ? last->text : "";
        return text.empty() ? error.empty() : error.find(text) != std::string::npos;
    }
    static void ClearError() { g_Script.errors.Code_ErrorLast = RValueString_ReleaseNull(g_Script.errors.Code_ErrorLast); }

    CRoom* m_live = nullptr;
    CInstance* mover = nullptr;
};

// Each row runs one action from the same starting state and reads one field back, so rows do not
// depend on their order. An action that changes several fields has a row for each one checked.
TEST_F(ActionGame, MotionAndStateActionsWithAndWithoutTheRelativeFlag) {
    struct Case {
        const char* name;
        std::vector<double> args;
        bool relative;
        std::function<double(CInstance*)> field;
        double expected;
    };
    auto x = [](CInstance* i) { return static_cast<double>(i->i_x); };
    auto y = [](CInstance* i) { return static_cast<double>(i->i_y); };
    // With the flag, hspeed is 2 + 3 = 5 and friction 0.25 + 0.5 = 0.75. Gravity direction becomes
    // 270 + 90 = 360 and is not wrapped to 0. Alarm 0 starts unset at -1 and counts as 0, so
    // adding 10 gives 10 and not 9, while alarm 1 gives 5 + 10 = 15. Path position would be 0.5 +
    // 0.75 = 1.25 and stops at 1. Motion at 90 degrees points up, so vspeed is -4; added to the
    // start it leaves hspeed at 2.
    const Case cases[] = {
        {"action_move_to", {10, 0}, true, x, 110},
        {"action_move_to", {10, 0}, false, x, 10},
        {"action_move_to", {10, 7}, true, y, 107},
        {"action_move_start", {}, false, x, 100},
        {"action_set_hspeed", {3}, true, [](CInstance* i) { return double(i->i_hspeed); }, 5},
        {"action_set_hspeed", {3}, false, [](CInstance* i) { return double(i->i_hspeed); }, 3},
        {"action_set_vspeed", {-1}, true, [](CInstance* i) { return double(i->i_vspeed); }, -1},
        {"action_reverse_xdir", {}, false, [](CInstance* i) { return double(i->i_hspeed); }, -2},
        {"action_set_friction", {0.5}, true, [](CInstance* i) { return double(i->i_friction); }, 0.75},
        {"action_set_gravity", {90, 1}, true, [](CInstance* i) { return double(i->i_gravitydir); }, 360},
        {"action_set_gravity", {90, 1}, false, [](CInstance* i) { return double(i->i_gravity); }, 1},
        {"action_set_motion", {90, 4}, false, [](CInstance* i) { return double(i->i_vspeed); }, -4},
        {"action_set_motion", {90, 4}, true, [](CInstance* i) { return double(i->i_hspeed); }, 2},
        {"action_set_alarm", {10, 0}, true, [](CInstance* i) { return double(Instance_GetAlarm(i, 0)); }, 10},
        {"action_set_alarm", {10, 1}, true, [](CInstance* i) { return double(Instance_GetAlarm(i, 1)); }, 15},
        {"action_set_alarm", {10, 1}, false, [](CInstance* i) { return double(Instance_GetAlarm(i, 1)); }, 10},
        {"action_set_timeline_speed", {2}, true, [](CInstance* i) { return double(i->i_timelinespeed); }, 3},
        {"action_timeline_set", {4, 0, 1, 1}, false, [](CInstance* i) { return double(i->i_timelinerunning); }, 0},
        {"action_timeline_set", {4, 0, 1, 1}, false, [](CInstance* i) { return double(i->i_timelineloop); }, 1},
        {"action_timeline_set", {4, 5, 0, 0}, false, [](CInstance* i) { return double(i->i_timelinerunning); }, 1},
        {"action_timeline_stop", {}, false, [](CInstance* i) { return double(i->i_timelineposition); }, 0},
        {"action_sprite_transform", {2, 3, 45, 3}, false, [](CInstance* i) { return double(i->i_imagescalex); }, -2},
        {"action_sprite_transform", {2, 3, 45, 2}, false, [](CInstance* i) { return double(i->i_imagescalex); }, 2},
        {"action_sprite_transform", {2, 3, 45, 2}, false, [](CInstance* i) { return double(i->i_imagescaley); }, -3},
        // Setting the sprite starts its frames again; a negative subimage leaves that.
        {"action_sprite_set", {0, -1, 0.25}, false, [](CInstance* i) { return double(i->i_imageindex); }, 0},
        {"action_sprite_set", {0, 2, 0.25}, false, [](CInstance* i) { return double(i->i_imageindex); }, 2},
        {"action_sprite_set", {0, 0, 0.25}, false, [](CInstance* i) { return double(i->i_imagespeed); }, 0.25},
        {"action_path_speed", {2}, true, [](CInstance* i) { return double(i->i_pathspeed); }, 3},
        {"action_path_position", {0.75}, true, [](CInstance* i) { return double(i->i_pathposition); }, 1},
    };
    for (const Case& c : cases) {
        // A known start: at (100, 100) moving right at 2, with one alarm set and a path and time line.
        Instance_SetPosition(mover, 100, 100);
        // The place action_move_start returns to; its row expects x to be 100.
        mover->i_xstart = 100;
        // Clears the motion the row before left, ahead of setting the two components.
        Instance_SetSpeed(mover, 0);
        Instance_SetHspeed(mover, 2);
        Instance_SetVspeed(mover, 0);
        mover->i_friction = 0.25f;
        mover->i_gravitydir = 270;
        Instance_SetAlarm(mover, 0, -1);
        Instance_SetAlarm(mover, 1, 5);
        mover->i_timelinespeed = 1;
        // Anything but 0 will do, so that the reset by action_timeline_stop can be seen.
        mover->i_timelineposition = 8;
        // Frame 1 differs from the 0 and 2 the sprite rows expect, so an action that left the
        // frame alone would fail them.
        mover->i_imageindex = 1;
        Instance_SetImageXScale(mover, 1);
        Instance_SetImageYScale(mover, 1);
        mover->i_pathspeed = 1;
        mover->i_pathposition = 0.5f;
        std::vector<RValue> args;
        for (double a : c.args) args.push_back(Real(a));
        Act(c.name, args, c.relative);
        EXPECT_NEAR(c.field(mover), c.expected, 1e-4) << c.name << (c.relative ? " relative " : " ") << c.args.size();
    }
}

TEST_F(ActionGame, RelativeFlagLastsOneEvent) {
    // The step event sets the flag and moves relative; the flag is gone once the event is over.
    ASSERT_TRUE(PerformEvent_Instance(mover, mover, EVENT_STEP, 0));
    // 100 + 10: the flag set by the first call of the event held for the move after it.
    EXPECT_EQ(mover->i_x, 110.0f);
    // This is the check that the flag ended with the event; the Act call below sets the flag
    // itself and shows the plain move to x 10.
    EXPECT_FALSE(Code_GetArgumentRelative()) << "restored after the event";
    Act("action_move_to", {Real(10), Real(0)});
    EXPECT_EQ(mover->i_x, 10.0f);
}

// The text holds one character per key, and the positions tested fit a numeric keypad read from
// the bottom left, row by row upwards: the first is 225 degrees, the fifth stops, and the eighth
// is 90 degrees.
TEST_F(ActionGame, ActionMoveReadsItsNineKeys) {
    Instance_SetSpeed(mover, 3);
    Act("action_move", {Text("0000"), Real(5)});
    EXPECT_TRUE(Reported("Wrong argument to action_move().")) << "four characters";
    ClearError();
    Act("action_move", {Text("000000000"), Real(5)});
    EXPECT_EQ(mover->i_speed, 3.0f) << "nine zeros change nothing, not even the speed";
    Act("action_move", {Text("000010000"), Real(5)});
    EXPECT_EQ(mover->i_speed, 0.0f) << "the middle key stops";
    EXPECT_EQ(mover->i_direction, 0.0f);
    Act("action_move", {Text("000000010"), Real(4)});
    EXPECT_EQ(mover->i_direction, 90.0f) << "the top middle key is up";
    EXPECT_EQ(mover->i_speed, 4.0f);
    Act("action_move", {Text("100000000"), Real(1)}, true);
    EXPECT_EQ(mover->i_direction, 225.0f);
    // The speed of 4 from the call before plus 1. The direction is not added to: it is the 225 of
    // the pressed key.
    EXPECT_EQ(mover->i_speed, 5.0f) << "relative adds the current speed";
    EXPECT_TRUE(Reported(""));
}

TEST_F(ActionGame, TestsAskTheirOwnInstanceSets) {
    // The wall (solid) is at x 200, the ghost (not solid) at x 300.
    struct Case {
        const char* name;
        std::vector<double> args;
        bool relative;
        double expected;
    };
    // The last argument of action_if_empty and action_if_collision has opposite senses: 0 means
    // solid only for the first and all instances for the second. In action_if_number it picks the
    // comparison: 0 equal, 1 less, 2 greater, so one wall is less than 2 and three instances are
    // more than 2. For alignment, 100 divides by 50 and by 20, but 100 by 64 leaves 36.
    const Case cases[] = {
        {"action_if_empty", {200, 100, 0}, false, 0},     // solid only: the wall
        {"action_if_empty", {300, 100, 0}, false, 1},     // the ghost is not solid
        {"action_if_empty", {300, 100, 1}, false, 0},     // all instances
        {"action_if_collision", {300, 100, 0}, false, 1},  // all instances
        {"action_if_collision", {300, 100, 1}, false, 0},  // solid only
        {"action_if_collision", {100, 0, 1}, true, 1},     // 100 + 100: the wall
        {"action_if_object", {kGhost, 300, 100}, false, 1},
        {"action_if_object", {kGhost, 200, 100}, false, 0},
        {"action_if_object", {-1, 100, 100}, false, 0},    // self finds nothing
        {"action_if_object", {kWall, 100, 0}, true, 1},
        {"action_if_number", {kWall, 1, 0}, false, 1},
        {"action_if_number", {kWall, 2, 1}, false, 1},
        {"action_if_number", {-3, 2, 2}, false, 1},        // three instances in all
        {"action_if_number", {-1, 0, 0}, false, 1},        // self counts nothing
        {"action_if_previous_room", {}, false, 0},         // room 0 comes first
        {"action_if_next_room", {}, false, 1},
        {"action_if_aligned", {50, 20}, false, 1},
        {"action_if_aligned", {64, 0}, false, 0},
        {"action_if_dice", {1}, false, 1},
        {"action_if_dice", {0.5}, false, 1},
        {"action_if_sound", {0}, false, 0},
        {"action_if_mouse", {1}, false, 0},
        {"action_if_mouse", {0}, false, 1},  // no last button
        {"action_cd_present", {}, false, 0},
        {"action_cd_playing", {}, false, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ActReal(c.name, c.args, c.relative), c.expected) << c.name << " " << (c.args.empty() ? 0 : c.args[0]);
    }
    EXPECT_EQ(mover->i_x, 100.0f) << "the place tests put self back";
}

TEST_F(ActionGame, DiceKeepTheirOdds) {
    // A draw of 0 .. 1999 at most 1000: 1001 in 2000.
    Random_Seed(12345);
    int hits = 0;
    constexpr int kDraws = 40000;
    for (int i = 0; i < kDraws; ++i) hits += ActReal("action_if_dice", {2}) == 1 ? 1 : 0;
    // With 40000 draws the standard deviation of the share is about 0.0025, so 0.01 leaves four of
    // them on either side.
    EXPECT_NEAR(hits / double(kDraws), 1001.0 / 2000.0, 0.01);
    hits = 0;
    for (int i = 0; i < kDraws; ++i) hits += ActReal("action_if_dice", {4}) == 1 ? 1 : 0;
    // Four sides widen the range to 0 .. 3999 and keep the bound of 1000, which gives 1001 in
    // 4000. By the same rule one side draws 0 .. 999, a hit each time, as the table of tests above
    // expects.
    EXPECT_NEAR(hits / double(kDraws), 1001.0 / 4000.0, 0.01);
}

TEST_F(ActionGame, VariableComparison) {
    struct Case {
        RValue a, b;
        double operation;
        double expected;
        bool error;
    };
    // The operations are 0 equal, 1 less, 2 greater, 3 less or equal and 4 greater or equal; 9 is
    // none of these and still gives 1 for equal values. A row with an error also expects the
    // answer 0.
    Case cases[] = {
        {Real(1), Real(2), 1, 1, false}, {Real(1), Real(2), 2, 0, false}, {Real(2), Real(2), 3, 1, false},
        {Real(2), Real(2), 4, 1, false}, {Real(2), Real(2), 9, 1, false}, {Text("a"), Text("b"), 1, 1, false},
        {Text("b"), Text("a"), 2, 1, false}, {Text("a"), Text("a"), 0, 1, false}, {Text("a"), Real(1), 0, 0, true},
        // Numbers of different kinds do not compare either; numbers of one kind compare by their difference.
        {Bool(true), Real(1), 0, 0, true},  {Real(1), Bool(true), 0, 0, true},   {Int64(1), Real(1), 0, 0, true},
        {Real(0), Int64(1), 1, 0, true},    {Bool(true), Int64(1), 0, 0, true},  {Bool(true), Bool(true), 0, 1, false},
        {Bool(false), Bool(true), 1, 1, false}, {Int64(3), Int64(2), 2, 1, false}, {Int64(2), Int64(2), 0, 1, false},
    };
    for (Case& c : cases) {
        // The error of one row would otherwise still be there for the next and fail those that
        // expect none.
        ClearError();
        RValue r = Act("action_if_variable", {c.a, c.b, Real(c.operation)});
        EXPECT_EQ(r.val.real, c.expected) << c.operation;
        // Compares in both directions: a missing error fails the row as much as an unexpected one.
        EXPECT_EQ(Reported("Cannot compare arguments."), c.error) << c.operation;
    }
}

TEST_F(ActionGame, InstanceCreationAndDestruction) {
    // Later counts are taken relative to this one, so they do not depend on how many instances the
    // room starts with.
    const int32_t before = InstanceIdMap_Count();
    Act("action_create_object", {Real(kSpawn), Real(5), Real(6)}, true);
    CInstance* spawned = Find(kSpawn);
    ASSERT_NE(spawned, nullptr);
    EXPECT_EQ(spawned->i_x, 105.0f);
    EXPECT_EQ(spawned->i_y, 106.0f);
    EXPECT_TRUE(spawned->createEventDone);
    Act("action_create_object", {Real(42), Real(0), Real(0)});
    EXPECT_TRUE(Reported("Creating instance for non-existing object: 42"));
    ClearError();
    Act("action_create_object_random", {Real(40), Real(41), Real(42), Real(43), Real(0), Real(0)});
    EXPECT_TRUE(Reported("")) << "four missing objects: nothing, not even an error";
    // Only the spawn was added: neither the refused object 42 nor the draw among four missing
    // objects made an instance.
    EXPECT_EQ(InstanceIdMap_Count(), before + 1);
    Act("action_create_object_random", {Real(40), Real(kGhost), Real(42), Real(43), Real(1), Real(2)});
    EXPECT_EQ(InstanceIdMap_Count(), before + 2) << "only the existing object can be drawn";

    // Speed and direction are in place before the create event runs.
    static float seenSpeed = -1;
    // The handler is a lambda without captures, so it reports through a static. The starting value
    // of -1 tells an event that did not run from one that saw speed 0.
    ObjectEvents_Set(kSpawn, EVENT_CREATE, 0, [](CInstance* self, CInstance*) { seenSpeed = self->i_speed; });
    Act("action_create_object_motion", {Real(kSpawn), Real(0), Real(0), Real(7), Real(180)});
    EXPECT_EQ(seenSpeed, 7.0f);

    Act("action_kill_position", {Real(300), Real(100)});
    // There are two ghosts by now, the room's own at (300, 100) and the one drawn at (1, 2). The
    // check needs Find to meet the room's own first in the list.
    EXPECT_TRUE(Find(kGhost)->i_marked) << "the ghost was at that point";
    Act("action_kill_object", {});
    EXPECT_TRUE(mover->i_marked);
}

TEST_F(ActionGame, LivesAndHealthFireTheirEventsOnceOnTheWayDown) {
    static int livesEvents, healthEvents;
    // The counters are static for the handlers' sake, so they are set to 0 here for a test that is
    // run again in the same process.
    livesEvents = healthEvents = 0;
    // The handlers sit on the wall while the mover acts, which shows that the events reach other
    // instances. The room has one wall, so each firing counts once.
    ObjectEvents_Set(kWall, EVENT_OTHER, 6, [](CInstance*, CInstance*) { livesEvents++; });
    ObjectEvents_Set(kWall, EVENT_OTHER, 9, [](CInstance*, CInstance*) { healthEvents++; });
    g_World.variables.lives = 3;
    ActReal("action_set_life", {0});
    // From 0 to 0 is not a fall, so the count below stays at the 1 from the step 3 to 0.
    ActReal("action_set_life", {0});
    EXPECT_EQ(livesEvents, 1);
    ActReal("action_set_life", {2}, true);
    EXPECT_EQ(g_World.variables.lives, 2);
    EXPECT_EQ(ActReal("action_if_life", {3, 1}), 1);
    EXPECT_EQ(ActReal("action_if_life", {2, 0}), 1);

    g_World.variables.health = 5;
    ActReal("action_set_health", {-5}, true);
    EXPECT_EQ(g_World.variables.health, 0.0);
    EXPECT_EQ(healthEvents, 1);
    ActReal("action_set_health", {-5});
    EXPECT_EQ(healthEvents, 1) << "from 0 down is not a fall from above 0";
    // Health is now -5, below 0: it is not held at 0.
    EXPECT_EQ(ActReal("action_if_health", {0, 1}), 1);

    ActReal("action_set_score", {10});
    ActReal("action_set_score", {5}, true);
    EXPECT_EQ(g_World.variables.score, 15);
    EXPECT_EQ(ActReal("action_if_score", {20, 1}), 1);
    EXPECT_EQ(ActReal("action_if_score", {15, 0.4}), 1) << "the operation rounds: equal";
    EXPECT_EQ(ActReal("action_if_score", {14, 1.6}), 1) << "the operation rounds: above";

    // Three pairs of a show flag and a caption, for score, lives and health in that order.
    Act("action_set_caption", {Real(0), Text("S:"), Real(1), Text("L:"), Real(1), Text("H:")});
    EXPECT_FALSE(g_World.variables.showScore);
    EXPECT_TRUE(g_World.variables.showLives);
    EXPECT_STREQ(g_World.variables.captionLives->text, "L:");
    EXPECT_TRUE(g_World.variables.captionSettings);
}

TEST_F(ActionGame, ParticleSlotsAreCheckedAndMadeOnDemand) {
    const int32_t type0 = ParticleType_Create();
    ASSERT_EQ(type0, 0);
    // Before the system is made every slot holds 0, so slot 3 is particle type 0.
    ActReal("action_parttype_life", {3, 10, 20});
    EXPECT_EQ(ParticleType_Get(0)->lifeMin, 10);
    EXPECT_EQ(ParticleType_Get(0)->lifeMax, 20);
    EXPECT_GE(g_World.actions.particleSystem, 0) << "the system was made";

    ActReal("action_partsyst_create", {-5});
    // Making the system turns every slot from 0 to -1, the mark of an empty slot. That is why the
    // burst below finds no emitter in slot 2.
    for (int32_t i = 0; i < kActionParticleSlots; ++i) EXPECT_EQ(g_World.actions.particleTypes[i], -1);
    ActReal("action_partemit_burst", {2, 0, 10});
    EXPECT_TRUE(Reported("The particle emitter must first be created."));
    ClearError();
    ActReal("action_parttype_create_old", {1, 0, 1, 2, 255, 65280});
    // Type 0 was made at the start of the test, so a new type has an id of 1 or more.
    EXPECT_GE(g_World.actions.particleTypes[1], 1) << "a new type in slot 1";
    ActReal("action_partemit_create", {2, 0, 0, 10, 0, 10});
    EXPECT_GE(g_World.actions.particleEmitters[2], 0);
    ActReal("action_partemit_burst", {2, 1, 25});
    // The 25 particles are there straight after the call, without a step in between.
    EXPECT_EQ(ParticleSystem_ParticleCount(g_World.actions.particleSystem), 25);
    ActReal("action_partsyst_clear", {});
    EXPECT_EQ(ParticleSystem_ParticleCount(g_World.actions.particleSystem), 0);

    // Slot numbers outside 0..15 are refused, never written.
    struct Case {
        const char* name;
        std::vector<double> args;
    };
    // The rows try both sides of the range, 16 and -1, and also the second slot an action takes:
    // in the burst, emitter slot 2 is good and type slot 16 is refused.
    const Case bad[] = {
        {"action_parttype_life", {16, 1, 2}},         {"action_parttype_life", {-1, 1, 2}},
        {"action_parttype_secondary", {0, 99, 1, 0, 1}}, {"action_partemit_create", {16, 0, 0, 1, 0, 1}},
        {"action_partemit_destroy", {-7}},           {"action_partemit_burst", {2, 16, 5}},
        {"action_partemit_stream", {200000, 0, 5}},
    };
    for (const Case& c : bad) {
        ClearError();
        ActReal(c.name, c.args);
        EXPECT_TRUE(Reported("does not exist (slots are 0 to 15)")) << c.name;
    }
    ActReal("action_partsyst_destroy", {});
    EXPECT_EQ(g_World.actions.particleSystem, -1);
}

// Making the action system again empties the same system (its emitters go, its depth is the new one) and
// forgets every slot; the type actions set the parts the action names and leave the rest at their defaults.
TEST_F(ActionGame, MakingTheActionSystemAgainStartsItAfreshAndTypesTakeTheirParts) {
    ActReal("action_partsyst_create", {7});
    const int32_t system = g_World.actions.particleSystem;
    ActReal("action_partemit_create", {0, 1, 1, 2, 3, 4});
    const CParticleSystem* made = ParticleSystem_Get(system);
    ASSERT_NE(made, nullptr);
    // The slot holds an index into the system's emitters. The reference is read before the system
    // is made again, since that empties the emitters.
    const CParticleEmitter& region = made->emitters[static_cast<size_t>(g_World.actions.particleEmitters[0])];
    EXPECT_EQ(std::vector<float>({region.xMin, region.xMax, region.yMin, region.yMax}), std::vector<float>({1, 2, 3, 4}));
    EXPECT_EQ(region.shape, 1);
    EXPECT_EQ(region.distribution, 0);

    ActReal("action_partsyst_create", {3});
    // Has to hold for the checks that follow, which go on reading through the pointer taken before
    // the second call.
    EXPECT_EQ(g_World.actions.particleSystem, system) << "the same system, emptied";
    EXPECT_EQ(made->depth, 3);
    for (const CParticleEmitter& e : made->emitters) EXPECT_FALSE(e.inUse);
    EXPECT_EQ(g_World.actions.particleEmitters[0], -1);

    ActReal("action_parttype_create", {2, 1, 0, 1, 2, 0.5});
    ActReal("action_parttype_speed", {2, 1, 2, 30, 40, 0.5});
    // Slot 5 with 3 particles for each step, then slot 2 with 4 at death. Slot 2 is the type being
    // set, so its death type is its own id.
    ActReal("action_parttype_secondary", {2, 5, 3, 2, 4});
    const CParticleType* type = ParticleType_Get(g_World.actions.particleTypes[2]);
    ASSERT_NE(type, nullptr);
    EXPECT_EQ(type->sprite, 0);
    EXPECT_TRUE(type->animate);
    EXPECT_FALSE(type->stretch);
    EXPECT_FALSE(type->randomFrame);
    EXPECT_EQ(std::vector<float>({type->sizeMin, type->sizeMax, type->sizeIncrease, type->sizeWiggle}),
              std::vector<float>({1, 2, 0.5f, 0}));
    EXPECT_EQ(std::vector<float>({type->speedMin, type->speedMax, type->speedIncrease, type->speedWiggle}),
              std::vector<float>({1, 2, -0.5f, 0})) << "friction slows";
    EXPECT_EQ(std::vector<float>({type->directionMin, type->directionMax, type->directionIncrease, type->directionWiggle}),
              std::vector<float>({30, 40, 0, 0}));
    EXPECT_EQ(type->stepType, -1) << "an empty slot is passed as it is";
    EXPECT_EQ(type->stepNumber, 3);
    EXPECT_EQ(type->deathType, g_World.actions.particleTypes[2]);
    EXPECT_EQ(type->deathNumber, 4);

    // A destroyed emitter's slot keeps its id: the next burst through it makes nothing and reports nothing.
    ActReal("action_partemit_create", {1, 0, 0, 10, 0, 10});
    const int32_t emitter = g_World.actions.particleEmitters[1];
    ActReal("action_partemit_destroy", {1});
    EXPECT_EQ(g_World.actions.particleEmitters[1], emitter);
    ClearError();
    ActReal("action_partemit_burst", {1, 2, 5});
    EXPECT_EQ(ParticleSystem_ParticleCount(system), 0);
    EXPECT_TRUE(Reported(""));
}

TEST_F(ActionGame, DialogsGoThroughTheirSlotsAndMissingSoundsAreReported) {
    Act("action_sound", {Real(3), Real(0)});
    EXPECT_TRUE(Reported("Trying to play non-existing sound.")) << "a game without sounds";
    ClearError();

    static std::string shown;
    static int cleared = 0;
    g_WorldSlots.showMessage = [](const char* text) { shown = text; };
    g_WorldSlots.showQuestion = [](const char* text) {
        shown = text;
        return true;
    };
    // Kept and put back by the test, because TearDown resets g_WorldSlots but not this slot.
    const auto ioClear = g_ScriptSlots.ioClear;
    g_ScriptSlots.ioClear = [] { cleared++; };
    Act("action_message", {Text("one#two")});
    EXPECT_EQ(shown, "one\ntwo");
    EXPECT_EQ(ActReal("action_if_question", {}), 1);
    g_ScriptSlots.ioClear = ioClear;
    EXPECT_EQ(cleared, 2) << "both clear the input afterwards";

    Act("action_replace_sprite", {Real(9), Text("missing.png"), Real(1)});
    // The resource is checked before the file: the same missing file gives the file error below
    // once sprite 0, which exists, is named. No clearing is needed between these calls, as each
    // error replaces the last.
    EXPECT_TRUE(Reported("Trying to replace non-existing resource."));
    Act("action_replace_sprite", {Real(0), Text("missing.png"), Real(1)});
    EXPECT_TRUE(Reported("File does not exist."));
    Act("action_snapshot", {Text("")});
    EXPECT_TRUE(Reported("Trying to save screen to empty image file name."));
}

TEST_F(ActionGame, RoomActionsSetThePendingRoom) {
    Act("action_next_room", {});
    // The action asks for a room and does not switch to it. Room 1 follows room 0 in the recipe's
    // room order, and the request below replaces this one.
    EXPECT_EQ(g_Script.run.PendingRoom, 1);
    Act("action_another_room", {Real(0)});
    EXPECT_EQ(g_Script.run.PendingRoom, 0);
}

}  // namespace
