// An mp3 file held in memory: decoded to the end, then rewound and decoded again in small pieces, as the
// music player does when it loops.
#include <string>
#include <vector>

#include "audio/mp3_music.h"
#include "fuzz_target.h"

CL_FUZZ_TARGET(mp3) {
    std::string error;
    Mp3Decoder* decoder = Mp3Decoder_Open(data, size, &error);
    if (!decoder) return 0;
    const int32_t channels = Mp3Decoder_Channels(decoder);
    if (channels < 1 || channels > 2 || Mp3Decoder_Rate(decoder) <= 0) __builtin_trap();
    std::vector<int16_t> out(4096 * static_cast<size_t>(channels));
    while (Mp3Decoder_Read(decoder, out.data(), 4096) > 0) {}
    if (Mp3Decoder_Rewind(decoder))
        for (int i = 0; i < 4 && Mp3Decoder_Read(decoder, out.data(), 333) > 0; ++i) {}
    Mp3Decoder_Close(decoder);
    return 0;
}
