// Voices of the voice engine: one record per OpenAL source, allocated on demand with priority stealing,
// and the operations that play, stop, pause, fade and query sounds by sound id or by instance id.
#pragma once
#include <cstdint>

#include "audio/slots.h"

struct AudioEmitter;
struct AudioSound;

// One voice; voice i always plays on source i. The voice list owns them; they are reused, never freed
// while audio runs.
struct AudioVoice {
    uint8_t loop = 0;
    uint8_t active = 0;          // playing, paused or stopping
    int32_t stopCountdown = 0;   // 1 after a fade-out stop was asked for; the tick finishes it
    uint8_t streamed = 0;        // plays an Ogg sound through a streaming channel
    uint8_t stopping = 0;        // a stop was asked for; set before the source is stopped
    int32_t sourceIndex = -1;
    int32_t instanceId = 0;      // the id handed to scripts
    int32_t soundId = 0;         // the sound id it plays (any range below the first voice id)
    float priority = 1.0f;
    float pitch = 1.0f;
    float gain = 1.0f;
    float gainStep = 0.0f;
    int32_t gainFrames = 0;
    int32_t syncGroup = -1;
    int32_t listenerMask = 1;
    AudioEmitter* emitter = nullptr;
};

// The voice list and the values the play operations share.
struct AudioVoiceState {
    AudioVoice** items = nullptr;
    int32_t count = 0;
    int32_t capacity = 0;
    int32_t nextInstanceId = 400000;
    int32_t defaultListenerMask = 1;
};


// A voice for a sound at a priority: a free voice, a new one below the voice limit, or one stolen from a
// lower priority; null when none can be had.
AudioVoice* Audio_AllocVoice(int32_t soundId, float priority);
// The voice becomes inactive: it leaves its emitter, its finished queue pieces are released and reported,
// and its source loses its buffer.
void Audio_ReleaseVoice(AudioVoice* voice);
// Immediate: the source stops now (an Ogg voice's channel is told to stop); otherwise a fade-out stop that
// the next tick completes.
void Audio_StopVoice(AudioVoice* voice, bool immediate);
// Starts a voice whose fields and source are set: a play queue plays what is queued, an Ogg sound goes to
// its streaming channel, a WAV sound plays its buffer. Nothing starts for a sound without data.
void Audio_StartVoice(AudioSound* sound, AudioVoice* voice);
// Hands out the next instance id.
int32_t Audio_TakeInstanceId();
// The OpenAL source of a voice.
uint32_t Audio_VoiceSource(const AudioVoice* voice);
// The voice with an instance id, null when there is none.
AudioVoice* Audio_FindVoice(int32_t instanceId);
// An active voice that still sounds: an Ogg voice, or a source that plays or is paused.
bool Audio_VoiceIsPlaying(const AudioVoice* voice);
// The gain a voice's source gets: voice gain x sound gain x emitter gain.
float Audio_VoiceSourceGain(const AudioVoice* voice);

// Where a play puts its voice's source.
struct AudioSourcePlacement {
    enum class Kind : uint8_t {
        kListener,  // with the listener: relative to it, at its place, heard up to 100000 away
        kPoint,     // still, at x, y, z, with the falloff given
        kEmitter,   // on the emitter: its place, velocity and falloff, its gain and pitch on the sound's, and its
                    // listener mask
    };
    Kind kind = Kind::kListener;
    float x = 0.0f, y = 0.0f, z = 0.0f;
    float falloffRef = 0.0f, falloffMax = 0.0f, falloffFactor = 0.0f;
    int32_t emitter = -1;
};
inline constexpr AudioSourcePlacement kAudioWithListener{};
inline AudioSourcePlacement AudioPlacement_At(float x, float y, float z, float falloffRef, float falloffMax,
                                              float falloffFactor) {
    return {AudioSourcePlacement::Kind::kPoint, x, y, z, falloffRef, falloffMax, falloffFactor, -1};
}
inline AudioSourcePlacement AudioPlacement_On(int32_t emitter) {
    return {.kind = AudioSourcePlacement::Kind::kEmitter, .emitter = emitter};
}

// Plays a sound once, or looping when loop > 0, on a voice placed as asked; the voice's instance id, or
//  -1: the engine is off, no voice can be had, the emitter is not active (logged), or (with the listener
//      only) a play queue that already plays; with the listener also a sound whose audio group is not
//      loaded (logged);
//   0: no sound has the id (logged), or (at a point or on an emitter) its audio group is not loaded (logged).
int32_t Audio_Play(const AudioSourcePlacement& at, int32_t soundId, float priority, int32_t loop);
// Fade-out stop of an instance, or of every voice of a sound not already stopping.
void Audio_StopSound(int32_t id);
void Audio_StopAll(bool immediate);
void Audio_PauseSound(int32_t id);
void Audio_ResumeSound(int32_t id);
void Audio_PauseAll();
void Audio_ResumeAll();
bool Audio_IsPlaying(int32_t id);
bool Audio_IsPaused(int32_t id);

// Gain of an instance or a sound, reached over timeMs (0: at once).
void Audio_SetGain(int32_t id, float gain, int32_t timeMs);
float Audio_GetGain(int32_t id);
void Audio_SetPitch(int32_t id, float pitch);
float Audio_GetPitch(int32_t id);
// Seconds; -1 when it cannot be had (no data, or its audio group is not loaded).
float Audio_GetSoundLength(int32_t id);
void Audio_SetTrackPos(int32_t id, float seconds);
float Audio_GetTrackPos(int32_t id);
uint32_t Audio_GetVoiceListenerMask(int32_t instanceId);
void Audio_SetVoiceListenerMask(int32_t instanceId, uint32_t mask);
// Remakes the sources: n of them (at least 2); every voice goes.
void Audio_SetChannelCount(int32_t n);
// Deletes every voice record (shut-down and channel count changes).
void Audio_FreeVoices();

// Name access of the data-file sounds (also for sound_exists and sound_get_name in the voice engine).
// Index of the last sound with exactly that name, -1 when none.
int32_t Audio_Find(const char* name);
// Name of a sound id, or of the sound a voice id plays; "<undefined>" for anything else.
const char* Audio_GetName(int32_t id);
// A voice id whose voice plays or is paused, or a data-file sound id whose slot holds a sound.
bool Audio_Exists(int32_t id);
// 1 streamed, 0 not, -1 not a sound.
int32_t Audio_GetSoundType(int32_t id);
// The number of data-file sound slots.
int32_t Audio_SoundCount();
