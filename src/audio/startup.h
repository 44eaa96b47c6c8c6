// Audio start-up and shut-down: the device, the voices' sources and the listener.
#pragma once
#include <cstdint>

// Opens the sound device and makes the sources and the listener. With -noaudio, or when no device can be
// opened, audio is disabled (one log line) and the game runs silently. Never stops the game.
void Audio_Start();
// Makes n sources (the voice limit becomes n); false when the device refuses them.
bool Audio_CreateSources(int32_t n);
// Releases every sound of every range, the names, the sources and the device. Safe when start never ran.
void Audio_Shutdown();
// Logs the pending OpenAL error, if any, under a label.
void Audio_CheckError(const char* label);
// The playback device's name, "" when none is open.
const char* Audio_GetDeviceName();
