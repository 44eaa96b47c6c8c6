// The legacy hardware layer: the table of loaded samples (one buffer, four sources used in turn), the
// master volume, per-frame volume fades, and the music played by name.
#include <cstring>
#include <string>

#include "audio/audio_state.h"
#include "audio/legacy_sound.h"
#include "audio/mp3_music.h"
#include "audio/tick.h"
#include "audio/wav_reader.h"
#include "platform/console.h"
#include "port/audio_al.h"
#include "port/audio_device.h"

namespace {

LegacySoundState& Legacy() { return g_Audio.legacy; }

// The length test comes first so that the subtraction cannot wrap when the text is shorter than
// the tail. The comparison is case-sensitive: "a.mp3" matches ".mp3", "a.MP3" does not.
bool EndsWith(const char* text, const char* tail) {
    const size_t length = strlen(text);
    const size_t tailLength = strlen(tail);
    return length >= tailLength && memcmp(text + length - tailLength, tail, tailLength) == 0;
}

// Logs a pending error and carries on. Code that must undo its work on an error calls
// AudioDevice_TakeError itself, as SoundHardware_Load does after filling the buffer.
void CheckError() {
    const int32_t error = AudioDevice_TakeError(nullptr);
    if (error != 0) DebugConsole->Output("AL Error : %08x(%d)\n", error, error);
}

// Null for -1, for an index past the table and for a released slot, so callers can pass a sound's
// hardwareIndex unchecked. The pointer goes stale when AllocHardware grows the table.
LegacyHardwareEntry* Entry(int32_t index) {
    LegacySoundState& legacy = Legacy();
    return index >= 0 && index < legacy.tableCount && legacy.table[index].inUse ? &legacy.table[index] : nullptr;
}

// The first entry not in use, else a new one at the end.
int32_t AllocHardware(int32_t kind) {
    LegacySoundState& legacy = Legacy();
    int32_t index = 0;
    while (index < legacy.tableCount && legacy.table[index].inUse) ++index;
    if (index == legacy.tableCount) {
        if (legacy.tableCount == legacy.tableCapacity) {
            // Capacity goes 16, 32, 64 and so on. Entries are copied shallowly, so the samples
            // change hands and only the old array is deleted.
            const int32_t capacity = legacy.tableCapacity ? legacy.tableCapacity * 2 : 16;
            auto* table = new LegacyHardwareEntry[static_cast<size_t>(capacity)];
            for (int32_t i = 0; i < legacy.tableCount; ++i) table[i] = legacy.table[i];
            delete[] legacy.table;
            legacy.table = table;
            legacy.tableCapacity = capacity;
        }
        // tableCount covers released slots as well. It does not shrink when one is released, so
        // the indices held by other sounds stay valid.
        ++legacy.tableCount;
    }
    LegacyHardwareEntry& entry = legacy.table[index];
    entry = LegacyHardwareEntry{};
    entry.inUse = 1;
    // Kind 3 is stored as 1, the kind for which Sound_Load creates no sample.
    entry.kind = kind == 3 ? 1 : kind;
    return index;
}

// Clears the slot in place instead of closing the gap, because other sounds refer to their entries
// by index. An index with no live entry is ignored.
void ReleaseEntry(int32_t index) {
    LegacyHardwareEntry* entry = Entry(index);
    if (!entry) return;
    SoundHardware_Free(entry->sample);
    *entry = LegacyHardwareEntry{};
}

// Leaves the sounds' hardwareIndex values as they are; EmptyTable resets them afterwards. Entries
// without a sample need no test, since SoundHardware_Free accepts null.
void FreeTable() {
    LegacySoundState& legacy = Legacy();
    for (int32_t i = 0; i < legacy.tableCount; ++i) SoundHardware_Free(legacy.table[i].sample);
    delete[] legacy.table;
    legacy.table = nullptr;
    legacy.tableCount = legacy.tableCapacity = 0;
}

// The volume goes to the music as it is; the master volume scales samples only.
void SetMusicVolume(float volume) { Mp3Music_SetGain(Legacy().music, volume); }

// The music file with its own loop flag; a failure is logged and leaves no music.
void PlayMusicFile(const char* file, bool loop) {
    std::string error;
    // Overwrites the music pointer without closing what it held, so callers stop the old music
    // first.
    Legacy().music = Mp3Music_Open(file, loop, &error);
    if (!Legacy().music) {
        DebugConsole->Output("error opening mp3 file %s - %s\n", file, error.c_str());
        return;
    }
    // The music volume is kept in the state, so it carries over from one file to the next.
    SetMusicVolume(Legacy().musicVolume);
}

void StopMusicFile() {
    Mp3Music_Close(Legacy().music);
    Legacy().music = nullptr;
}

// The old name is freed before the new one is copied, so the argument must be non-null and must
// not point into currentMusic itself.
void SetCurrentMusic(const char* name) {
    LegacySoundState& legacy = Legacy();
    delete[] legacy.currentMusic;
    const size_t length = strlen(name);
    legacy.currentMusic = new char[length + 1];
    memcpy(legacy.currentMusic, name, length + 1);
}

bool IsCurrentMusic(const char* name) {
    const char* music = Legacy().currentMusic;
    return music && name && strcmp(music, name) == 0;
}

}  // namespace

// ---- samples ------------------------------------------------------------------------------------------

LegacySample* SoundHardware_Load(const uint8_t* data, uint32_t size) {
    // Each failure below undoes the steps before it and returns null, so the caller gets either a
    // complete sample that it owns or nothing.
    WavSound wav;
    std::string error;
    if (!Wav_Read(data, size, &wav, &error)) {
        DebugConsole->Output("Sound data refused on load : %s\n", error.c_str());
        return nullptr;
    }
    // Tested after decoding, so damaged data is logged even when there is no audio context.
    if (!Al_HasContext()) return nullptr;
    auto* sample = new LegacySample;
    if (!AlBuffer_Create(1, &sample->buffer)) {
        CheckError();
        delete sample;
        return nullptr;
    }
    // Two channels at 16 bits give kStereo16. Anything other than 2 channels is taken as mono, and
    // anything other than 16 bits as 8-bit.
    const AlFormat format = wav.channels == 2 ? (wav.bitsPerSample == 16 ? AlFormat::kStereo16 : AlFormat::kStereo8)
                                              : (wav.bitsPerSample == 16 ? AlFormat::kMono16 : AlFormat::kMono8);
    AlBuffer_Data(sample->buffer, format, wav.pcm.data(), static_cast<int32_t>(wav.pcm.size()), wav.sampleRate);
    const char* text = "";
    if (const int32_t code = AudioDevice_TakeError(&text); code != 0) {
        DebugConsole->Output("AL error on load %08x(%d)\n", code, code);
        AlBuffer_Delete(1, &sample->buffer);
        delete sample;
        return nullptr;
    }
    if (!AudioDevice_CreateSources(4, sample->sources)) {
        DebugConsole->Output("AL error on load: no sources for the sample\n");
        AlBuffer_Delete(1, &sample->buffer);
        delete sample;
        return nullptr;
    }
    // All four sources share the one buffer, which lets a sound overlap itself without a second
    // copy of its data.
    for (uint32_t source : sample->sources) {
        AlSource_SetInt(source, AlSourceParam::kBuffer, static_cast<int32_t>(sample->buffer));
        CheckError();
    }
    return sample;
}

void SoundHardware_Free(LegacySample* sample) {
    if (!sample) return;
    // The sources go first: OpenAL refuses to delete a buffer that is still attached to a source.
    AudioDevice_DeleteSources(4, sample->sources);
    AlBuffer_Delete(1, &sample->buffer);
    delete sample;
}

void SoundHardware_Play(LegacySample* sample, bool loop) {
    if (!sample) return;
    // Sources are taken in turn, 0, 1, 2, 3 and then 0 again. A fifth play while four still sound
    // therefore restarts the oldest one.
    const uint32_t source = sample->sources[sample->next];
    sample->next = (sample->next + 1) % 4;
    // The gain is set at every play because a fade updates only sources that are playing, so an
    // idle source may hold an old value.
    AlSource_SetFloat(source, AlSourceParam::kGain, sample->volume * Legacy().masterVolume);
    AlSource_SetInt(source, AlSourceParam::kLooping, loop ? 1 : 0);
    AlSource_Play(source);
    CheckError();
}

void SoundHardware_Stop(LegacySample* sample) {
    if (!sample) return;
    // Stops every overlapping instance of the sound, not just the latest one.
    for (uint32_t source : sample->sources) AlSource_Stop(source);
}

bool SoundHardware_Playing(const LegacySample* sample) {
    if (!sample) return false;
    for (uint32_t source : sample->sources)
        if (AlSource_GetState(source) == AlSourceState::kPlaying) return true;
    return false;
}

// Only stores the value; a source takes it up at its next play or at the next step of a fade.
void SoundHardware_SetMasterVolume(float volume) { Legacy().masterVolume = volume; }

// ---- music --------------------------------------------------------------------------------------------

void SoundHardware_PlayMP3(const char* name, bool loop) {
    SoundHardware_StopMusic();
    PlayMusicFile(name, loop);
}

void SoundHardware_PlayMIDI(const char* name, bool loop) {
    // The mp3 beside it: the extension (.mid or .midi) is replaced, whatever its length.
    std::string sibling(name);
    // A dot counts as an extension only after the last separator. "songs/theme.midi" becomes
    // "songs/theme.mp3", while "set.v2/theme" keeps its directory and becomes "set.v2/theme.mp3".
    const size_t dot = sibling.rfind('.');
    const size_t slash = sibling.find_last_of("/\\");
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) sibling.resize(dot);
    sibling += ".mp3";
    SoundHardware_StopMusic();
    PlayMusicFile(sibling.c_str(), loop);
}

// Leaves currentMusic alone; Sound_Stop, Sound_StopAll and EmptyTable clear the name themselves.
void SoundHardware_StopMusic() { StopMusicFile(); }
void SoundHardware_PauseMP3() { Mp3Music_Pause(Legacy().music); }
void SoundHardware_ResumeMP3() { Mp3Music_Resume(Legacy().music); }
const char* SoundHardware_MusicStatus() { return Mp3Music_Status(Legacy().music); }

// ---- the layer ----------------------------------------------------------------------------------------

namespace {

// The music stops and the table goes; the sounds' old table indices then mean nothing.
void EmptyTable() {
    LegacySoundState& legacy = Legacy();
    StopMusicFile();
    FreeTable();
    delete[] legacy.currentMusic;
    legacy.currentMusic = nullptr;
    // Without this, an old index could match a slot that has since gone to another sound. With -1,
    // Sound_HardwareIndex loads the sound again at its next use.
    for (int32_t i = 0; i < legacy.count; ++i)
        if (LegacySound* sound = legacy.sounds[i]) sound->hardwareIndex = -1;
}

}  // namespace

// Also works as a reset, since it empties whatever table and music there were. Ticks do nothing
// until it has run.
void SoundHardware_Init() {
    EmptyTable();
    Legacy().initialised = true;
}

void SoundHardware_Tick() {
    LegacySoundState& legacy = Legacy();
    if (!legacy.initialised) return;
    CheckError();
    for (int32_t i = 0; i < legacy.tableCount; ++i) {
        LegacyHardwareEntry& entry = legacy.table[i];
        LegacySample* sample = entry.sample;
        // Entries without a sample are music and fade through the musicVolume fields below.
        if (!entry.inUse || !sample || sample->fadeFrames <= 0) continue;
        float volume = sample->volume + sample->fadeStep;
        // Keeps rounding in the repeated additions, or a target outside the range, from taking the
        // volume beyond 0 to 1. Fading from 1 to 0 in 4 frames has a step of -0.25 and passes
        // 0.75, 0.5 and 0.25.
        volume = volume < 0.0f ? 0.0f : (volume > 1.0f ? 1.0f : volume);
        sample->volume = volume;
        --sample->fadeFrames;
        // Idle sources are skipped; SoundHardware_Play gives them the current volume when they
        // start.
        for (uint32_t source : sample->sources)
            if (AlSource_GetState(source) == AlSourceState::kPlaying)
                AlSource_SetFloat(source, AlSourceParam::kGain, volume * legacy.masterVolume);
    }
    if (legacy.musicFrames > 0) {
        legacy.musicVolume += legacy.musicStep;
        --legacy.musicFrames;
        SetMusicVolume(legacy.musicVolume);
    }
    Mp3Music_Update(legacy.music);
}

void SoundHardware_Quit() {
    EmptyTable();
    Legacy().initialised = false;
}

// ---- sounds in the table ------------------------------------------------------------------------------

int32_t Sound_Load(LegacySound* sound) {
    if (!sound) return -1;
    // Loading again replaces the old entry rather than leaving its sources behind.
    Sound_Discard(sound);
    // The order of the tests below matters: music gets an entry without a sample, then data from
    // the game file is preferred, then bytes read at run time. A sound with none of these gets no
    // entry and keeps index -1.
    const char* type = sound->type ? sound->type : "";
    int32_t index = -1;
    if ((sound->kind != 0 && strncmp(type, ".mp3", 4) == 0) || sound->kind == 3) {
        index = AllocHardware(sound->kind);
    } else if (sound->dataEntry) {
        index = AllocHardware(sound->kind);
        // An entry of kind 1 stays without a sample even though the sound has data.
        if (Legacy().table[index].kind != 1) {
            uint32_t length;
            // The data starts with its 4-byte length, followed by that many bytes of wave file. It
            // is copied out with memcpy because the entry may lie at an unaligned address.
            memcpy(&length, sound->dataEntry, 4);
            Legacy().table[index].sample = SoundHardware_Load(sound->dataEntry + 4, length);
        }
    } else if (sound->stream) {
        index = AllocHardware(sound->kind);
        Legacy().table[index].sample = SoundHardware_Load(sound->stream, static_cast<uint32_t>(sound->streamSize));
    }
    sound->hardwareIndex = index;
    // This only sets up a fade; SoundHardware_Tick then moves the volume to the sound's own.
    if (index >= 0) Sound_SetVolume(index, sound->volume, 0);
    return index;
}

int32_t Sound_HardwareIndex(LegacySound* sound) {
    if (!sound) return -1;
    // Loads on first use, and again after a discard or an emptied table. The result is still -1
    // when the sound has nothing to load.
    return Entry(sound->hardwareIndex) ? sound->hardwareIndex : Sound_Load(sound);
}

void Sound_Discard(LegacySound* sound) {
    if (!sound) return;
    ReleaseEntry(sound->hardwareIndex);
    // The released slot may be given to another sound, so the old index must not be kept.
    sound->hardwareIndex = -1;
}

void Sound_PrepareSounds() {
    // Sounds without the preload flag are loaded later, when Sound_HardwareIndex first needs them.
    // Deleted sounds leave null slots, which are skipped.
    LegacySoundState& legacy = Legacy();
    for (int32_t i = 0; i < legacy.count; ++i)
        if (LegacySound* sound = legacy.sounds[i]; sound && sound->preload) Sound_Load(sound);
}

void Sound_PlayListed(LegacySound* sound, bool loop) {
    // The sound must not be null. Its index is fetched first because fetching it may load the
    // sample that the next call plays.
    const int32_t index = Sound_HardwareIndex(sound);
    Sound_Play(sound->fileName, index, loop);
    // Reaches the sound's own volume in one frame.
    Sound_SetVolume(index, sound->volume, 1);
}

void Sound_StopListed(LegacySound* sound) { Sound_Stop(sound->fileName, Sound_HardwareIndex(sound)); }

void Sound_Play(const char* name, int32_t index, bool loop) {
    if (g_Audio.disabled) return;
    // A null name becomes empty, matches no music extension and falls through to the table.
    name = name ? name : "";
    if (EndsWith(name, ".mp3")) {
        SetCurrentMusic(name);
        SoundHardware_PlayMP3(name, loop);
    } else if (EndsWith(name, ".mid") || EndsWith(name, ".midi")) {
        // Remembers the name as given, not the mp3 that is opened in its place, so that Sound_Stop
        // and Sound_IsPlaying find it under the same name.
        SetCurrentMusic(name);
        SoundHardware_PlayMIDI(name, loop);
    } else if (LegacyHardwareEntry* entry = Entry(index)) {
        SoundHardware_Play(entry->sample, loop);
    }
}

void Sound_Stop(const char* name, int32_t index) {
    // Naming a song that is not the current one leaves the music running: the call falls through
    // to the table, where a music entry has no sample to stop.
    if (IsCurrentMusic(name)) {
        SoundHardware_StopMusic();
        delete[] Legacy().currentMusic;
        Legacy().currentMusic = nullptr;
    } else if (LegacyHardwareEntry* entry = Entry(index)) {
        SoundHardware_Stop(entry->sample);
    }
}

bool Sound_IsPlaying(const char* name, int32_t index) {
    if (IsCurrentMusic(name)) return strcmp(SoundHardware_MusicStatus(), "playing") == 0;
    const LegacyHardwareEntry* entry = Entry(index);
    return entry && SoundHardware_Playing(entry->sample);
}

void Sound_StopAll() {
    LegacySoundState& legacy = Legacy();
    for (int32_t i = 0; i < legacy.tableCount; ++i)
        if (legacy.table[i].inUse) SoundHardware_Stop(legacy.table[i].sample);
    SoundHardware_StopMusic();
    delete[] legacy.currentMusic;
    legacy.currentMusic = nullptr;
}

void Sound_SetVolume(int32_t index, double volume, int32_t timeMs) {
    LegacyHardwareEntry* entry = Entry(index);
    if (!entry) return;
    // The frame count is a divisor below, so it has to be at least 1.
    const int32_t frames = Audio_FadeFrames(timeMs);
    const auto target = static_cast<float>(volume);
    LegacySoundState& legacy = Legacy();
    // An entry without a sample stands for music, so the fade applies to the music volume that all
    // songs share.
    if (!entry->sample) {
        legacy.musicStep = (target - legacy.musicVolume) / static_cast<float>(frames);
        legacy.musicFrames = frames;
        return;
    }
    // A new fade replaces a running one and starts from the volume reached so far. Going from 0.2
    // to 0.8 in 30 frames gives a step of 0.02.
    entry->sample->fadeStep = (target - entry->sample->volume) / static_cast<float>(frames);
    entry->sample->fadeFrames = frames;
}

void Sound_PauseAll() {
    LegacySoundState& legacy = Legacy();
    for (int32_t i = 0; i < legacy.tableCount; ++i) {
        LegacyHardwareEntry& entry = legacy.table[i];
        // A null sample counts as not playing, so the loop below can use entry.sample without a
        // test.
        entry.wasPlaying = entry.inUse && SoundHardware_Playing(entry.sample) ? 1 : 0;
        if (entry.wasPlaying)
            for (uint32_t source : entry.sample->sources) AlSource_Pause(source);
    }
}

void Sound_ResumeAll() {
    LegacySoundState& legacy = Legacy();
    for (int32_t i = 0; i < legacy.tableCount; ++i) {
        LegacyHardwareEntry& entry = legacy.table[i];
        if (!entry.inUse || !entry.wasPlaying || !entry.sample) continue;
        // Only paused sources are restarted; playing one that was stopped or never used would
        // start the sound from its beginning.
        for (uint32_t source : entry.sample->sources)
            if (AlSource_GetState(source) == AlSourceState::kPaused) AlSource_Play(source);
        entry.wasPlaying = 0;
    }
}

// Music is paused apart from the samples, because Sound_PauseAll walks only the table.
void Sound_PauseMusic() { SoundHardware_PauseMP3(); }
void Sound_ResumeMusic() { SoundHardware_ResumeMP3(); }
