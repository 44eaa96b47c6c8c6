// An audio-group file as the input ("audiogroup<n>.dat"): the group check, then, for a file it accepts,
// the AUDO reader and the preparation of the group's sounds. Every accepted sound's data must lie inside
// the input with its whole length.
#include <cstring>
#include <vector>

#include "audio/audio_group.h"
#include "audio/audio_state.h"
#include "audio/chunks.h"
#include "audio/startup.h"
#include "fuzz_target.h"

namespace {

char* Copy(const char* text) {
    const size_t length = strlen(text) + 1;
    char* copy = new char[length];
    memcpy(copy, text, length);
    return copy;
}

// Sounds 0 .. 3: sound 0 in the game file, the rest in group 1 naming entries 0, 2 and 1.
void MakeSounds() {
    constexpr int32_t kCount = 4;
    Audio_ChooseEngine(true);
    g_Audio.sounds.items = new AudioSound*[kCount]();
    g_Audio.names = new char*[kCount]();
    g_Audio.sounds.count = kCount;
    const int32_t entries[kCount] = {0, 0, 2, 1};
    for (int32_t i = 0; i < kCount; ++i) {
        auto* sound = new AudioSound;
        sound->group = i == 0 ? 0 : 1;
        sound->audoIndex = entries[i];
        g_Audio.sounds.items[i] = sound;
        g_Audio.names[i] = Copy("snd");
    }
    g_Audio.groupCount = 2;
    g_Audio.groupNames = new char*[2]{Copy("audiogroup_default"), Copy("music")};
}

}  // namespace

CL_FUZZ_TARGET(audio_group) {
    Audio_ResetState();
    MakeSounds();
    std::vector<uint8_t> file(data, data + size);
    const uint8_t* body = nullptr;
    uint32_t bodyLength = 0;
    const auto length = static_cast<uint32_t>(file.size());
    if (AudioGroup_CheckFile(file.data(), length, 1, &body, &bodyLength)) {
        if (!Audio_WAVs(body, bodyLength, file.data(), length, 1)) __builtin_trap();
        for (int32_t i = 1; i < g_Audio.sounds.count; ++i) {
            AudioSound* sound = g_Audio.sounds.items[i];
            if (!sound) __builtin_trap();  // an accepted file never empties the list
            if (!sound->dataEntry) continue;
            if (sound->dataEntry < file.data() || sound->dataEntry + 4 > file.data() + length) __builtin_trap();
            uint32_t bytes;
            memcpy(&bytes, sound->dataEntry, 4);
            if (bytes > static_cast<size_t>(file.data() + length - (sound->dataEntry + 4))) __builtin_trap();
            AudioSound_Prepare(sound, 1);  // no device: the WAV reader runs, no buffer is made
        }
    }
    Audio_ResetState();
    return 0;
}
