// Ogg bytes held in memory played the ways the streaming engine plays them: decoded whole for one buffer
// (without a device, so nothing is uploaded), read for the sound's information, and decoded block by block
// as a looping stream with a seek between blocks and each block mixed into a sync-group block.
#include <algorithm>
#include <cstring>

#include "audio/ogg_channel.h"
#include "audio/ogg_stream.h"
#include "audio/sound.h"
#include "audio/sync_group.h"
#include "fuzz_target.h"

CL_FUZZ_TARGET(ogg_stream) {
    if (size < 1 || size > 1 << 24) return 0;
    AudioSound sound;
    sound.compressed = 1;
    sound.oggData = data;
    sound.oggSize = static_cast<int32_t>(size);
    DecompressOgg(&sound);
    OggAudio_ReadInfo(&sound);

    OggLog log;
    OggChannel channel;
    channel.Init(0, -1, false, log);
    if (OggOrigin_FromSound(&channel.origin, &sound) && channel.Open(log)) {
        static int16_t mix[kOggHalfBytes / 2];
        memset(mix, 0, sizeof mix);
        const int64_t total = channel.decoder.TotalSamples();
        for (int block = 0; block < 4; ++block) {
            // A block of a stereo group holds 16384 frames: a stem decodes at most that many.
            const int32_t frameBytes = channel.channels * 2;
            const int32_t limit = std::min(kOggHalfBytes, 16384 * frameBytes);
            const int32_t got = channel.Decode(true, limit - limit % frameBytes, log);
            if (got > 0)
                SyncGroup_MixInto(mix, 2, reinterpret_cast<const int16_t*>(channel.half[0]), channel.channels,
                                  got / frameBytes, 0.5f, 1.5f);
            if (total > 0) channel.decoder.PcmSeek((total / 3) * block % total);
        }
    }
    channel.Free();
    std::string text;
    log.Take(&text);
    return 0;
}
