// A game file image as the input: its SOND and AUDO chunks go to the legacy engine's readers in file order,
// with the whole input as the file the offsets count from. Every sound kept must have its name slot, and
// its audio data must lie inside the input with its whole length.
#include <cstring>
#include <vector>

#include "audio/audio_state.h"
#include "audio/legacy_sound.h"
#include "data/game_file.h"
#include "fuzz_target.h"

CL_FUZZ_TARGET(legacy_sound) {
    Audio_ResetState();
    std::vector<uint8_t> image(data, data + size);
    const uint8_t* base = image.data();
    const auto length = static_cast<uint32_t>(image.size());
    GameFileChunkWalk walk{base, length};
    GameFileChunk chunk{};
    while (GameFile_NextChunk(walk, chunk)) {
        if (chunk.tag == ChunkTag("SOND")) Sound_Init(chunk.body, chunk.length, base, length);
        else if (chunk.tag == ChunkTag("AUDO")) Wave_Init(chunk.body, chunk.length, base, length);
    }
    for (int32_t i = 0; i < g_Audio.legacy.count; ++i) {
        const LegacySound* sound = Sound_Get(i);
        if (!sound) continue;
        (void)Sound_GetName(i);
        if (!sound->dataEntry) continue;
        if (sound->dataEntry < base || sound->dataEntry + 4 > base + length) __builtin_trap();
        uint32_t bytes;
        memcpy(&bytes, sound->dataEntry, 4);
        if (bytes > static_cast<size_t>(base + length - (sound->dataEntry + 4))) __builtin_trap();
    }
    Audio_ResetState();
    return 0;
}
