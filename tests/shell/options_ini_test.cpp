// options.ini: every key of the sections "Windows" and "DEFAULT" from a table of files, and the
// command-line switches that keep a key from overriding them.
#include <gtest/gtest.h>

#include <string>

#include "graphics/graphics_state.h"
#include "platform/ini.h"
#include "platform/memory.h"
#include "platform/overlay_switches.h"
#include "platform/platform_state.h"
#include "script/script_state.h"
#include "shell/command_line.h"
#include "shell/options_ini.h"

namespace {

// The values under test live in globals, so the fixture clears them on both sides of a test;
// without that, a switch set by one test would show up as a default in the next.
class OptionsIni : public ::testing::Test {
protected:
    void SetUp() override { Reset(); }
    void TearDown() override { Reset(); }
    // The address is a heap string held by a raw pointer, so it is freed while g_Platform still
    // has the pointer and only then is the state reset. Applying the switches comes last because
    // it works from the freshly reset state with no command line left.
    static void Reset() {
        CommandLine_Free();
        CL_FREE(g_Platform.switches.debugAddress);
        Platform_ResetState();
        CommandLine_ApplySwitches();
    }
    // The command line is parsed before the file is read, so the reader can tell which switches
    // were given. The IniFile dies on return, yet the tests look at debugAddress afterwards, so
    // that string has to outlive the file's own text.
    static void Read(const char* commandLine, const char* text) {
        ParseCommandLine(commandLine);
        IniFile ini;
        ini.OpenFromString(text);
        Runner_ReadOptionsIni(&ini);
    }
};

}  // namespace

// Each row checks a switch together with the copy the graphics code works from, since a key that
// reached only one of the two would otherwise go unnoticed.
TEST_F(OptionsIni, WindowsSection) {
    struct Case {
        const char* commandLine;
        const char* ini;
        bool onDemand, vbSingle, vbNone, alternateSync;
        int32_t sleepMargin;
    };
    // The first row gives the defaults: vbSingle on and a margin of 10. VertexBufferMethod 1
    // clears both buffer flags, 2 leaves only vbNone and 0 only vbSingle. With -novb both flags
    // end up true, because the switch sets vbNone and vbSingle keeps its default. A margin of -5
    // is raised to 0.
    const Case cases[] = {
        {"p", "", false, true, false, false, 10},
        {"p", "[Windows]\nCreateTexturesOnDemand=1\n", true, true, false, false, 10},
        {"p", "[Windows]\nCreateTexturesOnDemand=0\n", false, true, false, false, 10},
        {"p", "[Windows]\nVertexBufferMethod=1\n", false, false, false, false, 10},
        {"p", "[Windows]\nVertexBufferMethod=2\n", false, false, true, false, 10},
        {"p", "[Windows]\nVertexBufferMethod=0\n", false, true, false, false, 10},
        {"p", "[Windows]\nVertexBufferMethod=7\n", false, true, false, false, 10},  // changes nothing
        {"p -novb", "[Windows]\nVertexBufferMethod=0\n", false, true, true, false, 10},  // the switch wins
        {"p -multivb", "[Windows]\nVertexBufferMethod=2\n", false, false, false, false, 10},
        {"p", "[Windows]\nAlternateSyncMethod=1\n", false, true, false, true, 10},
        {"p -manualvsync", "[Windows]\nAlternateSyncMethod=0\n", false, true, false, true, 10},
        {"p", "[Windows]\nSleepMargin=4\n", false, true, false, false, 4},
        {"p", "[Windows]\nSleepMargin=-5\n", false, true, false, false, 0},
        {"p", "[Windows]\nSleepMargin=abc\n", false, true, false, false, 0},  // atoi: no digits is 0
        {"p -sleepmargin 7", "[Windows]\nSleepMargin=2\n", false, true, false, false, 7},
        {"p", "[windows]\nSleepMargin=2\n", false, true, false, false, 10},  // sections are case-sensitive
        {"p", "[Windows]\nsleepmargin=2\n", false, true, false, false, 10},  // and so are keys
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.commandLine) + " | " + c.ini);
        // SetUp runs once for the whole table, so the reset here keeps a row such as SleepMargin=4
        // from leaking into the next one.
        Reset();
        Read(c.commandLine, c.ini);
        const RunnerSwitches& s = g_Platform.switches;
        EXPECT_EQ(s.texturesOnDemand, c.onDemand);
        EXPECT_EQ(g_Graphics.textureDevice.onDemand, c.onDemand);
        EXPECT_EQ(s.vbSingle, c.vbSingle);
        EXPECT_EQ(s.vbNone, c.vbNone);
        EXPECT_EQ(g_Graphics.vbSingle, c.vbSingle);
        EXPECT_EQ(g_Graphics.vbNone, c.vbNone);
        EXPECT_EQ(s.alternateSync, c.alternateSync);
        EXPECT_EQ(g_Graphics.device.alternateSync, c.alternateSync);
        EXPECT_EQ(s.sleepMargin, c.sleepMargin);
    }
}

TEST_F(OptionsIni, DefaultSection) {
    struct Case {
        const char* ini;
        bool debug, trace, newDebugger;
        const char* address;
        int32_t port;
        bool orientations[4];  // landscape, portrait, landscape flipped, portrait flipped
    };
    // The address is split at its last colon: "a:b:99" gives "a:b" and port 99. A port also turns
    // newDebugger on without its own key, while "host" alone leaves it off and the port at 0. For
    // the orientations any non-zero number counts as true, as the 2 shows.
    const Case cases[] = {
        {"", false, false, false, nullptr, 0, {true, true, true, true}},
        {"[DEFAULT]\nDebug=1\n", true, false, false, nullptr, 0, {true, true, true, true}},
        {"[DEFAULT]\nTrace=1\n", false, true, false, nullptr, 0, {true, true, true, true}},
        {"[DEFAULT]\nNewDebugger=1\n", false, false, true, nullptr, 0, {true, true, true, true}},
        {"[DEFAULT]\ndebugIP=127.0.0.1:6510\n", false, false, true, "127.0.0.1", 6510, {true, true, true, true}},
        {"[DEFAULT]\ndebugIP=host\n", false, false, false, "host", 0, {true, true, true, true}},
        {"[DEFAULT]\ndebugIP=a:b:99\n", false, false, true, "a:b", 99, {true, true, true, true}},
        {"[DEFAULT]\nOrientPortrait=0\nOrientLandscapeFlipped=0\n", false, false, false, nullptr, 0,
         {true, false, false, true}},
        {"[DEFAULT]\nOrientLandscape=0\nOrientPortraitFlipped=2\n", false, false, false, nullptr, 0,
         {false, true, true, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ini);
        Reset();
        Read("p", c.ini);
        const RunnerSwitches& s = g_Platform.switches;
        EXPECT_EQ(s.debug, c.debug);
        // Debug reaches the overlay as well, and the comparison is with the whole flag word, so no
        // other overlay flag may be set along with it.
        EXPECT_EQ(g_Platform.overlaySwitches, c.debug ? kOverlayShowDebug : 0u);
        EXPECT_EQ(s.trace, c.trace);
        EXPECT_EQ(g_Script.vm.trace, c.trace);
        EXPECT_EQ(s.newDebugger, c.newDebugger);
        // A row without an address expects a null pointer, not an empty string.
        if (c.address) EXPECT_STREQ(s.debugAddress, c.address);
        else EXPECT_EQ(s.debugAddress, nullptr);
        EXPECT_EQ(s.debugPort, c.port);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(s.allowedOrientations[i], c.orientations[i]) << i;
    }
}

// Unlike the switches in the "Windows" table, -debug and -trace give way to the file when their
// key is present.
TEST_F(OptionsIni, KeysOverrideOrKeepTheCommandLine) {
    Read("p -debug -trace", "[DEFAULT]\nDebug=0\nTrace=0\n");
    EXPECT_FALSE(g_Platform.switches.debug) << "Debug=0 turns -debug off";
    EXPECT_FALSE(g_Script.vm.trace);
    Reset();
    // The section exists but has no Trace key, so this separates a missing key from Trace=0.
    Read("p -trace", "[DEFAULT]\nNewDebugger=0\n");
    EXPECT_TRUE(g_Script.vm.trace) << "an absent key leaves the switch";
}

// A null file is accepted by both readers and leaves the default margin of 10. The second half
// gives Runner_ReadWindowsIni a file with both sections and expects Debug=1 to be passed over.
TEST_F(OptionsIni, NullFileAndWindowsAloneChangeOnlyTheirPart) {
    Runner_ReadOptionsIni(nullptr);
    Runner_ReadWindowsIni(nullptr);
    EXPECT_EQ(g_Platform.switches.sleepMargin, 10);
    IniFile ini;
    ini.OpenFromString("[Windows]\nSleepMargin=1\n[DEFAULT]\nDebug=1\n");
    Runner_ReadWindowsIni(&ini);
    EXPECT_EQ(g_Platform.switches.sleepMargin, 1);
    EXPECT_FALSE(g_Platform.switches.debug);
}
