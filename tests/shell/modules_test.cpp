// The shell's one list of modules: its layer order, the walks over it, and a whole run with a relaunch
// going through every module's start, stop and reset once a run.
#include <gtest/gtest.h>

#include <signal.h>

#include <string>
#include <vector>

#include "platform/platform_state.h"
#include "shell/game_data_fixture.h"
#include "shell/modules.h"
#include "shell/shell_state.h"
#include "shell/startup.h"
#include "support/test_support.h"

namespace {

std::vector<std::string> g_log;

// A module that writes each hook it runs as "<hook> <name>".
template <int N>
struct Recorder {
    static inline std::string name;
    static void Log(const char* hook) { g_log.push_back(std::string(hook) + " " + name); }
    static inline const char* failure = nullptr;
    static inline bool chunksOk = true;
    static inline bool gameOk = true;
    static inline bool holds = false;
    static bool Read(const uint8_t*, uint32_t, const uint8_t*) { return true; }
    static constexpr ModuleChunk kChunks[] = {{ChunkTag("RCRD"), ChunkPass::kContent, Read}};
    static constexpr FrameHook kFrame[] = {{FramePoint::kStepEnd, [] { Log("frame"); }}};
    static Module Make(const char* moduleName) {
        name = moduleName;
        return Module{
            .name = moduleName,
            .init = [] { Log("init"); },
            .start = [] { Log("start"); return failure; },
            .stop = [] { Log("stop"); },
            .reset = [] { Log("reset"); },
            .install = [] { Log("install"); },
            .chunks = kChunks,
            .chunksBegin = [] { Log("begin"); },
            .chunksEnd = [] { Log("end"); return chunksOk; },
            .forgetImage = [] { Log("forget"); },
            .variables = [] { Log("variables"); },
            .constants = [] { Log("constants"); },
            .frame = kFrame,
            .frameBegin = [](FrameBegin& frame) {
                Log("frame-begin");
                frame.uncountedMicroseconds += 5;
                frame.hold = frame.hold || holds;
            },
            .frameEnd = [](bool stepped) { Log(stepped ? "frame-end stepped" : "frame-end"); },
            .gameStart = [] { Log("game-start"); return gameOk; },
            .gameEnd = [] { Log("game-end"); return gameOk; },
            .modal = [](bool held) { Log(held ? "modal held" : "modal"); },
            .deviceReady = [] { Log("device"); },
            .beforeContent = [] { Log("content"); },
            .runBegin = [] { Log("run-begin"); },
            .runEnd = [] { Log("run-end"); },
            .switches = [] { Log("switches"); },
            .header = [](const HeaderSettings& header) { Log(("header " + std::to_string(header.steamAppId)).c_str()); },
            .options = [](const OptionSettings& options) { Log(options.newAudio ? "options new" : "options"); },
            .windowFocus = [](bool gained) { Log(gained ? "focus gained" : "focus"); },
            .drawOverlay = [](uint32_t switches) { Log(("overlay " + std::to_string(switches)).c_str()); },
        };
    }
};

class ModulesTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_log.clear();
        m_switches = g_Platform.switches;
    }
    void TearDown() override {
        Modules_UseList({});
        g_Platform.switches = m_switches;
        g_Shell.run = ShellRunControl();
        Recorder<0>::failure = Recorder<1>::failure = nullptr;
        Recorder<0>::chunksOk = Recorder<1>::chunksOk = true;
        Recorder<0>::gameOk = Recorder<1>::gameOk = true;
        Recorder<0>::holds = Recorder<1>::holds = false;
    }
    RunnerSwitches m_switches;
};

TEST_F(ModulesTest, TheRuntimeListFollowsTheLayerOrder) {
    std::vector<std::string> names;
    for (const Module* module : Modules_RuntimeList()) names.emplace_back(module->name);
    const std::vector<std::string> expected = {"script", "data",   "graphics", "audio",    "physics", "net",
                                               "skeleton", "assets", "world",  "services", "shell"};
    EXPECT_EQ(names, expected);
}

TEST_F(ModulesTest, WalksGoUpTheListAndStopsResetsAndForgettingComeDown) {
    const Module a = Recorder<0>::Make("a"), b = Recorder<1>::Make("b");
    const Module* const list[] = {&a, &b};
    Modules_UseList(list);
    struct Walk {
        void (*run)();
        std::vector<std::string> log;
    };
    const Walk walks[] = {
        {Modules_Init, {"init a", "init b"}},
        {Modules_Install, {"install a", "install b"}},
        {Modules_RegisterVariables, {"variables a", "variables b"}},
        {Modules_RegisterConstants, {"constants a", "constants b"}},
        {[] { EXPECT_EQ(Modules_Start(), nullptr); }, {"start a", "start b"}},
        {Modules_BeginChunks, {"begin a", "begin b"}},
        {[] { EXPECT_TRUE(Modules_EndChunks()); }, {"end a", "end b"}},
        {[] { Modules_RunFrame(FramePoint::kStepEnd); }, {"frame a", "frame b"}},
        {[] { Modules_RunFrame(FramePoint::kStepBegin); }, {}},
        {[] { EXPECT_TRUE(Modules_StartGame()); }, {"game-start a", "game-start b"}},
        {[] { EXPECT_TRUE(Modules_EndGame()); }, {"game-end b", "game-end a"}},
        {[] { Modules_EndFrame(true); }, {"frame-end stepped a", "frame-end stepped b"}},
        {[] { Modules_EndFrame(false); }, {"frame-end a", "frame-end b"}},
        {[] { Modules_Modal(true); }, {"modal held a", "modal held b"}},
        {Modules_DeviceReady, {"device a", "device b"}},
        {Modules_BeforeContent, {"content a", "content b"}},
        {Modules_BeginRun, {"run-begin a", "run-begin b"}},
        {Modules_EndRun, {"run-end b", "run-end a"}},
        {Modules_ApplySwitches, {"switches a", "switches b"}},
        {[] { Modules_ApplyHeader(HeaderSettings{.steamAppId = 7}); }, {"header 7 a", "header 7 b"}},
        {[] { Modules_ApplyOptions(OptionSettings{.newAudio = true}); }, {"options new a", "options new b"}},
        {[] { Modules_WindowFocus(false); }, {"focus a", "focus b"}},
        {[] { Modules_DrawOverlay(0x10); }, {"overlay 16 a", "overlay 16 b"}},
        {Modules_ForgetImage, {"forget b", "forget a"}},
        {Modules_Stop, {"stop b", "stop a"}},
        {Modules_Reset, {"reset b", "reset a"}},
    };
    for (const Walk& walk : walks) {
        g_log.clear();
        walk.run();
        EXPECT_EQ(g_log, walk.log) << (walk.log.empty() ? "" : walk.log[0]);
    }
}

TEST_F(ModulesTest, AFailingStartOrBindingStopsTheWalkAtThatModule) {
    const Module a = Recorder<0>::Make("a"), b = Recorder<1>::Make("b");
    const Module* const list[] = {&a, &b};
    Modules_UseList(list);
    Recorder<0>::failure = "cannot start a";
    EXPECT_STREQ(Modules_Start(), "cannot start a");
    Recorder<0>::chunksOk = false;
    EXPECT_FALSE(Modules_EndChunks());
    EXPECT_EQ(g_log, (std::vector<std::string>{"start a", "end a"}));
}

// The preparation runs the content stage up the list before the media stage, wherever a module of either
// stands; a failure in the content stage leaves the media stage unstarted.
TEST_F(ModulesTest, StartsRunTheContentStageBeforeTheMediaStage) {
    Module media = Recorder<0>::Make("media");
    media.startStage = StartStage::kMedia;
    const Module content = Recorder<1>::Make("content");
    const Module* const list[] = {&media, &content};
    Modules_UseList(list);
    EXPECT_EQ(Modules_Start(), nullptr);
    EXPECT_EQ(g_log, (std::vector<std::string>{"start content", "start media"}));
    g_log.clear();
    Recorder<1>::failure = "cannot start content";
    EXPECT_STREQ(Modules_Start(), "cannot start content");
    EXPECT_EQ(g_log, (std::vector<std::string>{"start content"}));
}

// The frame's begin gathers every module's asks: the time of their instruments adds up, one module's hold
// holds the step.
TEST_F(ModulesTest, TheFrameBeginGathersWhatEveryModuleAsks) {
    const Module a = Recorder<0>::Make("a"), b = Recorder<1>::Make("b");
    const Module* const list[] = {&a, &b};
    Modules_UseList(list);
    FrameBegin frame = Modules_BeginFrame();
    EXPECT_FALSE(frame.hold);
    Recorder<1>::holds = true;
    frame = Modules_BeginFrame();
    EXPECT_EQ(g_log, (std::vector<std::string>{"frame-begin a", "frame-begin b", "frame-begin a", "frame-begin b"}));
    EXPECT_EQ(frame.uncountedMicroseconds, 10);
    EXPECT_TRUE(frame.wait);
    EXPECT_TRUE(frame.hold);
}

// A game a module cannot start enters no room: the walk up stops there. A module that cannot end it
// stops the walk down before the lower modules' resets.
TEST_F(ModulesTest, AGameAModuleCannotStartOrEndStopsTheWalkAtThatModule) {
    const Module a = Recorder<0>::Make("a"), b = Recorder<1>::Make("b");
    const Module* const list[] = {&a, &b};
    Modules_UseList(list);
    Recorder<0>::gameOk = false;
    EXPECT_FALSE(Modules_StartGame());
    Recorder<0>::gameOk = true;
    Recorder<1>::gameOk = false;
    EXPECT_FALSE(Modules_EndGame());
    EXPECT_EQ(g_log, (std::vector<std::string>{"game-start a", "game-end b"}));
}

TEST_F(ModulesTest, AChunkGoesToTheFirstModuleListingItsTagInThatPass) {
    const Module a = Recorder<0>::Make("a"), b = Recorder<1>::Make("b");
    const Module* const list[] = {&a, &b};
    Modules_UseList(list);
    EXPECT_EQ(Modules_FindChunk(ChunkTag("RCRD"), ChunkPass::kContent), &Recorder<0>::kChunks[0]);
    EXPECT_EQ(Modules_FindChunk(ChunkTag("RCRD"), ChunkPass::kHeader), nullptr);
    EXPECT_EQ(Modules_FindChunk(ChunkTag("NONE"), ChunkPass::kContent), nullptr);
    // The runtime's own list knows every chunk of the format, some without a reader yet.
    Modules_UseList({});
    for (const char* tag : {"GEN8", "OPTN", "EXTN", "SOND", "AGRP", "SPRT", "BGND", "PATH", "SCPT", "SHDR", "FONT",
                            "TMLN", "OBJT", "ROOM", "TPAG", "CODE", "FUNC", "TXTR", "AUDO", "LANG", "STRG", "VARI",
                            "DAFL", "HELP", "PSPS", "STAT"}) {
        uint32_t code = 0;
        for (int i = 0; i < 4; ++i) code |= static_cast<uint32_t>(static_cast<uint8_t>(tag[i])) << (8 * i);
        EXPECT_NE(Modules_FindChunk(code, ChunkPass::kContent), nullptr) << tag;
    }
}

// A whole run of the runner in this process, with recorders at the bottom and the top of the runtime's
// list: the game ends in its first step and, launched with -exit naming itself, runs once more. Each run
// starts every module once, stops them from the top down and resets each once.
TEST_F(ModulesTest, ARelaunchStartsStopsAndResetsEveryModuleOnceARun) {
    cltest::TempDir dir;
    std::string game = gamedata::Build(dir, R"({"bytecode_version": 16, "header": {"room_order": [0]},
        "functions": ["game_end"],
        "objects": [{"name": "o", "events": [{"kind": "step", "number": 0, "asm": ["call.i game_end, 0", "popz.v"]}]}],
        "rooms": [{"name": "r", "instances": [{"object": "o"}]}]})");
    ASSERT_FALSE(game.empty());
    const Module bottom = Recorder<0>::Make("bottom"), top = Recorder<1>::Make("top");
    std::vector<const Module*> list{&bottom};
    for (const Module* module : Modules_RuntimeList()) list.push_back(module);
    list.push_back(&top);
    Modules_UseList(list);

    // -headless puts the runner's crash handlers in place: this process keeps its own.
    const int signals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
    struct sigaction saved[std::size(signals)];
    for (size_t i = 0; i < std::size(signals); ++i) sigaction(signals[i], nullptr, &saved[i]);
    std::string output = dir / "out.txt";
    const char* argv[] = {"craftloom", "-headless", "-game", game.c_str(), "-exit", game.c_str(), "-output", output.c_str()};
    const int status = Runner_Main(static_cast<int>(std::size(argv)), const_cast<char**>(argv));
    for (size_t i = 0; i < std::size(signals); ++i) sigaction(signals[i], &saved[i], nullptr);
    EXPECT_EQ(status, 0);

    std::vector<std::string> lifecycle;
    for (const std::string& entry : g_log) {
        if (entry.rfind("start", 0) == 0 || entry.rfind("stop", 0) == 0 || entry.rfind("reset", 0) == 0) {
            lifecycle.push_back(entry);
        }
    }
    const std::vector<std::string> oneRun = {"start bottom", "start top", "stop top", "stop bottom", "reset top", "reset bottom"};
    std::vector<std::string> twoRuns = oneRun;
    twoRuns.insert(twoRuns.end(), oneRun.begin(), oneRun.end());
    EXPECT_EQ(lifecycle, twoRuns);
    // Each run's bounds come once around its one game, up the list at the start and down at the end.
    std::vector<std::string> bounds;
    for (const std::string& entry : g_log) {
        if (entry.rfind("run-", 0) == 0 || entry.rfind("game-", 0) == 0) bounds.push_back(entry);
    }
    const std::vector<std::string> oneRunBounds = {"run-begin bottom", "run-begin top", "game-start bottom",
                                                   "game-start top",   "game-end top",  "game-end bottom",
                                                   "run-end top",      "run-end bottom"};
    std::vector<std::string> twoRunBounds = oneRunBounds;
    twoRunBounds.insert(twoRunBounds.end(), oneRunBounds.begin(), oneRunBounds.end());
    EXPECT_EQ(bounds, twoRunBounds);
    // Each run begins with the modules' tables and reads the game's chunks.
    size_t inits = 0;
    for (const std::string& entry : g_log) inits += entry == "init bottom";
    EXPECT_EQ(inits, 2u);
}

}  // namespace
