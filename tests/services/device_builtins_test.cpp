// The device-mouse, GUI-layer and application-surface built-ins on a real hidden window and device.

#include <gtest/gtest.h>

#include <cstring>
#include <regex>
#include <vector>

#include "../graphics/graphics_fixture.h"
#include "../script/script_fixtures.h"
#include "../script/variables_fixtures.h"
#include "graphics/surface.h"
#include "graphics/state_setters.h"
#include "shell/composition_root.h"
#include "assets/slots.h"
#include "data/slots.h"
#include "platform/slots.h"
#include "port/slots.h"
#include "script/slots.h"
#include "world/step.h"
#include "shell/shell_state.h"
#include "script/array.h"
#include "services/slots.h"
#include "services/services_state.h"
#include "support/builtin_family.h"
#include "world/world_state.h"

namespace {

using scripttest::Real;

// Buttons held per device and state, as the input layer would report them.
bool g_held[3][10][4];

// Each test starts from a function table that holds just the kServices built-ins, with the service
// slots, the Services state and the World state at their defaults. Tests reach a built-in by name
// through CallReal or Call, or through CallDeviceRow where two rows share one name. A window and a
// device exist only in tests that call OpenWindow, and TearDown closes them again.
class DeviceBuiltinsTest : public scripttest::ScriptStateTest {
public:
    // The kind check records a failure but does not stop the call, so for a result that is not a
    // real the returned number means nothing and a second failure at the caller may follow from
    // it.
    double CallReal(const char* name, std::vector<RValue> args = {}) {
        RValue result = Call(name, std::move(args));
        EXPECT_EQ(RValue_Kind(&result), VALUE_REAL) << name;
        return result.val.real;
    }
    // The result also goes into held, which TearDown frees. A test may therefore read a returned
    // string or array until its end and must not free it itself.
    RValue Call(const char* name, std::vector<RValue> args) {
        RValue result = cltest::CallBuiltinByName(name, args);
        held.push_back(result);
        return result;
    }
    // The routine of the device row (one argument), not the display row a lookup by name finds.
    double CallDeviceRow(const char* name, double device) {
        // The search goes from the highest id down and takes the first row that has both the name
        // and an argument count of 1. The count is what tells the two rows apart, so a device row
        // that took another number of arguments would not be found here.
        for (int32_t id = Code_Function_Count() - 1; id >= 0; --id) {
            BuiltinFunction* entry = Code_Function_Get(id);
            if (!entry || strcmp(entry->name, name) != 0 || entry->argCount != 1) continue;
            RValue result;
            // The routine writes its answer through a reference, so the result is cleared first: a
            // routine that leaves it alone reads as 0 and not as stack contents.
            memset(&result, 0, sizeof result);
            RValue arg = Real(device);
            entry->routine(result, nullptr, nullptr, 1, &arg);
            return result.val.real;
        }
        // ADD_FAILURE does not leave the function, so a value must still be returned. None of the
        // callers expects -1, so their own comparison fails as well.
        ADD_FAILURE() << name;
        return -1;
    }

protected:
    // The table is cleared before the family is registered, and the slots are reset before
    // mouseButton is set; in the other order the reset would wipe what was just installed.
    void SetUp() override {
        ScriptStateTest::SetUp();
        Code_Function_Clear();
        Services_ResetState();
        World_ResetState();
        g_ServicesSlots = ServicesSlots{};
        // g_held lives outside the fixture, so buttons set by an earlier test in the same process
        // would still be down without this.
        memset(g_held, 0, sizeof g_held);
        // The lambda captures nothing and reads the file's g_held table, indexed by state, device
        // and button. The range check keeps device 10 or button 4 from indexing past the table and
        // makes them answer false; entry 0 of the button index is unused.
        g_ServicesSlots.mouseButton = [](MouseButtonState state, int32_t button, int32_t device) {
            return device >= 0 && device < 10 && button >= 1 && button <= 3 &&
                   g_held[static_cast<int>(state)][device][button];
        };
        cltest::RegisterBuiltinFamily(BuiltinFamily::kServices);
    }
    // Order matters here: the held values go first, while the script state they came from still
    // exists, then an open frame is ended, then the device is shut down, and only then is its
    // window destroyed. The base class comes last.
    void TearDown() override {
        for (RValue& v : held) RValue_Free(&v);
        if (window) {
            if (g_Graphics.device.sceneDepth) Graphics_EndFrame(false);
            Graphics_Shutdown();
            PortWindow_Destroy(window);
            window = nullptr;
        }
        ResetDeviceGlobals();
        Code_Function_Clear();
        g_ServicesSlots = ServicesSlots{};
        Services_ResetState();
        World_ResetState();
        ScriptStateTest::TearDown();
    }

    void OpenWindow(int32_t width, int32_t height) { OpenTestDevice(window, width, height, 0); }
    // A letterbox: the application surface's aspect ratio kept inside the back buffer.
    static void Letterbox(int32_t surfaceWidth, int32_t surfaceHeight) {
        // These are only the inputs of the window mapping; no surface is created. With 1240 x 720
        // in a 1280 x 720 back buffer the height limits the scale to 1, so the picture is 1240
        // wide and (1280 - 1240) / 2 = 20 units stay free at each side.
        g_Graphics.device.keepAspect = true;
        g_Graphics.windowInputs.appSurfaceInUse = true;
        g_Graphics.windowInputs.appSurfaceWidth = surfaceWidth;
        g_Graphics.windowInputs.appSurfaceHeight = surfaceHeight;
    }

    PortWindow* window = nullptr;
    std::vector<RValue> held;
};

// ---- Buttons and positions ---------------------------------------------------------------------

TEST_F(DeviceBuiltinsTest, ButtonQueriesFollowTheRuleOnEachDeviceAndState) {
    g_held[0][2][1] = true;  // device 2: left held
    g_held[1][2][3] = true;  // device 2: middle pressed
    g_held[2][5][2] = true;  // device 5: right released
    // Buttons 1 to 3 ask for that one button, -1 asks whether any of them is in the state, and 0
    // whether none is. Device 2 has its left button held, so 0 answers 0 and -1 answers 1; device
    // 3 has nothing held and gives the opposite. Device 10 looks like a device with no buttons
    // set, so its 0 answers 1. Fractions are rounded: (1.6, 0.6) asks for device 2, button 1.
    const struct {
        const char* name;
        double device, button;
        double answer;
    } cases[] = {
        {"device_mouse_check_button", 2, 1, 1},     {"device_mouse_check_button", 2, 2, 0},
        {"device_mouse_check_button", 2, 0, 0},     {"device_mouse_check_button", 2, -1, 1},
        {"device_mouse_check_button", 3, 0, 1},     {"device_mouse_check_button", 3, -1, 0},
        {"device_mouse_check_button", 2, 4, 0},     {"device_mouse_check_button", 1.6, 0.6, 1},  // nearest
        {"device_mouse_check_button", 2.5, 1, 1},   // ties to even
        {"Kuvo_MouseCheckButton", 2, 1, 1},
        {"device_mouse_check_button_pressed", 2, 3, 1}, {"device_mouse_check_button_pressed", 2, 1, 0},
        {"device_mouse_check_button_pressed", 2, -1, 1}, {"Kuvo_MouseCheckButtonPressed", 2, 0, 0},
        {"device_mouse_check_button_released", 5, 2, 1}, {"device_mouse_check_button_released", 2, -1, 0},
        {"Kuvo_MouseCheckButtonReleased", 5, -1, 1},
        {"device_mouse_check_button", 10, -1, 0},   {"device_mouse_check_button", 10, 0, 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CallReal(c.name, {Real(c.device), Real(c.button)}), c.answer)
            << c.name << "(" << c.device << ", " << c.button << ")";
}

TEST_F(DeviceBuiltinsTest, PositionsOfDevicesOutsideTheTenAreZero) {
    // Each device gets its own pair, so a mixed-up device or axis shows: device 3 holds (31, 62)
    // and device 9 holds (91, 182). Device 0 holds (1, 2), not zeros, so a device out of range
    // that fell back to device 0 would show too.
    for (int d = 0; d < 10; ++d) Graphics_SetMousePosition(d, 10 * d + 1, 20 * d + 2);
    const struct {
        const char* name;
        double device, answer;
    } cases[] = {
        {"device_mouse_raw_x", 3, 31}, {"device_mouse_raw_y", 3, 62}, {"Kuvo_MouseXRaw", 2.6, 31},
        {"Kuvo_MouseYRaw", 9, 182},    {"device_mouse_raw_x", 10, 0}, {"device_mouse_raw_y", -1, 0},
        // Without a room the room position is the window position.
        {"device_mouse_x", 4, 41},     {"device_mouse_y", 4, 82},     {"Kuvo_MouseX", 10, 0},
        {"Kuvo_MouseY", -1, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(CallReal(c.name, {Real(c.device)}), c.answer) << c.name << " " << c.device;
}

// ---- GUI layer ---------------------------------------------------------------------------------

TEST_F(DeviceBuiltinsTest, MousePositionsMapIntoTheGuiLayer) {
    OpenWindow(1280, 720);
    // The expected positions below are worked out for a back buffer 1280 wide, so the test stops
    // here if the device came up with another size.
    ASSERT_EQ(g_Graphics.device.backBufferWidth, 1280);
    // A position loses the letterbox border, is scaled by GUI size over drawn size, and drops its
    // fraction. In the fourth case x is (100 - 20) * 620 / 1240 = 40 and y is 70 * 360 / 720 = 35.
    // In the third, y is 71 * 360 / 720 = 35.5, which gives 35.
    const struct {
        int32_t guiWidth, guiHeight;
        int32_t surfaceWidth, surfaceHeight;  // 0: no letterbox
        int32_t x, y;
        double guiX, guiY;
    } cases[] = {
        {-1, -1, 0, 0, 100, 70, 100, 70},          // no size set: window units
        {-1, -1, 1240, 720, 100, 70, 80, 70},      // letterbox of 20 at each side
        {640, 360, 0, 0, 100, 71, 50, 35},         // half the window
        {620, 360, 1240, 720, 100, 70, 40, 35},    // letterbox and half its drawn width
        {1280, 720, 0, 0, 1279, 719, 1279, 719},
    };
    for (const auto& c : cases) {
        // The GUI size set by the previous case is kept in the World state, so it has to go before
        // a case that relies on no size being set. The mapping inputs and keepAspect are put back
        // for the same reason, since Letterbox changes both.
        World_ResetState();
        g_Graphics.windowInputs = WindowMappingInputs{};
        g_Graphics.device.keepAspect = false;
        if (c.surfaceWidth) Letterbox(c.surfaceWidth, c.surfaceHeight);
        if (c.guiWidth >= 0) CallReal("display_set_gui_size", {Real(c.guiWidth), Real(c.guiHeight)});
        Graphics_SetMousePosition(4, c.x, c.y);
        EXPECT_EQ(CallDeviceRow("device_mouse_x_to_gui", 4), c.guiX) << c.guiWidth << " " << c.surfaceWidth;
        EXPECT_EQ(CallDeviceRow("device_mouse_y_to_gui", 4), c.guiY) << c.guiHeight << " " << c.surfaceWidth;
    }
    // Outside the ten devices, and the display row that takes no argument reads device 0.
    CallReal("display_set_gui_size", {Real(640), Real(360)});
    // The last case left no letterbox, so the whole window maps onto 640 x 360: 64 * 640 / 1280 =
    // 32 and 36 * 360 / 720 = 18.
    Graphics_SetMousePosition(0, 64, 36);
    EXPECT_EQ(CallDeviceRow("device_mouse_x_to_gui", 10), 0);
    EXPECT_EQ(CallReal("device_mouse_x_to_gui"), 32);
    EXPECT_EQ(CallReal("device_mouse_y_to_gui"), 18);
}

TEST_F(DeviceBuiltinsTest, GuiSizeAndMaximiseSettings) {
    OpenWindow(320, 200);
    // This is a reference to the live state, so the checks below see what each call changed.
    const WorldViewsState& v = g_World.views;
    EXPECT_EQ(CallReal("display_get_gui_width"), 320) << "not set: the window's";
    EXPECT_EQ(CallReal("display_get_gui_height"), 200);

    // Sizes are cut to whole numbers, not rounded: 640.7 becomes 640.
    EXPECT_EQ(CallReal("display_set_gui_size", {Real(640.7), Real(360.2)}), 0);
    EXPECT_EQ(CallReal("display_get_gui_width"), 640);
    EXPECT_EQ(CallReal("display_get_gui_height"), 360);
    EXPECT_FALSE(v.guiMaximise);

    // Arguments left out take defaults: 1 for each scale and 2147483648 for each offset. Arguments
    // after the fourth are ignored, as the 99 shows.
    const struct {
        std::vector<double> args;
        float scaleX, scaleY, offsetX, offsetY;
    } cases[] = {
        {{}, 1, 1, 2147483648.0f, 2147483648.0f},
        {{2, 3}, 2, 3, 2147483648.0f, 2147483648.0f},
        {{2, 3, 16}, 2, 3, 16, 2147483648.0f},
        {{2, 3, 16, 9, 99}, 2, 3, 16, 9},
    };
    for (const auto& c : cases) {
        // A size of 100 is set first so that the 320 and 200 read at the end of the round can only
        // come from the window, not from a stored size.
        CallReal("display_set_gui_size", {Real(100), Real(100)});
        std::vector<RValue> args;
        for (double a : c.args) args.push_back(Real(a));
        EXPECT_EQ(CallReal("display_set_gui_maximise", args), 0);
        EXPECT_TRUE(v.guiMaximise);
        EXPECT_EQ(v.guiScaleX, c.scaleX) << c.args.size();
        EXPECT_EQ(v.guiScaleY, c.scaleY) << c.args.size();
        EXPECT_EQ(v.guiOffsetX, c.offsetX) << c.args.size();
        EXPECT_EQ(v.guiOffsetY, c.offsetY) << c.args.size();
        EXPECT_EQ(CallReal("display_get_gui_width"), 320) << "maximised: the window's";
        EXPECT_EQ(CallReal("display_get_gui_height"), 200);
    }
}

// ---- Application surface and release mode -------------------------------------------------------

TEST_F(DeviceBuiltinsTest, ApplicationSurfaceSwitchesRoundTrip) {
    OpenWindow(64, 48);
    ApplicationSurface& app = g_Graphics.applicationSurface;
    app.id = Surface_Create(40, 30, -1);
    ASSERT_TRUE(Surface_Exists(app.id));
    app.width = 40;
    app.height = 30;
    // The requested size starts at -1, so the 40 and 30 found after switching off must have been
    // copied from the surface's current size. The flag 0.4 counts as off.
    app.requestedWidth = app.requestedHeight = -1;

    EXPECT_EQ(CallReal("application_surface_is_enabled"), 1);
    EXPECT_EQ(CallReal("application_surface_enable", {Real(0.4)}), 0);
    EXPECT_EQ(CallReal("application_surface_is_enabled"), 0);
    EXPECT_EQ(app.requestedWidth, 40) << "the size it had comes back with it";
    EXPECT_EQ(app.requestedHeight, 30);

    // Not in use: the requested size stays as it is.
    app.width = 50;
    // The width was changed to 50 just before, so a copy made while switching on would show as 50
    // in place of 40.
    EXPECT_EQ(CallReal("application_surface_enable", {Real(1)}), 0);
    EXPECT_EQ(CallReal("application_surface_is_enabled"), 1);
    EXPECT_EQ(app.requestedWidth, 40);

    // A flag of exactly 0.5 is off here and 0.51 is on. csl_release_mode draws the line
    // differently and takes 0.5 as on.
    EXPECT_EQ(CallReal("application_surface_draw_enable", {Real(0.5)}), 0);
    EXPECT_FALSE(g_World.run.appSurfaceAutoDraw);
    CallReal("application_surface_draw_enable", {Real(0.51)});
    EXPECT_TRUE(g_World.run.appSurfaceAutoDraw);
}

TEST_F(DeviceBuiltinsTest, ApplicationPositionIsTheDrawnArea) {
    OpenWindow(1280, 720);
    // The four numbers are left, top, right and bottom, the last two being edges and not sizes: 20
    // + 1240 = 1260 across, and (720 - 640) / 2 = 40 with 40 + 640 = 680 down.
    const struct {
        int32_t surfaceWidth, surfaceHeight;
        double expected[4];
    } cases[] = {
        {0, 0, {0, 0, 1280, 720}},
        {1240, 720, {20, 0, 1260, 720}},
        {1280, 640, {0, 40, 1280, 680}},
    };
    for (const auto& c : cases) {
        g_Graphics.windowInputs = WindowMappingInputs{};
        g_Graphics.device.keepAspect = false;
        if (c.surfaceWidth) Letterbox(c.surfaceWidth, c.surfaceHeight);
        RValue position = Call("application_get_position", {});
        // The kind is checked with an assertion because the next lines follow val.array, which is
        // meaningful only for an array.
        ASSERT_EQ(RValue_Kind(&position), VALUE_ARRAY);
        ASSERT_EQ(position.val.array->rowCount, 1);
        const RValueArrayRow& row = position.val.array->rows[0];
        ASSERT_EQ(row.length, 4);
        for (int32_t i = 0; i < 4; ++i) EXPECT_EQ(row.values[i].val.real, c.expected[i]) << c.surfaceWidth << " " << i;
    }
}

// ---- The system's displays ----------------------------------------------------------------------

TEST_F(DeviceBuiltinsTest, AdapterMapDescribesEachDisplayAndTheDrawingDevice) {
    // The answer of os_get_info is a map handle, and the ds_map built-ins that read it belong to a
    // family SetUp does not register.
    cltest::RegisterBuiltinFamily(BuiltinFamily::kDataStructures);
    const double empty = CallReal("os_get_info");
    EXPECT_EQ(CallReal("ds_map_size", {Real(empty)}), 0) << "no adapters before the device";

    OpenWindow(200, 100);
    EXPECT_EQ(CallReal("display_get_gui_width"), 200);
    const std::vector<SAdapterInfo>& adapters = g_Graphics.device.adapters;
    // With an empty list the loop below would run no checks and the test would pass without
    // testing a thing.
    ASSERT_FALSE(adapters.empty());
    const double map = CallReal("os_get_info");
    // Every adapter adds five keys: name, device_name, driver_version_high, driver_version_low and
    // device_identifier.
    EXPECT_EQ(CallReal("ds_map_size", {Real(map)}), 5.0 * adapters.size());
    // The identifier is a braced, upper-case UUID. The fixed 3 marks a version 3 (name-based)
    // UUID, and 8, 9, A or B at the start of the fourth group is its standard variant.
    const std::regex guid("\\{[0-9A-F]{8}-[0-9A-F]{4}-3[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}\\}");
    for (size_t i = 0; i < adapters.size(); ++i) {
        const std::string prefix = "video_adapter_" + std::to_string(i) + "_";
        // Keys look like video_adapter_0_name. The key string is made here and not by Call, so it
        // has to be put into held separately to be freed.
        auto find = [&](const char* key) {
            RValue k = scripttest::String((prefix + key).c_str());
            held.push_back(k);
            return Call("ds_map_find_value", {Real(map), k});
        };
        RValue name = find("name");
        ASSERT_EQ(RValue_Kind(&name), VALUE_STRING);
        EXPECT_STREQ(RValue_GetCString(&name), adapters[i].description);
        RValue device = find("device_name");
        ASSERT_EQ(RValue_Kind(&device), VALUE_STRING);
        EXPECT_STREQ(RValue_GetCString(&device), adapters[i].deviceName);
        RValue high = find("driver_version_high"), low = find("driver_version_low");
        EXPECT_EQ(RValue_Kind(&high), VALUE_REAL);
        EXPECT_EQ(RValue_Kind(&low), VALUE_REAL);
        RValue id = find("device_identifier");
        ASSERT_EQ(RValue_Kind(&id), VALUE_STRING);
        EXPECT_TRUE(std::regex_match(RValue_GetCString(&id), guid)) << RValue_GetCString(&id);
    }
}

// ---- The shell behind the slots ----------------------------------------------------------------

TEST_F(DeviceBuiltinsTest, ShellAnswersTheSlotsOnceInstalled) {
    // Installing replaces the mouseButton slot that SetUp set, so from here on the button queries
    // read the shell's input frame and not g_held.
    CompositionRoot_Install();
    // Every slot record back to its defaults afterwards, for the tests that follow in this process.
    struct Defaults {
        // The destructor runs when the test body is left by any path, an early return included,
        // and before TearDown, which itself resets only the services slots.
        ~Defaults() {
            g_PlatformSlots = PlatformSlots{};
            g_PortSlots = PortSlots{};
            g_ScriptSlots = ScriptSlots{};
            g_DataSlots = DataSlots{};
            g_GraphicsSlots = GraphicsSlots{};
            g_AssetsSlots = AssetsSlots{};
            g_WorldSlots = WorldSlots{};
            g_ServicesSlots = ServicesSlots{};
        }
    } defaults;
    const bool saved = g_Shell.run.checkedRoutines;
    CallReal("csl_release_mode", {Real(1)});
    EXPECT_FALSE(g_Shell.run.checkedRoutines);
    CallReal("csl_release_mode", {Real(0)});
    EXPECT_TRUE(g_Shell.run.checkedRoutines);
    g_Shell.run.checkedRoutines = saved;

    // Device 1's right button as the input frame holds it.
    g_Shell.input.frame.buttonDown[1][1] = 1;
    // The built-in counts buttons from 1 and the frame from 0, so button 2 is entry 1. Button 0
    // then answers 0 because a button is down.
    EXPECT_EQ(CallReal("device_mouse_check_button", {Real(1), Real(2)}), 1);
    EXPECT_EQ(CallReal("device_mouse_check_button", {Real(1), Real(0)}), 0);
    g_Shell.input.frame.buttonDown[1][1] = 0;

    g_Shell.run.runnerRestarted = true;
    EXPECT_EQ(CallReal("kxw_player_restarted"), 1);
    g_Shell.run.runnerRestarted = false;
}

// The slot's lambda captures nothing, so what it was given is passed back through these two
// variables.
bool g_releaseChecked = false;
int32_t g_releaseCalls = 0;

TEST_F(DeviceBuiltinsTest, ReleaseModeHandsTheCheckedSwitch) {
    g_ServicesSlots.setReleaseMode = [](bool checked) {
        g_releaseChecked = checked;
        ++g_releaseCalls;
    };
    // The slot receives the opposite of the flag: release mode on means checked routines off. The
    // flag counts as on from 0.5 upwards.
    const struct {
        double flag;
        bool checked;
    } cases[] = {{1, false}, {0, true}, {0.49, true}, {0.5, false}};
    for (const auto& c : cases) {
        g_releaseCalls = 0;
        EXPECT_EQ(CallReal("csl_release_mode", {Real(c.flag)}), 0);
        EXPECT_EQ(g_releaseCalls, 1);
        EXPECT_EQ(g_releaseChecked, c.checked) << c.flag;
    }
}

}  // namespace
