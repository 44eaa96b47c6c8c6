// Gamepads and joysticks through SDL's virtual devices: connection and loss with their system events,
// buttons, triggers, thumbs with dead zones, rumble kept up while set, and the joystick rows.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cmath>
#include <memory>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "data/async_requests.h"
#include "data/data_state.h"
#include "data/ds_fixtures.h"
#include "data/ds_map.h"
#include "port/gamepad.h"
#include "script/function_table.h"
#include "shell/builtins_gamepad.h"
#include "shell/builtins_interaction.h"
#include "shell/gamepad.h"
#include "shell/shell_state.h"
#include "world/world_state.h"
#include "support/builtin_family.h"
#include "support/capture_console.h"

using namespace dstest;

namespace {

// Drives pads and joysticks the way a script meets them: a test sets inputs on a VirtualDevice,
// polls once with Step, then reads the outcome through the builtin functions. System events take a
// second path: a poll queues them, Events drains the queue through PadRecord into this list, and
// Connect takes from the discovered event the slot number that the later calls need. Because the
// list, the world's async_load index and the shell's slots are shared by the tests, the fixture
// resets them around each one. The last two tests need no device and check the slot log and the
// code mapping directly.
std::vector<std::string> s_padEvents;

// Turns one entry of a map into text, so that an event can be compared as a single string. A
// missing map and a missing key give different words, which tells the two failures apart in a
// test's output.
std::string PadLookup(int32_t map, const char* key) {
    CDS_Map* m = DsMap_FromIndex(map);
    if (!m) return "no map";
    Val k = S(key);
    SDsMapEntry* e = m->Find(&k);
    return e ? Show(&e->value) : "absent";
}

// Handler given to Async_ProcessRequests. It reads the map through async_load while the event is
// being delivered and keeps only text, so nothing recorded depends on the map afterwards. A
// typical record is: 75 "gamepad discovered" 0.
void PadRecord(int32_t subtype) {
    const int32_t map = g_World.variables.asyncLoad;
    s_padEvents.push_back(std::to_string(subtype) + " " + PadLookup(map, "event_type") + " " + PadLookup(map, "pad_index"));
}

// Rumble commands in the order the device received them, as low and high motor strengths of 0 to
// 65535. The log is handed to SDL by address, so it has to outlive the device that writes to it.
struct RumbleLog {
    std::vector<std::pair<int, int>> calls;
};

// SDL calls this in place of a motor, with the descriptor's userdata as its first argument.
// Returning 0 reports success to SDL.
int SDLCALL RecordRumble(void* userdata, Uint16 low, Uint16 high) {
    static_cast<RumbleLog*>(userdata)->calls.emplace_back(low, high);
    return 0;
}

// A virtual device, detached when it goes.
class VirtualDevice {
public:
    // Attaches the device and opens it at once, since SDL's calls for setting virtual inputs take
    // an open joystick, not an index. Failures are reported without stopping the constructor.
    VirtualDevice(SDL_JoystickType type, int axes, int buttons, int hats, const char* name, RumbleLog* rumble = nullptr) {
        SDL_VirtualJoystickDesc desc{};
        desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        desc.type = static_cast<Uint16>(type);
        desc.naxes = static_cast<Uint16>(axes);
        desc.nbuttons = static_cast<Uint16>(buttons);
        desc.nhats = static_cast<Uint16>(hats);
        desc.name = name;
        desc.userdata = rumble;
        // Without a log the callback stays null, so RecordRumble is not called with a null
        // userdata.
        if (rumble) desc.Rumble = RecordRumble;
        int index = SDL_JoystickAttachVirtualEx(&desc);
        EXPECT_GE(index, 0) << SDL_GetError();
        m_joystick = SDL_JoystickOpen(index);
        EXPECT_NE(m_joystick, nullptr) << SDL_GetError();
        // The instance id is kept because a device index can shift as other devices come and go,
        // and Detach needs to find this very device again.
        m_id = SDL_JoystickInstanceID(m_joystick);
        // Triggers rest at the bottom of their range.
        if (type == SDL_JOYSTICK_TYPE_GAMECONTROLLER && axes >= 6) {
            // A virtual axis starts at 0, which for a trigger means half pulled; without these two
            // lines a new pad would seem to have both triggers partly down.
            Axis(SDL_CONTROLLER_AXIS_TRIGGERLEFT, -32768);
            Axis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, -32768);
        }
    }
    ~VirtualDevice() { Detach(); }
    // Can be called early to play an unplugged device; the destructor's second call then finds a
    // null handle and does nothing. After it, Axis, Button and Hat have no joystick to act on.
    void Detach() {
        if (!m_joystick) return;
        SDL_JoystickClose(m_joystick);
        m_joystick = nullptr;
        // SDL detaches by device index, so the current index is looked up from the instance id
        // saved at opening.
        for (int i = 0; i < SDL_NumJoysticks(); ++i) {
            if (SDL_JoystickGetDeviceInstanceID(i) == m_id) SDL_JoystickDetachVirtual(i);
        }
    }
    void Axis(int axis, int value) { SDL_JoystickSetVirtualAxis(m_joystick, axis, static_cast<Sint16>(value)); }
    void Button(int button, bool down) { SDL_JoystickSetVirtualButton(m_joystick, button, down ? 1 : 0); }
    void Hat(Uint8 value) { SDL_JoystickSetVirtualHat(m_joystick, 0, value); }

private:
    SDL_Joystick* m_joystick = nullptr;
    SDL_JoystickID m_id = -1;
};

// Fixture for tests that need the gamepad and joystick builtins. Devices are locals of the test
// body, so they are detached before TearDown resets the shell and shuts the device subsystem down.
class Gamepads : public DsTest {
protected:
    void SetUp() override {
        DsTest::SetUp();
        Data_ResetState();
        Shell_ResetState();
        g_World.variables.asyncLoad = -1;
        s_padEvents.clear();
        // The function table is emptied before the two families are added, so a test finds only
        // their functions. Registering the gamepad family also creates the slots, which is why it
        // comes after the shell reset.
        Code_Function_Clear();
        cltest::RegisterBuiltinFamily(BuiltinFamily::kGamepad);
        cltest::RegisterBuiltinFamily(BuiltinFamily::kInteraction);
        Events();  // what was there before the test's devices
    }
    void TearDown() override {
        Code_Function_Clear();
        Data_ResetState();
        Shell_ResetState();
        DsTest::TearDown();
    }
    // Delivers the queued requests and returns them as text, oldest first. The list is cleared
    // before and after, so each call reports only what was queued since the previous one.
    static std::vector<std::string> Events() {
        s_padEvents.clear();
        Async_ProcessRequests(PadRecord, &g_World.variables.asyncLoad);
        std::vector<std::string> events = s_padEvents;
        s_padEvents.clear();
        return events;
    }
    // One step's poll.
    static void Step() { Gamepad_Update(); }
    // Attaches a pad and returns the slot its discovered event names.
    int32_t Connect(VirtualDevice& pad) {
        (void)pad;
        // The device was already attached by its constructor; this poll is what notices it and
        // queues the event read next.
        Step();
        std::vector<std::string> events = Events();
        EXPECT_EQ(events.size(), 1u);
        // With no event, or with several, there is no single slot to name. The -1 makes the
        // caller's check that the slot is at least 0 end the test.
        if (events.size() != 1) return -1;
        const std::string prefix = "75 \"gamepad discovered\" ";
        // Searching backwards from position 0 can match only at the start, so this is a test for
        // the prefix. The rest of the text is the slot: "0" after the prefix gives 0.
        EXPECT_EQ(events[0].rfind(prefix, 0), 0u) << events[0];
        return std::stoi(events[0].substr(prefix.size()));
    }
    // Reads the number field of the result directly, so it suits only builtins that return a
    // number. Those that return text go through Show.
    static double Real(const char* name, std::vector<Val> args) { return CallBuiltin(name, std::move(args)).v.val.real; }
};

// Makes a pad with all the axes and buttons SDL knows, so the SDL_CONTROLLER constants serve as
// its input numbers and its triggers are lowered at the start. The caller owns the result.
VirtualDevice* NewPad(const char* name = "Test Pad", RumbleLog* rumble = nullptr) {
    return new VirtualDevice(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX, SDL_CONTROLLER_BUTTON_MAX, 0,
                             name, rumble);
}

// Registering the family makes the slots but opens no device: a run that ends before its first step never
// starts the subsystem. Every way a game reads pads or joysticks starts it first, and a pad attached before
// then is seen by that first read.
TEST_F(Gamepads, TheDeviceSubsystemStartsOnTheFirstReadOfPadsOrJoysticks) {
    // One way of reaching the devices. The lambdas capture nothing, which lets them convert to
    // plain function pointers.
    struct Case {
        const char* name;
        void (*read)();
    };
    const Case cases[] = {
        {"gamepad_is_supported", [] { CallBuiltin("gamepad_is_supported", {}); }},
        {"gamepad_get_device_count", [] { CallBuiltin("gamepad_get_device_count", {}); }},
        {"gamepad_is_connected", [] { CallBuiltin("gamepad_is_connected", {R(0)}); }},
        {"joystick_exists", [] { CallBuiltin("joystick_exists", {R(1)}); }},
        {"a step's poll", [] { Step(); }},
        {"the joystick pass", [] { HandleJoystick(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The reset stops the subsystem that the previous case started, and registering again
        // makes new slots. Each case therefore begins unstarted and proves its own read is enough.
        Shell_ResetState();
        cltest::RegisterBuiltinFamily(BuiltinFamily::kGamepad);
        EXPECT_FALSE(PortGamepad_Started());
        EXPECT_EQ(g_Shell.gamepad.slots.size(), 4u) << "the slots are there before the start";
        c.read();
        EXPECT_TRUE(PortGamepad_Started());
        EXPECT_TRUE(g_Shell.gamepad.supported);
    }
    Shell_ResetState();
    EXPECT_FALSE(PortGamepad_Started()) << "shut down with the shell's state";
    // Unlike in the loop, the family is not registered again after the reset, so this poll has no
    // slots to start for.
    Step();
    EXPECT_FALSE(PortGamepad_Started()) << "a read after the shut-down opens nothing";
}

TEST_F(Gamepads, APadThatComesAndGoesIsAnnouncedAndDescribed) {
    ASSERT_EQ(Real("gamepad_is_supported", {}), 1);
    EXPECT_EQ(Real("gamepad_get_device_count", {}), 4);
    VirtualDevice* pad = NewPad("Table Pad");
    const int32_t slot = Connect(*pad);
    ASSERT_GE(slot, 0);
    EXPECT_EQ(Real("gamepad_is_connected", {R(slot)}), 1);
    EXPECT_EQ(Show(CallBuiltin("gamepad_get_description", {R(slot)})),
              "\"Xbox 360 Controller (XInput STANDARD GAMEPAD)\"")
        << "described by its kind, not by its own name";
    // The sixteen are the fourteen plain buttons plus the two triggers, which count as buttons.
    // The four axes are the two directions of each thumb.
    EXPECT_EQ(Real("gamepad_button_count", {R(slot)}), 16);
    EXPECT_EQ(Real("gamepad_axis_count", {R(slot)}), 4);

    // The button is still held when the pad goes, so the final check has a value that must be
    // cleared and does not pass merely because the pad was at rest.
    pad->Button(SDL_CONTROLLER_BUTTON_A, true);
    Step();
    EXPECT_EQ(Real("gamepad_button_check", {R(slot), R(0x8001)}), 1);
    // Deleting the device detaches it, but the slot learns of the loss only at the next poll.
    delete pad;
    Step();
    EXPECT_EQ(Events(), std::vector<std::string>{"75 \"gamepad lost\" " + std::to_string(slot)});
    EXPECT_EQ(Real("gamepad_is_connected", {R(slot)}), 0);
    EXPECT_EQ(Show(CallBuiltin("gamepad_get_description", {R(slot)})), "\"\"");
    EXPECT_EQ(Real("gamepad_button_count", {R(slot)}), 0);
    EXPECT_EQ(Real("gamepad_button_value", {R(slot), R(0x8001)}), 0) << "a lost pad's values are cleared";
}

TEST_F(Gamepads, IndicesOutsideTheTableReadAsNothing) {
    // One below the table, the first index past its four slots, and a number too large for 32
    // bits.
    for (double index : {-1.0, 4.0, 1e12}) {
        EXPECT_EQ(Real("gamepad_is_connected", {R(index)}), 0) << index;
        EXPECT_EQ(Show(CallBuiltin("gamepad_get_description", {R(index)})), "\"\"") << index;
        EXPECT_EQ(Real("gamepad_button_check", {R(index), R(0x8001)}), 0) << index;
        EXPECT_EQ(Real("gamepad_axis_value", {R(index), R(0x8011)}), 0) << index;
        // There is no result to compare here; the call only has to return without touching a slot.
        CallBuiltin("gamepad_set_vibration", {R(index), R(1), R(1)});
    }
}

TEST_F(Gamepads, EachButtonCodeFollowsItsButtonAcrossSteps) {
    std::unique_ptr<VirtualDevice> pad(NewPad());
    const int32_t slot = Connect(*pad);
    ASSERT_GE(slot, 0);
    // Pairs a script code with the SDL button behind it. 0x8007 and 0x8008 are left out because
    // they are the triggers, which are driven by axes and have a test of their own.
    struct Case {
        int code;
        SDL_GameControllerButton button;
    };
    const Case cases[] = {
        {0x8001, SDL_CONTROLLER_BUTTON_A},           {0x8002, SDL_CONTROLLER_BUTTON_B},
        {0x8003, SDL_CONTROLLER_BUTTON_X},           {0x8004, SDL_CONTROLLER_BUTTON_Y},
        {0x8005, SDL_CONTROLLER_BUTTON_LEFTSHOULDER}, {0x8006, SDL_CONTROLLER_BUTTON_RIGHTSHOULDER},
        {0x8009, SDL_CONTROLLER_BUTTON_BACK},        {0x800A, SDL_CONTROLLER_BUTTON_START},
        {0x800B, SDL_CONTROLLER_BUTTON_LEFTSTICK},   {0x800C, SDL_CONTROLLER_BUTTON_RIGHTSTICK},
        {0x800D, SDL_CONTROLLER_BUTTON_DPAD_UP},     {0x800E, SDL_CONTROLLER_BUTTON_DPAD_DOWN},
        {0x800F, SDL_CONTROLLER_BUTTON_DPAD_LEFT},   {0x8010, SDL_CONTROLLER_BUTTON_DPAD_RIGHT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        // Three digits: down, pressed on this step, released on this step. A press therefore runs
        // through 110, 100, 001 and 000 over four polls.
        auto state = [&] {
            return std::to_string(int(Real("gamepad_button_check", {R(slot), R(c.code)}))) +
                   std::to_string(int(Real("gamepad_button_check_pressed", {R(slot), R(c.code)}))) +
                   std::to_string(int(Real("gamepad_button_check_released", {R(slot), R(c.code)})));
        };
        pad->Button(c.button, true);
        Step();
        EXPECT_EQ(state(), "110") << "down and pressed on the first step";
        // Holding one button must leave the other codes up, which catches two codes mapped to the
        // same button.
        for (const Case& other : cases) {
            if (other.code != c.code) {
                EXPECT_EQ(Real("gamepad_button_check", {R(slot), R(other.code)}), 0) << other.code;
            }
        }
        Step();
        EXPECT_EQ(state(), "100") << "held: down, not pressed again";
        pad->Button(c.button, false);
        Step();
        EXPECT_EQ(state(), "001") << "released on the step after it went up";
        // The released mark lasts a single poll. This step also leaves the pad at rest for the
        // next case.
        Step();
        EXPECT_EQ(state(), "000");
    }
}

TEST_F(Gamepads, TriggersHave256StepsAndCountAsButtons) {
    std::unique_ptr<VirtualDevice> pad(NewPad());
    const int32_t slot = Connect(*pad);
    ASSERT_GE(slot, 0);
    Step();
    EXPECT_EQ(Real("gamepad_button_value", {R(slot), R(0x8007)}), 0);
    EXPECT_EQ(Real("gamepad_button_check", {R(slot), R(0x8007)}), 0);
    pad->Axis(SDL_CONTROLLER_AXIS_TRIGGERLEFT, 32767);
    Step();
    // A full pull is the highest of 256 steps counted from 0, so it reads 255 / 256 = 0.99609375
    // and not 1.
    EXPECT_EQ(Real("gamepad_button_value", {R(slot), R(0x8007)}), 0.99609375);
    EXPECT_EQ(Real("gamepad_button_check", {R(slot), R(0x8007)}), 1);
    EXPECT_EQ(Real("gamepad_button_value", {R(slot), R(0x8008)}), 0) << "the other trigger stays up";
    pad->Axis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 0);  // half way
    Step();
    const double half = Real("gamepad_button_value", {R(slot), R(0x8008)});
    // Multiplying by 256 is exact in binary floating point, so the value equals its rounded self
    // only when it is a whole number of steps. Which of the steps next to the middle it lands on
    // is left open by the tolerance below.
    EXPECT_EQ(half * 256, std::round(half * 256)) << "whole steps of 1/256";
    EXPECT_NEAR(half, 0.5, 1.0 / 256);
}

TEST_F(Gamepads, ThumbsPointUpNegativeAndHonourTheDeadZone) {
    std::unique_ptr<VirtualDevice> pad(NewPad());
    const int32_t slot = Connect(*pad);
    ASSERT_GE(slot, 0);
    // Positions are divided by 32768: 16384 gives exactly 0.5. Full up becomes 32767 / 32768 once
    // its sign is turned, about 0.00003 short of 1, hence the tolerance on that axis alone.
    pad->Axis(SDL_CONTROLLER_AXIS_LEFTX, 16384);
    pad->Axis(SDL_CONTROLLER_AXIS_LEFTY, -32768);  // pushed up
    pad->Axis(SDL_CONTROLLER_AXIS_RIGHTX, -16384);
    pad->Axis(SDL_CONTROLLER_AXIS_RIGHTY, 16384);  // pulled half down
    Step();
    EXPECT_EQ(Real("gamepad_axis_value", {R(slot), R(0x8011)}), 0.5);
    EXPECT_NEAR(Real("gamepad_axis_value", {R(slot), R(0x8012)}), -1.0, 1e-4) << "up reads negative";
    EXPECT_EQ(Real("gamepad_axis_value", {R(slot), R(0x8013)}), -0.5);
    EXPECT_EQ(Real("gamepad_axis_value", {R(slot), R(0x8014)}), 0.5);
    // Raw axis 1 is the pad layout's up-positive value; the 0x1000 codes read it as a button.
    EXPECT_NEAR(Real("gamepad_axis_value", {R(slot), R(1)}), 1.0, 1e-4);
    // Codes from 0x1000 read the positive half of an axis as a button and codes from 0x3000 the
    // negative half. Axis 1 is at +1, so 0x1001 reads 1 and 0x3001 reads 0; axis 2 is at -0.5, so
    // 0x3002 reads 0.5.
    EXPECT_NEAR(Real("gamepad_button_value", {R(slot), R(0x1001)}), 1.0, 1e-4);
    EXPECT_EQ(Real("gamepad_button_value", {R(slot), R(0x3001)}), 0) << "not pushed the negative way";
    EXPECT_EQ(Real("gamepad_button_value", {R(slot), R(0x3002)}), 0.5);

    CallBuiltin("gamepad_set_axis_deadzone", {R(slot), R(0.25)});
    EXPECT_EQ(Real("gamepad_get_axis_deadzone", {R(slot)}), 0.25);
    // What lies beyond the dead zone is stretched back over the full range: (0.5 - 0.25) / (1 -
    // 0.25) = 1/3. The new zone applies to the position already polled, with no further step.
    EXPECT_NEAR(Real("gamepad_axis_value", {R(slot), R(0x8011)}), 1.0 / 3, 1e-6);
    pad->Axis(SDL_CONTROLLER_AXIS_LEFTX, 6554);  // 0.2
    Step();
    // 6554 / 32768 is just above 0.2, inside the zone of 0.25, so it reads exactly 0.
    EXPECT_EQ(Real("gamepad_axis_value", {R(slot), R(0x8011)}), 0);
}

// The whole range is accepted: at a dead zone of 1 a thumb reads 0 until it is at the very end of its travel,
// where it reads whole, never 0 / 0.
TEST_F(Gamepads, ADeadZoneOf1LeavesOnlyAThumbAtItsEnd) {
    std::unique_ptr<VirtualDevice> pad(NewPad());
    const int32_t slot = Connect(*pad);
    ASSERT_GE(slot, 0);
    // Emptied first, so that the search below sees only what this call prints.
    output.text.clear();
    CallBuiltin("gamepad_set_axis_deadzone", {R(slot), R(1.0)});
    EXPECT_EQ(output.text.find("Axis dead zone is outside"), std::string::npos) << output.text;
    EXPECT_EQ(Real("gamepad_get_axis_deadzone", {R(slot)}), 1.0);
    pad->Axis(SDL_CONTROLLER_AXIS_LEFTX, -32768);  // full left: -1 exactly
    pad->Axis(SDL_CONTROLLER_AXIS_LEFTY, -32768);  // full up: 32767 / 32768 in the pad layout
    pad->Axis(SDL_CONTROLLER_AXIS_RIGHTX, 32767);  // as far right as the pad reads: just short of 1
    pad->Axis(SDL_CONTROLLER_AXIS_RIGHTY, 0);
    Step();
    EXPECT_EQ(Real("gamepad_axis_value", {R(slot), R(0x8011)}), -1.0);
    EXPECT_EQ(Real("gamepad_axis_value", {R(slot), R(0x8012)}), 0.0);
    EXPECT_EQ(Real("gamepad_axis_value", {R(slot), R(0x8013)}), 0.0);
    EXPECT_EQ(Real("gamepad_axis_value", {R(slot), R(0x8014)}), 0.0);
    EXPECT_EQ(Real("gamepad_axis_value", {R(slot), R(0)}), -1.0) << "the raw code reads the same";
}

// Works on slot 0 with no pad attached, so the settings belong to the slot and can be set and read
// while it is empty.
TEST_F(Gamepads, OutOfRangeSettingsAreReportedAndKeepTheOldValue) {
    struct Case {
        const char* set;
        const char* get;
        double value;
        const char* message;
    };
    const Case cases[] = {
        {"gamepad_set_button_threshold", "gamepad_get_button_threshold", 1.5, "Button threshold is outside"},
        {"gamepad_set_button_threshold", "gamepad_get_button_threshold", -0.1, "Button threshold is outside"},
        {"gamepad_set_axis_deadzone", "gamepad_get_axis_deadzone", 1.5, "Axis dead zone is outside"},
        {"gamepad_set_axis_deadzone", "gamepad_get_axis_deadzone", -0.01, "Axis dead zone is outside"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.set) + " " + std::to_string(c.value));
        // The old value is read through the getter, not written here as a number, so the test does
        // not depend on the defaults.
        const double before = Real(c.get, {R(0)});
        output.text.clear();
        CallBuiltin(c.set, {R(0), R(c.value)});
        EXPECT_NE(output.text.find(c.message), std::string::npos) << output.text;
        EXPECT_EQ(Real(c.get, {R(0)}), before);
        ClearErrors();
    }
    // A value inside the range must be taken; otherwise a setter that ignored everything would
    // pass the cases above.
    CallBuiltin("gamepad_set_button_threshold", {R(0), R(0.75)});
    EXPECT_EQ(Real("gamepad_get_button_threshold", {R(0)}), 0.75);
}

// At a threshold of 0 a button at rest counts as down, but a code past the pad's sixteen buttons names no
// button at all: it is never down, pressed or released.
TEST_F(Gamepads, AtThreshold0CodesPastTheButtonsAreNeverDown) {
    std::unique_ptr<VirtualDevice> pad(NewPad());
    const int32_t slot = Connect(*pad);
    ASSERT_GE(slot, 0);
    // At 0 the resting value of 0 reaches the threshold, so a button counts as down. The earlier
    // poll's value reaches it too, so there is no change between them and the pressed digit stays
    // 0.
    CallBuiltin("gamepad_set_button_threshold", {R(slot), R(0)});
    Step();
    struct Case {
        int code;
        const char* state;  // down, pressed, released
    };
    // 0 and 15 are the first and last buttons, and 0x8001 maps to button 12. 16 is the first
    // number past them, and 0x0FFF is the last code before those that read axes as buttons.
    const Case cases[] = {{0, "100"}, {15, "100"}, {0x8001, "100"}, {16, "000"}, {17, "000"}, {0x0FFF, "000"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        const std::string state = std::to_string(int(Real("gamepad_button_check", {R(slot), R(c.code)}))) +
                                  std::to_string(int(Real("gamepad_button_check_pressed", {R(slot), R(c.code)}))) +
                                  std::to_string(int(Real("gamepad_button_check_released", {R(slot), R(c.code)})));
        EXPECT_EQ(state, c.state);
        EXPECT_EQ(Real("gamepad_button_value", {R(slot), R(c.code)}), 0);
    }
}

TEST_F(Gamepads, RumbleIsKeptUpWhileSetAndStopsWhenCleared) {
    // Declared before the pad, so it is destroyed after it and the device can still write to it
    // while closing.
    RumbleLog rumble;
    std::unique_ptr<VirtualDevice> pad(NewPad("Rumble Pad", &rumble));
    const int32_t slot = Connect(*pad);
    ASSERT_GE(slot, 0);
    CallBuiltin("gamepad_set_vibration", {R(slot), R(0.5), R(2.0)});
    Step();
    ASSERT_FALSE(rumble.calls.empty());
    // 0.5 * 65535 = 32767.5, cut down to 32767; 2.0 is first limited to 1 and gives 65535.
    EXPECT_EQ(rumble.calls.back(), std::make_pair(32767, 65535)) << "clamped to 0..1, scaled to 16 bits";
    // Further polls must not leave a different command at the end of the log; a rumble that had
    // stopped would show there as 0, 0.
    for (int i = 0; i < 3; ++i) Step();
    EXPECT_EQ(rumble.calls.back(), std::make_pair(32767, 65535));
    CallBuiltin("gamepad_set_vibration", {R(slot), R(0), R(-1)});
    Step();
    EXPECT_EQ(rumble.calls.back(), std::make_pair(0, 0));
}

TEST_F(Gamepads, AGameRestartAnnouncesConnectedPadsAgain) {
    std::unique_ptr<VirtualDevice> pad(NewPad());
    const int32_t slot = Connect(*pad);
    ASSERT_GE(slot, 0);
    // Connect has already taken the first event from the queue, so the one read next comes from
    // this call. No poll is needed in between.
    Gamepad_AnnounceConnected();
    EXPECT_EQ(Events(), std::vector<std::string>{"75 \"gamepad discovered\" " + std::to_string(slot)});
}

TEST_F(Gamepads, JoysticksReadPositionsButtonsAndPointOfView) {
    // The unknown type keeps the constructor from lowering axes 4 and 5 as triggers. The joystick
    // builtins count joysticks from 1, so this one is 1 and 2 is absent.
    std::unique_ptr<VirtualDevice> stick(new VirtualDevice(SDL_JOYSTICK_TYPE_UNKNOWN, 6, 8, 1, "Test Stick"));
    Step();
    EXPECT_EQ(Real("joystick_exists", {R(1)}), 1);
    EXPECT_EQ(Real("joystick_exists", {R(2)}), 0);
    EXPECT_EQ(Show(CallBuiltin("joystick_name", {R(1)})), "\"Test Stick\"");
    EXPECT_EQ(Show(CallBuiltin("joystick_name", {R(2)})), "\"\"");
    EXPECT_EQ(Real("joystick_axes", {R(1)}), 6);
    EXPECT_EQ(Real("joystick_buttons", {R(1)}), 8);
    EXPECT_EQ(Real("joystick_has_pov", {R(1)}), 1);
    EXPECT_EQ(Real("joystick_direction", {R(1)}), 101) << "centred";
    EXPECT_EQ(Real("joystick_direction", {R(2)}), 101) << "absent";
    EXPECT_EQ(Real("joystick_pov", {R(1)}), -1) << "centred";

    struct Case {
        int x, y;
        int key;
    };
    // The results are laid out like a numeric keypad, 96 plus the digit: up and left is 7, giving
    // 103, and down and right is 3, giving 99. The centre, 5, is the 101 expected above.
    const Case directions[] = {{-32768, -32768, 103}, {0, -32768, 104},    {32767, -32768, 105},
                               {-32768, 0, 100},      {32767, 0, 102},     {-32768, 32767, 97},
                               {0, 32767, 98},        {32767, 32767, 99}};
    for (const Case& c : directions) {
        stick->Axis(0, c.x);
        stick->Axis(1, c.y);
        Step();
        EXPECT_EQ(Real("joystick_direction", {R(1)}), c.key) << c.x << "," << c.y;
    }
    stick->Axis(0, -32768);
    stick->Axis(2, 32767);
    Step();
    EXPECT_EQ(Real("joystick_xpos", {R(1)}), -1);
    // A position is moved to 0..65535, divided by 32767 and lowered by 1. The low end gives 0 /
    // 32767 - 1 = -1 exactly, but the high end lands slightly above 1, so callers cannot count on
    // a limit of 1.
    EXPECT_EQ(Real("joystick_zpos", {R(1)}), 65535 / 32767.0 - 1);
    EXPECT_EQ(Real("joystick_xpos", {R(2)}), 0) << "absent";

    stick->Button(1, true);
    stick->Button(4, true);
    stick->Hat(SDL_HAT_RIGHT);
    Step();
    // SDL numbers buttons from 0 and the script from 1, so SDL's 1 and 4 are read as 2 and 5. The
    // range also covers 0 and the numbers past the device's eight buttons, which must read as up.
    for (int b = 0; b <= 33; ++b) EXPECT_EQ(Real("joystick_check_button", {R(1), R(b)}), b == 2 || b == 5) << b;
    // The hat is given in degrees clockwise from up, so right is 90 and up-left is 315; -1 is kept
    // for the centre because 0 would mean up.
    EXPECT_EQ(Real("joystick_pov", {R(1)}), 90);
    stick->Hat(SDL_HAT_LEFTUP);
    Step();
    EXPECT_EQ(Real("joystick_pov", {R(1)}), 315);

    stick->Detach();
    Step();
    EXPECT_EQ(Real("joystick_exists", {R(1)}), 0);
    EXPECT_EQ(Real("joystick_direction", {R(1)}), 101);
}

// Each slot made at start-up logs its axis count and where it keeps the previous axis values.
TEST(GamepadSlots, EachSlotLogsItsAxisCountAndWhereItKeepsThePreviousValues) {
    // The capture has to exist before Gamepad_Init, which writes the lines while it makes the
    // slots.
    cltest::DebugConsoleCapture log;
    Gamepad_Init();
    Gamepad_Shutdown();
    const std::regex line("GAMEPAD: 4 axis values \\(last\\) at 0x([0-9a-f]+)\n");
    std::set<std::string> addresses;
    size_t lines = 0;
    // Every matching line is counted, while the set keeps each address once. Two slots sharing an
    // array would give four lines but fewer than four addresses.
    for (std::sregex_iterator it(log.text.begin(), log.text.end(), line), end; it != end; ++it, ++lines) {
        addresses.insert((*it)[1]);
    }
    EXPECT_EQ(lines, 4u) << log.text;
    EXPECT_EQ(addresses.size(), 4u) << "one array per slot: " << log.text;
    // Catches a line that ends right after the count, without saying where the values are.
    EXPECT_EQ(log.text.find("axis values\n"), std::string::npos) << log.text;
}

TEST(GamepadCodes, ScriptCodesMapToSlotsAndAxes) {
    // Button codes 0x8001 to 0x8010 map to 0..15, for instance 0x800D to 0 and 0x8004 to 15.
    // Neighbours outside that range, such as 0x8000 and 0x8011, fall back to 0, while numbers
    // below 0x8000, negative ones included, pass through unchanged.
    const int buttons[][2] = {{0x800D, 0}, {0x800E, 1}, {0x800F, 2}, {0x8010, 3}, {0x800A, 4}, {0x8009, 5},
                              {0x800B, 6}, {0x800C, 7}, {0x8005, 8}, {0x8006, 9}, {0x8007, 10}, {0x8008, 11},
                              {0x8001, 12}, {0x8002, 13}, {0x8003, 14}, {0x8004, 15}, {0x8000, 0}, {0x8011, 0},
                              {0xFFFF, 0}, {7, 7}, {0x1003, 0x1003}, {-5, -5}};
    for (const auto& b : buttons) EXPECT_EQ(Gamepad_MapButton(b[0]), b[1]) << std::hex << b[0];
    // The two vertical axes keep 0x8000 set beside the raw axis number: 0x8012 gives 0x8001, raw
    // axis 1, whose script value has the opposite sign to the raw one. 0x8001 as input is a button
    // code, not an axis, and gives 0.
    const int axes[][2] = {{0x8011, 0}, {0x8012, 0x8001}, {0x8013, 2}, {0x8014, 0x8003}, {0x8001, 0}, {3, 3}};
    for (const auto& a : axes) EXPECT_EQ(Gamepad_MapAxis(a[0]), a[1]) << std::hex << a[0];
}

}  // namespace
