// Services of upper layers that the game world's actions call: dialogs and input. Each
// slot starts with a working default (what the world does without that layer); the modules that provide
// them install the real routines.
#pragma once
#include <cstdint>

// The platform's message box (the terminal without a display).
void WorldSlots_ShowMessageBox(const char* text);

struct WorldSlots {
    // ---- dialogs and input (the shell). The message box default is the platform's own box (or the
    // terminal without a display); without a question dialog the answer is No. The input the dialogs
    // leave behind is cleared through the script layer's ioClear.
    void (*showMessage)(const char* text) = WorldSlots_ShowMessageBox;
    bool (*showQuestion)(const char* text) = [](const char*) { return false; };
    // Whether button 1, 2 or 3 of mouse 0 is held or went up this step. Without input nothing is held.
    bool (*mouseHeldOrReleased)(int32_t button) = [](int32_t) { return false; };
    // A room's end and game-end events ran, before its persistent instances are carried out: the shell
    // puts its virtual keys away. Nothing without input.
    void (*roomEnded)() = [] {};
};
extern WorldSlots g_WorldSlots;
