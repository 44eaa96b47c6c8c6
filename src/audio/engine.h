// The two sound engines behind one record of operations: the voice engine (voices on OpenAL sources,
// emitters, audio groups, buffer sounds, sync groups and streams) and the legacy layer (its own sound
// list, a hardware table of samples and mp3 music). The game options choose one record for the whole run
// (Audio_ChooseEngine); audio that cannot start gives up the voice engine for the legacy layer, whose
// sound list is then empty. Where the engines differ, the audio module calls the chosen record.
//
// The voice engine's objects come into being only through its own record: its sounds and audio groups
// from its chunk readers, the listener at its start, and voices, emitters, buffer sounds, play queues,
// streams, recorders and sync groups from its makers below. With the legacy layer chosen by the options
// nothing of the voice engine exists, so every other audio_* row finds nothing and answers neutrally by
// itself; without a device the audio_* rows return before they act.
#pragma once
#include <cstdint>

struct AudioSourcePlacement;

struct AudioEngine {
    // What audio_system answers: 1 for the voice engine, 0 for the legacy layer.
    int32_t system;
    // The sound_* rows and the rows that add, replace, delete, discard and restore sounds act on this
    // engine's own list (the legacy layer's); with the voice engine they return at once.
    bool soundRows;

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
    // Whether the actions report a sound the engine does not have ("Trying to play non-existing sound."):
    // the legacy layer leaves that to them; the voice engine plays and stops through its own operations,
    // which log a missing sound on the debug console and report nothing to the game.
    bool actionsReportMissing;
    void (*play)(int32_t id, bool loop);
    void (*stop)(int32_t id);
    bool (*isPlaying)(int32_t id);
    // Replaces the sound from a file, keeping its kind and preload setting (the voice engine: nothing).
    void (*replace)(int32_t id, const char* file);

    // The audio_* rows that make the voice engine's objects, or change or read what belongs to its device
    // (channels, recording devices, the sync-group view), with the rows' arguments. The legacy layer's
    // entries give each row's answer with nothing to act on, and log nothing: -1 for an id, 0 for a count,
    // nothing changed.
    int32_t (*playVoice)(const AudioSourcePlacement& at, int32_t soundId, float priority, int32_t loop);
    int32_t (*createEmitter)();
    int32_t (*createBufferSound)(int32_t bufferIndex, int32_t dataType, int32_t rate, int32_t offset, int32_t length,
                                 int32_t channels);
    int32_t (*createPlayQueue)(int32_t dataType, int32_t rate, int32_t channels);
    int32_t (*queueSound)(int32_t queueId, int32_t bufferIndex, int32_t offset, int32_t length);
    int32_t (*createStream)(const char* fileName);
    int32_t (*destroyStream)(int32_t id);
    int32_t (*recorderCount)();
    int32_t (*recorderInfo)(int32_t deviceIndex);
    int32_t (*startRecording)(int32_t deviceIndex);
    int32_t (*createSyncGroup)(bool looping);
    int32_t (*playInSyncGroup)(int32_t group, int32_t soundId);
    void (*setSyncGroupDebug)(int32_t group);
    void (*setChannelCount)(int32_t n);
    // The frame's tick of the engine's own voices, fades, streams, queues and recorders.
    void (*tick)();
};

extern const AudioEngine g_VoiceEngine;
extern const AudioEngine g_LegacyEngine;
