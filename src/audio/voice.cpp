// Voices: not built yet; nothing plays.
#include "audio/voice.h"

AudioVoice* Audio_AllocVoice(int32_t, float) { return nullptr; }
void Audio_ReleaseVoice(AudioVoice*) {}
void Audio_StopVoice(AudioVoice*, bool) {}
int32_t Audio_TakeInstanceId() { return 400000; }
uint32_t Audio_VoiceSource(const AudioVoice*) { return 0; }
AudioVoice* Audio_FindVoice(int32_t) { return nullptr; }
int32_t Audio_PlaySoundPlain(int32_t, float, int32_t) { return -1; }
int32_t Audio_PlaySoundAt(int32_t, float, float, float, float, float, float, int32_t, float) { return -1; }
int32_t Audio_PlaySound(int32_t, int32_t, int32_t, float) { return -1; }
void Audio_StopSound(int32_t) {}
void Audio_StopAll(bool) {}
bool Audio_IsPlaying(int32_t) { return false; }
