// The sound records of the voice engine and the id ranges that address them.
#pragma once
#include <cstdint>

struct AudioVoice;

// One sound of any id range; owned by the list of its range.
struct AudioSound {
    char* fileName = nullptr;     // copy of the entry's file name (streams: the resolved path)
    float gain = 1.0f;            // the entry's volume at load, 1.0 for created sounds
    float pitch = 1.0f;
    const uint8_t* dataEntry = nullptr;  // the audio data entry (length word, then bytes); null when none
    int32_t bufferId = 0;         // buffer sounds: the buffer registry index the data came from
    int32_t audoIndex = 0;        // index of its audio data entry
    int32_t alBuffer = -1;        // OpenAL buffer name, -1 when none
    float gainStep = 0.0f;        // gain added per frame while a fade runs
    int32_t gainFrames = 0;       // frames left in the fade
    uint8_t streamed = 0;         // played from its file by the streaming threads
    uint8_t compressed = 0;       // Ogg data held in memory and streamed from memory
    uint8_t decompress = 0;       // Ogg data decoded whole into one buffer at preparation
    const uint8_t* oggData = nullptr;
    int32_t oggSize = 0;
    char* path = nullptr;         // resolved file path of a streamed sound; null until resolved
    float length = -1.0f;         // seconds; -1 until computed
    int32_t sampleRate = 0;
    int32_t channels = 1;
    int64_t totalSamples = 0;
    float trackPos = 0.0f;        // start offset in seconds for the next play
    int32_t group = 0;            // audio group index
    int32_t queueFormat = 0;
    int32_t queueChannels = 0;
    AudioVoice* queueVoice = nullptr;
    uint8_t isQueue = 0;
    uint64_t bufferTag = 0;       // buffer sounds: that buffer's registry tag, to tell it from a later one in its slot
};

// A list of sounds owning its records; empty slots are null.
struct AudioSoundList {
    AudioSound** items = nullptr;
    int32_t count = 0;
};

// Where each kind of id starts. Ids below kAudioBufferSoundBase name data-file sounds when that list is
// long enough; the first voice id is also the boundary between sound ids and voice ids.
namespace AudioIdRange {
constexpr int32_t kBufferSounds = 100000;
constexpr int32_t kQueues = 200000;
constexpr int32_t kStreams = 300000;
constexpr int32_t kVoices = 400000;
}  // namespace AudioIdRange

// The stored kind of an entry's flags word: sets streamed, compressed and decompress.
void AudioSound_SetKind(AudioSound* sound, uint32_t flags);
// Frees the texts, deletes the OpenAL buffer when it is one, clears the queue voice; every sync group that
// holds the sound as a stem lets go of it.
void AudioSound_Free(AudioSound* sound);
// A sound is an Ogg sound when it is streamed or compressed.
inline bool AudioSound_IsOgg(const AudioSound* sound) { return sound->streamed || sound->compressed; }

// Frees every sound of a list and the list.
void AudioSoundList_Clear(AudioSoundList* list);

// The sound of an id: the data-file list first, then buffer sounds, play queues and streams (each tried
// with the id less its range's start); null when no range holds a sound there.
AudioSound* Audio_GetSound(int32_t id);

