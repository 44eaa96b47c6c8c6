// A game file image as the input: its SOND and AUDO chunks go to the legacy engine's readers in file order,
// with the whole input as the file the offsets count from. Every sound kept must have its name slot, and
// its audio data must lie inside the input with its whole length.
#include <vector>

#include "audio/audio_state.h"
#include "audio/legacy_sound.h"
#include "fuzz_target.h"
#include "sound_image.h"

CL_FUZZ_TARGET(legacy_sound) {
    Audio_ResetState();
    std::vector<uint8_t> image(data, data + size);
    const uint8_t* base = image.data();
    const auto length = static_cast<uint32_t>(image.size());
    SoundImage_ReadChunks(base, length, [&](uint32_t tag, const uint8_t* body, uint32_t bytes) {
        if (tag == ChunkTag("SOND")) Sound_Init(body, bytes, base, length);
        else if (tag == ChunkTag("AUDO")) Wave_Init(body, bytes, base, length);
    });
    for (int32_t i = 0; i < g_Audio.legacy.count; ++i) {
        const LegacySound* sound = Sound_Get(i);
        if (!sound) continue;
        (void)Sound_GetName(i);
        SoundImage_CheckEntry(sound->dataEntry, base, length);
    }
    Audio_ResetState();
    return 0;
}
