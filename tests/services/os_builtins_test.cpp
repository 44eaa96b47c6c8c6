// The service family's OS, display, player and device built-ins, called by their registered names:
// the user's locale from the environment, machine-id files in a temporary root, the priority of a
// real thread, the sandbox of a real game and save folder, and a real hidden window and device.

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "../graphics/graphics_fixture.h"
#include "../script/script_fixtures.h"
#include "../script/variables_fixtures.h"
#include "data/data_state.h"
#include "data/file_secure_map.h"
#include "graphics/surface.h"
#include "platform/game_paths.h"
#include "platform/platform_state.h"
#include "platform/timing.h"
#include "port/priority.h"
#include "script/builtin_variables.h"
#include "script/slots.h"
#include "services/os_builtins.h"
#include "services/os_platform.h"
#include "services/slots.h"
#include "services/services_state.h"
#include "support/builtin_family.h"
#include "support/game_folders.h"
#include "support/test_support.h"
#include "world/world_state.h"
#include "script/state_setters.h"

namespace {

using scripttest::Real;

class OsBuiltinsTest : public scripttest::ScriptStateTest {
public:
    RValue Call(const char* name, std::vector<RValue> args) {
        RValue result = cltest::CallBuiltinByName(name, args);
        held.push_back(result);
        return result;
    }
    double CallReal(const char* name, std::vector<RValue> args = {}) {
        RValue result = Call(name, std::move(args));
        EXPECT_EQ(RValue_Kind(&result), VALUE_REAL) << name;
        return result.val.real;
    }
    std::string CallText(const char* name, std::vector<RValue> args = {}) {
        RValue result = Call(name, std::move(args));
        EXPECT_EQ(RValue_Kind(&result), VALUE_STRING) << name;
        const char* text = RValue_Kind(&result) == VALUE_STRING ? RValue_GetCString(&result) : nullptr;
        return text ? text : "";
    }
    RValue S(const char* text) {
        held.push_back(scripttest::String(text));
        return held.back();
    }

protected:
    void SetUp() override {
        ScriptStateTest::SetUp();
        Code_Function_Clear();
        Services_ResetState();
        Data_ResetState();
        World_ResetState();
        g_ServicesSlots = ServicesSlots{};
        cltest::RegisterBuiltinFamily(BuiltinFamily::kServices);
        cltest::RegisterBuiltinFamily(BuiltinFamily::kDataStructures);
    }
    void TearDown() override {
        for (RValue& v : held) RValue_Free(&v);
        held.clear();
        Code_Function_Clear();
        g_ServicesSlots = ServicesSlots{};
        Services_ResetState();
        Data_ResetState();
        World_ResetState();
        ScriptStateTest::TearDown();
    }

    std::vector<RValue> held;
};

// ---- Registration ------------------------------------------------------------------------------

struct Row {
    const char* name;
    int32_t argCount;
    uint8_t flags;
};

// The family's groups of these built-ins, in registration order.
const Row kRows[] = {
    {"Kuvo_GetTimer", 0, 0}, {"Kuvo_GetPlatform", 0, 0}, {"Kuvo_GetDevice", 0, 0}, {"Kuvo_GetCPUDetails", 0, 0},
    {"Kuvo_GetConfig", 0, 0}, {"Kuvo_GetSessionKey", 0, 0}, {"get_timer", 0, 0}, {"os_get_config", 0, 0},
    {"os_get_info", 0, 0}, {"os_get_language", 0, 0}, {"os_get_region", 0, 0}, {"code_is_compiled", 0, 0},
    {"display_get_dpi_x", 0, 0}, {"display_get_dpi_y", 0, 0},
    {"display_set_gui_size", 2, 0}, {"display_get_gui_width", 0, 0}, {"display_get_gui_height", 0, 0},
    {"display_set_gui_maximise", 2, 0}, {"device_mouse_x_to_gui", 0, 0}, {"device_mouse_y_to_gui", 0, 0},
    {"Kuvo_SelectPicture", 0, 0}, {"Kuvo_GetPictureSprite", 0, 0}, {"device_ios_get_imagename", 0, 0},
    {"device_ios_get_image", 0, 0},
    {"Kuvo_MouseCheckButton", 2, 0}, {"Kuvo_MouseCheckButtonPressed", 2, 0}, {"Kuvo_MouseCheckButtonReleased", 2, 0},
    {"Kuvo_MouseX", 1, 0}, {"Kuvo_MouseY", 1, 0}, {"Kuvo_MouseXRaw", 1, 0}, {"Kuvo_MouseYRaw", 1, 0},
    {"Kuvo_GetTiltX", 0, 0}, {"Kuvo_GetTiltY", 0, 0}, {"Kuvo_GetTiltZ", 0, 0}, {"Kuvo_IsKeypadOpen", 0, 0},
    {"device_mouse_check_button", 2, 0}, {"device_mouse_check_button_pressed", 2, 0},
    {"device_mouse_check_button_released", 2, 0}, {"device_mouse_x", 1, 0}, {"device_mouse_y", 1, 0},
    {"device_mouse_raw_x", 1, 0}, {"device_mouse_raw_y", 1, 0}, {"device_mouse_x_to_gui", 1, 0},
    {"device_mouse_y_to_gui", 1, 0}, {"device_get_tilt_x", 0, 0}, {"device_get_tilt_y", 0, 0},
    {"device_get_tilt_z", 0, 0}, {"device_is_keypad_open", 0, 0},
    {"os_is_network_connected", 0, 0}, {"os_powersave_enable", 1, 0}, {"os_lock_orientation", 1, 0},
    {"csl_release_mode", 1, 1}, {"application_surface_draw_enable", 1, 1}, {"application_get_position", 0, 0},
    {"application_surface_enable", 1, 1}, {"application_surface_is_enabled", 0, 1},
    {"kxw_player_run", 4, 0}, {"kxw_player_restarted", 0, 0}, {"kxw_player_launch_args", 0, 0},
};

TEST_F(OsBuiltinsTest, RegistersItsGroupsInOrderWithCountsAndFlags) {
    std::vector<std::string> names;
    for (const Row& row : kRows) names.emplace_back(row.name);
    size_t next = 0;
    for (int32_t id = 0; id < Code_Function_Count() && next < std::size(kRows); ++id) {
        const BuiltinFunction* entry = Code_Function_Get(id);
        if (!entry || std::find(names.begin(), names.end(), entry->name) == names.end()) continue;
        EXPECT_STREQ(entry->name, kRows[next].name) << "row " << next;
        EXPECT_EQ(entry->argCount, kRows[next].argCount) << entry->name;
        EXPECT_EQ(entry->flag, kRows[next].flags) << entry->name;
        ++next;
    }
    EXPECT_EQ(next, std::size(kRows));
    // The display row comes first, so a lookup by name finds the entry without arguments.
    int32_t id = -1;
    ASSERT_TRUE(Code_Function_Find("device_mouse_x_to_gui", &id));
    EXPECT_EQ(Code_Function_Get(id)->argCount, 0);
}

// ---- Fixed answers -----------------------------------------------------------------------------

TEST_F(OsBuiltinsTest, QueriesWithoutADeviceBehindThemGiveFixedAnswers) {
    const struct {
        const char* name;
        double answer;
    } cases[] = {
        {"Kuvo_GetPlatform", 6},      {"Kuvo_GetDevice", -1},         {"Kuvo_GetCPUDetails", 0},
        {"Kuvo_GetSessionKey", 0},    {"code_is_compiled", 0},        {"display_get_dpi_x", 96},
        {"display_get_dpi_y", 96},    {"Kuvo_SelectPicture", -1},     {"Kuvo_GetPictureSprite", -1},
        {"device_ios_get_imagename", -1}, {"device_ios_get_image", -1}, {"device_get_tilt_x", 0},
        {"device_get_tilt_y", 0},     {"device_get_tilt_z", 0},       {"device_is_keypad_open", 0},
        {"Kuvo_IsKeypadOpen", 0},     {"kxw_player_restarted", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(CallReal(c.name), c.answer) << c.name;
    EXPECT_EQ(KuvoFunctions_GetOSType(), 6);

    // The sensors report what the device state holds.
    g_Services.os.tiltY = 0.25;
    g_Services.os.keypadOpen = true;
    EXPECT_EQ(CallReal("device_get_tilt_y"), 0.25);
    EXPECT_EQ(CallReal("Kuvo_GetTiltY"), 0.25);
    EXPECT_EQ(CallReal("device_is_keypad_open"), 1);
}

TEST_F(OsBuiltinsTest, TimerCountsMicrosecondsSinceStartUp) {
    const double before = static_cast<double>(Timing_Microseconds());
    const double a = CallReal("get_timer");
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const double b = CallReal("Kuvo_GetTimer");
    EXPECT_GE(a, before);
    EXPECT_GE(b - a, 5000);
    EXPECT_LE(b, static_cast<double>(Timing_Microseconds()));
}

TEST_F(OsBuiltinsTest, ConfigNameComesFromTheGameHeader) {
    const LoadedGameInfo loadedGame = g_Script.loaded.game;
    Script_SetLoadedGame(LoadedGameInfo{});
    EXPECT_EQ(CallText("os_get_config"), "") << "no header read yet";
    LoadedGameInfo release;
    release.configName = "Release";
    Script_SetLoadedGame(release);
    EXPECT_EQ(CallText("os_get_config"), "Release");
    EXPECT_EQ(CallText("Kuvo_GetConfig"), "Release");
    Script_SetLoadedGame(loadedGame);
}

// ---- Language and region -----------------------------------------------------------------------

TEST(OsLocale, LanguageFollowsTheRunnersTable) {
    const struct {
        const char* locale;
        const char* language;
    } cases[] = {
        {"da_DK.UTF-8", "da"}, {"cs_CZ.UTF-8", "cs"}, {"fa_IR.UTF-8", "--"}, {"eo", "--"},
        {"de_CH.UTF-8@euro", "de"}, {"DE_de", "de"}, {"pt_BR", "pt"}, {"zh_TW.Big5", "zh"},
        // Languages the table files under another code or another language's entry.
        {"nb_NO.UTF-8", "no"}, {"nn_NO", "no"}, {"sr_RS@latin", "hr"}, {"bs_BA", "hr"}, {"km_KH", "kh"},
        {"hsb_DE", "dsb"}, {"ckb_IQ", "ku"}, {"ca_ES@valencia", "ca"}, {"fil_PH", "fil"},
        // The system's default locale is English.
        {"C", "en"}, {"POSIX", "en"}, {"C.UTF-8", "en"}, {"", "en"},
    };
    for (const auto& c : cases) EXPECT_STREQ(Os_LanguageOfLocale(c.locale), c.language) << c.locale;
}

TEST(OsLocale, RegionIsTheLocalesTerritory) {
    const struct {
        const char* locale;
        const char* region;
    } cases[] = {
        {"da_DK.UTF-8", "DK"}, {"es_419", "419"}, {"sr_RS@latin", "RS"}, {"en_GB", "GB"},
        {"da", ""},            {"de.UTF-8", ""},  {"C", "US"},            {"", "US"},
        {"xx_ABCDEFGHIJKL.UTF-8", "ABCDEFGHI"},  // ten UTF-16 units with the terminator
    };
    for (const auto& c : cases) EXPECT_EQ(Os_RegionOfLocale(c.locale), c.region) << c.locale;
}

TEST_F(OsBuiltinsTest, LocaleVariablesAreReadInTheirPosixOrder) {
    const struct {
        const char* all;
        const char* messages;
        const char* lang;
        const char* language;
        const char* region;
    } cases[] = {
        {"da_DK.UTF-8", "cs_CZ.UTF-8", "fr_FR.UTF-8", "da", "DK"},
        {nullptr, "cs_CZ.UTF-8", "fr_FR.UTF-8", "cs", "CZ"},
        {"", "", "fr_CA.UTF-8", "fr", "CA"},  // empty settings count as unset
        {nullptr, nullptr, "fa_IR", "--", "IR"},
        {nullptr, nullptr, nullptr, "en", "US"},
    };
    for (const auto& c : cases) {
        cltest::ScopedEnv all("LC_ALL", c.all), messages("LC_MESSAGES", c.messages), lang("LANG", c.lang);
        EXPECT_EQ(CallText("os_get_language"), c.language) << (c.lang ? c.lang : "-");
        EXPECT_EQ(CallText("os_get_region"), c.region) << (c.lang ? c.lang : "-");
    }
}

// ---- Machine identity --------------------------------------------------------------------------

TEST(OsMachineId, FirstReadableIdFileWins) {
    const struct {
        const char* etc;   // null: no file
        const char* dbus;
        const char* id;
    } cases[] = {
        {"0123456789abcdef\n", "fedcba\n", "0123456789abcdef"},
        {nullptr, "fedcba9876543210\n", "fedcba9876543210"},
        {"", "fedcba\n", "fedcba"},         // an empty file says nothing
        {" \n", "fedcba", "fedcba"},        // nor does a blank line
        {"abc \r\nsecond\n", nullptr, "abc"},
        {nullptr, nullptr, "NOT SUPPORTED"},
        {"", "", "NOT SUPPORTED"},
    };
    for (const auto& c : cases) {
        cltest::TempDir root;
        if (c.etc) {
            std::filesystem::create_directories(root.path() + "/etc");
            cltest::WriteFile(root.path() + "/etc/machine-id", c.etc);
        }
        if (c.dbus) {
            std::filesystem::create_directories(root.path() + "/var/lib/dbus");
            cltest::WriteFile(root.path() + "/var/lib/dbus/machine-id", c.dbus);
        }
        EXPECT_EQ(Os_ReadMachineId(root.path()), c.id) << (c.etc ? c.etc : "-");
    }
}

TEST(OsMachineId, LongLinesAreCutAndTheSystemsIdMatchesTheSecureMaps) {
    cltest::TempDir root;
    std::filesystem::create_directories(root.path() + "/etc");
    cltest::WriteFile(root.path() + "/etc/machine-id", std::string(5000, 'a') + "\n");
    EXPECT_EQ(Os_ReadMachineId(root.path()), std::string(1023, 'a'));

    Services_ResetState();
    g_Services.os.systemRoot = root.path();
    EXPECT_EQ(Os_GetMachineId(), std::string(1023, 'a'));
    Services_ResetState();
    // Secure map files and the service layer bind to the same identity.
    EXPECT_EQ(Os_GetMachineId(), SecureMap_MachineId());
}

// ---- Settings ----------------------------------------------------------------------------------

TEST_F(OsBuiltinsTest, PowerSaveTakesOnlyOneRealArgument) {
    const struct {
        std::vector<RValue> args;
        int32_t requests;
        bool enabled;
    } cases[] = {
        {{Real(1)}, 1, true},
        {{Real(0.4)}, 1, false},
        {{Real(0.6)}, 1, true},
        {{scripttest::String("1")}, 0, false},
        {{Real(1), Real(1)}, 0, false},
        {{}, 0, false},
    };
    for (const auto& c : cases) {
        Services_ResetState();
        std::vector<RValue> args = c.args;
        for (RValue& v : args) held.push_back(v);
        EXPECT_EQ(CallReal("os_powersave_enable", args), 0);
        EXPECT_EQ(g_Services.os.powerSaveRequests, c.requests) << c.args.size();
        EXPECT_EQ(g_Services.os.powerSave, c.enabled) << c.args.size();
    }
}

TEST_F(OsBuiltinsTest, OrientationLockAllowsTheOptionsOrOnlyTheCurrentOne) {
    bool* options = g_Platform.switches.allowedOrientations;
    const bool saved[4] = {options[0], options[1], options[2], options[3]};
    options[0] = false, options[1] = true, options[2] = false, options[3] = true;
    const struct {
        double lock;
        bool allowed[4];
    } cases[] = {{0, {false, true, false, true}}, {-3, {false, true, false, true}}, {1, {true, false, false, false}},
                 {0.9, {false, true, false, true}}};  // 0.9 truncates to 0
    for (const auto& c : cases) {
        EXPECT_EQ(CallReal("os_lock_orientation", {Real(c.lock)}), 0);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(g_Services.os.allowedOrientations[i], c.allowed[i]) << c.lock << " " << i;
    }
    EXPECT_EQ(g_Services.os.orientationRequests, 4);
    std::copy(std::begin(saved), std::end(saved), options);
}

TEST_F(OsBuiltinsTest, NetworkStateIsOneOrZero) {
    const double connected = CallReal("os_is_network_connected");
    EXPECT_TRUE(connected == 0 || connected == 1);
}

// ---- Priority ----------------------------------------------------------------------------------

TEST_F(OsBuiltinsTest, ProgramPriorityRoundsToTheNearestLevel) {
    cltest::RegisterBuiltinFamily(BuiltinFamily::kMisc);
    const struct {
        double value;
        int32_t level;
    } cases[] = {{2.6, 3}, {7, 0}, {-2.6, -3}, {-1.4, -1}, {-2.5, -2}, {-0.5, 0}, {1.5, 2}};
    for (const auto& c : cases) {
        // Each in a thread of its own: the level applies to the calling thread, and an unprivileged
        // thread cannot take a lowered priority back.
        int32_t before = 0, after = 0;
        std::thread worker([&] {
            errno = 0;
            before = getpriority(PRIO_PROCESS, 0);
            CallReal("set_program_priority", {Real(c.value)});
            after = getpriority(PRIO_PROCESS, 0);
        });
        worker.join();
        const int32_t wanted = Process_PriorityNice(c.level);
        if (wanted >= before) EXPECT_EQ(after, wanted) << c.value;
        else EXPECT_TRUE(after == wanted || after == before) << c.value << " gave " << after;
    }
}

// ---- Built-in variables ------------------------------------------------------------------------

TEST_F(OsBuiltinsTest, VariablesAreReadOnlyAndAnswerForThisSystem) {
    Variable_BuiltIn_Free();
    KuvoFunctions_RegisterVariables();
    const std::string release = cltest::RunPython("import platform; print(platform.release())");
    int major = 0, minor = 0;
    ASSERT_EQ(sscanf(release.c_str(), "%d.%d", &major, &minor), 2) << release;
    const struct {
        const char* name;
        double value;
    } cases[] = {
        {"os_type", 6}, {"os_device", -1}, {"os_browser", -1}, {"os_version", major * 65536.0 + minor},
        {"browser_width", 0}, {"browser_height", 0},  // no window
    };
    for (const auto& c : cases) {
        const int32_t id = Variable_BuiltIn_Find(c.name);
        ASSERT_GE(id, 0) << c.name;
        const BuiltinVariable& entry = g_Script.variables.builtins[id];
        EXPECT_EQ(entry.setter, nullptr) << c.name;
        RValue value;
        memset(&value, 0, sizeof value);
        ASSERT_TRUE(entry.getter(nullptr, 0, &value));
        EXPECT_EQ(RValue_Kind(&value), VALUE_REAL) << c.name;
        EXPECT_EQ(value.val.real, c.value) << c.name;
    }
    Variable_BuiltIn_Free();
}

// ---- Player ------------------------------------------------------------------------------------

struct GameChange {
    int32_t calls = 0;
    std::string game, returnGame, saveFolder;
};
GameChange g_change;

class PlayerTest : public OsBuiltinsTest {
protected:
    void SetUp() override {
        OsBuiltinsTest::SetUp();
        g_change = GameChange{};
        g_ServicesSlots.requestGameChange = [](const char* game, const char* returnGame, const char* save) {
            ++g_change.calls;
            g_change.game = game;
            g_change.returnGame = returnGame;
            g_change.saveFolder = save;
        };
        g_ServicesSlots.currentGamePath = [] { return "/games/launcher/data.win"; };
        std::filesystem::create_directories(root.path() + "/game");
        std::filesystem::create_directories(root.path() + "/data");
        data.emplace("XDG_DATA_HOME", (root.path() + "/data").c_str());
        cltest::PointAtGame(root.path() + "/game/", "launcher");
        save = GetSavePrePend();
        std::filesystem::create_directories(save);
    }
    void TearDown() override {
        GamePaths_Reset();
        PermittedPaths_Reset();
        data.reset();
        OsBuiltinsTest::TearDown();
    }

    cltest::TempDir root;
    std::optional<cltest::ScopedEnv> data;
    std::string save;
};

TEST_F(PlayerTest, GameFileIsTakenFromTheSaveAreaThenTheGameFolder) {
    cltest::WriteFile(save + "both.win", "s");
    cltest::WriteFile(root.path() + "/game/both.win", "g");
    cltest::WriteFile(root.path() + "/game/bundled.win", "g");
    const struct {
        const char* name;
        std::string path;
    } cases[] = {
        {"both.win", save + "both.win"},
        {"bundled.win", root.path() + "/game/bundled.win"},
        {"missing.win", save + "missing.win"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        g_change = GameChange{};
        EXPECT_EQ(CallReal("kxw_player_run", {S(c.name), S("slot1"), Real(0), Real(0)}), 0);
        ASSERT_EQ(g_change.calls, 1);
        EXPECT_EQ(g_change.game, c.path);
        EXPECT_EQ(g_change.saveFolder, save + "slot1");
        EXPECT_EQ(g_change.returnGame, "/games/launcher/data.win");
    }
}

TEST_F(PlayerTest, AGameOutsideTheSandboxIsNotStarted) {
    EXPECT_EQ(CallReal("kxw_player_run", {S("/etc/passwd"), S("slot1"), Real(0), Real(0)}), 0);
    EXPECT_EQ(g_change.calls, 0);
}

TEST_F(PlayerTest, LaunchArgumentsAndRestartComeFromTheRunner) {
    RValue none = Call("kxw_player_launch_args", {});
    ASSERT_EQ(RValue_Kind(&none), VALUE_STRING);
    EXPECT_EQ(RValue_GetCString(&none), nullptr) << "a string without text";

    char args[] = "level=3&mode=race";
    g_Platform.switches.playerLaunchArgs = args;
    EXPECT_EQ(CallText("kxw_player_launch_args"), "level=3&mode=race");
    g_Platform.switches.playerLaunchArgs = nullptr;

    g_ServicesSlots.runnerRestarted = [] { return true; };
    EXPECT_EQ(CallReal("kxw_player_restarted"), 1);
}

// ---- Video adapters ----------------------------------------------------------------------------

TEST(OsAdapters, DriverVersionIsTheNumberAfterTheGlVersion) {
    const struct {
        const char* text;
        int32_t high;
        uint32_t low;
    } cases[] = {
        {"4.6 (Core Profile) Mesa 23.2.1-1ubuntu3", (23 << 16) | 2, 1u << 16},
        {"4.6.0 NVIDIA 535.129.03", (535 << 16) | 129, 3u << 16},
        {"3.3 (Core Profile) Mesa 24.0.5.7", (24 << 16) | 0, (5u << 16) | 7},
        {"4.5 Driver 99999.70000", static_cast<int32_t>(0xFFFFFFFFu), 0},  // parts stop at 16 bits
        {"3.3", 0, 0},
        {"", 0, 0},
        {nullptr, 0, 0},
    };
    for (const auto& c : cases) {
        int32_t high = -5;
        uint32_t low = 5;
        Os_DriverVersion(c.text, high, low);
        EXPECT_EQ(high, c.high) << (c.text ? c.text : "null");
        EXPECT_EQ(low, c.low) << (c.text ? c.text : "null");
    }
}

TEST(OsAdapters, DeviceIdentifierIsANameBasedMd5Uuid) {
    const std::string id = Os_DeviceIdentifier("Mesa", "llvmpipe (LLVM 17.0.6, 256 bits)");
    const std::string expected = cltest::RunPython(
        "import hashlib, uuid\n"
        "h = bytearray(hashlib.md5(b'Mesa\\nllvmpipe (LLVM 17.0.6, 256 bits)').digest())\n"
        "h[6] = (h[6] & 0x0F) | 0x30\n"
        "h[8] = (h[8] & 0x3F) | 0x80\n"
        "print('{' + str(uuid.UUID(bytes=bytes(h))).upper() + '}')\n");
    EXPECT_EQ(id + "\n", expected);
    EXPECT_EQ(Os_DeviceIdentifier("", ""), "{00000000-0000-0000-0000-000000000000}");
}

}  // namespace
