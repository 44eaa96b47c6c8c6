// Events performed through the interpreter: the event context and argument_relative around each event,
// the nesting limit, the pending-room gate, the walk over the room's instances, invalid event arguments and
// the readable event names.
#include <gtest/gtest.h>

#include "event_game_fixture.h"

namespace {

using eventgame::Recording;
using eventgame::Records;
using eventgame::Tags;

// Performs events on small objects built for each test and checks what their event code recorded
// while it ran: self, other, kind, number, holding object, nesting depth and argument_relative.
// The fixture loads four code entries and makes a room; a test then ties the codes to objects with
// Event, adds instances, performs an event and compares Records() or Tags(). Everything runs on
// the global g_Script and g_World, so a pending room, an error flag or old records left by one
// step carry over into the next until the test resets them. The event names need no objects and
// are checked from a plain table.
class EventsDispatchTest : public eventgame::EventGameTest {
protected:
    void SetUp() override {
        EventGameTest::SetUp();
        // recurse: performs its own step event 3 (kind and number alike, so argument order cannot matter).
        // goto: asks for a room change.
        LoadCodes(R"([{"name": "code_a", "asm": )" + Recording(1) + R"(},
                      {"name": "code_b", "asm": )" + Recording(2) + R"(},
                      {"name": "recurse", "asm": )" +
                  Recording(3, R"("push.i 3", "conv.i.v", "push.i 3", "conv.i.v", "call.i event_perform, 2", "popz.v")") +
                  R"(},
                      {"name": "goto", "asm": )" +
                  Recording(4, R"("push.i 2", "conv.i.v", "call.i test_goto, 1", "popz.v")") + "}]");
        // The room gets no instances of its own, so the records of a walk over it come only from
        // those a test adds.
        MakeRoom({});
    }
};

// Object 1 has no events of its own and object 0 as its parent, so the event found for it belongs
// to object 0. The test looks at the context twice: inside the event through the record, and
// afterwards through the globals.
TEST_F(EventsDispatchTest, ContextAndArgumentRelativeAreSetAndRestored) {
    Object(0);
    Object(1, 0);
    Event(0, 4, 1, "code_a");  // a collision with object 1, inherited by object 1
    CInstance* self = AddInstance(100001, 1);
    CInstance* other = AddInstance(100002, 0);
    // Three different values that this event would not set itself: a field that is left changed,
    // reset to a default or swapped with another shows up in the checks after the call.
    g_Script.run.eventType = -7;
    g_Script.run.eventNumber = -8;
    g_Script.run.eventObject = -9;
    // Set before the call so that both halves are visible: the event must see it cleared, and the
    // caller must find it set again.
    Code_SetArgumentRelative(1);
    EXPECT_TRUE(PerformEvent_Instance(self, other, 4, 1));
    ASSERT_EQ(Records().size(), 1u);
    const eventgame::Recorded& r = Records()[0];
    EXPECT_EQ(r.self, self);
    EXPECT_EQ(r.other, other);
    EXPECT_EQ(r.type, 4);
    EXPECT_EQ(r.number, 1);
    EXPECT_EQ(r.object, 0) << "an inherited event runs in its holder's name";
    EXPECT_EQ(r.depth, 1);
    EXPECT_FALSE(r.relative) << "every event starts with argument_relative cleared";
    EXPECT_TRUE(Code_GetArgumentRelative());
    EXPECT_EQ(g_Script.run.eventType, -7);
    EXPECT_EQ(g_Script.run.eventNumber, -8);
    EXPECT_EQ(g_Script.run.eventObject, -9);
    EXPECT_EQ(g_World.objects.eventDepth, 0);

    // No event: false and nothing touched; an absent object likewise.
    EXPECT_FALSE(PerformEvent_Instance(self, other, 3, 0));
    // Object 55 was never made; the two instances are valid, so only the object lookup can fail
    // here.
    EXPECT_FALSE(PerformEvent(self, other, 55, 4, 1));
    EXPECT_FALSE(PerformEvent_Instance(nullptr, other, 4, 1));
    EXPECT_EQ(Records().size(), 1u);
}

// Each level records itself before it performs the event again, so the records run from depth 1
// down to the limit. The call that would go one deeper raises the error and adds no record, and
// the outermost call still returns true because its own event did run.
TEST_F(EventsDispatchTest, NestingStopsAtTheLimitWithAFatalError) {
    Object(0);
    Event(0, 3, 3, "recurse");
    CInstance* self = AddInstance(100001, 0);
    EXPECT_TRUE(PerformEvent_Instance(self, self, 3, 3));
    ASSERT_EQ(Records().size(), static_cast<size_t>(kEventNestingLimit));
    EXPECT_EQ(Records().back().depth, kEventNestingLimit);
    EXPECT_NE(LastError().find("PerformEvent recursion depth failure - check for infinite loops, check objects for parenting"),
              std::string::npos)
        << LastError();
    EXPECT_EQ(g_Script.run.PendingRoom, -400) << "the error is fatal";
    // The depth counter has to be back at 0 after the error too; a leftover count would bring
    // later events closer to the limit.
    EXPECT_EQ(g_World.objects.eventDepth, 0);
}

// With a room pending, PerformEvent_Instance and PerformEvent_Object run only some kinds, and
// those only if the instance or the room is persistent. PerformEvent itself does not ask.
TEST_F(EventsDispatchTest, PendingRoomGate) {
    Object(0);
    for (int32_t kind : {0, 1, 2, 3, 7, 8}) Event(0, kind, 0, "code_a");
    CInstance* self = AddInstance(100001, 0);
    struct Case {
        bool selfPersistent, roomPersistent;
    };
    for (const Case& c : {Case{false, false}, Case{true, false}, Case{false, true}}) {
        self->i_persistent = c.selfPersistent;
        m_room->persistent = c.roomPersistent;
        for (int32_t kind : {0, 1, 2, 3, 7, 8}) {
            SCOPED_TRACE(testing::Message() << "self " << c.selfPersistent << " room " << c.roomPersistent << " kind " << kind);
            // These are the kinds that persistence lets through; 3 and 8 are held back whatever
            // the flags say. With a persistent self, kind 7 runs and kind 3 does not.
            const bool gated = kind == 0 || kind == 1 || kind == 2 || kind == 7;
            const bool runs = (c.selfPersistent || c.roomPersistent) && gated;
            // Set anew for each kind, since the end of the loop body clears it to show the same
            // event running without a pending room.
            g_Script.run.PendingRoom = 3;
            Records().clear();
            EXPECT_EQ(PerformEvent_Instance(self, self, kind, 0), runs);
            EXPECT_EQ(PerformEvent_Object(self, self, 0, kind, 0), runs);
            EXPECT_TRUE(PerformEvent(self, self, 0, kind, 0)) << "the gate sits in front of PerformEvent";
            // Three records when the gate opens, one for each call above; otherwise just the one
            // from PerformEvent.
            EXPECT_EQ(Records().size(), runs ? 3u : 1u);
            g_Script.run.PendingRoom = -1;
            EXPECT_TRUE(PerformEvent_Instance(self, self, kind, 0)) << "without a pending room everything runs";
        }
    }
}

// Lower depth goes first: the instance at -10 runs before the one at 10, although it was added and
// inserted later.
TEST_F(EventsDispatchTest, PerformAllWalksTheRoomInDepthOrder) {
    Object(0);
    Event(0, 3, 0, "code_a");
    Event(0, 7, 10, "code_a");
    CInstance* back = AddInstance(100001, 0);
    back->i_depth = 10;
    CInstance* front = AddInstance(100002, 0);
    front->i_depth = -10;
    InstanceList& list = m_room->activeInstances;
    // The depths were set after the instances had joined the list, so its order does not reflect
    // them. The list is emptied, and the links of both instances are cleared, before they are
    // sorted in again; stale links would tie them to the old order.
    list = InstanceList{};
    for (CInstance* i : {back, front}) {
        i->SetNext(nullptr);
        i->SetPrevious(nullptr);
        InstanceList_InsertByDepth(&list, i);
    }
    CInstance* marked = AddInstance(100003, 0);
    marked->i_marked = true;
    CInstance* deactivated = AddInstance(100004, 0);
    deactivated->i_deactivated = true;

    PerformEvent_All(3, 0);
    ASSERT_EQ(Records().size(), 2u) << "marked and deactivated instances are skipped";
    EXPECT_EQ(Records()[0].self, front);
    // In a walk over the room an instance is its own other.
    EXPECT_EQ(Records()[0].other, front);
    EXPECT_EQ(Records()[1].self, back);

    Records().clear();
    g_World.room.current = nullptr;
    PerformEvent_All(3, 0);
    // The room is put back before the second half, so that there only the pending room can stop
    // the walk.
    g_World.room.current = m_room;
    // Room 0 counts as pending; -1 is the value for none. Kind 7 could still run for a persistent
    // instance, but nothing here is made persistent.
    g_Script.run.PendingRoom = 0;
    PerformEvent_All(7, 10);
    EXPECT_TRUE(Records().empty()) << "nothing without a room or while a room change is pending";
}

// The first instance's code asks for room 2 in the middle of the walk, and the gate then applies
// to each instance after it. Of the two that follow, one is persistent, which matters for kind 7
// but not for kind 3.
TEST_F(EventsDispatchTest, ARoomChangeInTheWalkStopsLaterInstances) {
    Object(0);
    Object(1);
    Event(0, 3, 0, "goto");
    Event(0, 7, 10, "goto");
    Event(1, 3, 0, "code_b");
    Event(1, 7, 10, "code_b");
    CInstance* first = AddInstance(100001, 0);
    CInstance* plain = AddInstance(100002, 1);
    CInstance* persistent = AddInstance(100003, 1);
    persistent->i_persistent = true;
    // The walk has to reach the instance with the goto code first, or the others would run before
    // any room is pending.
    ASSERT_EQ(m_room->activeInstances.head, first);

    PerformEvent_All(3, 0);
    EXPECT_EQ(Tags(), (std::vector<int32_t>{4})) << "no step events after room_goto";
    EXPECT_EQ(g_Script.run.PendingRoom, 2);

    // Without this the first instance, which is not persistent, would itself be held back in the
    // second walk and tag 4 would be absent.
    g_Script.run.PendingRoom = -1;
    Records().clear();
    PerformEvent_All(7, 10);
    ASSERT_EQ(Tags(), (std::vector<int32_t>{4, 2})) << "other events still run for persistent instances";
    EXPECT_EQ(Records()[1].self, persistent);
    (void)plain;
}

TEST_F(EventsDispatchTest, InvalidEventArgumentsAreFatal) {
    CObject* object = Object(0);
    CInstance* self = AddInstance(100001, 0);
    struct Case {
        int32_t kind, number;
    };
    // A fatal error ends the game once; each check starts from a game that had none.
    auto fresh = [] {
        g_Script.run.PendingRoom = -1;
        g_Script.errors.errorOccurred = false;
        g_Script.errors.errorsFinal = false;
    };
    // Two kinds out of range and one negative number with a valid kind, so both arguments are seen
    // to be checked.
    for (const Case& c : {Case{12, 0}, Case{-1, 0}, Case{3, -1}}) {
        SCOPED_TRACE(testing::Message() << c.kind << ", " << c.number);
        fresh();
        EXPECT_FALSE(PerformEvent_Instance(self, self, c.kind, c.number));
        EXPECT_NE(LastError().find("Invalid event argument"), std::string::npos) << LastError();
        EXPECT_EQ(g_Script.run.PendingRoom, -400);
        // Cleared again so that the -400 expected below comes from GetEvent and not from the call
        // before it.
        fresh();
        EXPECT_EQ(object->GetEvent(c.kind, c.number), nullptr);
        EXPECT_EQ(g_Script.run.PendingRoom, -400);
    }
    g_Script.run.PendingRoom = -1;
    EXPECT_FALSE(object->HasEvent(12, 0)) << "HasEvent does not check";
    EXPECT_EQ(g_Script.run.PendingRoom, -1);
}

TEST(EventNames, LongAndShortForms) {
    struct Case {
        int32_t kind, number;
        const char* name;
        const char* shortName;
    };
    // The long form of a step event begins with a space and ends in the bare number, while the
    // short form names the step. Kind 4 shares that long text. Some numbers are offsets into a
    // group: 25 in kind 7 is User Defined 15, and 47 is Outside View 7. Gaps such as 20 in kind 6
    // or 59 in kind 7 give <unknown>, and a kind without names gives <Unknown Event>.
    const Case cases[] = {
        {0, 0, "Create Event", "Create"},
        {1, 0, "Destroy Event", "Destroy"},
        {2, 11, "Alarm Event for alarm 11", "Alarm 11"},
        {3, 0, " Step Event0", "Step"},
        {3, 1, " Step Event1", "BeginStep"},
        {3, 2, " Step Event2", "EndStep"},
        {4, 77, " Step Event<undefined>", "<undefined>"},
        {5, 0, "Keyboard Event for <no key> Key", "<no key>"},
        {5, 65, "Keyboard Event for A-key Key", "A-key"},
        {5, 50, "Keyboard Event for 2-key Key", "2-key"},
        {5, 99, "Keyboard Event for Keypad-3 Key", "Keypad-3"},
        {5, 123, "Keyboard Event for F12 Key", "F12"},
        {5, 106, "Keyboard Event for Keypad * Key", "Keypad *"},
        {5, 200, "Keyboard Event for <unknown> Key", "<unknown>"},
        {9, 37, "Key Press Event for <Left> Key", "press <Left>"},
        {10, 13, "Key Release Event for <Enter> Key", "release <Enter>"},
        {6, 0, "Mouse Event for Left Button", "Left Button"},
        {6, 11, "Mouse Event for Mouse Leave", "Mouse Leave"},
        {6, 17, "Mouse Event for Joystick 1 Right", "Joystick 1 Right"},
        {6, 21, "Mouse Event for Joystick 1 Button 1", "Joystick 1 Button 1"},
        {6, 28, "Mouse Event for Joystick 1 Button 8", "Joystick 1 Button 8"},
        {6, 34, "Mouse Event for Joystick 2 Down", "Joystick 2 Down"},
        {6, 43, "Mouse Event for Joystick 2 Button 8", "Joystick 2 Button 8"},
        {6, 20, "Mouse Event for <unknown>", "<unknown>"},
        {6, 58, "Mouse Event for Glob Middle Released", "Glob Middle Released"},
        {6, 61, "Mouse Event for Mouse Wheel Down", "Mouse Wheel Down"},
        {7, 2, "Other Event: Game Start", "Game Start"},
        {7, 25, "Other Event: User Defined 15", "User Defined 15"},
        {7, 30, "Other Event: Close Button", "Close Button"},
        {7, 47, "Other Event: Outside View 7", "Outside View 7"},
        {7, 50, "Other Event: Boundary View 0", "Boundary View 0"},
        {7, 58, "Other Event: Animation Update", "Animation Update"},
        {7, 59, "Other Event: <unknown>", "<unknown>"},
        {7, 62, "Async Event: HTTP", "HTTP"},
        {7, 64, "Async Event: <unknown>", "<unknown>"},
        {7, 75, "Async Event: System Event", "System Event"},
        {8, 0, "Draw Event", "Draw"},
        {11, 0, "<Unknown Event>", "<Unknown Event>"},
        {100000, 5, "<Unknown Event>", "<Unknown Event>"},
    };
    for (const Case& c : cases) {
        // Made into a std::string so that the characters are compared and not the pointers.
        EXPECT_EQ(std::string(Event_GetName(c.kind, c.number)), c.name) << c.kind << ", " << c.number;
        EXPECT_EQ(std::string(Event_GetShortName(c.kind, c.number)), c.shortName) << c.kind << ", " << c.number;
    }
    // The error report's header reads the names through the script layer's slot.
    CompositionRoot_Install();
    EXPECT_STREQ(g_ScriptSlots.eventName(2, 3), "Alarm Event for alarm 3");
}

}  // namespace
