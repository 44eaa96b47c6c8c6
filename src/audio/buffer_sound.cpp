// Buffer sounds, play queues, streams and recording: not built yet.
#include "audio/buffer_sound.h"

void Audio_ReleaseQueuedBuffers(AudioVoice*, int32_t, bool) {}
void Audio_ProcessQueues() {}
void Audio_PollRecorders() {}
void Audio_CloseRecorders() {}
