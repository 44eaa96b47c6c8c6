// Services of upper layers that the game world's actions call: sound and CD audio, dialogs, input, video
// and the frame. Each slot starts with a working default (what the world does without that layer); the
// modules that provide them install the real routines.
#pragma once
#include <cstdint>

// The platform's message box (the terminal without a display).
void WorldSlots_ShowMessageBox(const char* text);

struct WorldSlots {
    // ---- sound (the audio subsystem). Without it the game has no sounds.
    // Plays the sound; false when the index names no sound (the caller reports it).
    bool (*soundPlay)(int32_t sound, bool loop) = [](int32_t, bool) { return false; };
    // Stops every voice of the sound; false when the index names no sound.
    bool (*soundStop)(int32_t sound) = [](int32_t) { return false; };
    bool (*soundIsPlaying)(int32_t sound) = [](int32_t) { return false; };
    bool (*soundExists)(int32_t sound) = [](int32_t) { return false; };
    // Replaces the sound from a file, keeping its kind and preload setting.
    void (*soundReplace)(int32_t sound, const char* file) = [](int32_t, const char*) {};

    // ---- CD audio. Without a player there is no CD.
    void (*cdPlay)(int32_t firstTrack, int32_t lastTrack) = [](int32_t, int32_t) {};
    void (*cdStop)() = [] {};
    void (*cdPause)() = [] {};
    void (*cdResume)() = [] {};
    bool (*cdPresent)() = [] { return false; };
    bool (*cdPlaying)() = [] { return false; };

    // ---- dialogs and input (the shell). The message box default is the platform's own box (or the
    // terminal without a display); without a question dialog the answer is No.
    void (*showMessage)(const char* text) = WorldSlots_ShowMessageBox;
    bool (*showQuestion)(const char* text) = [](const char*) { return false; };
    // Clears all keyboard and mouse state.
    void (*clearInput)() = [] {};
    // Whether button 1, 2 or 3 of mouse 0 is held or went up this step. Without input nothing is held.
    bool (*mouseHeldOrReleased)(int32_t button) = [](int32_t) { return false; };
    // Plays a video file with the splash settings; false when it cannot be played.
    bool (*playVideo)(const char* file, bool fullScreen) = [](const char*, bool) { return false; };

    // ---- the frame: draws the room and presents it (action_sleep's redraw). Nothing without a device.
    void (*redrawAndPresent)() = [] {};
};
extern WorldSlots g_WorldSlots;
