// Emitters, the listener and the falloff model of the voice engine.
#pragma once
#include <cstdint>

struct AudioVoice;

// A script-owned point that sounds follow; its index in the emitter list is its script id. Records are
// reused after a free and keep the values they had.
struct AudioEmitter {
    float x = 0.0f, y = 0.0f, z = 0.0f;
    float vx = 0.0f, vy = 0.0f, vz = 0.0f;
    uint8_t active = 0;
    float falloffRef = 100.0f;
    float falloffMax = 100000.0f;
    float falloffFactor = 1.0f;
    float gain = 1.0f;
    float pitch = 1.0f;
    int32_t listenerMask = 1;
    AudioVoice** voices = nullptr;  // empty slots are null
    int32_t voiceCount = 0;
    int32_t voiceCapacity = 0;
};

// The one listener (index 0, "default", mask 1).
struct AudioListener {
    float x = 0.0f, y = 0.0f, z = 0.0f;
    float vx = 0.0f, vy = 0.0f, vz = 0.0f;
    float lookAt[3] = {0.0f, 0.0f, 1.0f};
    float up[3] = {0.0f, 1.0f, 0.0f};
    float gain = 1.0f;
};

// The emitter list and the one listener.
struct AudioEmitterState {
    AudioEmitter** items = nullptr;
    int32_t count = 0;  // slots, grown by 8
    AudioListener listener;
    bool listenerMade = false;  // Audio_Init made it
    int32_t falloffModel = 1;   // inverse distance
};

int32_t Audio_CreateEmitter();
void Audio_FreeEmitter(int32_t index);
bool Audio_EmitterExists(int32_t index);
// The emitter at an index whatever its state, null outside the list.
AudioEmitter* Audio_GetEmitter(int32_t index);
void Audio_SetEmitterPosition(int32_t index, float x, float y, float z);
void Audio_SetEmitterVelocity(int32_t index, float vx, float vy, float vz);
// The stored vectors, (0, 0, 0) outside the list.
void Audio_GetEmitterPosition(int32_t index, float out[3]);
void Audio_GetEmitterVelocity(int32_t index, float out[3]);
void Audio_SetEmitterFalloff(int32_t index, float ref, float max, float factor);
void Audio_SetEmitterGain(int32_t index, float gain);
float Audio_GetEmitterGain(int32_t index);
void Audio_SetEmitterPitch(int32_t index, float pitch);
float Audio_GetEmitterPitch(int32_t index);
uint32_t Audio_GetEmitterListenerMask(int32_t index);
void Audio_SetEmitterListenerMask(int32_t index, uint32_t mask);
// Puts a voice on an emitter (it takes the emitter's listener mask) / takes it off.
void AudioEmitter_AddVoice(AudioEmitter* emitter, AudioVoice* voice);
void AudioEmitter_RemoveVoice(AudioEmitter* emitter, AudioVoice* voice);
// Once per tick: every active emitter's voices follow it; voices that ended leave it.
void Audio_UpdateEmitters();
// Shut-down: every emitter record goes.
void Audio_FreeEmitters();

// The listener; only index 0 exists and every other index is ignored. The voice engine's start makes it
// (Audio_Init): before that, with the legacy layer, or without a device, there is none, its setters change
// nothing, the master gain is 0 and the ds_map getters give -1. The listener mask and the falloff model
// are kept only while it exists.
void Audio_SetListenerPosition(int32_t index, float x, float y, float z);
void Audio_SetListenerVelocity(int32_t index, float x, float y, float z);
void Audio_SetListenerOrientation(int32_t index, float lx, float ly, float lz, float ux, float uy, float uz);
// A new ds_map of the listener's twelve values, -1 for any index but 0.
int32_t Audio_GetListenerData(int32_t index);
void Audio_SetMasterGain(int32_t index, float gain);
float Audio_GetMasterGain(int32_t index);
int32_t Audio_GetListenerCount();
// A new ds_map {"name", "mask", "index"}, -1 for any index but 0.
int32_t Audio_GetListenerInfo(int32_t index);
uint32_t Audio_GetListenerMask();
void Audio_SetListenerMask(uint32_t mask);
// audio_system's answer: 1 when the voice engine is chosen.
int32_t Audio_IsNewSystem();
// 0 .. 6: none, inverse, inverse clamped, linear, linear clamped, exponent, exponent clamped.
void Audio_SetFalloffModel(int32_t model);
// Sends the listener's position, velocity and orientation (every tick).
void AudioListener_Apply();
