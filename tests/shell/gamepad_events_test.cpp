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
};

TEST_F(JoystickEvents, StickAndButtonsFireTheirEventsWhileHeld) {
    cltest::DebugConsoleCapture quiet;
    EXPECT_EQ(Step(), "") << "no joystick";
    SDL_VirtualJoystickDesc desc{};
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = SDL_JOYSTICK_TYPE_UNKNOWN;
    desc.naxes = 2;
    desc.nbuttons = 8;
    desc.name = "Event Stick";
    int index = SDL_JoystickAttachVirtualEx(&desc);
    ASSERT_GE(index, 0) << SDL_GetError();
    SDL_Joystick* stick = SDL_JoystickOpen(index);
    ASSERT_NE(stick, nullptr);
    const SDL_JoystickID id = SDL_JoystickInstanceID(stick);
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

    SDL_JoystickClose(stick);
    for (int i = 0; i < SDL_NumJoysticks(); ++i) {
        if (SDL_JoystickGetDeviceInstanceID(i) == id) SDL_JoystickDetachVirtual(i);
    }
    EXPECT_EQ(Step(), "") << "gone";
}

}  // namespace
