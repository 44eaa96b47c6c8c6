// A checked reader of RIFF/WAVE files holding plain PCM: 8-bit (unsigned) or 16-bit (signed little-endian)
// samples, one or two channels; 8-bit G.711 mu-law codes are read as the 16-bit samples they stand for.
// Every chunk length is checked against the bytes that are there; a damaged or unsupported file is refused
// with a message and leaves the output empty.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct WavSound {
    int32_t channels = 0;       // 1 or 2
    int32_t bitsPerSample = 0;  // 8 or 16
    int32_t sampleRate = 0;     // frames per second
    std::vector<uint8_t> pcm;   // the samples as stored, interleaved; a whole number of frames
    int64_t FrameCount() const {
        return channels > 0 && bitsPerSample > 0
                   ? static_cast<int64_t>(pcm.size()) / (channels * (bitsPerSample / 8))
                   : 0;
    }
};

// Reads a WAVE file held in memory. True on success; otherwise false with the reason in *error (when given).
bool Wav_Read(const uint8_t* data, size_t size, WavSound* out, std::string* error);
