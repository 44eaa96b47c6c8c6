// Audio start-up, the preparation of the sounds' data, and shut-down: the device, the voices' sources
// and the listener.
#pragma once
#include <cstdint>

struct AudioSound;

// Opens the sound device and makes the sources and the listener. With -noaudio, or when no device can be
// opened, audio is disabled (one log line) and the game runs silently. Never stops the game.
void Audio_Start();
// Makes n sources (the voice limit becomes n) and readies the streaming threads for them; false when the
// device refuses them.
bool Audio_CreateSources(int32_t n);
// The voice engine's start: the listener at the origin facing +z with +y up and inverse-distance falloff
// (nothing before the device has started).
void Audio_Init();
// Makes one sound's data playable when it belongs to `group` (or no groups exist): a WAV becomes an
// OpenAL buffer (none when the reader refuses it), an Ogg sound to decode whole becomes one buffer, an Ogg
// sound in memory is pointed at its bytes, a streamed sound forgets its resolved path.
void AudioSound_Prepare(AudioSound* sound, int32_t group);
// Lists every sound in its audio group and prepares the sounds of group 0.
void Audio_PrepareSounds();
// The game's preparation: after its log line the device opens (Audio_Start), then the legacy hardware layer,
// then the chosen engine's start and sounds. Audio that is disabled gives up the voice engine for the legacy
// layer first.
void Sound_Prepare();
// Stops every voice, joins the streaming and loader threads, and releases every sound, name, group,
// emitter, voice and source, the recorders and the device. Safe when start never ran.
void Audio_Shutdown();
// Logs the pending OpenAL error, if any, under a label ("OpenAL error: %d (%s)\n"; without a label
// "OpenAL error: %d\n").
void Audio_CheckError(const char* label);
// The playback device's name, "" when none is open.
const char* Audio_GetDeviceName();
// The debug overlay shows the audio view (or nothing); replaces the overlay's whole flag word.
void Audio_SetDebug(bool on);
