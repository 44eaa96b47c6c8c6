// The command line: tokenizer, switches and the parameter list.
#include "shell/command_line.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "graphics/graphics_state.h"
#include "graphics/state_setters.h"
#include "platform/memory.h"
#include "platform/overlay_switches.h"
#include "platform/platform_state.h"
#include "platform/state_setters.h"
#include "script/script_state.h"
#include "script/state_setters.h"
#include "shell/modules.h"

namespace {

// A switch argument past the last token reads as this empty text.
char g_EmptyArgument[1] = {'\0'};

// The cast makes the test the same whether plain char is signed or not. Space, tab and the other
// control characters separate, and so do bytes from 128 up, which are negative as signed values;
// inside quotes none of them does.
bool Separates(char c) { return static_cast<signed char>(c) <= 32; }

// The length leaves out the terminator, which is added here. The caller owns the copy and releases
// it with CL_FREE.
char* CopyText(const char* text, size_t length) {
    char* copy = static_cast<char*>(CL_ALLOC(length + 1));
    memcpy(copy, text, length);
    copy[length] = '\0';
    return copy;
}

// Appends a copy of the text to the switches' token list; CommandLine_Free releases the copies.
void KeepToken(RunnerSwitches& s, const char* text) {
    if (s.tokenCount == s.tokenCapacity) {
        // The capacity goes 16, 32, 64 and so on. Only the array of pointers moves when it grows;
        // the texts stay where they are, so a pointer to a token's text remains good.
        int32_t capacity = s.tokenCapacity < 16 ? 16 : s.tokenCapacity * 2;
        char** grown = static_cast<char**>(CL_ALLOC(sizeof(char*) * static_cast<size_t>(capacity)));
        if (s.tokenCount > 0) memcpy(grown, s.tokens, sizeof(char*) * static_cast<size_t>(s.tokenCount));
        CL_FREE(s.tokens);
        s.tokens = grown;
        s.tokenCapacity = capacity;
    }
    s.tokens[s.tokenCount++] = CopyText(text, strlen(text));
}

// The player-launch token less its scheme and one trailing '/'.
char* PlayerLaunchArgs(const char* token) {
    const char* rest = token + (strncmp(token, "clplayer://", 11) == 0 ? 11 : 9);
    size_t length = strlen(rest);
    // Only one slash is dropped, so "demo//" keeps one.
    if (length > 0 && rest[length - 1] == '/') --length;
    return CopyText(rest, length);
}

// Everything a parse starts from: the reset the switches get, and no texts of an earlier parse.
void ResetForParse() {
    // Works on a copy and stores it whole. The switches not named here, such as trace and
    // headless, keep their values from an earlier parse.
    RunnerSwitches s = g_Platform.switches;
    s.debug = false;
    s.externalCallsOff = false;
    s.recordInput = false;
    s.playbackInput = false;
    s.oldExec = false;
    s.noAudio = false;
    s.inAWindow = false;
    Platform_SetSwitches(s);
    Platform_SetOverlaySwitches(0);
    // Must follow Platform_SetSwitches above, because it takes its own copy of the stored
    // switches. In the opposite order, storing s would bring back pointers to texts just released.
    CommandLine_Free();
}

}  // namespace

// Reads one token into the caller's buffer and returns the position behind it, for use in the next
// call. Null text or a position at or past the end gives an empty token and the position
// unchanged.
size_t NextCommandLineArg(size_t position, const char* text, char (&token)[kCommandLineTokenSize]) {
    token[0] = '\0';
    if (!text) return position;
    size_t length = strlen(text);
    if (position >= length) return position;
    while (position < length && Separates(text[position])) ++position;
    size_t used = 0;
    bool quoted = false;
    while (position < length && (quoted || !Separates(text[position]))) {
        char c = text[position++];
        // A quote switches quoting on or off anywhere in a token and is itself dropped, so a"b c"d
        // gives the one token ab cd. A quote that is not closed runs to the end of the text.
        if (c == '"') {
            quoted = !quoted;
            continue;
        }
        // Characters beyond the buffer are read but not stored, with one place kept for the
        // terminator. The position still moves past them, so the tail of a long token does not
        // become the next one.
        if (used + 1 < kCommandLineTokenSize) token[used++] = c;
    }
    token[used] = '\0';
    return position;
}

void ParseCommandLine(const char* text) {
    if (!text) {
        // Null text still resets and applies the switches, leaving an empty parameter list.
        ResetForParse();
        CommandLine_ApplySwitches();
        return;
    }
    // The tokens are collected first and then go through ParseCommandLine_Args, so a single text
    // and an argument array are treated alike.
    std::vector<std::string> tokens;
    char token[kCommandLineTokenSize];
    size_t length = strlen(text);
    size_t position = 0;
    for (;;) {
        while (position < length && Separates(text[position])) ++position;
        if (position >= length) break;  // trailing separators make no token
        position = NextCommandLineArg(position, text, token);
        // The separators were skipped above, so an empty token here comes from quotes such as ""
        // and is kept as an empty parameter.
        tokens.emplace_back(token);
    }
    // The pointers are taken only once the list is complete, because a growing vector moves its
    // strings and would leave earlier pointers dangling.
    std::vector<const char*> args;
    args.reserve(tokens.size());
    for (const std::string& t : tokens) args.push_back(t.c_str());
    ParseCommandLine_Args(static_cast<int32_t>(args.size()), args.data());
}

void ParseCommandLine_Args(int32_t count, const char* const* args) {
    ResetForParse();
    // The switches are read into a copy and handed back whole before they are applied.
    RunnerSwitches s = g_Platform.switches;
    // A null array counts as no arguments, whatever the count says.
    if (!args) count = 0;
    // Everything is kept, switches and their values included, since the game sees the whole list
    // as its parameters. A null entry becomes an empty text, so the comparisons below need no null
    // test.
    for (int32_t i = 0; i < count; ++i) KeepToken(s, args[i] ? args[i] : "");

    // Decides whether -debug counts. It starts true when data.win lies beside the runner and turns
    // true at -game, so "-debug -game x" enables it and "-game x -debug" does not.
    bool gameFileKnown = CommandLine_DefaultGameFileExists();
    int32_t index = 0;
    // Takes the next token as a value without looking at what it is: "-game -trace" makes "-trace"
    // the path. Past the end it gives the shared empty text, so a switch's text is not null but
    // must not be freed through that field.
    auto next = [&]() -> char* { return index < s.tokenCount ? s.tokens[index++] : g_EmptyArgument; };
    while (index < s.tokenCount) {
        const char* t = s.tokens[index++];
        if (strcmp(t, "-debug") == 0) {
            if (!gameFileKnown) {
                s.debug = true;
                Platform_SetOverlaySwitches(kOverlayShowDebug);
            }
        } else if (strcmp(t, "-trace") == 0) {
            s.trace = true;
        } else if (strcmp(t, "-ext") == 0) {
            s.externalCallsOff = true;
        } else if (strcmp(t, "-noerrors") == 0) {
            s.noErrors = true;
        } else if (strcmp(t, "-oldexec") == 0) {
            s.oldExec = true;
        } else if (strcmp(t, "-noaudio") == 0) {
            s.noAudio = true;
        } else if (strcmp(t, "-inawindow") == 0) {
            s.inAWindow = true;
        } else if (strcmp(t, "-game") == 0) {
            s.gamePath = next();
            gameFileKnown = true;
        } else if (strcmp(t, "-exit") == 0) {
            // The stored path points into the token list, like the other switch texts, and is
            // valid only until CommandLine_Free. Giving -exit also marks the run as relaunched.
            s.exitGame = next();
            s.relaunched = true;
        } else if (strcmp(t, "-dir") == 0) {
            s.dirArgument = next();
        } else if (strcmp(t, "-record") == 0) {
            s.recordInput = true;
            // Recording and playback share inputFile, so when both are given the later one's file
            // is the one kept.
            s.inputFile = next();
        } else if (strcmp(t, "-steam") == 0) {
            s.steam = true;
        } else if (strcmp(t, "-software") == 0) {
            s.softwareVertices = true;
        } else if (strcmp(t, "-intel") == 0) {
            s.intelWorkarounds = true;
        } else if (strcmp(t, "-audiodebug") == 0) {
            Platform_AddOverlaySwitches(kOverlayAudioDebug);
        } else if (strcmp(t, "-networkdebug") == 0) {
            s.networkDebug = true;
        } else if (strcmp(t, "-vanillaGFX") == 0) {
            s.noIntelCheck = true;
        } else if (strcmp(t, "-playback") == 0) {
            s.playbackInput = true;
            s.inputFile = next();
        } else if (strcmp(t, "-output") == 0) {
            s.outputGiven = true;
            s.outputFile = next();
        } else if (strcmp(t, "-debugoutput") == 0) {
            s.debugOutputGiven = true;
            s.debugOutputFile = next();
        } else if (strcmp(t, "-headless") == 0) {
            s.headless = true;
        } else if (strcmp(t, "-profiledump") == 0) {
            // The file and the interval are taken in two statements because their order matters. A
            // missing interval reads as empty text, for which atoi gives 0.
            s.profileDumpFile = next();
            s.profileDumpInterval = atoi(next());
        } else if (strncmp(t, "clplayer:", 9) == 0) {
            // When the token occurs again, the earlier copy is released and the last one counts.
            CL_FREE(s.playerLaunchArgs);
            s.playerLaunchArgs = PlayerLaunchArgs(t);
        } else if (strcmp(t, "-sleepmargin") == 0) {
            // A value that does not start with a number gives 0 here; CommandLine_BadNumber is
            // what can report it.
            s.sleepMargin = atoi(next());
            s.sleepMarginGiven = true;
        } else if (strcmp(t, "-multivb") == 0) {
            s.vbSingle = false;
            // Records that a vertex buffer method was named at all, which the value of vbSingle or
            // vbNone alone would not show.
            s.vbMethodGiven = true;
        } else if (strcmp(t, "-novb") == 0) {
            s.vbNone = true;
            s.vbMethodGiven = true;
        } else if (strcmp(t, "-compresstextures") == 0) {
            s.compressTextures = true;
        } else if (strcmp(t, "-manualvsync") == 0) {
            s.alternateSync = true;
        }
    }
    // The copy must be stored before the next call, since CommandLine_ApplySwitches reads the
    // stored switches and not this local one.
    Platform_SetSwitches(s);
    CommandLine_ApplySwitches();
}

// Builds the list with the program at index 0, where the checking functions below expect it and
// skip it. A null return path leaves -exit out, while an empty one still adds it with an empty
// value.
std::vector<std::string> CommandLine_RelaunchArgs(const char* program, const char* game, const char* returnPath) {
    std::vector<std::string> args = {program ? program : "", "-game", game ? game : ""};
    if (returnPath) {
        args.emplace_back("-exit");
        args.emplace_back(returnPath);
    }
    return args;
}

// Tells how many values follow a switch: 0, 1 or 2, and -1 for anything it does not know, null
// included. The checks below step over values with it, so it must agree with the chain in
// ParseCommandLine_Args; a new switch needs an entry in both.
int32_t CommandLine_SwitchValues(const char* token) {
    if (!token) return -1;
    static const char* const kPlain[] = {"-debug", "-trace", "-ext", "-noerrors", "-oldexec", "-noaudio", "-inawindow",
                                         "-steam", "-software", "-intel", "-audiodebug", "-networkdebug", "-vanillaGFX",
                                         "-headless", "-multivb", "-novb", "-compresstextures", "-manualvsync"};
    static const char* const kOneValue[] = {"-game", "-exit", "-dir", "-record", "-playback", "-output", "-debugoutput",
                                            "-sleepmargin"};
    for (const char* name : kPlain)
        if (strcmp(token, name) == 0) return 0;
    for (const char* name : kOneValue)
        if (strcmp(token, name) == 0) return 1;
    if (strcmp(token, "-profiledump") == 0) return 2;
    return -1;
}

const char* CommandLine_MissingValue(int32_t count, const char* const* args) {
    for (int32_t i = 1; args && i < count; ++i) {
        const int32_t values = CommandLine_SwitchValues(args[i]);
        for (int32_t k = 1; k <= values; ++k) {
            // A value is missing when the list ends or a known switch stands in its place: "-game
            // -trace" returns "-game". An unknown text with a dash, such as "-x", passes as a
            // value.
            if (i + k >= count || CommandLine_SwitchValues(args[i + k]) >= 0) return args[i];
        }
        // Steps over the values, so that they are not examined as switches themselves.
        if (values > 0) i += values;
    }
    return nullptr;
}

namespace {

// A whole number that fits 32 bits, an optional sign and its digits only: what the parse reads with atoi and
// means as given.
bool WholeNumber(const char* text) {
    if (!text) return false;
    const char* digits = text + (*text == '-' || *text == '+' ? 1 : 0);
    // Asking for a digit first refuses an empty text, a lone sign and leading spaces, which
    // strtoll would skip: "-5" passes, " 5" does not.
    if (*digits < '0' || *digits > '9') return false;
    // strtoll sets errno on overflow but does not clear it on success, so an old value would
    // otherwise spoil the test.
    errno = 0;
    char* end = nullptr;
    const long long value = strtoll(text, &end, 10);
    // The whole text must be used up and fit 32 bits: "10ms" fails at the 'm' and "2147483648" is
    // one too large.
    return *end == '\0' && errno == 0 && value >= INT32_MIN && value <= INT32_MAX;
}

}  // namespace

// Returns the message for the first bad number, or an empty string when there is none. A number
// that is absent altogether gives no message here; CommandLine_MissingValue finds that case.
std::string CommandLine_BadNumber(int32_t count, const char* const* args) {
    for (int32_t i = 1; args && i < count; ++i) {
        if (!args[i]) continue;
        const int32_t values = CommandLine_SwitchValues(args[i]);
        const char* number = nullptr;
        const char* what = nullptr;
        if (strcmp(args[i], "-sleepmargin") == 0) {
            number = i + 1 < count ? args[i + 1] : nullptr;
            what = "-sleepmargin takes a whole number of milliseconds";
        } else if (strcmp(args[i], "-profiledump") == 0) {
            // The number is the second value, after the file, hence i + 2.
            number = i + 2 < count ? args[i + 2] : nullptr;
            what = "-profiledump takes a whole number of seconds after its file";
        }
        if (what && number && !WholeNumber(number)) return std::string(what) + ", not \"" + number + "\"";
        if (values > 0) i += values;
    }
    return {};
}

std::vector<std::string> CommandLine_UnknownSwitches(int32_t count, const char* const* args) {
    std::vector<std::string> unknown;
    for (int32_t i = 1; args && i < count; ++i) {
        if (!args[i]) continue;
        const int32_t values = CommandLine_SwitchValues(args[i]);
        // Values are stepped over first, so in "-output -x" the "-x" is a file name and not
        // reported. A text without a dash is left out too, since it may be a parameter meant for
        // the game.
        if (values > 0) i += values;
        else if (values < 0 && args[i][0] == '-') unknown.emplace_back(args[i]);
    }
    return unknown;
}

const char* CommandLine_IgnoredDebug(int32_t count, const char* const* args) {
    bool afterGame = false, debugAfterGame = false, debugGiven = false;
    for (int32_t i = 1; args && i < count; ++i) {
        if (!args[i]) continue;
        if (strcmp(args[i], "-debug") == 0) {
            debugGiven = true;
            if (afterGame) debugAfterGame = true;
        }
        if (strcmp(args[i], "-game") == 0) afterGame = true;
        const int32_t values = CommandLine_SwitchValues(args[i]);
        // Stepping over values keeps a file named "-debug", as in "-output -debug", from counting
        // as the switch.
        if (values > 0) i += values;
    }
    if (!debugGiven) return nullptr;
    // The parse reads the file beside the runner first: with it there no -debug counts, wherever it stands.
    if (CommandLine_DefaultGameFileExists()) return "data.win lies beside the runner";
    return debugAfterGame ? "it follows -game" : nullptr;
}

CommandLineRequest CommandLine_Request(int32_t count, const char* const* args) {
    for (int32_t i = 1; args && i < count; ++i) {
        if (!args[i]) continue;
        // What follows -game is left to the game, so "-game x --version" asks nothing of the
        // runner. Before it, the first request found wins.
        if (strcmp(args[i], "-game") == 0) break;
        if (strcmp(args[i], "--help") == 0 || strcmp(args[i], "-h") == 0 || strcmp(args[i], "-help") == 0)
            return CommandLineRequest::Help;
        if (strcmp(args[i], "--version") == 0) return CommandLineRequest::Version;
        if (strcmp(args[i], "--check-display") == 0) return CommandLineRequest::CheckDisplay;
        const int32_t values = CommandLine_SwitchValues(args[i]);
        // A value is not a request: in "-output --help" the second text is only the file's name.
        if (values > 0) i += values;
    }
    return CommandLineRequest::None;
}

const char* CommandLine_UsageText() {
    // The texts are joined into one literal that lasts for the whole run, so the caller must not
    // free it. A switch added to the parse needs its line here as well.
    return "Usage: craftloom [switches] -game FILE [parameters of the game]\n"
           "Plays a game's data file. Without -game the runner plays data.win from its own folder.\n"
           "Every argument reaches the game among its parameters; switches after -game count as well.\n"
           "\n"
           "Switches:\n"
           "  -game FILE           the game's data file\n"
           "  -headless            no visible window, dialogs or console echo; the game still draws offscreen, and\n"
           "                       the run ends after the creation code of a freshly entered room\n"
           "  -noaudio             no sound\n"
           "  -output FILE         append the game's messages to FILE\n"
           "  -debugoutput FILE    append the runtime's log to FILE\n"
           "  -record FILE         write the input of every step to FILE\n"
           "  -playback FILE       play the input of every step back from FILE in place of the keyboard and mouse\n"
           "  -debug               listen for a debugger on 127.0.0.1 (only before -game, and only when no data.win\n"
           "                       lies beside the runner)\n"
           "  -trace               log every call of the interpreter\n"
           "  -noerrors            show no dialog for a script error\n"
           "  -inawindow           play in a window even when the game asks for full screen\n"
           "  -ext                 external calls do nothing\n"
           "  -steam               leave out the external built-ins (external_define, external_call)\n"
           "  -oldexec             run no compiled code (under -headless the run ends once the first room starts)\n"
           "  -profiledump FILE N  write the profiler's report to FILE every N seconds and when the game ends (N 0:\n"
           "                       only then); a FILE without a folder goes into the game's save folder (under\n"
           "                       ~/.local/share/craftloom); a report that cannot be written is named\n"
           "  -sleepmargin MS      wake this many milliseconds before a frame is due (default 10; a whole number)\n"
           "  -manualvsync         wait for the display's refresh by the alternative method\n"
           "  -software            software vertex processing (the device's caps say so)\n"
           "  -intel               clear the screen by hand, as for some older graphics chips\n"
           "  -vanillaGFX          skip the graphics adapter check\n"
           "  -multivb             draw batches through several vertex buffers in turn\n"
           "  -novb                draw batches without vertex buffers\n"
           "  -compresstextures    accepted; textures stay uncompressed\n"
           "  -audiodebug          show the sound engine's overlay\n"
           "  -networkdebug        log the network layer's traffic\n"
           "  -exit FILE           the game to start again when this one ends (a game change)\n"
           "  -dir FOLDER          accepted and kept; nothing reads it\n"
           "\n"
           "Information:\n"
           "  --help, -h, -help    print this text and exit\n"
           "  --version            print the version and exit\n"
           "  --check-display      say whether the display shows the game's window, and exit: 0 when it does, 1 when\n"
           "                       a game would play offscreen (or not start) there\n"
           "\n"
           "Without a display (no DISPLAY or WAYLAND_DISPLAY), or when the display named cannot be used, the game\n"
           "plays offscreen; SDL_VIDEODRIVER=offscreen asks for that. options.ini beside the game is read too.\n"
           "Exit codes: 0 when the game ends, 1 when it cannot be played (the message says why), 255 when a script\n"
           "error stops it, 128 plus the signal's number after SIGINT, SIGTERM or SIGHUP.\n";
}

const char* CommandLine_VersionText() { return "craftloom 1.0.999 (r32908)\n"; }

// Scans the raw arguments, so it can be asked before the parse has run. It does not step over
// values, so the text counts wherever it stands.
bool CommandLine_HasHeadless(int32_t count, const char* const* args) {
    for (int32_t i = 0; args && i < count; ++i) {
        if (args[i] && strcmp(args[i], "-headless") == 0) return true;
    }
    return false;
}

bool CommandLine_DefaultGameFileExists() {
    char program[4096];
    // readlink writes no terminator, so one byte is held back for it and set below. When the link
    // cannot be read, the file counts as absent.
    ssize_t length = readlink("/proc/self/exe", program, sizeof program - 1);
    if (length <= 0) return false;
    program[length] = '\0';
    std::string path(program);
    size_t slash = path.rfind('/');
    // Keeps the folder with its slash and puts the file name behind it: "/opt/play/runner" gives
    // "/opt/play/data.win".
    path = (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + "data.win";
    struct stat info;
    // Only a regular file, or a link that leads to one, counts; a folder of that name does not.
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// Passes the stored switches on to the script, module and graphics sides. They must already be in
// g_Platform, as both parse paths make sure.
void CommandLine_ApplySwitches() {
    const RunnerSwitches& s = g_Platform.switches;
    Script_SetTrace(s.trace);
    Modules_ApplySwitches();
    Graphics_ApplySwitches(s);
}

// The count is capped at kMaxParameters, though the list itself may hold more tokens.
int32_t CommandLine_ParameterCount() {
    int32_t count = g_Platform.switches.tokenCount;
    return count < kMaxParameters ? count : kMaxParameters;
}

const char* CommandLine_Parameter(int32_t index) {
    // Checked against the capped count, so a token beyond the limit cannot be reached even though
    // it is kept. The returned text belongs to the list and lasts until the next parse or
    // CommandLine_Free.
    if (index < 0 || index >= CommandLine_ParameterCount()) return nullptr;
    return g_Platform.switches.tokens[index];
}

void CommandLine_Free() {
    RunnerSwitches s = g_Platform.switches;
    // The texts are released before the array that holds their pointers. The player-launch text is
    // a separate copy and is released on its own further down.
    for (int32_t i = 0; i < s.tokenCount; ++i) CL_FREE(s.tokens[i]);
    CL_FREE(s.tokens);
    s.tokens = nullptr;
    s.tokenCount = 0;
    s.tokenCapacity = 0;
    CL_FREE(s.playerLaunchArgs);
    s.playerLaunchArgs = nullptr;
    // Texts of the switches pointed into the tokens.
    s.gamePath = nullptr;
    s.exitGame = nullptr;
    s.dirArgument = nullptr;
    s.inputFile = nullptr;
    s.profileDumpFile = nullptr;
    // The two given flags fall together with their file names, so neither flag stays set beside a
    // null name.
    s.outputGiven = false;
    s.outputFile = nullptr;
    s.debugOutputGiven = false;
    s.debugOutputFile = nullptr;
    // Storing the cleared copy is what removes the released pointers from the shared switches;
    // until this line they are still there.
    Platform_SetSwitches(s);
}
