// What the services reach in the shell above them, as a slot record: the input layer's on-screen virtual
// keys, the mouse buttons, release mode and the game change, and what the debugger link needs of the main
// window and the first room (the general header's fields are the script layer's g_Script.loaded.game, the
// debug information's instance names the data layer's). Each slot starts with what the runtime does
// without a shell (no virtual-key slots, no button held, nothing to switch and no game to hand over to);
// the shell installs its routines at start-up.
#pragma once
#include <cstdint>

// Which of a button's frame bytes a mouse query reads.
enum class MouseButtonState : uint8_t { kDown, kPressed, kReleased };

struct ServicesSlots {
    // Number of virtual-key slots (128 once the input layer has made them).
    int32_t (*virtualKeyCount)() = [] { return 0; };
    // Fills the first free slot with the rectangle and key (right and bottom derived, in use and not
    // shown); the slot's index, or -1 when every slot is taken.
    int32_t (*virtualKeyAdd)(int32_t x, int32_t y, int32_t w, int32_t h, int32_t key) =
        [](int32_t, int32_t, int32_t, int32_t, int32_t) { return -1; };
    // Frees a slot; an index outside the slots is ignored.
    void (*virtualKeyDelete)(int32_t index) = [](int32_t) {};
    // Sets or clears the visible bit of a slot; an index outside the slots is ignored.
    void (*virtualKeySetVisible)(int32_t index, bool visible) = [](int32_t, bool) {};

    // One frame byte of a pointer device's button (1 left, 2 right, 3 middle; devices 0-9).
    bool (*mouseButton)(MouseButtonState state, int32_t button, int32_t device) =
        [](MouseButtonState, int32_t, int32_t) { return false; };
    // Installs the checked (true) or unchecked routines of the built-ins that have both.
    void (*setReleaseMode)(bool checked) = [](bool) {};
    // Ends this run and starts the game file next, with its saves in saveFolder, and the game file
    // returnGame again when it ends. The handed game's run loads no native code, wherever its file lies.
    void (*requestGameChange)(const char* gameFile, const char* returnGame, const char* saveFolder) =
        [](const char*, const char*, const char*) {};
    // The current game file's path ("" when none).
    const char* (*currentGamePath)() = [] { return ""; };
    // True once the main loop started the runner again in this process.
    bool (*runnerRestarted)() = [] { return false; };

    // The left button of the main window's mouse as the message side last saw it, and where the mouse is
    // in the window (the step's input frame does not run while the debugger holds the game).
    bool (*windowLeftButton)(int32_t* windowX, int32_t* windowY) = [](int32_t*, int32_t*) { return false; };
    // The debugger let the game go on: the main window comes to the front.
    void (*bringToFront)() = [] {};
    // The game waited for a debugger and may go on: the first room starts now (once).
    void (*startFirstRoom)() = [] {};
    // The debug server runs: the first room waits until the debugger lets the game go (startFirstRoom).
    void (*waitForDebugger)() = [] {};
};
extern ServicesSlots g_ServicesSlots;
