// The joystick pass of the step: a virtual joystick's stick and buttons fire the joystick events of
// every instance that has them, on every step while they are held.
#include <gtest/gtest.h>

#include <SDL.h>

#include <string>
#include <utility>

#include "script/instance_map.h"
#include "shell/game_data_fixture.h"
#include "shell/gamepad.h"
#include "shell/room_switch.h"
#include "shell/shell_state.h"
#include "shell/startup.h"
#include "support/capture_console.h"
#include "world/room.h"
#include "world/world_state.h"
#include "../world/native_events.h"

namespace {

std::string s_fired;

template <int Number>
void Fired(CInstance*, CInstance*) {
    s_fired += std::to_string(Number) + " ";
}

template <int... Numbers>
void GiveEvents(std::integer_sequence<int, Numbers...>) {
    (ObjectEvents_Set(0, kEventMouse, 16 + Numbers, Fired<16 + Numbers>), ...);
}

class JoystickEvents : public gamedata::LoadTest {
protected:
    void SetUp() override {
        LoadTest::SetUp();
        g_Platform.switches.headless = false;
        ASSERT_TRUE(BuildAndLoad(R"({"bytecode_version": 16, "header": {"room_order": [0]}})")) << LoadErrorText();
        Room_Init();
        ObjectTypeTable_Insert(0, new CObject(0));
        GiveEvents(std::make_integer_sequence<int, 28>());  // 16..43: both joysticks
        CRoom* room = Room_Get(Room_Add());
        room->hasDefinitions = room->instanceMarker = true;
        room->instanceDefinitions.push_back({0, 0, 0, 7, -1, 1.0f, 1.0f, 0xFFFFFFFFu, 0.0f});
        g_World.room.order = {0};
        g_Shell.run = ShellRunControl();
        g_Shell.run.running = true;
        ASSERT_TRUE(StartGame());
        s_fired.clear();
    }
    void TearDown() override {
        Run_EndGame();
        World_FreeCarriedInstances();
        InstanceIdMap_DeleteAll();
        World_ResetState();
        g_Shell.run = ShellRunControl();
        LoadTest::TearDown();
    }
    static std::string Step() {
        s_fired.clear();
        Gamepad_Update();
        HandleJoystick();
        return s_fired;
    }
    // A virtual joystick of two axes and `buttons` buttons, attached and opened (null, and the reason
    // given, when it cannot be).
    static SDL_Joystick* AttachStick(int buttons) {
        SDL_VirtualJoystickDesc desc{};
        desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        desc.type = SDL_JOYSTICK_TYPE_UNKNOWN;
        desc.naxes = 2;
        desc.nbuttons = static_cast<Uint16>(buttons);
        desc.name = "Event Stick";
        const int index = SDL_JoystickAttachVirtualEx(&desc);
        SDL_Joystick* stick = index >= 0 ? SDL_JoystickOpen(index) : nullptr;
        if (!stick) ADD_FAILURE() << SDL_GetError();
        return stick;
    }
    // ... closed and detached.
    static void DetachStick(SDL_Joystick* stick) {
        const SDL_JoystickID id = SDL_JoystickInstanceID(stick);
        SDL_JoystickClose(stick);
        for (int i = 0; i < SDL_NumJoysticks(); ++i) {
            if (SDL_JoystickGetDeviceInstanceID(i) == id) SDL_JoystickDetachVirtual(i);
        }
    }
};

TEST_F(JoystickEvents, StickAndButtonsFireTheirEventsWhileHeld) {
    cltest::DebugConsoleCapture quiet;
    EXPECT_EQ(Step(), "") << "no joystick";
    SDL_Joystick* stick = AttachStick(8);
    ASSERT_NE(stick, nullptr);
    EXPECT_EQ(Step(), "") << "centred, nothing held";

    SDL_JoystickSetVirtualButton(stick, 1, 1);
    SDL_JoystickSetVirtualButton(stick, 4, 1);
    EXPECT_EQ(Step(), "22 25 ") << "buttons 2 and 5 only";
    EXPECT_EQ(Step(), "22 25 ") << "again while held";
    SDL_JoystickSetVirtualButton(stick, 1, 0);
    SDL_JoystickSetVirtualButton(stick, 4, 0);
    SDL_JoystickSetVirtualAxis(stick, 0, -32768);
    SDL_JoystickSetVirtualAxis(stick, 1, 32767);
    EXPECT_EQ(Step(), "16 19 ") << "left and down";
    SDL_JoystickSetVirtualAxis(stick, 0, 32767);
    SDL_JoystickSetVirtualAxis(stick, 1, -32768);
    EXPECT_EQ(Step(), "17 18 ") << "right and up";

    DetachStick(stick);
    EXPECT_EQ(Step(), "") << "gone";
}

// A second joystick fires its own numbers (31..34 for its stick, 36..43 for buttons 1 to 8), the first
// joystick's events coming before it; the stick counts only past 20000 and 44000 of its 0..65535 travel,
// and buttons beyond the eighth fire nothing.
TEST_F(JoystickEvents, TheSecondJoystickFiresItsOwnNumbersAndTheStickCountsPastItsEdges) {
    cltest::DebugConsoleCapture quiet;
    EXPECT_EQ(Step(), "") << "no joystick";
    SDL_Joystick* sticks[2] = {};
    for (SDL_Joystick*& stick : sticks) {
        stick = AttachStick(10);
        ASSERT_NE(stick, nullptr);
    }
    EXPECT_EQ(Step(), "") << "both centred, nothing held";
    // Raw positions run 0..65535: a virtual axis value v reads v + 32768.
    struct Case {
        int x1, y1;         // the first stick, raw
        bool second;        // the second stick up and left with buttons 1, 8 and 9 held
        const char* fired;
    };
    const Case cases[] = {
        {32768, 32768, true, "31 33 36 43 "},
        {65535, 65535, true, "17 19 31 33 36 43 "},
        {20000, 44000, false, ""},
        {19999, 44001, false, "16 19 "},
        {44001, 19999, false, "17 18 "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x1 << "," << c.y1 << (c.second ? " with the second" : ""));
        SDL_JoystickSetVirtualAxis(sticks[0], 0, static_cast<Sint16>(c.x1 - 32768));
        SDL_JoystickSetVirtualAxis(sticks[0], 1, static_cast<Sint16>(c.y1 - 32768));
        SDL_JoystickSetVirtualAxis(sticks[1], 0, c.second ? -32768 : 0);
        SDL_JoystickSetVirtualAxis(sticks[1], 1, c.second ? -32768 : 0);
        for (int button : {0, 7, 8}) SDL_JoystickSetVirtualButton(sticks[1], button, c.second ? 1 : 0);
        EXPECT_EQ(Step(), c.fired);
    }
    for (SDL_Joystick* stick : sticks) DetachStick(stick);
    EXPECT_EQ(Step(), "") << "gone";
}

}  // namespace
