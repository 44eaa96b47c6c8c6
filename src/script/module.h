// The record each subsystem gives the shell: its name, its life (start, stop, reset), the listeners it
// installs into lower modules, the game-file chunks it reads, its built-in rows, variables and constants,
// and its hooks at the points of the run (the switches, the header and the options as they are read, the
// run's and each game's start and end, the frame and the step, the window's focus, a dialog that holds
// the main thread, the debug overlay). The shell keeps one ordered list of these records (lowest layer first) and walks
// it for start-up, data-file dispatch, frame passes, resets and, in reverse, shut-down; adding a subsystem
// adds one record and one line in that list. Every field may be left empty.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>

#include "script/builtin.h"

// ---- game-file chunks ----
// A chunk tag compares as one little-endian u32 of its four letters ("GEN8" is 0x384E4547).
constexpr uint32_t ChunkTag(const char (&letters)[5]) {
    return static_cast<uint32_t>(static_cast<uint8_t>(letters[0])) |
           static_cast<uint32_t>(static_cast<uint8_t>(letters[1])) << 8 |
           static_cast<uint32_t>(static_cast<uint8_t>(letters[2])) << 16 |
           static_cast<uint32_t>(static_cast<uint8_t>(letters[3])) << 24;
}
// The walk over the chunks a reader belongs to: the header pass (general header, code, strings and
// variables, read before the window exists) or the content pass (every chunk in file order).
enum class ChunkPass : uint8_t { kHeader, kContent };
// Reads a chunk's body; base is the whole image, for file offsets. A damaged chunk records its load error
// (GameFile_Damaged) rather than answering false; the answer is kept for readers that report both ways.
using ModuleChunkReader = bool (*)(const uint8_t* body, uint32_t length, const uint8_t* base);
struct ModuleChunk {
    uint32_t tag;  // ChunkTag("SPRT")
    ChunkPass pass;
    // Null: a chunk this build knows but does not read yet (its subsystem is still to come); the content pass
    // logs that it skipped it. Chunk_Skip: a chunk that needs no reading in this pass.
    ModuleChunkReader reader;
    const char* log = nullptr;  // the log line written before the reader runs (header pass)
    bool once = false;          // a second chunk of the tag is damage (header pass)
};
// The reader of chunks that need nothing in a pass.
inline bool Chunk_Skip(const uint8_t*, uint32_t, const uint8_t*) { return true; }

// ---- frame hooks ----
// Where in the step a hook runs. The step's own sequence of event passes is the shell's; modules add the
// work that belongs to them at these points, in list order.
enum class FramePoint : uint8_t {
    kFrame,      // once per frame before the game's step, also while the debugger holds it: the audio tick
    kStepBegin,  // before any event of the step (after the collector and a queued load)
    kInputFrame, // right after the step's input frame began: the service tick
    kStepPoll,   // after the begin-step events: network and store polls
    kStepEnd,    // after the end-step events, before the room is drawn
    kStepOpen,   // right before the frame runs the step (after its display change and drawing began)
    kStepClose,  // right after the step, however it ended
};
struct FrameHook {
    FramePoint point;
    void (*run)();
};

// What the modules ask of the frame that begins; each frame-begin hook adds to it.
struct FrameBegin {
    int64_t uncountedMicroseconds = 0;  // last frame's time spent in the modules' own instruments
    bool wait = true;                   // the frame waits for its due time
    bool hold = false;                  // the game is held: the frame runs no step
};

// What the modules keep of the general header, handed on as it is read.
struct HeaderSettings {
    int32_t steamAppId = 0;
    bool steamBuild = false;  // the header's flag: the external built-ins stay out
};
// What the modules keep of the game's options, handed on each time they are set.
struct OptionSettings {
    bool newAudio = false;  // the voice engine plays the sounds
};

// When a module's start runs in the game's preparation: with the game's code and content (the constants and
// scripts, then the time lines, objects and rooms, up the list), or after all of those, with the media the
// content plays (the sounds).
enum class StartStage : uint8_t { kContent, kMedia };

struct Module {
    const char* name;
    // When a run begins, before the game file is read: makes the module's empty tables.
    void (*init)() = nullptr;
    // After the device and the game file exist and every chunk was read: prepares what the module read.
    // Answers null, or the message with which the game cannot start. The stages run in order, each up the list.
    const char* (*start)() = nullptr;
    StartStage startStage = StartStage::kContent;
    // At shut-down, walked from the top of the list down; safe when start never ran.
    void (*stop)() = nullptr;
    // Puts the module's state record back to its start (walked from the top down at the end of each run).
    void (*reset)() = nullptr;
    // Fills the listener records of lower modules; may run any number of times.
    void (*install)() = nullptr;

    std::span<const ModuleChunk> chunks = {};
    // Before the content pass: clears what the previous load read. After it: binds what chunks read in
    // any order name in each other (false: a load error was recorded).
    void (*chunksBegin)() = nullptr;
    bool (*chunksEnd)() = nullptr;
    // The image goes (replaced or freed): everything that points into it is forgotten (walked top down).
    void (*forgetImage)() = nullptr;

    std::span<const BuiltinRun> builtins = {};
    void (*variables)() = nullptr;  // adds the module's built-in variables
    void (*constants)() = nullptr;  // adds the module's named constants

    std::span<const FrameHook> frame = {};
    // The frame's bounds, walked in list order: begin before anything of the frame; end after it (stepped:
    // the frame got past its wait with the run going; false when the run had stopped before it).
    void (*frameBegin)(FrameBegin& frame) = nullptr;
    void (*frameEnd)(bool stepped) = nullptr;
    // A game starts (before its first room, again at a restart), walked up the list; false: the game
    // cannot go on (the module reported why) and the walk stops.
    bool (*gameStart)() = nullptr;
    // The game ended (its rooms are gone), walked down the list; false: what follows is skipped (the
    // module reported why) and the walk stops.
    bool (*gameEnd)() = nullptr;
    // A dialog holds the main thread (true) until it lets it go (false).
    void (*modal)(bool held) = nullptr;
    // At start-up, right after the graphics device was made (only when there is one), before input starts:
    // what the module makes on the device (its assets' textures).
    void (*deviceReady)() = nullptr;
    // After the header pass, with the window and the device made, before the content pass: what the
    // module starts from the header's settings before the game's content loads.
    void (*beforeContent)() = nullptr;
    // The run's bounds around its games: begin once every module started, before the first game starts
    // (walked up the list); end after the last game ended (walked down). A restart comes to neither.
    void (*runBegin)() = nullptr;
    void (*runEnd)() = nullptr;
    // The command line's switches (the platform's record) were read or changed: the module takes those it
    // keeps in its own record.
    void (*switches)() = nullptr;
    // The general header was read; the options were set (defaults, the options chunk, options.ini).
    void (*header)(const HeaderSettings& header) = nullptr;
    void (*options)(const OptionSettings& options) = nullptr;
    // The main window gained (true) or lost (false) the focus.
    void (*windowFocus)(bool gained) = nullptr;
    // The debug overlay draws (between its begin and end): the module's panels that its switches ask for.
    void (*drawOverlay)(uint32_t overlaySwitches) = nullptr;

    // Once a step, after the outside and boundary events: delivers what finished since the last step
    // (walked in list order, so a lower module's queue drains into a list an upper one walks after it).
    void (*asyncPass)() = nullptr;
};
