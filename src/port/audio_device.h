// The sound device: one OpenAL Soft device and context for the run, either the system's default playback
// device or a loopback device that renders into memory at a fixed rate (for tests and headless runs).
// Source and buffer names are OpenAL's unsigned names; callers keep them as uint32_t.
#pragma once
#include <cstdint>

// Opens the system's default playback device and makes a context on it current. False when no device
// could be opened (nothing is left open then).
bool AudioDevice_Open();
// Opens a loopback device rendering 16-bit stereo at `rate` Hz. False when the library has no loopback
// support or refuses the format.
bool AudioDevice_OpenLoopback(int32_t rate);
// Releases the context and the device; safe when nothing is open.
void AudioDevice_Close();
bool AudioDevice_IsOpen();
bool AudioDevice_IsLoopback();
// The playback device's name ("" when none is open).
const char* AudioDevice_Name();

// Makes `count` sources into names[0 .. count-1]. False (and nothing made) when the device refuses.
bool AudioDevice_CreateSources(int32_t count, uint32_t* names);
// How many sources the device holds at most (mono and stereo together); 0 when no device is open or it
// does not say.
int32_t AudioDevice_SourceCapacity();
// Detaches every buffer from the sources and deletes them.
void AudioDevice_DeleteSources(int32_t count, const uint32_t* names);
bool AudioDevice_IsSource(uint32_t name);
// Inverse-distance falloff; the listener at the origin, facing +z with +y up.
void AudioDevice_SetupListener();
// Deletes a buffer when the name is one.
void AudioDevice_DeleteBuffer(uint32_t name);

// The pending OpenAL error (0 when none) and clears it; *text gets its description.
int32_t AudioDevice_TakeError(const char** text);
// Renders `frames` stereo frames from a loopback device into out (2 * frames values). False otherwise.
bool AudioDevice_Render(int16_t* out, int32_t frames);
