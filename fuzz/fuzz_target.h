// One fuzz target: CL_FUZZ_TARGET(name) { ...feed data, size to a parser...; return 0; }
// Built for fuzzing it is the libFuzzer entry point; otherwise it registers itself with the replay program.
#pragma once
#include <cstddef>
#include <cstdint>

using FuzzEntry = int (*)(const uint8_t* data, size_t size);

#ifdef CL_FUZZ_ENGINE
#define CL_FUZZ_TARGET(name)                                                                         \
    static int FuzzOne_##name(const uint8_t* data, size_t size);                                    \
    extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {                        \
        return FuzzOne_##name(data, size);                                                           \
    }                                                                                                \
    static int FuzzOne_##name(const uint8_t* data, size_t size)
#else
struct FuzzRegistration {
    FuzzRegistration(const char* name, FuzzEntry entry);
};
#define CL_FUZZ_TARGET(name)                                                                         \
    static int FuzzOne_##name(const uint8_t* data, size_t size);                                    \
    static const FuzzRegistration s_fuzzRegistration_##name(#name, FuzzOne_##name);                  \
    static int FuzzOne_##name(const uint8_t* data, size_t size)
#endif

// The registered targets of the replay program, by name (null when none has the name).
FuzzEntry Fuzz_FindTarget(const char* name);
// Every registered name, one per line.
void Fuzz_ListTargets();

// Puts the process in the state every target expects, once: headless, no dialogs, a load error ends the
// game instead of the process, and the composition root's slots filled.
void Fuzz_Start();

// A game folder and a save area of the process's own below the temporary folder (removed at exit), for
// the targets that read files by game name. Returns the save area's path, ending in '/'.
const char* Fuzz_UseFolders();
// Writes a file of the save area directly (no sync: the targets write one for every input).
void Fuzz_WriteSaveFile(const char* name, const uint8_t* data, size_t size);
// Runs both loader passes over a copy of a data file's bytes; true when it loaded without an error.
bool Fuzz_LoadGame(const uint8_t* data, size_t size);
// Forgets the loaded game: the image, scripts, codes, built-ins and the error state.
void Fuzz_ForgetGame();
