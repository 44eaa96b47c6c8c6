// The legacy sound list: the SOND and AUDO readers of the legacy engine, lookups, and sounds added,
// replaced and deleted at run time.
#include "audio/legacy_sound.h"

#include <cstring>

#include "audio/audio_state.h"
#include "audio/chunk_read.h"
#include "data/game_file.h"
#include "platform/console.h"
#include "platform/memory.h"
#include "platform/sandbox.h"

namespace {

using namespace audio_chunk;

// Sound_Discard comes first, while the sound still holds its table index. The stream came from the
// sandbox reader, so it goes back through CL_FREE. dataEntry is not freed, as it points into the
// data file.
void FreeSound(LegacySound* sound) {
    if (!sound) return;
    Sound_Discard(sound);
    delete[] sound->type;
    delete[] sound->fileName;
    if (sound->stream) CL_FREE(sound->stream);
    delete sound;
}

// Either array may be null, and so may any slot. Sound_Init relies on this to drop arrays that are
// only partly filled.
void FreeSlots(LegacySound** sounds, char** names, int32_t count) {
    for (int32_t i = 0; i < count; ++i) {
        if (sounds) FreeSound(sounds[i]);
        if (names) delete[] names[i];
    }
    delete[] sounds;
    delete[] names;
}

// The list grows by one slot; the new slot is empty.
int32_t AppendSlot() {
    // Slots of deleted sounds are not reused, so an old id never comes to mean a new sound. The
    // sounds themselves do not move, but pointers into the two arrays go stale.
    LegacySoundState& legacy = g_Audio.legacy;
    const int32_t count = legacy.count + 1;
    auto** sounds = new LegacySound*[static_cast<size_t>(count)]();
    auto** names = new char*[static_cast<size_t>(count)]();
    for (int32_t i = 0; i < legacy.count; ++i) {
        sounds[i] = legacy.sounds[i];
        names[i] = legacy.names[i];
    }
    delete[] legacy.sounds;
    delete[] legacy.names;
    legacy.sounds = sounds;
    legacy.names = names;
    legacy.count = count;
    return count - 1;
}

// Fills a new sound from a file read through the sandbox: its type is the extension and its file name
// the name part. False (sound untouched) when the file is not there.
bool LoadFromFile(LegacySound* sound, const char* path, int32_t kind, bool preload) {
    if (!path || !LoadSave_FileExists(path)) return false;
    int size = 0;
    auto* bytes = static_cast<uint8_t*>(LoadSave_ReadFileFromBundle(path, &size));
    if (!bytes) return false;
    const char* slash = strrchr(path, '/');
    const char* backslash = strrchr(path, '\\');
    const char* name = path;
    // The later of the two separators wins: "sfx/boom.wav" gives the name "boom.wav" and the type
    // ".wav". Searching for the dot in the name part keeps a dot in a directory from counting.
    if (slash && slash + 1 > name) name = slash + 1;
    if (backslash && backslash + 1 > name) name = backslash + 1;
    const char* dot = strrchr(name, '.');
    sound->type = Copy(dot ? dot : "");
    sound->fileName = Copy(name);
    // The sound now owns the bytes, and FreeSound releases them.
    sound->stream = bytes;
    sound->streamSize = size;
    sound->kind = kind;
    sound->preload = preload ? 1 : 0;
    // Has to come last, since Sound_Load reads the type, kind and stream set above.
    if (preload) Sound_Load(sound);
    return true;
}

}  // namespace

void Sound_Clear() {
    LegacySoundState& legacy = g_Audio.legacy;
    FreeSlots(legacy.sounds, legacy.names, legacy.count);
    legacy.sounds = nullptr;
    legacy.names = nullptr;
    legacy.count = 0;
}

// dataEntry points into the data file, so this must run before that memory goes. Samples already
// loaded have their own buffers and still play.
void Sound_ForgetData() {
    LegacySoundState& legacy = g_Audio.legacy;
    for (int32_t i = 0; i < legacy.count; ++i)
        if (LegacySound* sound = legacy.sounds[i]) sound->dataEntry = nullptr;
}

bool Sound_Init(const uint8_t* body, uint32_t length, const uint8_t* fileBase, uint32_t fileSize) {
    DebugConsole->Output("Sound_Init()\n");
    // Done before any check, so a refused chunk leaves an empty list and not the previous one.
    Sound_Clear();
    if (length < 4) {
        GameFile_Damaged("the SOND chunk is too short");
        return false;
    }
    const uint32_t count = U32At(body);
    // The chunk is a 4-byte count followed by 4-byte offsets, so 44 bytes hold at most 10 sounds.
    // Dividing the length avoids the overflow that multiplying a huge count could cause.
    if (count > (length - 4) / 4) {
        GameFile_Damaged("the SOND chunk lists %u sounds in %u bytes", count, length);
        return false;
    }
    // Read whole before anything is kept: a damaged entry leaves no sounds.
    auto** sounds = new LegacySound*[count]();
    auto** names = new char*[count]();
    // Frees both arrays, so nothing may touch them after a failure. It returns false for the
    // callback to pass on.
    auto fail = [&](uint32_t index, const char* what) {
        FreeSlots(sounds, names, static_cast<int32_t>(count));
        GameFile_Damaged("sound %u %s", index, what);
        return false;
    };
    const bool read = ChunkEntries_Each(body + 4, count, [&](uint32_t i, uint32_t offset) {
        // Subtracting after the first test cannot wrap, whereas adding the entry size to an offset
        // near the 32-bit limit could.
        if (offset > fileSize || kSoundEntrySize > fileSize - offset) return fail(i, "lies outside the file");
        const uint8_t* entry = fileBase + offset;
        const char* name;
        const char* type;
        const char* file;
        // All three texts are checked before the sound is allocated, so a failure here has nothing
        // extra to free.
        if (!TextAt(fileBase, fileSize, U32At(entry), &name)) return fail(i, "has a name outside the file");
        if (!TextAt(fileBase, fileSize, U32At(entry + 8), &type)) return fail(i, "has a type outside the file");
        if (!TextAt(fileBase, fileSize, U32At(entry + 12), &file)) return fail(i, "has a file name outside the file");
        auto* sound = new LegacySound;
        sound->kind = static_cast<int32_t>(U32At(entry + 4));
        sound->type = Copy(type);
        sound->fileName = Copy(file);
        sound->effects = static_cast<int32_t>(U32At(entry + 16));
        sound->volume = F32At(entry + 20);
        sound->pan = F32At(entry + 24);
        sound->preload = U32At(entry + 28) != 0 ? 1 : 0;
        // Stored unchecked, because the number of audio entries is known only when Wave_Init reads
        // its chunk. Wave_Init must therefore run after this function.
        sound->audioDataIndex = static_cast<int32_t>(U32At(entry + 32));
        sounds[i] = sound;
        names[i] = Copy(name);
        return true;
    });
    if (!read) return false;
    LegacySoundState& legacy = g_Audio.legacy;
    legacy.sounds = sounds;
    legacy.names = names;
    legacy.count = static_cast<int32_t>(count);
    return true;
}

bool Wave_Init(const uint8_t* body, uint32_t length, const uint8_t* fileBase, uint32_t fileSize) {
    DebugConsole->Output("Wave_Init()\n");
    uint32_t count = 0;
    // count is read only when the length test passes, so a chunk under 4 bytes is never read.
    if (length < 4 || (count = U32At(body)) > (length - 4) / 4) {
        Sound_Clear();
        GameFile_Damaged("the AUDO chunk lists more entries than its %u bytes hold", length);
        return false;
    }
    if (uint32_t outside = 0; !EntriesInside(body + 4, count, fileBase, fileSize, &outside)) {
        Sound_Clear();
        GameFile_Damaged("audio data %u lies outside the file", outside);
        return false;
    }
    LegacySoundState& legacy = g_Audio.legacy;
    for (int32_t i = 0; i < legacy.count; ++i) {
        LegacySound* sound = legacy.sounds[i];
        if (!sound) continue;
        if (sound->audioDataIndex < 0 || static_cast<uint32_t>(sound->audioDataIndex) >= count) {
            // Copied out for the message, because Sound_Clear frees the sound it comes from.
            const int32_t index = sound->audioDataIndex;
            Sound_Clear();
            GameFile_Damaged("sound %d names audio data %d of %u", i, index, count);
            return false;
        }
        const uint32_t offset = U32At(body + 4 + 4 * static_cast<size_t>(sound->audioDataIndex));
        // Offset 0 means no data, and the sound stays in the list with a null entry.
        sound->dataEntry = offset ? fileBase + offset : nullptr;
    }
    return true;
}

// Null both for an index outside the list and for a deleted sound.
LegacySound* Sound_Get(int32_t index) {
    const LegacySoundState& legacy = g_Audio.legacy;
    return index >= 0 && index < legacy.count ? legacy.sounds[index] : nullptr;
}

bool Sound_Exists(int32_t index) { return Sound_Get(index) != nullptr; }

// With duplicate names the lowest index wins. Deleted slots have a null name and are skipped.
int32_t Sound_Find(const char* name) {
    const LegacySoundState& legacy = g_Audio.legacy;
    if (!name) return -1;
    for (int32_t i = 0; i < legacy.count; ++i)
        if (legacy.names[i] && strcmp(legacy.names[i], name) == 0) return i;
    return -1;
}

const char* Sound_GetName(int32_t index) {
    const LegacySoundState& legacy = g_Audio.legacy;
    if (index < 0 || index >= legacy.count || !legacy.names[index]) return "<undefined>";
    return legacy.names[index];
}

int32_t Sound_Add(const char* fileName, int32_t kind, bool preload) {
    // The slot stays even when the file cannot be read: the result is then -1, but an empty sound
    // keeps the new index. The list name is the whole path, while fileName keeps only the last
    // part.
    const int32_t index = AppendSlot();
    LegacySoundState& legacy = g_Audio.legacy;
    legacy.names[index] = Copy(fileName ? fileName : "");
    auto* sound = new LegacySound;
    legacy.sounds[index] = sound;
    return LoadFromFile(sound, fileName, kind, preload) ? index : -1;
}

bool Sound_Replace(int32_t index, const char* fileName, int32_t kind, bool preload) {
    LegacySoundState& legacy = g_Audio.legacy;
    if (index < 0 || index >= legacy.count) return false;
    // The old sound goes whatever the file: a missing one leaves a sound without data, as sound_add does.
    FreeSound(legacy.sounds[index]);
    // The new sound takes the same index and the list name is left unchanged, so ids held by the
    // game go on working.
    auto* sound = new LegacySound;
    legacy.sounds[index] = sound;
    return LoadFromFile(sound, fileName, kind, preload);
}

bool Sound_Delete(int32_t index) {
    LegacySoundState& legacy = g_Audio.legacy;
    if (!Sound_Exists(index)) return false;
    FreeSound(legacy.sounds[index]);
    // The slot is emptied, not removed, so the ids of later sounds do not shift.
    legacy.sounds[index] = nullptr;
    delete[] legacy.names[index];
    legacy.names[index] = nullptr;
    return true;
}
