// Sound files held in memory: the first byte picks the WAVE reader (even) or whole Ogg Vorbis decoding (odd),
// which then also seeks the open stream to a position taken from the input and reads on from there.
#include "audio/ogg_decoder.h"
#include "audio/wav_reader.h"
#include "fuzz_target.h"

CL_FUZZ_TARGET(audio) {
    if (size < 1) return 0;
    const uint8_t* rest = data + 1;
    const size_t length = size - 1;
    std::string error;
    if ((data[0] & 1) == 0) {
        WavSound sound;
        Wav_Read(rest, length, &sound, &error);
        return 0;
    }
    OggPcm pcm;
    Ogg_DecodeAll(rest, length, &pcm, &error);
    OggDecoder decoder;
    if (decoder.Open(rest, length) == 0) {
        const int64_t total = decoder.TotalSamples();
        if (total > 0) decoder.PcmSeek(static_cast<int64_t>(data[0] >> 1) * total / 128);
        uint8_t buffer[4096];
        decoder.Read(buffer, sizeof buffer);
        decoder.TimeSeek(static_cast<int64_t>(data[0]) * 10);
        decoder.Read(buffer, sizeof buffer);
        decoder.RawSeek(static_cast<int64_t>(length / 2));
        decoder.Read(buffer, sizeof buffer);
    }
    return 0;
}
