// Start-up, main loop and shut-down. Every step announces itself on the runtime's log; a data file that
// cannot be played is refused with a message and exit code 1 before any room starts.
//
// Refused before any room starts: a file that is not a FORM of its own length, has chunks past its end, lacks a
// general header, holds an unknown chunk, an empty room order or a first room it does not have. A run started
// with -exit ends instead, so that its launcher runs again; a game handed over by a game change of this process
// that cannot start ends the process with a message and exit code 1, since its launcher would only hand it over
// again. A handed game keeps the external built-ins and links as it would started directly, but one taken from
// a save area (or handed on by such a game) loads no native code at all: no library through the external
// built-ins or extension packages, no Steam library.
#include "shell/startup.h"

#include "shell/at_named_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "graphics/device_state.h"
#include "graphics/device_ops.h"
#include "graphics/frame.h"
#include "graphics/graphics_state.h"
#include "graphics/render_state.h"
#include "graphics/state_setters.h"
#include "graphics/texture_device.h"
#include "assets/background.h"
#include "assets/font.h"
#include "assets/particle.h"
#include "assets/particle_shapes.h"
#include "assets/sprite_list.h"
#include "assets/text.h"
#include "data/debug_info.h"
#include "data/file_slots.h"
#include "data/game_file.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/memory.h"
#include "platform/platform_state.h"
#include "platform/state_setters.h"
#include "platform/temp_folder.h"
#include "platform/timing.h"
#include "port/descriptor_wait.h"
#include "port/message_box.h"
#include "port/slots.h"
#include "port/stop_signals.h"
#include "port/window.h"
#include "script/constants.h"
#include "script/globals.h"
#include "script/runtime_error.h"
#include "script/script.h"
#include "script/script_state.h"
#include "script/slots.h"
#include "script/vm.h"
#include "platform/game_paths.h"
#include "platform/ini.h"
#include "shell/command_line.h"
#include "shell/composition_root.h"
#include "shell/datafile.h"
#include "shell/frame.h"
#include "shell/input.h"
#include "shell/splash.h"
#include "shell/general_header.h"
#include "shell/highscore.h"
#include "shell/main_window.h"
#include "shell/modules.h"
#include "shell/options_ini.h"
#include "shell/run_state.h"
#include "shell/room_switch.h"
#include "shell/shell_state.h"
#include "world/room.h"
#include "world/world_state.h"

namespace {

ShellRunControl& Run() { return g_Shell.run; }

// options.ini beside the game file: its settings apply before the game's own start-up. Its whole text goes
// to the log; a copy in the save area is not read (a game's save area never configures the runtime).
void ReadOptionsFile(const std::string& path) {
    DebugConsole->Output("Checking if INIFile %s Exists\n", path.c_str());
    if (!File_Exists(path.c_str())) {
        DebugConsole->Output("!!!!No INI File %s\n", path.c_str());
        return;
    }
    IniFile ini;
    ini.OpenFromGameFolder(path.c_str(), true);
    IO_LoadVirtualKeys(&ini);
    Runner_ReadOptionsIni(&ini);
}

// Shows why the game cannot start: once on standard error, and in a box when a display can show one
// (without a display the box would only write the same text to standard error again).
void ShowStartFailure(const char* text) {
    fprintf(stderr, "%s\n", text);
    if (!g_Platform.switches.headless && MessageBox_DisplayAvailable()) ShowMessageBox(text);
}

// Shows a start-up failure and ends the process with exit code 1; a run started by another game ends
// instead (false), so that game runs again.
bool FailStart(const char* text) {
    ShowStartFailure(text);
    DebugConsole->Output("%s\n", text);
    if (!g_Platform.switches.relaunched) Runtime_ExitProcess(1);
    Script_RequestGameEnd();
    return false;
}

void CrashHandler(int) {
    static const char kText[] = "Exception detected during the unit tests!\n";
    ssize_t written = write(STDOUT_FILENO, kText, sizeof kText - 1);
    (void)written;
    _exit(1);
}

// The game file beside the executable when no -game names one.
std::string DefaultGamePath() {
    std::string program = GetExecutablePath();
    if (program.empty()) return "data.win";
    size_t slash = program.rfind('/');
    return (slash == std::string::npos ? std::string() : program.substr(0, slash + 1)) + "data.win";
}

// Why a game file could not be read: missing, a folder, not a plain file, too large or unreadable.
std::string GameFileProblem(const std::string& path) {
    struct stat info;
    if (stat(path.c_str(), &info) != 0) {
        if (errno == ENOENT || errno == ENOTDIR) return "Unable to find game!!: " + path;
        return "Unable to read the game file " + path + ": " + strerror(errno);
    }
    if (S_ISDIR(info.st_mode)) return "The game file " + path + " is a folder, not a game data file";
    if (!S_ISREG(info.st_mode)) return "The game file " + path + " is not a plain file";
    if (info.st_size >= 0x7FFFFFFF) return "The game file " + path + " is 2 GiB or larger";
    if (FILE* file = fopen(path.c_str(), "rb")) {
        fclose(file);
        return "Unable to read the game file " + path;
    }
    return "Unable to read the game file " + path + ": " + strerror(errno);
}

bool HasGeneralHeader(const uint8_t* image, uint32_t size) {
    GameFileChunkWalk walk{image, size};
    GameFileChunk chunk;
    while (GameFile_NextChunk(walk, chunk)) {
        if (chunk.length > 0 && (chunk.tag == ChunkTag("GEN8") || chunk.tag == ChunkTag("GEN7") || chunk.tag == ChunkTag("GENL"))) {
            return true;
        }
    }
    return false;
}

// The container checks before either pass: a file that is not a FORM of its own length, whose chunks run
// past its end or that has no general header cannot be played.
bool CheckContainer(const uint8_t* image, uint32_t size) {
    if (size < 8 || memcmp(image, "FORM", 4) != 0) {
        GameFile_Damaged("it does not start with a FORM header");
    } else if (!GameFile_FormMatches(image, size)) {
        uint32_t length;
        memcpy(&length, image + 4, 4);
        GameFile_Damaged("its FORM length is %u but the file holds %u bytes after the header", length, size - 8);
    } else if (!HasGeneralHeader(image, size)) {
        GameFileChunkWalk walk{image, size};
        GameFileChunk chunk;
        while (GameFile_NextChunk(walk, chunk)) {}
        if (walk.damaged) GameFile_Damaged("the chunk at file offset %u runs past the end of the file", walk.position);
        else GameFile_Damaged("it has no general header (GEN8)");
    }
    return !GameFile_HasLoadError() || GameFile_FailLoad();
}

// The checks after the chunks were read: the game needs a first room that exists.
bool CheckLoadedGame() {
    int32_t first = Room_First();
    if (first < 0) {
        GameFile_LoadError("The game has no rooms in its room order.");
    } else if (!Room_Get(first)) {
        GameFile_LoadError("The room order starts with room %d, which the game file does not hold.", first);
    }
    return !GameFile_HasLoadError() || GameFile_FailLoad();
}

// A console that drops every message: the trial load's log must not reach the run's own.
class QuietConsole : public tagIConsole {
public:
    bool Slot1(int, int) override { return true; }
    void Output(const char*, ...) override CL_PRINTF(2, 3) {}
};

// How long the window waits for the trial load's answer; a child still busy then is ended and the
// window opens as it would have without the trial.
constexpr int kTrialLoadSeconds = 60;

// The trial load's part in its own process: every content chunk's reader and the checks after them, as
// headless with no device (texture pages are only sized, not decoded), no log and no dialog. The modules'
// preparation (shader compiles among it) is left to the real start: it costs time and needs the device.
// It answers one byte: 'L' when the game loads, 'R' when it would be refused.
[[noreturn]] void TrialLoadChild(int answerFd) {
    int null = open("/dev/null", O_RDWR);
    if (null >= 0) {
        for (int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) dup2(null, fd);
        if (null > STDERR_FILENO) close(null);
    }
    static QuietConsole quiet;
    DebugConsole = &quiet;
    OutputConsole = &quiet;
    Platform_SetHeadless(true);    // no dialog
    Platform_SetRelaunched(true);  // a refusal returns instead of ending the process
    Graphics_SetTexturesOnDemand(true);
    const char answer = LoadGameData() && CheckLoadedGame() ? 'L' : 'R';
    ssize_t written = write(answerFd, &answer, 1);
    (void)written;
    _exit(0);
}

enum class TrialLoad { kLoads, kRefused, kUnknown };

constexpr const char* kHeadlessWithoutDrawing = "No graphics device could be made: the game runs without drawing\n";

// Loads the game's content once in a child process before the window opens, so that a game file the load
// would refuse is refused without a window or a device ever appearing. Nothing the trial makes outlives
// the child; the game itself loads later in this process as before. kUnknown when the trial could not run
// or gave no answer (it crashed or took too long): the start then goes on as it would without one.
TrialLoad TrialLoadContent() {
    fflush(nullptr);  // the child must not write this process's buffered output a second time
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return TrialLoad::kUnknown;
    pid_t child = fork();
    if (child == 0) {
        close(fds[0]);
        TrialLoadChild(fds[1]);
    }
    close(fds[1]);
    if (child < 0) {
        close(fds[0]);
        return TrialLoad::kUnknown;
    }
    char answer = 0;
    DescriptorWait wait{fds[0], false};
    int ready;
    do {
        ready = Descriptor_Wait(&wait, 1, kTrialLoadSeconds * 1000);
    } while (ready < 0 && errno == EINTR);
    if (ready > 0) {
        ssize_t got;
        do {
            got = read(fds[0], &answer, 1);
        } while (got < 0 && errno == EINTR);
        if (got != 1) answer = 0;
    } else {
        kill(child, SIGKILL);
    }
    close(fds[0]);
    while (waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
    }
    if (answer == 'L') return TrialLoad::kLoads;
    if (answer == 'R') return TrialLoad::kRefused;
    return TrialLoad::kUnknown;
}

}  // namespace


bool Runner_ParseArguments(const std::vector<std::string>& arguments) {
    std::vector<const char*> args;
    args.reserve(arguments.size());
    for (const std::string& argument : arguments) args.push_back(argument.c_str());
    // A value switch given last, or followed by another switch, is missing its value: the parse would take
    // the next switch as the value and the run would fail on it later, naming something else.
    if (const char* missing = CommandLine_MissingValue(static_cast<int32_t>(args.size()), args.data())) {
        fprintf(stderr, "craftloom: %s needs a value\n", missing);
        return false;
    }
    // A number that is none would be read as 0 without a word.
    const std::string badNumber = CommandLine_BadNumber(static_cast<int32_t>(args.size()), args.data());
    if (!badNumber.empty()) {
        fprintf(stderr, "craftloom: %s\n", badNumber.c_str());
        return false;
    }
    // A mistyped switch would otherwise change nothing without a word; the game still finds it among its
    // parameters, so the run goes on.
    for (const std::string& unknown : CommandLine_UnknownSwitches(static_cast<int32_t>(args.size()), args.data())) {
        fprintf(stderr, "craftloom: %s is no switch of the runner; it is ignored (the game still finds it among its "
                        "parameters)\n", unknown.c_str());
    }
    // A -debug that changes nothing is named as unknown switches are: the player asked for a debugger.
    if (const char* why = CommandLine_IgnoredDebug(static_cast<int32_t>(args.size()), args.data())) {
        fprintf(stderr, "craftloom: -debug is ignored: %s, and the debugger is offered only to a -debug before -game "
                        "with no data.win beside the runner\n", why);
    }
    // A run is a launched one only when its own arguments name the game to return to.
    Platform_SetRelaunched(false);
    ParseCommandLine_Args(static_cast<int32_t>(args.size()), args.data());
    // The parse reads a value past the last argument as an empty text; a run cannot use one.
    const RunnerSwitches& s = g_Platform.switches;
    const struct {
        const char* name;
        bool given;
        const char* value;
    } kValued[] = {
        {"-game", s.gamePath != nullptr, s.gamePath},
        {"-exit", s.exitGame != nullptr, s.exitGame},
        {"-output", s.outputGiven, s.outputFile},
        {"-debugoutput", s.debugOutputGiven, s.debugOutputFile},
    };
    for (const auto& option : kValued) {
        if (option.given && (!option.value || option.value[0] == '\0')) {
            fprintf(stderr, "craftloom: %s needs a value\n", option.name);
            return false;
        }
    }
    Run().gamePath = s.gamePath ? s.gamePath : "";
    Run().exitPath = s.exitGame ? s.exitGame : "";
    return true;
}

void Runner_RequestGameChange(const char* gamePath, const char* returnPath, const char* savePrefix) {
    Run().gameChangeRequested = gamePath != nullptr;
    Run().changeGamePath = gamePath ? gamePath : "";
    Run().changeReturnPath = returnPath ? returnPath : "";
    Run().changeSavePrefix = savePrefix ? savePrefix : "";
}

bool HandleGameChange(std::vector<std::string>& nextArguments) {
    nextArguments.clear();
    const char* program = CommandLine_ParameterCount() > 0 ? CommandLine_Parameter(0) : "craftloom";
    if (Run().gameChangeRequested) {
        const char* returnPath = Run().changeReturnPath.empty() ? nullptr : Run().changeReturnPath.c_str();
        nextArguments = CommandLine_RelaunchArgs(program, Run().changeGamePath.c_str(), returnPath);
        // Another game starts that returns to this one: its command line is shown.
        if (returnPath) printf("-game \"%s\" -exit \"%s\"\n", Run().changeGamePath.c_str(), returnPath);
    } else if (!Run().exitPath.empty()) {
        nextArguments = CommandLine_RelaunchArgs(program, Run().exitPath.c_str(), nullptr);
    } else {
        return false;
    }
    // The switches of how the process runs hold for every run of it.
    const RunnerSwitches& switches = g_Platform.switches;
    if (switches.headless) nextArguments.emplace_back("-headless");
    if (switches.noAudio) nextArguments.emplace_back("-noaudio");
    if (switches.outputGiven) nextArguments.insert(nextArguments.end(), {"-output", switches.outputFile});
    if (switches.debugOutputGiven) nextArguments.insert(nextArguments.end(), {"-debugoutput", switches.debugOutputFile});
    Run().gameChangeRequested = false;
    return true;
}

void Runner_ProcessMessages() {
    IO_TakeAssignments();
    if (PortEvents_Drain(IO_OnPortEvent)) Run().running = false;
    // SIGINT, SIGTERM or SIGHUP: the run ends in order, as on a request from the window system.
    if (PortSignals_Received()) Run().running = false;
    if (Run().quitPosted) {
        Run().quitPosted = false;
        Run().running = false;
    }
}

void Runner_PostQuit() { Run().quitPosted = true; }

void Runner_EndOnLostDisplay() {
    HighScore_SaveIfChanged();
    File_CloseAll();
    // The recording and the logs are streams the process's end does not flush.
    fflush(nullptr);
    Runtime_ExitProcess(1);
}

const char* GetExecutablePath() {
    if (Run().executablePath.empty()) {
        char path[PATH_MAX];
        ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
        if (length > 0) Run().executablePath.assign(path, static_cast<size_t>(length));
    }
    return Run().executablePath.c_str();
}

void Runner_InstallHeadlessHandlers() {
    struct sigaction action {};
    action.sa_handler = CrashHandler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESETHAND;
    for (int signal : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) sigaction(signal, &action, nullptr);
}

bool PreInitRunner() {
    Timing_Init();
    // temp_directory names this folder; it goes with everything in it when the run shuts down.
    if (!TempDirectory_Create()) DebugConsole->Output("No temporary folder could be made: temp_directory is empty\n");
    Modules_RegisterConstants();
    Run_InitGlobals();
    HighScore_Reset();
    IO_Init();
    ProcessMessages();
    return true;
}

bool RunnerLoadGame() {
    const bool named = !Run().gamePath.empty();
    // Without -game a data.win beside the runner that can be read is the game; a named game is the one
    // named. Either is made whole from the working folder before anything names it.
    if (!named) {
        const std::string beside = DefaultGamePath();
        // Opened without waiting, as a named pipe there would hold the open; the load refuses what is no plain file.
        const int descriptor = open(beside.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (descriptor >= 0) {
            close(descriptor);
            Run().gamePath = beside;
        }
    }
    if (!Run().gamePath.empty()) {
        std::error_code error;
        const std::filesystem::path whole = std::filesystem::absolute(Run().gamePath, error);
        if (!error) Run().gamePath = whole.lexically_normal().string();
    }
    DebugConsole->Output("RunnerLoadGame: %s\n", Run().gamePath.c_str());
    if (Run().gamePath.empty()) Run().gamePath = DefaultGamePath();
    char resolved[PATH_MAX];
    if (realpath(Run().gamePath.c_str(), resolved)) Run().gamePath = resolved;
    const std::string& path = Run().gamePath;
    // The game's folders come from the settled path before anything beside the game is read.
    GamePaths_SetGameFile(path.c_str());
    Variable_InitProgramDirectory(path.c_str());
    DebugConsole->Output("RunnerLoadGame() - %s\n", path.c_str());

    size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) slash = path.find_last_of('\\');
    if (slash != std::string::npos) ReadOptionsFile(path.substr(0, slash) + "/options.ini");

    size_t dot = path.find_last_of('.');
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) {
        std::string debugPath = path.substr(0, dot) + ".kxdebug";
        uint32_t debugSize = 0;
        if (uint8_t* debugImage = GameFile_ReadImage(debugPath.c_str(), &debugSize)) DebugInfo_ReadChunks(debugImage, debugSize);
    }

    DebugConsole->Output("Reading File %s\n", path.c_str());
    uint32_t size = 0;
    uint8_t* image = GameFile_ReadImage(path.c_str(), &size);
    if (!image) {
        DebugConsole->Output("FAILED to load File %s\n", path.c_str());
        std::string problem = GameFileProblem(path);
        // Started without -game, the player may not know the runner looked beside itself.
        if (!named) problem += "\nNo game file was named: give one with -game FILE (or put it beside the runner as data.win).";
        return FailStart(problem.c_str());
    }
    DebugConsole->Output("Loaded File %s(%d)\n", path.c_str(), static_cast<int32_t>(size));
    GameFile_SetImage(image, size);
    if (size >= 4 && (memcmp(image, "FORM", 4) == 0 || memcmp(image, "MROF", 4) == 0)) DebugConsole->Output("IFF wad found\n");
    return true;
}

// The device is made here and not at a graphics module point: it draws into the window, which the shell
// makes only once the header pass gave its size, and the splash draws with it before the modules'
// before-content walk; a headless run that cannot have it takes the window down with it. It goes in
// ShutdownRunner after every module stopped, so what a module's stop frees on the device still finds it,
// and before the window it draws to.
bool Runner_InitGraphics() {
    PortWindow* window = g_Shell.window.mainWindow;
    // Without a window there is no device: the game runs as text. Without a display the window is
    // offscreen and still draws; only a headless run that cannot have even that says so.
    if (!window) {
        if (g_Platform.switches.headless) OutputConsole->Output(kHeadlessWithoutDrawing);
        return true;
    }
    const SGameOptions& options = g_Shell.options;
    if (options.setResolution) {
        static const int32_t kSizes[][2] = {{320, 240}, {640, 480}, {800, 600}, {1024, 768}, {1280, 1024}, {1600, 1200}};
        static const int32_t kFrequencies[] = {60, 70, 85, 100, 120};
        PortDisplayMode wanted{};  // zero leaves a value as it is
        if (options.colourDepth == 1) wanted.bitsPerPixel = 16;
        if (options.colourDepth == 2) wanted.bitsPerPixel = 32;
        if (options.resolution >= 1 && options.resolution <= 6) {
            wanted.width = kSizes[options.resolution - 1][0];
            wanted.height = kSizes[options.resolution - 1][1];
        }
        if (options.frequency >= 1 && options.frequency <= 5) wanted.refreshRate = kFrequencies[options.frequency - 1];
        // A mode the display cannot take leaves the desktop as it is; the game still starts.
        if (!PortDisplay_SetMode(window, wanted, false)) DebugConsole->Output("The display mode could not be set\n");
    }
    DebugConsole->Output("GR_D3D_Init()\n");
    const SGeneralInfo& info = g_Shell.datafile.generalInfo;
    // Nothing is shown under -headless: the device's context is made when a frame first draws or something
    // else first needs it, so a game that never draws never loads the driver.
    Graphics_SetDeviceOnDemand(g_Platform.switches.headless);
    bool ok = Graphics_Init(window, info.width, info.height, info.flags);
    if (g_Platform.switches.headless && (!ok || !g_Graphics.device.device)) {
        // Tests that only read the game's output still run where no OpenGL context can be made.
        Graphics_Shutdown();
        MainWindow_Destroy();
        OutputConsole->Output(kHeadlessWithoutDrawing);
        return true;
    }
    if (!ok) return FailStart("Failed to initialise the graphics device; the game cannot start.");
    // What the modules make on the new device (the assets' textures).
    Modules_DeviceReady();
    return true;
}

bool StartupRunner() {
    DebugConsole->Output("\n***************************************\n*     Kuvo Works Runner v%d.%d(%d)[r%d]    *\n"
                         "***************************************\t \n",
                         1, 0, 999, 32908);
    if (!RunnerLoadGame() || !CheckContainer(GameFile_Base(), GameFile_Size())) return false;
    DebugConsole->Output("Get Resolution\n");
    if (!GameFile_ReadHeaderChunks(GameFile_Base(), GameFile_Size())) return false;
    DebugConsole->Output("Create Window\n");
    if (g_Platform.switches.headless) {
        // No window is shown, but the device draws offscreen as it would in one: draw and GUI events,
        // surfaces and screen_save all run.
        const SGeneralInfo& info = g_Shell.datafile.generalInfo;
        MainWindow_Create(info.width, info.height);
    } else {
        if (TrialLoadContent() == TrialLoad::kRefused) {
            // The load below refuses the game with its message, as under -headless, and no window opens
            // only to close again.
            DebugConsole->Output("The game cannot be loaded; no window is opened\n");
        } else {
            // Without a window (no display) the game still runs; its text output does not need one.
            const SGeneralInfo& info = g_Shell.datafile.generalInfo;
            MainWindow_Create(info.width, info.height);
        }
    }
    DebugConsole->Output("Init Graphics\n");
    if (!Runner_InitGraphics()) return false;
    DebugConsole->Output("IO Init\n");
    DebugConsole->Output("Process Messages\n");
    ProcessMessages();
    DebugConsole->Output("Splash!\n");
    if (!g_Platform.switches.headless && g_Graphics.device.device && IsSplashAvailable()) {
        bool interpolation = Graphics_GetInterpolation();
        Graphics_SetInterpolation(1);
        for (int32_t frame = 0; frame < 5; ++frame) {
            Graphics_StartFrame();
            Graphics_Clear(0xFF000000u, 1.0f, 0, 1 | 2);
            DrawSplash(frame);
            Graphics_EndFrame(true);
            ProcessMessages();
        }
        Graphics_SetInterpolation(interpolation ? 1 : 0);
        DrawSplash(-1);
    }
    DebugConsole->Output("Start Frame\n");
    Graphics_StartFrame();
    // The particle shapes make their textures when first drawn.
    DebugConsole->Output("Part Create Textures\n");
    DebugConsole->Output("Debug Init Remote Interface\n");
    DebugConsole->Output("VM Init\n");
    // What modules start from the header before the content loads (the debug server).
    Modules_BeforeContent();
    DebugConsole->Output("Create Score Form\n");
    DebugConsole->Output("Create Load Form\n");
    DebugConsole->Output("Create Error Form\n");
    DebugConsole->Output("Do The Work\n");
    return DoTheWork();
}

bool LoadGameData() {
    DebugConsole->Output("LoadGameData()\n");
    if (!GameFile_ProcessChunks(GameFile_Base(), GameFile_Size())) return false;
    // New instances and tiles are numbered after the ones the game file holds.
    const SGeneralInfo& info = g_Shell.datafile.generalInfo;
    Room_SetLastInstanceID(static_cast<int32_t>(info.lastInstanceId));
    Room_SetLastTileID(static_cast<int32_t>(info.lastTileId));
    return true;
}

bool DoTheWork() {
    srand(2101988);
    if (!LoadGameData()) {
        DebugConsole->Output("Failed to load the game\n");
        // A load error has been shown already and, in a run another game launched, the game ended: one
        // message is all the player sees.
        if (GameFile_HasLoadError()) return false;
        return FailStart("Error on load\nThe game file holds a chunk this runtime does not know; the game cannot start.");
    }
    if (!CheckLoadedGame()) return false;
    DebugConsole->Output("PrepareGame()\n");
    if (!PrepareGame()) return false;
    DebugConsole->Output("Run_Start\n");
    Run_Start();
    return true;
}

bool PrepareGame() {
    // Every module prepares what it read: constants and scripts, the actions of time lines and objects,
    // the rooms, the textures of the assets.
    if (const char* failure = Modules_Start()) {
        ShowStartFailure(failure);
        return false;
    }
    DebugConsole->Output("InitGraphics() \n");
    DebugConsole->Output("Finished PrepareGame() \n");
    return true;
}

void Run_EnterMainLoop() {
    int64_t now = Timing_Microseconds();
    Run().dueTime = now;
    Run().frameWindowStart = now;
    Run().frameCounter = 0;
    Run().fps = 0;
    World_SetFps(0);
    ProcessMessages();
    DebugConsole->Output("**********************************.\n");
    DebugConsole->Output("Entering main loop.\n");
    DebugConsole->Output("**********************************.\n");
    MemoryManager::DumpStats("Current Memory Stats");
    Run().previousStepTime = Timing_Microseconds();
}

void Run_Start() {
    Modules_BeginRun();
    if (!Run().running) {
        Run().running = true;
        StartGame();
    }
    // A first room that ended the game while it was made still gets its one frame (its persistent instances'
    // animation-end events run); the game ends at that frame's end. A fatal error has posted the quit that
    // the message pump below takes, so that game runs no frame.
    Run().running = true;
    Run().debuggerPaused = false;
    Run_EnterMainLoop();
}

void EndRun() {
    // The legacy sound layer comes with its subsystem.
    IO_End();
    Modules_EndRun();
}

void ShutdownRunner() {
    HighScore_SaveIfChanged();
    // The run's end has ended its game already; a game still going (a caller that shuts down straight from
    // a running game) ends here, so its finalisation runs once either way.
    if (Run().gameStarted) Run_EndGame();
    // Every module stops from the top down: the carried instances and the rooms go, textures go while
    // the device that holds them still exists, files and the ini a game left open are written, as a
    // close would, and the game image is freed.
    Modules_Stop();
    TempDirectory_Delete();
    DebugInfo_Free();
    // The device goes before the window it draws to.
    Graphics_Shutdown();
    MainWindow_Destroy();
    CompositionRoot_Finish();
}

int Runner_Main(int argc, char** argv) {
    PortSignals_Install();
    if (CommandLine_HasHeadless(argc, argv)) Runner_InstallHeadlessHandlers();
    std::vector<std::string> arguments(argv, argv + argc);
    if (arguments.empty()) arguments.emplace_back("craftloom");
    // Asked for the switches or the version, the runner answers and plays nothing.
    switch (CommandLine_Request(argc, argv)) {
        case CommandLineRequest::Help: fputs(CommandLine_UsageText(), stdout); return 0;
        case CommandLineRequest::Version: fputs(CommandLine_VersionText(), stdout); return 0;
        case CommandLineRequest::CheckDisplay: {
            std::string verdict;
            const bool shows = PortVideo_CheckDisplay(verdict);
            if (!verdict.empty()) fprintf(shows ? stdout : stderr, "craftloom: %s\n", verdict.c_str());
            return shows ? 0 : 1;
        }
        case CommandLineRequest::None: break;
    }
    if (!Runner_ParseArguments(arguments)) return 1;
    // A recording to play back or to write that cannot be used would leave the game to run without it, and
    // the demo played without its recording never ends: the player is told before anything starts.
    const std::string inputProblem = IO_InputFileProblem();
    if (!inputProblem.empty()) {
        fprintf(stderr, "%s\n", inputProblem.c_str());
        CommandLine_Free();
        return 1;
    }
    {
        // Only inside the game's own folder: a player's working folder is never rearranged.
        std::string game = Run().gamePath.empty() ? DefaultGamePath() : Run().gamePath;
        size_t slash = game.find_last_of('/');
        std::string folder = slash == std::string::npos ? "." : game.substr(0, slash + 1);
        std::string file = slash == std::string::npos ? game : game.substr(slash + 1);
        MoveAtNamedFiles(folder.c_str(), file.c_str());
    }
    int exitCode = 0;
    std::string handedSaveFolder;
    bool handedOver = false;        // a game change of this process started this run
    bool nativeCodeBarred = false;  // this run's game was handed over by another
    bool returnBarred = false;      // the game this run returns to was
    for (bool restarted = false;; restarted = true) {
        std::string gamePath = Run().gamePath, exitPath = Run().exitPath;
        CompositionRoot_Start();
        // The records the switches reach were reset by the previous run's shut-down.
        CommandLine_ApplySwitches();
        Run().gamePath = gamePath;
        Run().exitPath = exitPath;
        GamePaths_HandSavePrePend(handedSaveFolder.c_str());
        GamePaths_BarNativeCode(nativeCodeBarred);
        Run().runnerRestarted = restarted;
        PreInitRunner();
        Run().exitCode = 0;
        const bool started = StartupRunner();
        if (!started) Run().exitCode = 1;
        while (Run().running) {
            Run_DoFrame();
            ProcessMessages();
        }
        exitCode = Run().exitCode;
        Run_EndGame();
        EndRun();
        // Another game, or the game that launched this one, runs next with its paths as separate
        // arguments: nothing is re-parsed from a text a quote could extend.
        std::vector<std::string> next;
        // A game started by another takes the save folder that game named; a launcher returned to
        // takes its own.
        handedSaveFolder = Run().gameChangeRequested ? Run().changeSavePrefix : std::string();
        // Whether the next game may load native code: a handed game never, wherever its file lies (a
        // save area, a workshop item, a picked file, a game folder holding the save folder are all
        // places that games or players write), a launcher returned to as before.
        const bool nextBarred = Run().gameChangeRequested || returnBarred;
        returnBarred = Run().gameChangeRequested && nativeCodeBarred;
        nativeCodeBarred = nextBarred;
        const bool wasHandedOver = handedOver;
        handedOver = Run().gameChangeRequested;
        bool relaunch = HandleGameChange(next);
        if (!started && wasHandedOver) {
            // A handed game that cannot start is not handed over again by its launcher, run after
            // run: the hand-over happens once and its failure ends the process.
            const std::string text = "The game " + Run().gamePath + " that another game handed over could not be " +
                                     "started; its launcher " + Run().exitPath + " is not run again.";
            ShowStartFailure(text.c_str());
            DebugConsole->Output("%s\n", text.c_str());
            relaunch = false;
        }
        // A stop signal ends the process after this run, with the code a shell gives a program the signal
        // ended: 128 and the signal's number.
        if (const int stop = PortSignals_Received()) {
            exitCode = 128 + stop;
            relaunch = false;
        }
        ShutdownRunner();
        Run_ResetGlobals();
        if (!relaunch) break;
        if (!Runner_ParseArguments(next)) return 1;
    }
    CommandLine_Free();
    return exitCode;
}
