// Emitters, the listener and the falloff model: positional sound through OpenAL's distance attenuation.
#include "audio/emitter.h"

#include <cstring>

#include "audio/audio_state.h"
#include "audio/voice.h"
#include "data/ds_services.h"
#include "platform/console.h"
#include "port/audio_al.h"
#include "port/audio_device.h"

namespace {

constexpr int32_t kEmitterGrowth = 8;

AudioEmitterState& Emitters() { return g_Audio.emitters; }
AudioListener& Listener() { return g_Audio.emitters.listener; }
// The listener of an index: only listener 0, and only once the voice engine's start made it (with the
// legacy layer chosen, or without a device, there is none).
AudioListener* MadeListener(int32_t index) {
    return index == 0 && g_Audio.emitters.listenerMade ? &g_Audio.emitters.listener : nullptr;
}

int32_t TakeAlError() {
    const char* text = "";
    return AudioDevice_TakeError(&text);
}

AudioEmitter* NewEmitter() {
    auto* emitter = new AudioEmitter;
    emitter->listenerMask = g_Audio.voices.defaultListenerMask;
    return emitter;
}

// The emitter record of an index, active or freed (a freed one keeps what is set on it for the create
// that takes it again).
AudioEmitter* NamedEmitter(int32_t index) { return Audio_GetEmitter(index); }

AudioEmitter* ActiveEmitter(int32_t index) {
    AudioEmitter* emitter = NamedEmitter(index);
    return emitter && emitter->active ? emitter : nullptr;
}

// A voice on an emitter that the emitter's changes reach at once.
bool Reachable(const AudioVoice* voice) {
    return voice && voice->active && voice->stopCountdown == 0 && voice->sourceIndex >= 0;
}

}  // namespace

// ---- emitters ----

AudioEmitter* Audio_GetEmitter(int32_t index) {
    const AudioEmitterState& emitters = Emitters();
    return index >= 0 && index < emitters.count ? emitters.items[index] : nullptr;
}

int32_t Audio_CreateEmitter() {
    AudioEmitterState& emitters = Emitters();
    int32_t index = 0;
    while (index < emitters.count && emitters.items[index] && emitters.items[index]->active) ++index;
    if (index == emitters.count) {
        const int32_t count = emitters.count + kEmitterGrowth;
        auto** items = new AudioEmitter*[static_cast<size_t>(count)]();
        if (emitters.count) memcpy(items, emitters.items, sizeof(AudioEmitter*) * static_cast<size_t>(emitters.count));
        delete[] emitters.items;
        emitters.items = items;
        emitters.count = count;
    }
    // A freed emitter is taken again with the values it had.
    if (!emitters.items[index]) emitters.items[index] = NewEmitter();
    emitters.items[index]->active = 1;
    return index;
}

void Audio_FreeEmitter(int32_t index) {
    AudioEmitter* emitter = Audio_GetEmitter(index);
    if (!emitter) return;
    for (int32_t i = 0; i < emitter->voiceCount; ++i) {
        const AudioVoice* voice = emitter->voices[i];
        if (Reachable(voice)) Audio_StopSound(voice->instanceId);
    }
    emitter->active = 0;
}

bool Audio_EmitterExists(int32_t index) { return ActiveEmitter(index) != nullptr; }

void Audio_SetEmitterPosition(int32_t index, float x, float y, float z) {
    if (AudioEmitter* emitter = NamedEmitter(index)) {
        emitter->x = x;
        emitter->y = y;
        emitter->z = z;
    }
}

void Audio_SetEmitterVelocity(int32_t index, float vx, float vy, float vz) {
    if (AudioEmitter* emitter = NamedEmitter(index)) {
        emitter->vx = vx;
        emitter->vy = vy;
        emitter->vz = vz;
    }
}

void Audio_GetEmitterPosition(int32_t index, float out[3]) {
    const AudioEmitter* emitter = Audio_GetEmitter(index);
    out[0] = emitter ? emitter->x : 0.0f;
    out[1] = emitter ? emitter->y : 0.0f;
    out[2] = emitter ? emitter->z : 0.0f;
}

void Audio_GetEmitterVelocity(int32_t index, float out[3]) {
    const AudioEmitter* emitter = Audio_GetEmitter(index);
    out[0] = emitter ? emitter->vx : 0.0f;
    out[1] = emitter ? emitter->vy : 0.0f;
    out[2] = emitter ? emitter->vz : 0.0f;
}

void Audio_SetEmitterFalloff(int32_t index, float ref, float max, float factor) {
    AudioEmitter* emitter = NamedEmitter(index);
    if (!emitter) return;
    emitter->falloffRef = ref;
    emitter->falloffMax = max;
    emitter->falloffFactor = factor;
    for (int32_t i = 0; i < emitter->voiceCount; ++i) {
        const AudioVoice* voice = emitter->voices[i];
        if (!voice || !Audio_VoiceIsPlaying(voice)) continue;
        const uint32_t source = Audio_VoiceSource(voice);
        AlSource_SetFloat(source, AlSourceParam::kMaxDistance, max);
        AlSource_SetFloat(source, AlSourceParam::kReferenceDistance, ref);
        AlSource_SetFloat(source, AlSourceParam::kRolloffFactor, factor);
        if (TakeAlError()) DebugConsole->Output("Error updating emitter\n");
    }
}

void Audio_SetEmitterGain(int32_t index, float gain) {
    AudioEmitter* emitter = NamedEmitter(index);
    if (emitter && gain >= 0.0f) emitter->gain = gain;  // the tick applies it
}

float Audio_GetEmitterGain(int32_t index) {
    const AudioEmitter* emitter = Audio_GetEmitter(index);
    return emitter ? emitter->gain : 0.0f;
}

void Audio_SetEmitterPitch(int32_t index, float pitch) {
    AudioEmitter* emitter = NamedEmitter(index);
    if (!emitter || !(pitch >= 0.0f)) return;
    emitter->pitch = pitch;
    for (int32_t i = 0; i < emitter->voiceCount; ++i) {
        const AudioVoice* voice = emitter->voices[i];
        if (!Reachable(voice)) continue;
        const AudioSound* sound = Audio_GetSound(voice->soundId);
        if (sound) AlSource_SetFloat(Audio_VoiceSource(voice), AlSourceParam::kPitch, sound->pitch * pitch);
    }
}

float Audio_GetEmitterPitch(int32_t index) {
    const AudioEmitter* emitter = Audio_GetEmitter(index);
    return emitter ? emitter->pitch : 1.0f;
}

uint32_t Audio_GetEmitterListenerMask(int32_t index) {
    const AudioEmitter* emitter = Audio_GetEmitter(index);
    return emitter ? static_cast<uint32_t>(emitter->listenerMask) : 1u;
}

void Audio_SetEmitterListenerMask(int32_t index, uint32_t mask) {
    if (AudioEmitter* emitter = NamedEmitter(index)) emitter->listenerMask = static_cast<int32_t>(mask);
}

void AudioEmitter_AddVoice(AudioEmitter* emitter, AudioVoice* voice) {
    voice->emitter = emitter;
    voice->listenerMask = emitter->listenerMask;
    for (int32_t i = 0; i < emitter->voiceCount; ++i) {
        if (!emitter->voices[i] || !emitter->voices[i]->active || emitter->voices[i] == voice) {
            emitter->voices[i] = voice;
            return;
        }
    }
    if (emitter->voiceCount == emitter->voiceCapacity) {
        const int32_t capacity = emitter->voiceCapacity ? emitter->voiceCapacity * 2 : 4;
        auto** voices = new AudioVoice*[static_cast<size_t>(capacity)]();
        if (emitter->voiceCount)
            memcpy(voices, emitter->voices, sizeof(AudioVoice*) * static_cast<size_t>(emitter->voiceCount));
        delete[] emitter->voices;
        emitter->voices = voices;
        emitter->voiceCapacity = capacity;
    }
    emitter->voices[emitter->voiceCount++] = voice;
}

void AudioEmitter_RemoveVoice(AudioEmitter* emitter, AudioVoice* voice) {
    voice->emitter = nullptr;
    for (int32_t i = 0; i < emitter->voiceCount; ++i)
        if (emitter->voices[i] == voice) emitter->voices[i] = nullptr;
}

void Audio_UpdateEmitters() {
    AudioEmitterState& emitters = Emitters();
    for (int32_t e = 0; e < emitters.count; ++e) {
        AudioEmitter* emitter = emitters.items[e];
        if (!emitter || !emitter->active) continue;
        for (int32_t i = 0; i < emitter->voiceCount; ++i) {
            AudioVoice* voice = emitter->voices[i];
            if (!voice) continue;
            if (Audio_VoiceIsPlaying(voice)) {
                const uint32_t source = Audio_VoiceSource(voice);
                AlSource_Set3f(source, AlSourceParam::kPosition, emitter->x, emitter->y, emitter->z);
                AlSource_Set3f(source, AlSourceParam::kVelocity, emitter->vx, emitter->vy, emitter->vz);
                if (TakeAlError()) DebugConsole->Output("Error updating emitter\n");
            } else {
                // The sound ended by itself: the voice is free again.
                voice->active = 0;
                voice->stopCountdown = 0;
                voice->stopping = 0;
                voice->emitter = nullptr;
                emitter->voices[i] = nullptr;
            }
        }
    }
}

void Audio_FreeEmitters() {
    AudioEmitterState& emitters = Emitters();
    for (int32_t e = 0; e < emitters.count; ++e) {
        AudioEmitter* emitter = emitters.items[e];
        if (!emitter) continue;
        for (int32_t i = 0; i < emitter->voiceCount; ++i)
            if (emitter->voices[i]) emitter->voices[i]->emitter = nullptr;
        delete[] emitter->voices;
        delete emitter;
    }
    delete[] emitters.items;
    emitters.items = nullptr;
    emitters.count = 0;
}

// ---- the listener ----

void Audio_SetListenerPosition(int32_t index, float x, float y, float z) {
    AudioListener* listener = MadeListener(index);
    if (!listener) return;
    listener->x = x;
    listener->y = y;
    listener->z = z;
}

void Audio_SetListenerVelocity(int32_t index, float x, float y, float z) {
    AudioListener* listener = MadeListener(index);
    if (!listener) return;
    listener->vx = x;
    listener->vy = y;
    listener->vz = z;
}

void Audio_SetListenerOrientation(int32_t index, float lx, float ly, float lz, float ux, float uy, float uz) {
    AudioListener* listener = MadeListener(index);
    if (!listener) return;
    listener->lookAt[0] = lx;
    listener->lookAt[1] = ly;
    listener->lookAt[2] = lz;
    listener->up[0] = ux;
    listener->up[1] = uy;
    listener->up[2] = uz;
}

int32_t Audio_GetListenerData(int32_t index) {
    const AudioListener* made = MadeListener(index);
    if (!made) return -1;
    const AudioListener& l = *made;
    return DsMap_CreateFromPairs(12, "x", double{l.x}, nullptr, "y", double{l.y}, nullptr, "z", double{l.z},
                                 nullptr, "vx", double{l.vx}, nullptr, "vy", double{l.vy}, nullptr, "vz",
                                 double{l.vz}, nullptr, "lookat_x", double{l.lookAt[0]}, nullptr, "lookat_y",
                                 double{l.lookAt[1]}, nullptr, "lookat_z", double{l.lookAt[2]}, nullptr, "up_x",
                                 double{l.up[0]}, nullptr, "up_y", double{l.up[1]}, nullptr, "up_z",
                                 double{l.up[2]}, static_cast<const char*>(nullptr));
}

void Audio_SetMasterGain(int32_t index, float gain) {
    AudioListener* listener = MadeListener(index);
    if (!listener) return;
    if (!(gain >= 0.0f)) gain = 0.0f;
    listener->gain = gain;
    AlListener_SetGain(gain);
}

float Audio_GetMasterGain(int32_t index) {
    const AudioListener* listener = MadeListener(index);
    return listener ? listener->gain : 0.0f;
}

int32_t Audio_GetListenerCount() { return 1; }

int32_t Audio_GetListenerInfo(int32_t index) {
    if (!MadeListener(index)) return -1;
    return DsMap_CreateFromPairs(3, "name", 0.0, "default", "mask", 1.0, nullptr, "index", 0.0,
                                 static_cast<const char*>(nullptr));
}

uint32_t Audio_GetListenerMask() { return static_cast<uint32_t>(g_Audio.voices.defaultListenerMask); }

// The listener's mask, which new voices take, and the falloff model belong to the listener: without it
// they stay as they are.
void Audio_SetListenerMask(uint32_t mask) {
    if (MadeListener(0)) g_Audio.voices.defaultListenerMask = static_cast<int32_t>(mask);
}

int32_t Audio_IsNewSystem() { return g_Audio.engine->system; }

void Audio_SetFalloffModel(int32_t model) {
    if (!MadeListener(0)) return;
    if (model < 0 || model > static_cast<int32_t>(AlDistanceModel::kExponentClamped)) {
        DebugConsole->Output("Attempting to set audio falloff to unknown model\n");
        return;
    }
    Emitters().falloffModel = model;
    Al_SetDistanceModel(static_cast<AlDistanceModel>(model));
}

void AudioListener_Apply() {
    if (!Al_HasContext()) return;
    const AudioListener& l = Listener();
    AlListener_SetPosition(l.x, l.y, l.z);
    if (const int32_t error = TakeAlError()) DebugConsole->Output("Error setting listener position %d\n", error);
    AlListener_SetVelocity(l.vx, l.vy, l.vz);
    if (const int32_t error = TakeAlError()) DebugConsole->Output("Error setting listener velocity %d\n", error);
    const float orientation[6] = {l.lookAt[0], l.lookAt[1], l.lookAt[2], l.up[0], l.up[1], l.up[2]};
    AlListener_SetOrientation(orientation);
    if (const int32_t error = TakeAlError()) DebugConsole->Output("Error setting listener orientation %d\n", error);
}
