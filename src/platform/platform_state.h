// The platform layer's mutable state in one record: the runner switches, the game folders, the
// allow-lists of picked paths, the generator, the temporary folder and the clock's start.
#pragma once
#include <cstdint>
#include <type_traits>

#include "platform/game_paths.h"
#include "platform/permitted_paths.h"
#include "platform/random.h"
#include "platform/switches.h"

struct PlatformState {
    RunnerSwitches switches;
    uint32_t overlaySwitches = 0;  // the display switches the end-of-frame overlay reads
    GamePathsState gamePaths;
    PermittedPathList PermittedReadPaths;   // files chosen in open-file dialogs
    PermittedPathList PermittedWritePaths;  // files chosen in save-file dialogs, workshop item folders
    RandomState random;
    char* tempFolder = nullptr;  // the program's own temporary folder (memory-manager text)
    int64_t timingStart = 0;     // monotonic nanoseconds at Timing_Init
};
extern PlatformState g_Platform;
// Worker threads may still read paths while the process exits: nothing may run then.
static_assert(std::is_trivially_destructible_v<PlatformState>);

// Frees the folder texts and the allow-lists and puts every field back to its start. It assumes the
// temporary folder was already removed from disk, no other thread is using the record, and the
// switches' file texts belong to whoever set them (they are dropped, not freed).
void Platform_ResetState();
