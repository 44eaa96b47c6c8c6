// The sound chunk readers.
#include "audio/chunks.h"

#include <cstring>

#include "audio/audio_state.h"
#include "audio/chunk_read.h"
#include "data/game_file.h"
#include "platform/console.h"

namespace {

using namespace audio_chunk;

// The offset table at the start of a chunk body: count, then count offsets. Null (and the damage recorded)
// when the body cannot hold it.
const uint8_t* OffsetTable(const char* tag, const char* what, const uint8_t* body, uint32_t length, uint32_t* count) {
    if (length < 4) {
        GameFile_Damaged("the %s chunk is too short", tag);
        return nullptr;
    }
    *count = U32At(body);
    if (*count > (length - 4) / 4) {
        GameFile_Damaged("the %s chunk lists %u %s in %u bytes", tag, *count, what, length);
        return nullptr;
    }
    return body + 4;
}

void FreeNames(char** names, int32_t count) {
    if (!names) return;
    for (int32_t i = 0; i < count; ++i) delete[] names[i];
    delete[] names;
}

}  // namespace

void Audio_ClearSounds() {
    // The group records list these sounds and their loaders write them: they go first.
    AudioGroup_DestroyAll();
    FreeNames(g_Audio.names, g_Audio.sounds.count);
    g_Audio.names = nullptr;
    AudioSoundList_Clear(&g_Audio.sounds);
}

void AudioGroup_Clear() {
    AudioGroup_DestroyAll();
    FreeNames(g_Audio.groupNames, g_Audio.groupCount);
    g_Audio.groupNames = nullptr;
    g_Audio.groupCount = 0;
}

void Audio_ForgetData() {
    for (AudioSoundList* list : {&g_Audio.sounds, &g_Audio.bufferSounds, &g_Audio.queues, &g_Audio.streams}) {
        for (int32_t i = 0; i < list->count; ++i) {
            if (AudioSound* sound = list->items[i]) {
                sound->dataEntry = nullptr;
                sound->oggData = nullptr;
                sound->oggSize = 0;
            }
        }
    }
}

const char* Audio_SoundName(int32_t index) {
    if (index < 0 || index >= g_Audio.sounds.count || !g_Audio.names) return nullptr;
    return g_Audio.names[index];
}

bool Audio_Load(const uint8_t* body, uint32_t length, const uint8_t* fileBase, uint32_t fileSize) {
    DebugConsole->Output("Audio_Load()\n");
    Audio_ClearSounds();
    uint32_t count = 0;
    const uint8_t* offsets = OffsetTable("SOND", "sounds", body, length, &count);
    if (!offsets) return false;
    // Read whole before anything is kept: a damaged entry leaves no sounds.
    auto** items = new AudioSound*[count]();
    auto** names = new char*[count]();
    auto fail = [&](uint32_t index, const char* what) {
        for (uint32_t i = 0; i < count; ++i) {
            if (items[i]) AudioSound_Free(items[i]);
            delete items[i];
            delete[] names[i];
        }
        delete[] items;
        delete[] names;
        GameFile_Damaged("sound %u %s", index, what);
        return false;
    };
    const bool read = ChunkEntries_Each(offsets, count, [&](uint32_t i, uint32_t offset) {
        const uint8_t* entry = Inside(fileBase, fileSize, offset, kSoundEntrySize);
        if (!entry) return fail(i, "lies outside the file");
        const char* name;
        const char* type;
        const char* file;
        if (!TextAt(fileBase, fileSize, U32At(entry), &name)) return fail(i, "has a name outside the file");
        if (!TextAt(fileBase, fileSize, U32At(entry + 8), &type)) return fail(i, "has a type outside the file");
        if (!TextAt(fileBase, fileSize, U32At(entry + 12), &file)) return fail(i, "has a file name outside the file");
        auto* sound = new AudioSound;
        AudioSound_SetKind(sound, U32At(entry + 4));
        sound->fileName = Copy(file);
        sound->gain = F32At(entry + 20);
        sound->group = static_cast<int32_t>(U32At(entry + 28));
        sound->audoIndex = static_cast<int32_t>(U32At(entry + 32));
        items[i] = sound;
        names[i] = Copy(name);
        return true;
    });
    if (!read) return false;
    g_Audio.sounds.items = items;
    g_Audio.sounds.count = static_cast<int32_t>(count);
    g_Audio.names = names;
    return true;
}

bool Audio_WAVs(const uint8_t* body, uint32_t length, const uint8_t* fileBase, uint32_t fileSize, int32_t group) {
    DebugConsole->Output("Audio_WAVs()\n");
    uint32_t count = 0;
    const uint8_t* offsets = OffsetTable("AUDO", "entries", body, length, &count);
    if (!offsets) {
        Audio_ClearSounds();
        return false;
    }
    if (uint32_t outside = 0; !EntriesInside(offsets, count, fileBase, fileSize, &outside)) {
        Audio_ClearSounds();
        GameFile_Damaged("audio data %u lies outside the file", outside);
        return false;
    }
    AudioSoundList& sounds = g_Audio.sounds;
    for (int32_t i = 0; i < sounds.count; ++i) {
        AudioSound* sound = sounds.items[i];
        if (!sound) continue;
        if (g_Audio.groupCount == 0) sound->group = 0;
        if (sound->group != group) continue;
        if (sound->audoIndex < 0 || static_cast<uint32_t>(sound->audoIndex) >= count) {
            const int32_t index = sound->audoIndex;
            Audio_ClearSounds();
            GameFile_Damaged("sound %d names audio data %d of %u", i, index, count);
            return false;
        }
        const uint32_t offset = U32At(offsets + 4 * static_cast<size_t>(sound->audoIndex));
        sound->dataEntry = offset ? fileBase + offset : nullptr;
    }
    return true;
}

bool AudioGroup_Load(const uint8_t* body, uint32_t length, const uint8_t* fileBase, uint32_t fileSize) {
    DebugConsole->Output("AudioGroup_Load()\n");
    AudioGroup_Clear();
    uint32_t count = 0;
    const uint8_t* offsets = OffsetTable("AGRP", "audio groups", body, length, &count);
    if (!offsets) {
        Audio_ClearSounds();
        return false;
    }
    // An empty slot keeps a null name.
    auto** names = new char*[count]();
    const bool read = ChunkEntries_Each(offsets, count, [&](uint32_t i, uint32_t offset) {
        const uint8_t* entry = Inside(fileBase, fileSize, offset, 4);
        const char* name = nullptr;
        if (!entry || !TextAt(fileBase, fileSize, U32At(entry), &name)) {
            FreeNames(names, static_cast<int32_t>(count));
            Audio_ClearSounds();
            GameFile_Damaged("audio group %u lies outside the file", i);
            return false;
        }
        names[i] = Copy(name);
        return true;
    });
    if (!read) return false;
    g_Audio.groupNames = names;
    g_Audio.groupCount = static_cast<int32_t>(count);
    return true;
}
