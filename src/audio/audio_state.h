// The audio module's mutable state in one record: the sound lists of every id range with the name list
// of the data file's sounds, the audio-group names, the device flags and the voice sources.
#pragma once
#include <cstdint>
#include <type_traits>

#include "audio/audio_group.h"
#include "audio/buffer_sound.h"
#include "audio/emitter.h"
#include "audio/engine.h"
#include "audio/legacy_sound.h"
#include "audio/ogg_stream.h"
#include "audio/sound.h"
#include "audio/voice.h"

struct AudioState {
    // Audio-disabled: -noaudio, or no sound device could be opened. Every audio operation then returns at
    // once with its neutral result.
    bool disabled = false;
    bool started = false;       // start-up ran and the sources exist
    // The engine the game options chose; the legacy layer until they choose, and again at start-up when
    // audio is disabled.
    const AudioEngine* engine = &g_LegacyEngine;
    int32_t loopbackRate = 0;   // non-zero: start-up opens a loopback device at this rate instead

    AudioSoundList sounds;      // ids 0 .. count-1, with `names` parallel to it
    char** names = nullptr;
    AudioSoundList bufferSounds;  // ids 100000 ..
    AudioSoundList queues;        // ids 200000 ..
    AudioSoundList streams;       // ids 300000 ..

    char** groupNames = nullptr;  // the AGRP entries' names; group 0 is the default group
    int32_t groupCount = 0;

    uint32_t* sources = nullptr;  // the voices' OpenAL sources
    int32_t sourceCount = 0;
    int32_t voiceLimit = 127;     // start-up makes voiceLimit + 1 sources

    AudioVoiceState voices;
    AudioEmitterState emitters;
    AudioGroupState groups;
    OggAudioState ogg;
    AudioRecorderState recorders;
    LegacySoundState legacy;
};
extern AudioState g_Audio;
static_assert(std::is_trivially_destructible_v<AudioState>);

// Releases every sound, name and group name, deletes the sources, closes the device and puts every
// field back to its start.
void Audio_ResetState();
// The game options' engine choice (each options read hands it down): the voice engine, or the legacy
// layer.
void Audio_ChooseEngine(bool voiceEngine);
