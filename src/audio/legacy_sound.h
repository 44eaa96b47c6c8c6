// The legacy sound layer, used for the whole run when the game options do not choose the voice engine:
// its own sound list, a hardware table of samples with four sources each, and mp3 music.
#pragma once
#include <cstdint>

struct Mp3Music;

// One sound of the legacy list (a data-file entry or a sound added from a file); owned by the list.
struct LegacySound {
    int32_t kind = 0;              // 0 normal, 1 background music, 2 three-D, 3 multimedia
    char* type = nullptr;          // the file extension, such as ".wav" (owned)
    char* fileName = nullptr;      // the file's name part (owned)
    uint8_t* stream = nullptr;     // the whole file of a sound added from a file (memory-manager block)
    int32_t streamSize = 0;
    uint8_t preload = 0;
    int32_t effects = 0;
    double volume = 1.0;
    double pan = 0.0;
    int32_t hardwareIndex = -1;    // index into the hardware table, -1 until loaded
    const uint8_t* dataEntry = nullptr;  // the audio data entry (length word, then bytes) in the game image
    int32_t audioDataIndex = 0;
};

// A loaded sample: one buffer played by four sources in turn, so that up to four copies overlap.
struct LegacySample {
    uint32_t buffer = 0;
    uint32_t sources[4] = {};
    int32_t next = 0;              // the source the next play uses
    float volume = 1.0f;
    float fadeStep = 0.0f;         // volume added per frame while a fade runs
    int32_t fadeFrames = 0;
};

// One entry of the hardware table. Music kinds have no sample.
struct LegacyHardwareEntry {
    uint8_t inUse = 0;
    uint8_t wasPlaying = 0;
    int32_t kind = 0;              // kind 3 is kept as 1
    LegacySample* sample = nullptr;
};

// The legacy sound list with its names, the hardware table and the music state.
struct LegacySoundState {
    LegacySound** sounds = nullptr;
    char** names = nullptr;
    int32_t count = 0;

    LegacyHardwareEntry* table = nullptr;
    int32_t tableCount = 0;
    int32_t tableCapacity = 0;
    float masterVolume = 1.0f;
    bool initialised = false;

    // The file name of the sound that started the music (a whole heap copy, any length); null when no
    // music was started.
    char* currentMusic = nullptr;
    Mp3Music* music = nullptr;     // the open music file, null when none
    float musicVolume = 1.0f;
    float musicStep = 0.0f;
    int32_t musicFrames = 0;
};

// SOND and AUDO of the legacy engine. Offsets count from fileBase and are checked against fileSize; a
// damaged chunk records the load error and leaves no sounds.
bool Sound_Init(const uint8_t* body, uint32_t length, const uint8_t* fileBase, uint32_t fileSize);
bool Wave_Init(const uint8_t* body, uint32_t length, const uint8_t* fileBase, uint32_t fileSize);
// Empties the legacy sound list (each data-file load starts with it).
void Sound_Clear();
// The game image goes: forgets every data entry pointing into it.
void Sound_ForgetData();

// The list.
LegacySound* Sound_Get(int32_t index);
bool Sound_Exists(int32_t index);
// The first index whose name equals the text, -1 when none.
int32_t Sound_Find(const char* name);
// The name, or "<undefined>".
const char* Sound_GetName(int32_t index);
// Appends a sound loaded from a file (through the sandbox's read rule); its index, or -1 when the file
// does not exist (the new slot stays, holding a sound without data).
int32_t Sound_Add(const char* fileName, int32_t kind, bool preload);
// Puts a sound loaded from the file in place of the one at index; false for a bad index or a missing file.
bool Sound_Replace(int32_t index, const char* fileName, int32_t kind, bool preload);
// Deletes the sound and its name; false when there is none.
bool Sound_Delete(int32_t index);

// The hardware table.
// Loads the sound into a table entry (again, when it had one) and returns its index, -1 when it has
// nothing to load.
int32_t Sound_Load(LegacySound* sound);
// The sound's entry, loaded on first use.
int32_t Sound_HardwareIndex(LegacySound* sound);
// Releases the sound's entry; the next use loads it again.
void Sound_Discard(LegacySound* sound);
// Game preparation: loads every sound whose preload flag is set.
void Sound_PrepareSounds();

// Playing by file name and hardware index: names ending in ".mp3", ".mid" or ".midi" are music.
void Sound_Play(const char* name, int32_t index, bool loop);
void Sound_Stop(const char* name, int32_t index);
// A listed sound from its hardware entry (loaded on first use); a play reaches the sound's own volume in
// one frame.
void Sound_PlayListed(LegacySound* sound, bool loop);
void Sound_StopListed(LegacySound* sound);
bool Sound_IsPlaying(const char* name, int32_t index);
void Sound_StopAll();
// Fades the entry's sample (or, for music entries, the music) to volume over timeMs at the room speed.
void Sound_SetVolume(int32_t index, double volume, int32_t timeMs);
void Sound_PauseAll();
void Sound_ResumeAll();
void Sound_PauseMusic();
void Sound_ResumeMusic();

// The hardware layer.
// Game preparation: marks the layer started and empties the hardware table.
void SoundHardware_Init();
// A sample from WAVE data, null (with a log line) when the data or the device refuses it.
LegacySample* SoundHardware_Load(const uint8_t* data, uint32_t size);
void SoundHardware_Free(LegacySample* sample);
void SoundHardware_Play(LegacySample* sample, bool loop);
void SoundHardware_Stop(LegacySample* sample);
bool SoundHardware_Playing(const LegacySample* sample);
void SoundHardware_SetMasterVolume(float volume);
// Music and its status ("playing", "paused", "stopped").
void SoundHardware_PlayMP3(const char* name, bool loop);
void SoundHardware_PlayMIDI(const char* name, bool loop);
void SoundHardware_StopMusic();
void SoundHardware_PauseMP3();
void SoundHardware_ResumeMP3();
const char* SoundHardware_MusicStatus();
// Once per frame: volume fades of the samples and the music, and the music's next pieces.
void SoundHardware_Tick();
// Program end: stops the music, frees the samples and the table.
void SoundHardware_Quit();
