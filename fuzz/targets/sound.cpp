// A game file image as the input: its SOND, AGRP and AUDO chunks go to the sound readers in file order,
// with the whole input as the file the offsets count from. Every sound kept must have its name slot, and
// its audio data must lie inside the input with its whole length.
#include <cstring>
#include <vector>

#include "audio/audio_state.h"
#include "audio/chunks.h"
#include "data/game_file.h"
#include "fuzz_target.h"

CL_FUZZ_TARGET(sound) {
    Audio_ResetState();
    std::vector<uint8_t> image(data, data + size);
    const uint8_t* base = image.data();
    const auto length = static_cast<uint32_t>(image.size());
    GameFileChunkWalk walk{base, length};
    GameFileChunk chunk{};
    while (GameFile_NextChunk(walk, chunk)) {
        if (chunk.tag == ChunkTag("SOND")) Audio_Load(chunk.body, chunk.length, base, length);
        else if (chunk.tag == ChunkTag("AGRP")) AudioGroup_Load(chunk.body, chunk.length, base, length);
        else if (chunk.tag == ChunkTag("AUDO")) Audio_WAVs(chunk.body, chunk.length, base, length, 0);
    }
    for (int32_t i = 0; i < g_Audio.sounds.count; ++i) {
        const AudioSound* sound = g_Audio.sounds.items[i];
        if (!sound) continue;
        (void)Audio_SoundName(i);
        if (!sound->dataEntry) continue;
        if (sound->dataEntry < base || sound->dataEntry + 4 > base + length) __builtin_trap();
        uint32_t bytes;
        memcpy(&bytes, sound->dataEntry, 4);
        if (bytes > static_cast<size_t>(base + length - (sound->dataEntry + 4))) __builtin_trap();
    }
    Audio_ResetState();
    return 0;
}
