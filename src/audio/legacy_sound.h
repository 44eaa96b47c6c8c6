// The legacy sound layer, used for the whole run when the game options do not choose the voice engine:
// its own sound list, a hardware table of samples with four sources each, and mp3 music.
#pragma once
#include <cstdint>

// The legacy sound list with its names, the hardware table and the music state.
struct LegacySoundState {};

// SOND and AUDO of the legacy engine.
bool Sound_Init(const uint8_t* body, uint32_t length, const uint8_t* fileBase, uint32_t fileSize);
bool Wave_Init(const uint8_t* body, uint32_t length, const uint8_t* fileBase, uint32_t fileSize);
// Empties the legacy sound list (each data-file load starts with it).
void Sound_Clear();
// Game preparation: the hardware layer's start and an empty hardware table, then the preloaded sounds.
void SoundHardware_Init();
void Sound_PrepareSounds();
// Once per frame: volume fades of the samples and the music.
void SoundHardware_Tick();
// Program end: stops the music, frees the samples and the table.
void SoundHardware_Quit();
