// What the game world's sound and CD actions ask of the audio engine. Each sound operation goes to the
// engine the game options chose: the voice engine, or the legacy layer.
#pragma once
#include <cstdint>

// Plays the sound once or looping; false when the id names no sound and the engine leaves reporting it
// to the caller (the legacy layer; the voice engine logs it and this answers true).
bool AudioAction_PlaySound(int32_t sound, bool loop);
// Stops the sound; false when the id names no sound, as for playing.
bool AudioAction_StopSound(int32_t sound);
bool AudioAction_IsPlaying(int32_t sound);
bool AudioAction_SoundExists(int32_t sound);
// Whether the legacy layer holds the sound, the one a replacement from a file acts on (never on the voice
// engine, whose sounds are not in that list).
bool AudioAction_ReplaceableSound(int32_t sound);
// Replaces the sound from a file, keeping its kind and preload setting (legacy engine only).
void AudioAction_ReplaceSound(int32_t sound, const char* file);

void AudioAction_CdPlay(int32_t firstTrack, int32_t lastTrack);
void AudioAction_CdStop();
void AudioAction_CdPause();
void AudioAction_CdResume();
bool AudioAction_CdPresent();
bool AudioAction_CdPlaying();
