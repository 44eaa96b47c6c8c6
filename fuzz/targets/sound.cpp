// A game file image as the input: its SOND, AGRP and AUDO chunks go to the sound readers in file order,
// with the whole input as the file the offsets count from. Every sound kept must have its name slot, and
// its audio data must lie inside the input with its whole length.
#include <vector>

#include "audio/audio_state.h"
#include "audio/chunks.h"
#include "fuzz_target.h"
#include "sound_image.h"

CL_FUZZ_TARGET(sound) {
    Audio_ResetState();
    std::vector<uint8_t> image(data, data + size);
    const uint8_t* base = image.data();
    const auto length = static_cast<uint32_t>(image.size());
    SoundImage_ReadChunks(base, length, [&](uint32_t tag, const uint8_t* body, uint32_t bytes) {
        if (tag == ChunkTag("SOND")) Audio_Load(body, bytes, base, length);
        else if (tag == ChunkTag("AGRP")) AudioGroup_Load(body, bytes, base, length);
        else if (tag == ChunkTag("AUDO")) Audio_WAVs(body, bytes, base, length, 0);
    });
    for (int32_t i = 0; i < g_Audio.sounds.count; ++i) {
        const AudioSound* sound = g_Audio.sounds.items[i];
        if (!sound) continue;
        (void)Audio_SoundName(i);
        SoundImage_CheckEntry(sound->dataEntry, base, length);
    }
    Audio_ResetState();
    return 0;
}
