// The command line: the tokenizer's cases, every switch and its setting, the parameter list, and the
// settings handed to the layers that keep their own copy.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "graphics/graphics_state.h"
#include "platform/overlay_switches.h"
#include "platform/platform_state.h"
#include "script/script_state.h"
#include "services/services_state.h"
#include "shell/command_line.h"

namespace {

std::vector<std::string> Tokens(const char* text) {
    std::vector<std::string> tokens;
    char token[kCommandLineTokenSize];
    size_t position = 0;
    for (int guard = 0; guard < 64; ++guard) {
        size_t next = NextCommandLineArg(position, text, token);
        if (next == position) break;
        position = next;
        tokens.emplace_back(token);
    }
    return tokens;
}

class CommandLine : public ::testing::Test {
protected:
    void SetUp() override { Reset(); }
    void TearDown() override { Reset(); }
    static void Reset() {
        CommandLine_Free();
        Platform_ResetState();
        g_Services.external = ServicesExternalState{};
        CommandLine_ApplySwitches();
    }
};

}  // namespace

TEST(CommandLineTokenizer, TableOfTexts) {
    struct Case {
        const char* text;
        std::vector<std::string> tokens;
    };
    const Case cases[] = {
        {"", {}},
        {"   \t ", {""}},  // only separators: one empty token at the end
        {"game.exe", {"game.exe"}},
        {"  a  b\tc\r\nd", {"a", "b", "c", "d"}},
        {"a ", {"a", ""}},  // the tokenizer alone: trailing separators read as one last empty token
        {"-game \"my folder/the game.win\" -debug", {"-game", "my folder/the game.win", "-debug"}},
        {"a\"b c\"d e", {"ab cd", "e"}},     // quotes toggle inside a token and are not copied
        {"\"\" x", {"", "x"}},              // an empty quoted token
        {"\"unterminated quote", {"unterminated quote"}},
        {"a\x01" "b", {"a", "b"}},           // control bytes separate
        {"a\xc3\xa9" "b", {"a", "b"}},       // bytes from 0x80 read as negative and separate too
        {"\"caf\xc3\xa9 bar\"", {"caf\xc3\xa9 bar"}},  // except inside quotes
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Tokens(c.text), c.tokens) << "text: " << c.text;
    }
}

TEST(CommandLineTokenizer, NullTextAndEndKeepThePosition) {
    char token[kCommandLineTokenSize] = "stale";
    EXPECT_EQ(NextCommandLineArg(5, nullptr, token), 5u);
    EXPECT_STREQ(token, "");
    strcpy(token, "stale");
    EXPECT_EQ(NextCommandLineArg(3, "abc", token), 3u);
    EXPECT_STREQ(token, "");
}

TEST(CommandLineTokenizer, LongTokensAreCutAndTheRestIsSkipped) {
    std::string text(10000, 'x');
    text += " next";
    char token[kCommandLineTokenSize];
    size_t position = NextCommandLineArg(0, text.c_str(), token);
    EXPECT_EQ(strlen(token), kCommandLineTokenSize - 1);
    EXPECT_EQ(position, 10000u);
    NextCommandLineArg(position, text.c_str(), token);
    EXPECT_STREQ(token, "next");
}

TEST_F(CommandLine, EverySwitchSetsItsSetting) {
    ParseCommandLine(
        "prog -trace -ext -noerrors -oldexec -noaudio -inawindow -game g.win -exit back.win -dir d "
        "-record rec.bin -steam -software -intel -audiodebug -networkdebug -vanillaGFX -output out.txt "
        "-debugoutput dbg.txt -headless -profiledump prof.txt 25 clplayer://launch/me/ -sleepmargin 3 "
        "-multivb -compresstextures -manualvsync");
    const RunnerSwitches& s = g_Platform.switches;
    EXPECT_TRUE(s.trace);
    EXPECT_TRUE(s.externalCallsOff);
    EXPECT_TRUE(s.noErrors);
    EXPECT_TRUE(s.oldExec);
    EXPECT_TRUE(s.noAudio);
    EXPECT_TRUE(s.inAWindow);
    EXPECT_STREQ(s.gamePath, "g.win");
    EXPECT_STREQ(s.exitGame, "back.win");
    EXPECT_TRUE(s.relaunched);
    EXPECT_STREQ(s.dirArgument, "d");
    EXPECT_TRUE(s.recordInput);
    EXPECT_FALSE(s.playbackInput);
    EXPECT_STREQ(s.inputFile, "rec.bin");
    EXPECT_TRUE(s.steam);
    EXPECT_TRUE(s.softwareVertices);
    EXPECT_TRUE(s.intelWorkarounds);
    EXPECT_EQ(g_Platform.overlaySwitches, kOverlayAudioDebug);
    EXPECT_TRUE(s.networkDebug);
    EXPECT_TRUE(s.noIntelCheck);
    EXPECT_TRUE(s.outputGiven);
    EXPECT_STREQ(s.outputFile, "out.txt");
    EXPECT_TRUE(s.debugOutputGiven);
    EXPECT_STREQ(s.debugOutputFile, "dbg.txt");
    EXPECT_TRUE(s.headless);
    EXPECT_STREQ(s.profileDumpFile, "prof.txt");
    EXPECT_EQ(s.profileDumpInterval, 25);
    EXPECT_STREQ(s.playerLaunchArgs, "launch/me");
    EXPECT_EQ(s.sleepMargin, 3);
    EXPECT_TRUE(s.sleepMarginGiven);
    EXPECT_FALSE(s.vbSingle);
    EXPECT_FALSE(s.vbNone);
    EXPECT_TRUE(s.vbMethodGiven);
    EXPECT_TRUE(s.compressTextures);
    EXPECT_TRUE(s.alternateSync);
    EXPECT_FALSE(s.debug) << "-debug was not given";

    // The layers that keep their own copy got it.
    EXPECT_TRUE(g_Script.vm.trace);
    EXPECT_TRUE(g_Services.external.callsSwitchedOff);
    EXPECT_TRUE(g_Services.external.Runner_ExternalCallsDisabled);
    EXPECT_TRUE(g_Graphics.device.software);
    EXPECT_TRUE(g_Graphics.device.intelWorkaround);
    EXPECT_TRUE(g_Graphics.device.manualClears);
    EXPECT_TRUE(g_Graphics.device.noIntelCheck);
    EXPECT_TRUE(g_Graphics.device.alternateSync);
    EXPECT_FALSE(g_Graphics.vbSingle);
    EXPECT_TRUE(g_Graphics.textureDevice.compress);
}

TEST_F(CommandLine, SwitchArgumentsAndSmallCases) {
    struct Case {
        const char* text;
        const char* gamePath;
        bool debug;
        const char* player;
    };
    const Case cases[] = {
        {"p -game \"C:/My Games/a b.win\"", "C:/My Games/a b.win", false, nullptr},
        {"p -debug -game x.win", "x.win", true, nullptr},
        {"p -game x.win -debug", "x.win", false, nullptr},  // after -game the game file is known
        {"p -game", "", false, nullptr},                     // a missing argument reads as empty
        {"p clplayer:abc", nullptr, false, "abc"},
        {"p clplayer://abc", nullptr, false, "abc"},
        {"p clplayer://abc// clplayer:second/", nullptr, false, "second"},  // one '/' goes; the last wins
        {"p -GAME x.win", nullptr, false, nullptr},  // switches compare case-sensitively
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ParseCommandLine(c.text);
        const RunnerSwitches& s = g_Platform.switches;
        if (c.gamePath) EXPECT_STREQ(s.gamePath, c.gamePath);
        else EXPECT_EQ(s.gamePath, nullptr);
        EXPECT_EQ(s.debug, c.debug);
        EXPECT_EQ(g_Platform.overlaySwitches, c.debug ? kOverlayShowDebug : 0u);
        if (c.player) EXPECT_STREQ(s.playerLaunchArgs, c.player);
        else EXPECT_EQ(s.playerLaunchArgs, nullptr);
    }
    // clplayer:// with the trailing slash removed when it stands after the scheme alone.
    ParseCommandLine("p clplayer:///");
    EXPECT_STREQ(g_Platform.switches.playerLaunchArgs, "");
}

TEST_F(CommandLine, PlaybackAndVertexBufferSwitches) {
    ParseCommandLine("p -record a.rec -playback b.rec -novb");
    EXPECT_TRUE(g_Platform.switches.recordInput);
    EXPECT_TRUE(g_Platform.switches.playbackInput);
    EXPECT_STREQ(g_Platform.switches.inputFile, "b.rec") << "one file for both";
    EXPECT_TRUE(g_Platform.switches.vbSingle);
    EXPECT_TRUE(g_Platform.switches.vbNone);
    EXPECT_TRUE(g_Graphics.vbNone);
}

TEST_F(CommandLine, ParameterListHoldsEveryTokenInOrder) {
    ParseCommandLine("/games/prog -game \"a b.win\" -unknown x -sleepmargin 4");
    ASSERT_EQ(CommandLine_ParameterCount(), 7);
    const char* expected[] = {"/games/prog", "-game", "a b.win", "-unknown", "x", "-sleepmargin", "4"};
    for (int32_t i = 0; i < 7; ++i) EXPECT_STREQ(CommandLine_Parameter(i), expected[i]);
    EXPECT_EQ(CommandLine_Parameter(7), nullptr);
    EXPECT_EQ(CommandLine_Parameter(-1), nullptr);

    // More than the list holds: the first 100 are seen, every switch still applies.
    std::string text = "prog";
    for (int i = 0; i < 120; ++i) text += " t" + std::to_string(i);
    text += " -trace";
    ParseCommandLine(text.c_str());
    EXPECT_EQ(CommandLine_ParameterCount(), kMaxParameters);
    EXPECT_STREQ(CommandLine_Parameter(99), "t98");
    EXPECT_TRUE(g_Platform.switches.trace);
}

TEST_F(CommandLine, ArgumentVectorsAreNeverReparsed) {
    // A relaunch hands paths as separate arguments: quotes and blanks in them stay in the path.
    const char* args[] = {"prog", "-game", "dir with \"quote\" -debug/g.win", "-exit", "back.win"};
    ParseCommandLine_Args(5, args);
    EXPECT_STREQ(g_Platform.switches.gamePath, "dir with \"quote\" -debug/g.win");
    EXPECT_FALSE(g_Platform.switches.debug);
    EXPECT_TRUE(g_Platform.switches.relaunched);
    EXPECT_EQ(CommandLine_ParameterCount(), 5);
    // The arguments a game change hands the next run.
    std::vector<std::string> relaunch = CommandLine_RelaunchArgs("prog", "new \" -debug.win", "/back/\"x\".win");
    EXPECT_EQ(relaunch, (std::vector<std::string>{"prog", "-game", "new \" -debug.win", "-exit", "/back/\"x\".win"}));
    std::vector<const char*> pointers;
    for (const std::string& a : relaunch) pointers.push_back(a.c_str());
    ParseCommandLine_Args(static_cast<int32_t>(pointers.size()), pointers.data());
    EXPECT_STREQ(g_Platform.switches.gamePath, "new \" -debug.win");
    EXPECT_STREQ(g_Platform.switches.exitGame, "/back/\"x\".win");
    EXPECT_FALSE(g_Platform.switches.debug);
    EXPECT_EQ(CommandLine_RelaunchArgs("prog", "g.win", nullptr), (std::vector<std::string>{"prog", "-game", "g.win"}));
    EXPECT_TRUE(CommandLine_HasHeadless(2, (const char* const[]){"prog", "-headless"}));
    EXPECT_FALSE(CommandLine_HasHeadless(2, (const char* const[]){"prog", "-headlessx"}));
    EXPECT_FALSE(CommandLine_HasHeadless(0, nullptr));
}

TEST_F(CommandLine, AParseResetsWhatTheLastOneSet) {
    ParseCommandLine("p -debug -ext -record r -oldexec -noaudio -inawindow -audiodebug -game g.win");
    ASSERT_TRUE(g_Platform.switches.debug);
    ParseCommandLine("p");
    const RunnerSwitches& s = g_Platform.switches;
    EXPECT_FALSE(s.debug);
    EXPECT_FALSE(s.externalCallsOff);
    EXPECT_FALSE(g_Services.external.callsSwitchedOff);
    EXPECT_FALSE(s.recordInput);
    EXPECT_FALSE(s.oldExec);
    EXPECT_FALSE(s.noAudio);
    EXPECT_FALSE(s.inAWindow);
    EXPECT_EQ(g_Platform.overlaySwitches, 0u);
    EXPECT_EQ(s.gamePath, nullptr) << "no text of the earlier parse is left pointing at freed tokens";
    EXPECT_EQ(CommandLine_ParameterCount(), 1);
    ParseCommandLine(nullptr);
    EXPECT_EQ(CommandLine_ParameterCount(), 0);
}

TEST_F(CommandLine, TrailingSeparatorsAddNoParameter) {
    ParseCommandLine("prog -trace   ");
    EXPECT_EQ(CommandLine_ParameterCount(), 2);
    ParseCommandLine("prog \"\"");
    EXPECT_EQ(CommandLine_ParameterCount(), 2) << "an empty quoted token is a parameter";
}

// Only tokens that look like switches and are none of the runner's are named; the values of its switches are
// not looked at, whatever they look like. Every switch the runner reads is listed here, from its switch table.
TEST(CommandLineUnknownSwitches, EveryKnownSwitchAndEveryValueIsLeftOutTheRestIsNamedInOrder) {
    const std::vector<const char*> known = {
        "prog", "-debug", "-trace", "-ext", "-noerrors", "-oldexec", "-noaudio", "-inawindow", "-game", "-g.win",
        "-exit", "-back.win", "-dir", "-d", "-record", "-r.rec", "-steam", "-software", "-intel", "-audiodebug",
        "-networkdebug", "-vanillaGFX", "-playback", "-p.rec", "-output", "-o.txt", "-debugoutput", "-do.txt",
        "-headless", "-profiledump", "-dump.txt", "-5", "clplayer://x", "-sleepmargin", "-3", "-multivb", "-novb",
        "-compresstextures", "-manualvsync", "plain"};
    EXPECT_TRUE(CommandLine_UnknownSwitches(static_cast<int32_t>(known.size()), known.data()).empty());

    const char* const mixed[] = {"-program-path", "-fullscreen", "-noaudio", "-GAME", "x.win", "-", "--headless",
                                 "-output", "-not-a-switch.txt", "-headlessx"};
    EXPECT_EQ(CommandLine_UnknownSwitches(10, mixed),
              (std::vector<std::string>{"-fullscreen", "-GAME", "-", "--headless", "-headlessx"}))
        << "the program is argument 0; switches compare case-sensitively";
    EXPECT_TRUE(CommandLine_UnknownSwitches(0, nullptr).empty());
}

// The numbers -sleepmargin and -profiledump take are whole numbers that fit 32 bits; anything else, which the
// parse would read as 0 (or as its leading digits), is named with the switch, the first one only.
TEST(CommandLineBadNumber, EveryValueThatIsNoWholeNumberIsNamedWithItsSwitch) {
    const struct {
        std::vector<const char*> args;
        const char* said;  // "" when every number is one
    } cases[] = {
        {{"prog", "-sleepmargin", "3", "-profiledump", "p.txt", "25"}, ""},
        {{"prog", "-sleepmargin", "-3", "-profiledump", "-5", "+7"}, ""},
        {{"prog", "-sleepmargin", "2147483647", "-sleepmargin", "-2147483648"}, ""},
        {{"prog", "-sleepmargin", "abc"}, "-sleepmargin takes a whole number of milliseconds, not \"abc\""},
        {{"prog", "-sleepmargin", "10ms"}, "-sleepmargin takes a whole number of milliseconds, not \"10ms\""},
        {{"prog", "-sleepmargin", " 5"}, "-sleepmargin takes a whole number of milliseconds, not \" 5\""},
        {{"prog", "-sleepmargin", "-"}, "-sleepmargin takes a whole number of milliseconds, not \"-\""},
        {{"prog", "-sleepmargin", "2147483648"},
         "-sleepmargin takes a whole number of milliseconds, not \"2147483648\""},
        {{"prog", "-profiledump", "p.txt", "1e3"},
         "-profiledump takes a whole number of seconds after its file, not \"1e3\""},
        {{"prog", "-profiledump", "p.txt", ""}, "-profiledump takes a whole number of seconds after its file, not \"\""},
        // A file that looks like a number is the file; a value of another switch is not looked at.
        {{"prog", "-profiledump", "7", "x", "-sleepmargin", "y"},
         "-profiledump takes a whole number of seconds after its file, not \"x\""},
        {{"prog", "-output", "-sleepmargin", "-game", "g.win"}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.said);
        EXPECT_EQ(CommandLine_BadNumber(static_cast<int32_t>(c.args.size()), c.args.data()), c.said);
    }
}
