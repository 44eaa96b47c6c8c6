// WAVE files made by sox and by Python's struct packing read back to the samples those tools wrote as raw
// PCM (mu-law ones to the samples Python's decoder gives); damaged files are refused with a message.
#include <gtest/gtest.h>

#include "audio/wav_reader.h"
#include "audio_fixtures.h"

namespace {

struct GoodWav {
    const char* file;
    const char* raw;
    int32_t channels;
    int32_t bits;
    int32_t rate;
};

class WavReaderGood : public testing::TestWithParam<GoodWav> {};

TEST_P(WavReaderGood, ReadsTheSamplesTheToolWrote) {
    const GoodWav& c = GetParam();
    const std::vector<uint8_t> file = ReadAudioFixture(c.file);
    const std::vector<uint8_t> raw = ReadAudioFixture(c.raw);
    ASSERT_FALSE(file.empty());
    ASSERT_FALSE(raw.empty());
    WavSound sound;
    std::string error;
    ASSERT_TRUE(Wav_Read(file.data(), file.size(), &sound, &error)) << error;
    EXPECT_EQ(sound.channels, c.channels);
    EXPECT_EQ(sound.bitsPerSample, c.bits);
    EXPECT_EQ(sound.sampleRate, c.rate);
    EXPECT_EQ(sound.pcm, raw);
    EXPECT_EQ(sound.FrameCount(), static_cast<int64_t>(raw.size()) / (c.channels * c.bits / 8));
}

INSTANTIATE_TEST_SUITE_P(Files, WavReaderGood,
                         testing::Values(
                             // odd data length: the chunk is padded, and the file ends on the pad byte
                             GoodWav{"pcm8_mono.wav", "pcm8_mono.raw", 1, 8, 11025},
                             GoodWav{"pcm16_stereo.wav", "pcm16_stereo.raw", 2, 16, 11025},
                             // an odd-length LIST chunk with its pad byte before the data
                             GoodWav{"ramp_list.wav", "ramp_list.raw", 1, 16, 8000},
                             // every mu-law code, read as the 16-bit samples an independent decoder gives
                             GoodWav{"ulaw_stereo.wav", "ulaw_stereo.raw", 2, 16, 8000}));

void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}
void Put16(std::vector<uint8_t>& b, size_t at, uint16_t v) {
    b[at] = static_cast<uint8_t>(v);
    b[at + 1] = static_cast<uint8_t>(v >> 8);
}

// Byte offsets in pcm16_stereo.wav (sox writes RIFF, fmt of 16 bytes, then data).
constexpr size_t kRiffLength = 4, kFmtLength = 16, kFormatTag = 20, kChannels = 22, kWavRate = 24,
                 kBlockAlign = 32, kBits = 34, kDataId = 36, kDataLength = 40;

struct Damage {
    const char* name;
    void (*apply)(std::vector<uint8_t>&);
    const char* message;  // a part of the refusal
};

const Damage kDamages[] = {
    {"empty", [](std::vector<uint8_t>& b) { b.clear(); }, "shorter than"},
    {"header only", [](std::vector<uint8_t>& b) { b.erase(b.begin() + 11, b.end()); }, "shorter than"},
    {"not riff", [](std::vector<uint8_t>& b) { b[0] = 'X'; }, "no RIFF/WAVE"},
    {"not wave", [](std::vector<uint8_t>& b) { b[8] = 'A'; }, "no RIFF/WAVE"},
    {"riff length past end", [](std::vector<uint8_t>& b) { Put32(b, kRiffLength, static_cast<uint32_t>(b.size())); },
     "RIFF length"},
    {"riff length huge", [](std::vector<uint8_t>& b) { Put32(b, kRiffLength, 0xfffffff0u); }, "RIFF length"},
    {"truncated in data", [](std::vector<uint8_t>& b) { b.erase(b.end() - 10, b.end()); }, "RIFF length"},
    {"truncated, riff fixed",
     [](std::vector<uint8_t>& b) {
         b.erase(b.end() - 10, b.end());
         Put32(b, kRiffLength, static_cast<uint32_t>(b.size() - 8));
     },
     "chunk length runs past"},
    {"data length huge", [](std::vector<uint8_t>& b) { Put32(b, kDataLength, 0xffffffffu); }, "chunk length runs past"},
    {"fmt length huge", [](std::vector<uint8_t>& b) { Put32(b, kFmtLength, 0x7fffffffu); }, "chunk length runs past"},
    {"fmt too short", [](std::vector<uint8_t>& b) { Put32(b, kFmtLength, 14); }, "format chunk too short"},
    {"compressed format", [](std::vector<uint8_t>& b) { Put16(b, kFormatTag, 2); }, "not plain PCM"},
    {"mu-law of 16 bits", [](std::vector<uint8_t>& b) { Put16(b, kFormatTag, 7); }, "mu-law codes of 8 bits"},
    {"no channels", [](std::vector<uint8_t>& b) { Put16(b, kChannels, 0); }, "mono or stereo"},
    {"six channels", [](std::vector<uint8_t>& b) { Put16(b, kChannels, 6); }, "mono or stereo"},
    {"24 bits", [](std::vector<uint8_t>& b) { Put16(b, kBits, 24); }, "8 or 16 bits"},
    {"zero rate", [](std::vector<uint8_t>& b) { Put32(b, kWavRate, 0); }, "sample rate"},
    {"bad block align", [](std::vector<uint8_t>& b) { Put16(b, kBlockAlign, 3); }, "block alignment"},
    {"no data chunk", [](std::vector<uint8_t>& b) { memcpy(&b[kDataId], "junk", 4); }, "no data chunk"},
    {"no fmt chunk", [](std::vector<uint8_t>& b) { memcpy(&b[12], "junk", 4); }, "before the format"},
    {"chunk header cut",
     [](std::vector<uint8_t>& b) {
         b.insert(b.end(), {'L', 'I', 'S'});
         Put32(b, kRiffLength, static_cast<uint32_t>(b.size() - 8));
     },
     "chunk header cut"},
};

TEST(WavReader, RefusesDamagedFilesWithAMessage) {
    const std::vector<uint8_t> good = ReadAudioFixture("pcm16_stereo.wav");
    ASSERT_GT(good.size(), kDataLength + 4);
    for (const Damage& d : kDamages) {
        SCOPED_TRACE(d.name);
        std::vector<uint8_t> bytes = good;
        d.apply(bytes);
        WavSound sound;
        sound.channels = 7;  // must be reset on refusal
        std::string error;
        EXPECT_FALSE(Wav_Read(bytes.data(), bytes.size(), &sound, &error));
        EXPECT_NE(error.find(d.message), std::string::npos) << error;
        EXPECT_EQ(sound.channels, 0);
        EXPECT_TRUE(sound.pcm.empty());
    }
}

TEST(WavReader, DropsATrailingPartialFrameAndIgnoresBytesAfterTheRiffBody) {
    std::vector<uint8_t> bytes = ReadAudioFixture("pcm16_stereo.wav");
    const std::vector<uint8_t> raw = ReadAudioFixture("pcm16_stereo.raw");
    // Data one byte longer than whole frames (the RIFF body grows by the byte and its pad).
    Put32(bytes, kDataLength, static_cast<uint32_t>(raw.size() + 1));
    bytes.push_back(0x55);
    bytes.push_back(0);
    Put32(bytes, kRiffLength, static_cast<uint32_t>(bytes.size() - 8));
    bytes.insert(bytes.end(), {'t', 'r', 'a', 'i', 'l'});  // outside the RIFF body
    WavSound sound;
    std::string error;
    ASSERT_TRUE(Wav_Read(bytes.data(), bytes.size(), &sound, &error)) << error;
    EXPECT_EQ(sound.pcm, raw);
}

}  // namespace
