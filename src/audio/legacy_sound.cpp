// The legacy sound layer: not built yet; its chunks are read as nothing.
#include "audio/legacy_sound.h"

bool Sound_Init(const uint8_t*, uint32_t, const uint8_t*, uint32_t) { return true; }
bool Wave_Init(const uint8_t*, uint32_t, const uint8_t*, uint32_t) { return true; }
void Sound_Clear() {}
void SoundHardware_Init() {}
void Sound_PrepareSounds() {}
void SoundHardware_Tick() {}
void SoundHardware_Quit() {}
