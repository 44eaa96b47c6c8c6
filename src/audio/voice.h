// Voices of the voice engine: one record per OpenAL source, allocated on demand with priority stealing,
// and the operations that play, stop, pause, fade and query sounds by sound id or by instance id.
#pragma once
#include <cstdint>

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
// Hands out the next instance id.
int32_t Audio_TakeInstanceId();
// The OpenAL source of a voice.
uint32_t Audio_VoiceSource(const AudioVoice* voice);
// The voice with an instance id, null when there is none.
AudioVoice* Audio_FindVoice(int32_t instanceId);

int32_t Audio_PlaySoundPlain(int32_t soundId, float priority, int32_t loop);
int32_t Audio_PlaySoundAt(int32_t soundId, float x, float y, float z, float falloffRef, float falloffMax,
                          float falloffFactor, int32_t loop, float priority);
int32_t Audio_PlaySound(int32_t emitter, int32_t soundId, int32_t loop, float priority);
void Audio_StopSound(int32_t id);
void Audio_StopAll(bool immediate);
bool Audio_IsPlaying(int32_t id);
