// Ogg Vorbis playback: not built yet; Ogg sounds stay silent.
#include "audio/ogg_stream.h"

uint32_t DecompressOgg(AudioSound*) { return 0; }
bool OggAudio_ResolvePath(AudioSound*) { return false; }
void OggAudio_ReadInfo(AudioSound*) {}
void OggAudio_Init(int32_t, int32_t) {}
int32_t OggAudio_PlaySound(int32_t, AudioSound*, bool, float, int32_t, int32_t) { return -1; }
void OggAudio_StopChannel(int32_t) {}
void OggAudio_SeekChannel(int32_t, float) {}
void OggAudio_PauseChannel(int32_t) {}
void OggAudio_ResumeChannel(int32_t) {}
bool OggAudio_ChannelActive(int32_t) { return false; }
bool OggAudio_ChannelProgress(int32_t, int32_t*, float*) { return false; }
void OggAudio_Update() {}
void OggAudio_Shutdown() {}
