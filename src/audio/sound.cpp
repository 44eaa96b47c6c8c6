// Sound records and the id ranges.
#include "audio/sound.h"

#include "audio/audio_state.h"
#include "audio/sync_group.h"
#include "port/audio_device.h"

void AudioSound_SetKind(AudioSound* sound, uint32_t flags) {
    sound->streamed = sound->compressed = sound->decompress = 0;
    if (flags < 100) {
        // Older files: any non-zero kind plays from its own file.
        sound->streamed = sound->compressed = flags > 0 ? 1 : 0;
        return;
    }
    switch (flags) {
        case 100: sound->streamed = sound->compressed = 1; break;  // streaming wins
        case 102: sound->compressed = 1; break;
        case 103: sound->decompress = 1; break;
        default: break;  // 101 and anything unknown: a WAV in memory
    }
}

void AudioSound_Free(AudioSound* sound) {
    // A sync group that holds it as a stem lets go of it first.
    SyncGroups_ForgetSound(sound);
    delete[] sound->fileName;
    sound->fileName = nullptr;
    delete[] sound->path;
    sound->path = nullptr;
    if (sound->alBuffer != -1) AudioDevice_DeleteBuffer(static_cast<uint32_t>(sound->alBuffer));
    sound->alBuffer = -1;
    sound->queueVoice = nullptr;
}

void AudioSoundList_Clear(AudioSoundList* list) {
    for (int32_t i = 0; i < list->count; ++i) {
        if (AudioSound* sound = list->items[i]) {
            AudioSound_Free(sound);
            delete sound;
        }
    }
    delete[] list->items;
    *list = AudioSoundList{};
}

namespace {

AudioSound* At(const AudioSoundList& list, int64_t index) {
    return index >= 0 && index < list.count ? list.items[index] : nullptr;
}

}  // namespace

AudioSound* Audio_GetSound(int32_t id) {
    // The data-file list is tried first even past 100000: a long list shadows the other ranges.
    const int64_t value = id;
    if (AudioSound* sound = At(g_Audio.sounds, value)) return sound;
    if (AudioSound* sound = At(g_Audio.bufferSounds, value - AudioIdRange::kBufferSounds)) return sound;
    if (AudioSound* sound = At(g_Audio.queues, value - AudioIdRange::kQueues)) return sound;
    return At(g_Audio.streams, value - AudioIdRange::kStreams);
}
