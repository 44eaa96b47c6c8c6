// Sounds made at run time: buffer sounds from script buffers, play queues, streams of Ogg files, and
// recording from capture devices.
#pragma once
#include <cstdint>

struct AudioVoice;

// One open capture device. The recorder list owns it.
struct AudioRecorder {
    int32_t rate = 16000;
    int32_t format = 0;          // AlFormat: always 16-bit mono
    char* deviceName = nullptr;  // copy of the capture device's name
    uint8_t recording = 0;
    void* device = nullptr;      // the open capture device
};

// The recorders and the capture device names.
struct AudioRecorderState {
    AudioRecorder** items = nullptr;  // empty slots are null
    int32_t count = 0;
    char** deviceNames = nullptr;     // copies, in the order the library lists them
    int32_t deviceCount = 0;
};

// Buffer sounds, play queues and streams. Each create answers the new sound id (100000+, 200000+ and
// 300000+ plus its slot) or -1; a message says why.
int32_t Audio_CreateBufferSound(int32_t bufferIndex, int32_t dataType, int32_t rate, int32_t offset, int32_t length,
                                int32_t channels);
// 1, or 0 when no buffer sound has that id. Its voices stop at once.
int32_t Audio_FreeBufferSound(int32_t id);
int32_t Audio_CreatePlayQueue(int32_t dataType, int32_t rate, int32_t channels);
// Appends a piece of a buffer to a queue without starting it: the instance id of the queue's voice, or -1.
int32_t Audio_QueueSound(int32_t queueId, int32_t bufferIndex, int32_t offset, int32_t length);
// 1, or 0 when no queue has that id. The pieces not played yet are reported with "queue_shutdown" 1.
int32_t Audio_FreePlayQueue(int32_t id);
// The voice that plays a queue now (its queue voice while that still has the queue's id and is not being
// stopped); null when there is none.
AudioVoice* Audio_QueueVoice(int32_t queueId);
// The file is looked for in the save area first, then in the game folder.
int32_t Audio_CreateStream(const char* fileName);
// 1, or -1 when no stream has that id.
int32_t Audio_DestroyStream(int32_t id);

// Recording: 16 kHz mono 16-bit from a capture device, delivered as buffers in asynchronous events.
// The count reads the library's device list afresh; info answers a new ds_map or -1.
int32_t Audio_GetRecorderCount();
int32_t Audio_GetRecorderInfo(int32_t deviceIndex);
// The recorder's index, or -1.
int32_t Audio_StartRecording(int32_t deviceIndex);
// 0, or -1 when that recorder is not recording.
int32_t Audio_StopRecording(int32_t recorderIndex);

// Unqueues the processed buffers of a voice's source, frees their buffer sounds and, for a play queue,
// posts one playback event per piece ("queue_shutdown" as given).
void Audio_ReleaseQueuedBuffers(AudioVoice* voice, int32_t queueId, bool shutdown);
// Once per audio tick: the finished pieces of every play queue, then the recorders' waiting samples.
void Audio_ProcessQueues();
void Audio_PollRecorders();
// Stops and closes every recorder (audio shut-down).
void Audio_CloseRecorders();
