// Audio groups: the records, loading a group's file on a worker thread, completing loads in the tick with
// an asynchronous event, unloading once the group's voices are silent.
#include "audio/audio_group.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <thread>

#include "audio/audio_state.h"
#include "audio/chunk_read.h"
#include "audio/chunks.h"
#include "audio/startup.h"
#include "audio/sync_group.h"
#include "audio/voice.h"
#include "data/async_requests.h"
#include "data/ds_services.h"
#include "platform/console.h"
#include "platform/memory.h"
#include "platform/sandbox.h"
#include "port/audio_device.h"

// One group. The loader thread writes the group's sounds and the two counters; the main thread reads the
// counters and `running`, and touches the sounds only once the group is loaded (after the join).
struct AudioGroup {
    std::atomic<int32_t> state{kAudioGroupUnloaded};
    int32_t index = 0;
    int32_t soundCount = 0;
    int32_t listed = 0;
    std::atomic<int32_t> loadedCount{0};
    std::atomic<int32_t> progress{0};
    uint8_t* fileData = nullptr;  // the whole group file while loading or loaded
    char* name = nullptr;
    std::thread* loader = nullptr;
    std::atomic<bool> running{false};
    std::atomic<bool> cancel{false};  // shut-down asks the loader to stop between sounds
    AudioSound** sounds = nullptr;
};

namespace {

constexpr int32_t kAudioGroupEventSubtype = 72;

AudioGroupState& Groups() { return g_Audio.groups; }

AudioGroup* Group(int32_t index) {
    const AudioGroupState& groups = Groups();
    return index >= 0 && index < groups.count ? groups.items[index] : nullptr;
}

using audio_chunk::U32At;

void SetState(AudioGroup* group, AudioGroupStage state) {
    static const char* const kNames[] = {"Unloaded", "Loading...", "Loaded", "Unloading..."};
    group->state.store(state);
    DebugConsole->Output("Audio group %d -> %s\n", group->index, kNames[state]);
}

void JoinLoader(AudioGroup* group) {
    if (group->loader && group->loader->joinable()) group->loader->join();
}

void LoadThread(AudioGroup* group) {
    for (int32_t i = 0; i < group->listed && !group->cancel.load(); ++i) {
        AudioSound_Prepare(group->sounds[i], group->index);
        const int32_t loaded = group->loadedCount.load() + 1;
        group->loadedCount.store(loaded);
        group->progress.store(group->soundCount > 0 ? loaded * 100 / group->soundCount : 100);
    }
    group->running.store(false, std::memory_order_release);
}

// A voice of the group that still sounds keeps the group's data; one that ended by itself is released so
// that its source lets go of the buffer before the buffer is deleted. A sync group's thread that has not
// closed a stem of the group yet keeps the data too.
bool IsIdle(const AudioGroup* group) {
    AudioVoiceState& voices = g_Audio.voices;
    bool idle = !SyncGroups_DropsPending();
    for (int32_t i = 0; i < voices.count; ++i) {
        AudioVoice* voice = voices.items[i];
        if (!voice->active) continue;
        const AudioSound* sound = Audio_GetSound(voice->soundId);
        if (!sound || voice->soundId >= g_Audio.sounds.count || sound->group != group->index) continue;
        if (Audio_VoiceIsPlaying(voice)) idle = false;
        else Audio_ReleaseVoice(voice);
    }
    return idle;
}

// The group's data goes: buffers deleted, pointers into the file forgotten, lengths unknown again.
void ReleaseData(AudioGroup* group) {
    for (int32_t i = 0; i < group->listed; ++i) {
        AudioSound* sound = group->sounds[i];
        if (sound->alBuffer != -1) AudioDevice_DeleteBuffer(static_cast<uint32_t>(sound->alBuffer));
        sound->alBuffer = -1;
        sound->dataEntry = nullptr;
        sound->oggData = nullptr;
        sound->oggSize = 0;
        sound->length = -1.0f;
    }
    CL_FREE(group->fileData);
    group->fileData = nullptr;
}

void DestroyGroup(AudioGroup* group) {
    group->cancel.store(true);
    JoinLoader(group);
    delete group->loader;
    CL_FREE(group->fileData);
    delete[] group->name;
    delete[] group->sounds;
    delete group;
}

}  // namespace

bool AudioGroup_CheckFile(const uint8_t* data, uint32_t size, int32_t group, const uint8_t** body,
                          uint32_t* bodyLength) {
    if (!data || size < 16 || memcmp(data + 8, "AUDO", 4) != 0) return false;
    if (U32At(data + 12) == 0) return false;
    // Beyond that the size word is not trusted: the offset table and the entries are held to the file itself.
    const uint32_t length = size - 16;
    const uint8_t* chunk = data + 16;
    if (length < 4) return false;
    const uint32_t count = U32At(chunk);
    if (count > (length - 4) / 4) return false;
    const bool inside = ChunkEntries_Each(chunk + 4, count, [data, size](uint32_t, uint32_t offset) {
        return offset <= size - 4 && U32At(data + offset) <= size - 4 - offset;
    });
    if (!inside) return false;
    // Every sound of the group has to name an entry of this file.
    for (int32_t i = 0; i < g_Audio.sounds.count; ++i) {
        const AudioSound* sound = g_Audio.sounds.items[i];
        if (sound && sound->group == group && (sound->audoIndex < 0 || static_cast<uint32_t>(sound->audoIndex) >= count))
            return false;
    }
    *body = chunk;
    *bodyLength = length;
    return true;
}

void AudioGroup_AssignSounds() {
    AudioGroup_DestroyAll();
    AudioGroupState& groups = Groups();
    if (g_Audio.groupCount <= 0) return;
    groups.count = g_Audio.groupCount;
    groups.items = new AudioGroup*[static_cast<size_t>(groups.count)]();
    for (int32_t g = 0; g < groups.count; ++g) {
        auto* group = new AudioGroup;
        group->index = g;
        const char* name = g_Audio.groupNames ? g_Audio.groupNames[g] : nullptr;
        if (name) {
            const size_t length = strlen(name);
            group->name = new char[length + 1];
            memcpy(group->name, name, length + 1);
        }
        groups.items[g] = group;
    }
    const AudioSoundList& sounds = g_Audio.sounds;
    for (int32_t i = 0; i < sounds.count; ++i)
        if (AudioGroup* group = sounds.items[i] ? Group(sounds.items[i]->group) : nullptr) ++group->soundCount;
    for (int32_t i = 0; i < sounds.count; ++i) {
        AudioGroup* group = sounds.items[i] ? Group(sounds.items[i]->group) : nullptr;
        if (!group) continue;
        if (!group->sounds) group->sounds = new AudioSound*[static_cast<size_t>(group->soundCount)]();
        group->sounds[group->listed++] = sounds.items[i];
    }
}

bool AudioGroup_LoadGroup(int32_t index) {
    AudioGroup* group = index > 0 ? Group(index) : nullptr;
    if (!group || group->soundCount == 0 || group->state.load() != kAudioGroupUnloaded) return false;
    char name[64];
    snprintf(name, sizeof name, "audiogroup%d.dat", index);
    int size = 0;
    auto* data = static_cast<uint8_t*>(LoadSave_ReadFileFromBundle(name, &size));
    if (!data) {
        DebugConsole->Output("Failed to load %s\n", name);
        return false;
    }
    const uint8_t* body = nullptr;
    uint32_t bodyLength = 0;
    if (!AudioGroup_CheckFile(data, static_cast<uint32_t>(size), index, &body, &bodyLength)) {
        DebugConsole->Output("Format error loading %s\n", name);
        CL_FREE(data);
        return false;
    }
    JoinLoader(group);  // the thread of an earlier load ended before that load completed
    group->fileData = data;
    SetState(group, kAudioGroupLoading);
    group->loadedCount.store(0);
    group->progress.store(0);
    Audio_WAVs(body, bodyLength, data, static_cast<uint32_t>(size), index);
    group->running.store(true);
    group->cancel.store(false);
    if (!group->loader) group->loader = new std::thread;
    *group->loader = std::thread(LoadThread, group);
    return true;
}

bool AudioGroup_Unload(int32_t index) {
    AudioGroup* group = index > 0 ? Group(index) : nullptr;
    if (!group || group->state.load() != kAudioGroupLoaded) return false;
    SetState(group, kAudioGroupUnloading);
    AudioGroup_StopAll(index);
    // Sync groups hold no voices: the group's stems leave them, and the data stays until their threads
    // have closed those stems.
    for (int32_t i = 0; i < group->listed; ++i) SyncGroups_ForgetSound(group->sounds[i]);
    return true;
}

bool AudioGroup_IsLoaded(int32_t index) {
    if (index == 0) return true;
    const AudioGroup* group = Group(index);
    return group && group->state.load() == kAudioGroupLoaded;
}

int32_t AudioGroup_GetProgress(int32_t index) {
    if (index == 0) return 100;
    const AudioGroup* group = Group(index);
    if (!group) return 0;
    switch (group->state.load()) {
    case kAudioGroupLoaded: return 100;
    case kAudioGroupLoading: return group->progress.load();
    default: return 0;
    }
}

const char* AudioGroup_GetName(int32_t index) {
    const AudioGroup* group = Group(index);
    return group && group->name ? group->name : "<undefined>";
}

void AudioGroup_StopAll(int32_t index) {
    AudioVoiceState& voices = g_Audio.voices;
    for (int32_t i = 0; i < voices.count; ++i) {
        AudioVoice* voice = voices.items[i];
        if (!voice->active || voice->soundId >= g_Audio.sounds.count) continue;
        const AudioSound* sound = Audio_GetSound(voice->soundId);
        if (sound && sound->group == index) Audio_StopVoice(voice, false);
    }
}

void AudioGroup_SetGain(int32_t index, float gain, int32_t timeMs) {
    const AudioSoundList& sounds = g_Audio.sounds;
    for (int32_t i = 0; i < sounds.count; ++i)
        if (sounds.items[i] && sounds.items[i]->group == index) Audio_SetGain(i, gain, timeMs);
}

void AudioGroup_Tick() {
    AudioGroupState& groups = Groups();
    for (int32_t g = 1; g < groups.count; ++g) {
        AudioGroup* group = groups.items[g];
        const int32_t state = group->state.load();
        if (state == kAudioGroupUnloading && IsIdle(group)) {
            ReleaseData(group);
            SetState(group, kAudioGroupUnloaded);
        } else if (state == kAudioGroupLoading && group->loader && !group->running.load(std::memory_order_acquire)) {
            JoinLoader(group);
            SetState(group, kAudioGroupLoaded);
            const int32_t map = DsMap_CreateFromPairs(2, "type", 0.0, "audiogroup_load", "group_id",
                                                      static_cast<double>(group->index),
                                                      static_cast<const char*>(nullptr));
            Async_PostEventMap(map, kAudioGroupEventSubtype);
        }
    }
}

void AudioGroup_DestroyAll() {
    AudioGroupState& groups = Groups();
    for (int32_t g = 0; g < groups.count; ++g) DestroyGroup(groups.items[g]);
    delete[] groups.items;
    groups.items = nullptr;
    groups.count = 0;
}
