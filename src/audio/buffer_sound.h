// Sounds made at run time: buffer sounds from script buffers, play queues, streams of Ogg files, and
// recording from capture devices.
#pragma once
#include <cstdint>

struct AudioVoice;

// The recorders and the capture device names.
struct AudioRecorderState {};

// Unqueues the processed buffers of a voice's source, frees their buffer sounds and, for a play queue,
// posts one playback event per piece ("queue_shutdown" as given).
void Audio_ReleaseQueuedBuffers(AudioVoice* voice, int32_t queueId, bool shutdown);
// Once per audio tick: the finished pieces of every play queue, then the recorders' waiting samples.
void Audio_ProcessQueues();
void Audio_PollRecorders();
// Stops and closes every recorder (audio shut-down).
void Audio_CloseRecorders();
