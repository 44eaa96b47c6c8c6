// The two sound engines behind one record of operations: the voice engine (voices on OpenAL sources,
// emitters, audio groups, buffer sounds, sync groups and streams) and the legacy layer (its own sound
// list, a hardware table of samples and mp3 music). The game options choose one record for the whole run
// (Audio_ChooseEngine); audio that cannot start gives up the voice engine for the legacy layer, whose
// sound list is then empty. Where the engines differ, the audio module calls the chosen record.
#pragma once
#include <cstdint>

struct AudioEngine {
    // The voice engine's own operations act (the audio_* rows); otherwise they answer their neutral
    // results and the legacy layer's sound_* rows act instead.
    bool voices;

    // The data file's sound chunks, offsets checked against fileSize: the sound entries, the audio data
    // and the audio groups (only the voice engine has groups; the legacy layer accepts the chunk unread).
    bool (*readSounds)(const uint8_t* body, uint32_t length, const uint8_t* fileBase, uint32_t fileSize);
    bool (*readAudioData)(const uint8_t* body, uint32_t length, const uint8_t* fileBase, uint32_t fileSize);
    bool (*readGroups)(const uint8_t* body, uint32_t length, const uint8_t* fileBase, uint32_t fileSize);
    // Game preparation, once the device is open: the engine's start, and its sounds' data becomes
    // playable.
    void (*prepare)();

    // sound_exists and sound_get_name. The voice engine also knows a voice id whose voice sounds, and
    // the name of the sound a voice id plays; the legacy layer knows its list ("<undefined>" otherwise).
    bool (*exists)(int32_t id);
    const char* (*name)(int32_t id);

    // The world's sound actions. hasSound: the id names a sound of the engine's own lists (for the
    // voice engine any id range, whatever the sound's group); the others assume it does.
    bool (*hasSound)(int32_t id);
    void (*play)(int32_t id, bool loop);
    void (*stop)(int32_t id);
    bool (*isPlaying)(int32_t id);
    // Replaces the sound from a file, keeping its kind and preload setting (the voice engine: nothing).
    void (*replace)(int32_t id, const char* file);
};

extern const AudioEngine g_VoiceEngine;
extern const AudioEngine g_LegacyEngine;

// The voice engine is the chosen engine and audio is on: the gate of the voice engine's operations.
bool Audio_VoiceEngineOn();
