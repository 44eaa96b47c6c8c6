/*
 * Decodes a WAVE file held in memory into raw PCM bytes plus channel count, sample rate and sample
 * width. One pass over the chunks checks the format and notes where the samples lie; conversion
 * starts after the whole walk has succeeded. The format chunk must come before the data chunk, and
 * other chunks are skipped. The result is reset at the start, so a failed read leaves it
 * default-constructed, with the reason in the error string if the caller passed one.
 */
#include "audio/wav_reader.h"

#include <cstring>

#include "platform/little_endian.h"

namespace {

bool Fail(std::string* error, const char* message) {
    if (error) *error = message;
    return false;
}

constexpr uint16_t kFormatPcm = 1;
constexpr uint16_t kFormatMuLaw = 7;

// One G.711 mu-law code as a 16-bit linear sample.
int16_t MuLawToLinear(uint8_t code) {
    const int u = static_cast<uint8_t>(~code);
    // The low four bits are the step, the next three the shift, the top bit the sign; 0x84 is a
    // bias added before the shift and taken off after. Code 0x00 inverts to 0xFF: (120 + 132) << 7
    // = 32256, giving -32124. Code 0xFF gives 0.
    const int magnitude = (((u & 0x0F) << 3) + 0x84) << ((u & 0x70) >> 4);
    return static_cast<int16_t>((u & 0x80) ? 0x84 - magnitude : magnitude - 0x84);
}

}  // namespace

bool Wav_Read(const uint8_t* data, size_t size, WavSound* out, std::string* error) {
    *out = WavSound{};
    if (!data || size < 12) return Fail(error, "not a WAVE file: shorter than its RIFF header");
    if (memcmp(data, "RIFF", 4) != 0 || memcmp(data + 8, "WAVE", 4) != 0)
        return Fail(error, "not a WAVE file: no RIFF/WAVE header");
    const uint64_t riffLength = LE_ReadU32(data + 4);
    // The length counts from byte 8, so it includes the four bytes of "WAVE". The size check above
    // keeps size - 8 from wrapping.
    if (riffLength < 4 || riffLength > size - 8) return Fail(error, "damaged WAVE file: RIFF length runs past the end");
    // Chunks are walked inside the RIFF body only; bytes after it are not part of the file.
    const size_t end = static_cast<size_t>(8 + riffLength);
    size_t pos = 12;

    bool haveFormat = false;
    // Points into the caller's buffer and doubles as the "data chunk seen" flag, so an empty data
    // chunk still counts as one.
    const uint8_t* samples = nullptr;
    size_t sampleBytes = 0;
    uint16_t tag = 0, channels = 0, bits = 0, blockAlign = 0;
    uint32_t rate = 0;
    while (pos < end) {
        if (end - pos < 8) return Fail(error, "damaged WAVE file: chunk header cut short");
        const uint8_t* id = data + pos;
        const uint64_t length = LE_ReadU32(data + pos + 4);
        pos += 8;
        // Comparing with the bytes left, not adding to pos first, keeps pos from ever passing end.
        if (length > end - pos) return Fail(error, "damaged WAVE file: chunk length runs past the end");
        const uint8_t* body = data + pos;
        if (memcmp(id, "fmt ", 4) == 0) {
            if (haveFormat) return Fail(error, "damaged WAVE file: two format chunks");
            if (length < 16) return Fail(error, "damaged WAVE file: format chunk too short");
            tag = LE_ReadU16(body);
            if (tag != kFormatPcm && tag != kFormatMuLaw)
                return Fail(error, "unsupported WAVE file: not plain PCM or mu-law");
            channels = LE_ReadU16(body + 2);
            rate = LE_ReadU32(body + 4);
            blockAlign = LE_ReadU16(body + 12);
            bits = LE_ReadU16(body + 14);
            if (channels != 1 && channels != 2) return Fail(error, "unsupported WAVE file: only mono or stereo");
            if (tag == kFormatMuLaw && bits != 8)
                return Fail(error, "unsupported WAVE file: mu-law codes of 8 bits only");
            if (bits != 8 && bits != 16) return Fail(error, "unsupported WAVE file: only 8 or 16 bits per sample");
            if (rate == 0 || rate > 0x7fffffffu) return Fail(error, "damaged WAVE file: bad sample rate");
            // 16-bit stereo needs 2 * 2 = 4. This also guarantees a nonzero divisor when the
            // partial frame is cut off below.
            if (blockAlign != channels * (bits / 8)) return Fail(error, "damaged WAVE file: bad block alignment");
            haveFormat = true;
        } else if (memcmp(id, "data", 4) == 0) {
            if (!haveFormat) return Fail(error, "damaged WAVE file: sample data before the format chunk");
            if (samples) return Fail(error, "damaged WAVE file: two data chunks");
            samples = body;
            sampleBytes = static_cast<size_t>(length);
        }
        // Chunks are padded to an even length; a file may end without the last pad byte.
        pos += static_cast<size_t>(length);
        if ((length & 1) && pos < end) ++pos;
    }
    if (!haveFormat) return Fail(error, "damaged WAVE file: no format chunk");
    if (!samples) return Fail(error, "damaged WAVE file: no data chunk");

    out->channels = channels;
    out->sampleRate = static_cast<int32_t>(rate);
    // A trailing partial frame cannot be played: it is dropped.
    const size_t whole = sampleBytes - sampleBytes % blockAlign;
    if (tag == kFormatMuLaw) {
        // Mu-law codes are expanded to the 16-bit samples they stand for.
        out->bitsPerSample = 16;
        // Each one-byte code becomes two bytes, stored low byte first.
        out->pcm.resize(2 * whole);
        for (size_t i = 0; i < whole; ++i) {
            const auto linear = static_cast<uint16_t>(MuLawToLinear(samples[i]));
            out->pcm[2 * i] = static_cast<uint8_t>(linear & 0xFF);
            out->pcm[2 * i + 1] = static_cast<uint8_t>(linear >> 8);
        }
        return true;
    }
    out->bitsPerSample = bits;
    out->pcm.assign(samples, samples + whole);
    return true;
}
