// What the OS and device built-ins need from the shell above them, as a slot record. Each slot starts
// with what the runtime does without a shell: no header read, no button held, nothing to switch and
// no game to hand over to.
#pragma once
#include <cstdint>

// Which of a button's frame bytes a mouse query reads.
enum class MouseButtonState : uint8_t { kDown, kPressed, kReleased };

struct OsSlots {
    // The configuration name of the general header; null before a header was read.
    const char* (*configName)() = [] { return static_cast<const char*>(nullptr); };
    // One frame byte of a pointer device's button (1 left, 2 right, 3 middle; devices 0-9).
    bool (*mouseButton)(MouseButtonState state, int32_t button, int32_t device) =
        [](MouseButtonState, int32_t, int32_t) { return false; };
    // Installs the checked (true) or unchecked routines of the built-ins that have both.
    void (*setReleaseMode)(bool checked) = [](bool) {};
    // Ends this run and starts the game file next, with its saves in saveFolder, and the game file
    // returnGame again when it ends.
    void (*requestGameChange)(const char* gameFile, const char* returnGame, const char* saveFolder) =
        [](const char*, const char*, const char*) {};
    // The current game file's path ("" when none).
    const char* (*currentGamePath)() = [] { return ""; };
    // True once the main loop started the runner again in this process.
    bool (*runnerRestarted)() = [] { return false; };
};
extern OsSlots g_OsSlots;
