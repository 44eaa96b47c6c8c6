// Ogg Vorbis playback of the voice engine: whole-sound decoding into one buffer, and streaming through
// four worker threads (the channel of source s lives in thread s mod 4), plus the sync groups that mix
// several streams into one source on a thread of their own.
#pragma once
#include <cstdint>

struct AudioSound;

struct OggEngine;
struct OggSyncGroupList;

// The streaming engine's state: its threads and the sync groups (made on first use, freed by
// OggAudio_Shutdown), the audio-suspended flag and the sync group the debug view shows.
struct OggAudioState {
    OggEngine* engine = nullptr;
    OggSyncGroupList* syncGroups = nullptr;
    // What OggAudio_Init was told; a thread sizes its channels from the source count when it starts.
    int32_t threadCount = 4;
    int32_t channelTotal = 0;   // sources raised to a multiple of the thread count
    bool suspended = false;     // Audio_Suspend: the audio tick does nothing while set
    int32_t debugGroup = -1;
};

// Decodes a sound's in-memory Ogg bytes whole into a new OpenAL buffer; 0 when it cannot.
uint32_t DecompressOgg(AudioSound* sound);
// Resolves a streamed sound's file through the file sandbox's read rule and keeps a copy in its path;
// false when the file does not exist.
bool OggAudio_ResolvePath(AudioSound* sound);
// Reads a sound's length, rate, channel count and total samples from its stream (opened once).
void OggAudio_ReadInfo(AudioSound* sound);

// The threads for `sources` sources (4 threads, started lazily).
void OggAudio_Init(int32_t threads, int32_t sources);
// Starts a sound on a source's channel (sync group -1) or adds it to a sync group: the channel index, or -1.
int32_t OggAudio_PlaySound(int32_t sourceIndex, AudioSound* sound, bool loop, float startSeconds, int32_t value,
                           int32_t syncGroup);
void OggAudio_StopChannel(int32_t sourceIndex);
void OggAudio_SeekChannel(int32_t sourceIndex, float seconds);
void OggAudio_PauseChannel(int32_t sourceIndex);
void OggAudio_ResumeChannel(int32_t sourceIndex);
// Whether the channel of a source still plays or has a play pending (false for a thread never started).
bool OggAudio_ChannelActive(int32_t sourceIndex);
// The channel's buffers refilled since its start or seek and its start offset in seconds; false when the
// source has no channel. *pending tells that a play or seek waits for the thread: the source still holds what
// came before it, and the start offset alone is the position.
bool OggAudio_ChannelProgress(int32_t sourceIndex, int32_t* buffersPlayed, float* startSeconds,
                              bool* pending = nullptr);
// Once per audio tick: the threads' log lines go to the console.
void OggAudio_Update();
// Quits and joins every streaming and sync-group thread and frees their channels.
void OggAudio_Shutdown();
// Waits until every started streaming thread has acted on the commands posted so far (two whole passes).
void OggAudio_Flush();

// Pausing the streaming threads and the audio tick (nothing in the runtime calls them).
void Audio_Suspend();
// False when audio was not suspended.
bool Audio_Resume();
