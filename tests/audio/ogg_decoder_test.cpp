// Ogg Vorbis files made by oggenc decode to what oggdec (the floating-point reference decoder) made of
// them, within the integer decoder's rounding; seeks land where asked; damaged bytes are refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "audio/ogg_decoder.h"
#include "audio_fixtures.h"
#include "support/test_support.h"

namespace {

// Integer and floating-point decoding round differently: a step of the 16-bit scale at most, here.
constexpr int kTolerance = 2;

int MaxSampleDifference(const int16_t* a, const int16_t* b, size_t n) {
    int most = 0;
    for (size_t i = 0; i < n; ++i) most = std::max(most, std::abs(a[i] - b[i]));
    return most;
}

struct OggFile {
    const char* ogg;
    const char* reference;  // oggdec -R output: 16-bit little-endian, interleaved
    int32_t channels;
};

const OggFile kFiles[] = {
    {"tone_mono.ogg", "tone_mono.oggdec.raw", 1},
    {"tone_stereo.ogg", "tone_stereo.oggdec.raw", 2},
};

TEST(OggDecoder, DecodesWholeFilesLikeTheReferenceDecoder) {
    for (const OggFile& f : kFiles) {
        SCOPED_TRACE(f.ogg);
        const std::vector<uint8_t> bytes = ReadAudioFixture(f.ogg);
        const std::vector<int16_t> reference = ToSamples16(ReadAudioFixture(f.reference));
        ASSERT_FALSE(bytes.empty());
        ASSERT_FALSE(reference.empty());
        OggPcm pcm;
        std::string error;
        ASSERT_TRUE(Ogg_DecodeAll(bytes.data(), bytes.size(), &pcm, &error)) << error;
        EXPECT_EQ(pcm.channels, f.channels);
        EXPECT_EQ(pcm.sampleRate, 22050);
        EXPECT_EQ(pcm.readError, 0);
        EXPECT_EQ(pcm.expectedFrames, static_cast<int64_t>(reference.size()) / f.channels);
        ASSERT_EQ(pcm.samples.size(), reference.size());
        EXPECT_LE(MaxSampleDifference(pcm.samples.data(), reference.data(), reference.size()), kTolerance);
    }
}

// Decodes n frames from the decoder's current position.
std::vector<int16_t> ReadFrames(OggDecoder& decoder, int channels, size_t frames) {
    std::vector<uint8_t> bytes(frames * static_cast<size_t>(channels) * 2);
    size_t got = 0;
    while (got < bytes.size()) {
        const long n = decoder.Read(bytes.data() + got, static_cast<int>(bytes.size() - got));
        if (n <= 0) break;
        got += static_cast<size_t>(n);
    }
    bytes.resize(got);
    return ToSamples16(bytes);
}

TEST(OggDecoder, SeeksLandWhereAsked) {
    struct Seek {
        const char* name;
        int (*apply)(OggDecoder&);
        int64_t expectFrame;
    };
    const Seek kSeeks[] = {
        {"pcm 0", [](OggDecoder& d) { return d.PcmSeek(0); }, 0},
        {"pcm 1000", [](OggDecoder& d) { return d.PcmSeek(1000); }, 1000},
        {"pcm 7777", [](OggDecoder& d) { return d.PcmSeek(7777); }, 7777},
        {"time 250 ms", [](OggDecoder& d) { return d.TimeSeek(250); }, 5512},
        {"raw 0", [](OggDecoder& d) { return d.RawSeek(0); }, 0},
    };
    for (const OggFile& f : kFiles) {
        const std::vector<uint8_t> bytes = ReadAudioFixture(f.ogg);
        const std::vector<int16_t> reference = ToSamples16(ReadAudioFixture(f.reference));
        OggDecoder decoder;
        ASSERT_EQ(decoder.Open(bytes.data(), bytes.size()), 0);
        for (const Seek& s : kSeeks) {
            SCOPED_TRACE(std::string(f.ogg) + ": " + s.name);
            // Decode a little first so every seek moves away from where the decoder stands.
            ReadFrames(decoder, f.channels, 300);
            ASSERT_EQ(s.apply(decoder), 0);
            EXPECT_EQ(decoder.PcmTell(), s.expectFrame);
            const std::vector<int16_t> got = ReadFrames(decoder, f.channels, 512);
            ASSERT_EQ(got.size(), 512u * static_cast<size_t>(f.channels));
            const size_t at = static_cast<size_t>(s.expectFrame) * static_cast<size_t>(f.channels);
            EXPECT_LE(MaxSampleDifference(got.data(), reference.data() + at, got.size()), kTolerance);
        }
        EXPECT_LT(decoder.PcmSeek(decoder.TotalSamples() + 10), 0);
        EXPECT_LT(decoder.PcmSeek(-1), 0);
    }
}

TEST(OggDecoder, RefusesDamagedStreams) {
    const std::vector<uint8_t> good = ReadAudioFixture("tone_stereo.ogg");
    ASSERT_GT(good.size(), 200u);
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    std::vector<Case> cases;
    cases.push_back({"empty", {}});
    cases.push_back({"one byte", {'O'}});
    cases.push_back({"first page cut", std::vector<uint8_t>(good.begin(), good.begin() + 40)});
    cases.push_back({"not ogg", std::vector<uint8_t>(4000, 0x5a)});
    std::vector<uint8_t> flipped = good;
    flipped[35] ^= 0xff;  // inside the identification header: its page fails the checksum
    cases.push_back({"identification header damaged", flipped});
    std::vector<uint8_t> notVorbis = good;
    memcpy(&notVorbis[29], "xorbis", 6);  // a valid-looking page holding another codec's header
    cases.push_back({"not vorbis", notVorbis});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OggPcm pcm;
        pcm.channels = 9;
        std::string error;
        EXPECT_FALSE(Ogg_DecodeAll(c.bytes.data(), c.bytes.size(), &pcm, &error));
        EXPECT_NE(error.find("opening ogg stream"), std::string::npos) << error;
        EXPECT_EQ(pcm.channels, 0);
        EXPECT_TRUE(pcm.samples.empty());
        OggDecoder decoder;
        EXPECT_LT(decoder.Open(c.bytes.data(), c.bytes.size()), 0);
        EXPECT_FALSE(decoder.IsOpen());
    }
}

// Two streams one after the other in the same bytes (a chain): only the first is opened, whatever state the
// second is in. Opening a chain whose later stream is cut or damaged used to fail and leave memory behind
// each time; the sanitizer build's leak check sees every one of these repeated opens.
TEST(OggDecoder, OfAChainOnlyTheFirstStreamIsOpenedWhateverStateTheNextIsIn) {
    const std::vector<uint8_t> first = ReadAudioFixture("tone_stereo.ogg");
    const std::vector<uint8_t> second = ReadAudioFixture("tone_mono.ogg");
    std::vector<uint8_t> chain = first;
    chain.insert(chain.end(), second.begin(), second.end());
    OggPcm alone;
    std::string error;
    ASSERT_TRUE(Ogg_DecodeAll(first.data(), first.size(), &alone, &error)) << error;

    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    std::vector<Case> cases;
    cases.push_back({"whole chain", chain});
    cases.push_back({"next stream cut", std::vector<uint8_t>(chain.begin(), chain.begin() + static_cast<ptrdiff_t>(first.size() + second.size() / 2))});
    cases.push_back({"next stream cut in its headers", std::vector<uint8_t>(chain.begin(), chain.begin() + static_cast<ptrdiff_t>(first.size() + 100))});
    std::vector<uint8_t> flipped = chain;
    for (size_t i = first.size() + 200; i < chain.size(); i += 97) flipped[i] ^= 0x5a;
    cases.push_back({"next stream damaged", flipped});
    cltest::TempDir folder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = folder / "chain.ogg";
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(c.bytes.data()), static_cast<std::streamsize>(c.bytes.size()));
        for (int round = 0; round < 8; ++round) {
            OggDecoder decoder;
            ASSERT_EQ(decoder.Open(c.bytes.data(), c.bytes.size()), 0);
            EXPECT_EQ(decoder.Channels(), 2);
            EXPECT_EQ(decoder.TotalSamples(), alone.expectedFrames);
            std::FILE* file = std::fopen(path.c_str(), "rb");
            ASSERT_NE(file, nullptr);
            OggDecoder fromFile;
            ASSERT_EQ(fromFile.OpenFile(file), 0);  // the decoder owns the file now
            EXPECT_EQ(fromFile.TotalSamples(), alone.expectedFrames);
        }
        OggPcm pcm;
        ASSERT_TRUE(Ogg_DecodeAll(c.bytes.data(), c.bytes.size(), &pcm, &error)) << error;
        EXPECT_EQ(pcm.samples, alone.samples);
    }
}

// The pages of a whole Ogg file, in order.
std::vector<std::vector<uint8_t>> Pages(const std::vector<uint8_t>& bytes) {
    std::vector<std::vector<uint8_t>> pages;
    for (size_t at = 0; at + 27 <= bytes.size();) {
        size_t length = 27 + bytes[at + 26];
        for (size_t i = 0; i < bytes[at + 26]; ++i) length += bytes[at + 27 + i];
        pages.emplace_back(bytes.begin() + static_cast<ptrdiff_t>(at), bytes.begin() + static_cast<ptrdiff_t>(at + length));
        at += length;
    }
    return pages;
}

std::vector<uint8_t> Spoiled(std::vector<uint8_t> page) {
    page[22] ^= 1;  // the checksum no longer matches
    return page;
}

// Pages whose checksums fail are no pages, whatever length they declare: a damaged stream-start page whose
// length runs over the real first page neither hides that page nor starts a stream, and a damaged page of
// a second stream does not hide where that stream begins. Opening such bytes used to leave memory behind in
// the decoder library on every open (the sanitizer build's leak check sees the repeated opens), or to play
// nothing of a sound that is there.
TEST(OggDecoder, DamagedPagesHideNoPageAndStartNoStream) {
    const std::vector<uint8_t> mono = ReadAudioFixture("tone_mono.ogg");
    const auto ours = Pages(mono);
    const auto theirs = Pages(ReadAudioFixture("tone_stereo.ogg"));
    ASSERT_EQ(ours.size(), 3u);  // identification, comment and setup headers, audio
    ASSERT_GE(theirs.size(), 2u);
    // A stream-start page of another serial number with a wrong checksum: its header only, with one lacing
    // value that runs its body over what follows.
    auto damagedStart = [](uint8_t lacing) {
        std::vector<uint8_t> page = {'O', 'g', 'g', 'S', 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 9, 0, 0, 0,
                                     0, 0, 0, 0, 0x78, 0x56, 0x34, 0x12, 1, lacing};
        return page;
    };
    auto join = [](std::initializer_list<std::vector<uint8_t>> parts) {
        std::vector<uint8_t> all;
        for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
        return all;
    };
    std::vector<uint8_t> headersOnly = join({ours[0], ours[1]});
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        const std::vector<uint8_t>* alone;  // what decodes the same
    };
    const std::vector<Case> cases = {
        {"over the first page, headers, then a second stream's start damaged and intact",
         join({damagedStart(100), ours[0], ours[1], Spoiled(theirs[0]), theirs[0]}), &headersOnly},
        {"the same with the sound's audio page",
         join({damagedStart(100), ours[0], ours[1], ours[2], Spoiled(theirs[0]), theirs[0]}), &mono},
        {"running over the first page into the audio",
         join({damagedStart(255), ours[0], ours[1], ours[2], theirs[0], theirs[1]}), &mono},
        {"a damaged page of the second stream before its start",
         join({ours[0], ours[1], ours[2], Spoiled(theirs[1]), theirs[0]}), &mono},
    };
    cltest::TempDir folder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OggPcm alone, pcm;
        std::string error;
        ASSERT_TRUE(Ogg_DecodeAll(c.alone->data(), c.alone->size(), &alone, &error)) << error;
        const std::string path = folder / "damaged.ogg";
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(c.bytes.data()), static_cast<std::streamsize>(c.bytes.size()));
        for (int round = 0; round < 8; ++round) {
            OggDecoder decoder;
            ASSERT_EQ(decoder.Open(c.bytes.data(), c.bytes.size()), 0);
            EXPECT_EQ(decoder.Channels(), 1);
            EXPECT_EQ(decoder.TotalSamples(), alone.expectedFrames);
            std::FILE* file = std::fopen(path.c_str(), "rb");
            ASSERT_NE(file, nullptr);
            OggDecoder fromFile;
            ASSERT_EQ(fromFile.OpenFile(file), 0);
            EXPECT_EQ(fromFile.TotalSamples(), alone.expectedFrames);
        }
        ASSERT_TRUE(Ogg_DecodeAll(c.bytes.data(), c.bytes.size(), &pcm, &error)) << error;
        EXPECT_EQ(pcm.samples, alone.samples);
    }
}

size_t LastPageStart(const std::vector<uint8_t>& bytes) {
    for (size_t i = bytes.size() - 4; i > 0; --i)
        if (memcmp(&bytes[i], "OggS", 4) == 0) return i;
    return 0;
}

TEST(OggDecoder, CutOrDamagedAudioDecodesWhatIsThereAndNoMore) {
    const std::vector<uint8_t> good = ReadAudioFixture("tone_stereo.ogg");
    const std::vector<int16_t> reference = ToSamples16(ReadAudioFixture("tone_stereo.oggdec.raw"));
    // The last page (the end of the sound) is cut short, or its body damaged so that its checksum fails.
    const size_t lastPage = LastPageStart(good);
    ASSERT_GT(lastPage, 3000u);
    ASSERT_GT(good.size() - lastPage, 60u);
    std::vector<uint8_t> cut(good.begin(), good.begin() + static_cast<long>(lastPage + 40));
    std::vector<uint8_t> damaged = good;
    for (size_t i = lastPage + 40; i < good.size(); ++i) damaged[i] ^= 0xa5;
    for (const auto* bytes : {&cut, &damaged}) {
        OggPcm pcm;
        std::string error;
        ASSERT_TRUE(Ogg_DecodeAll(bytes->data(), bytes->size(), &pcm, &error)) << error;
        EXPECT_GE(pcm.expectedFrames, 0);
        EXPECT_LE(pcm.FrameCount(), pcm.expectedFrames);
        EXPECT_LE(pcm.samples.size(), reference.size());
        EXPECT_GT(pcm.FrameCount(), 0);
        EXPECT_LT(pcm.samples.size(), reference.size());
        // What decoded before the damage is the start of the sound.
        EXPECT_LE(MaxSampleDifference(pcm.samples.data(), reference.data(), std::min<size_t>(pcm.samples.size(), 2000)),
                  kTolerance);
    }
}

TEST(OggDecoder, ClosedDecoderAnswersWithErrors) {
    OggDecoder decoder;
    uint8_t buffer[16];
    EXPECT_FALSE(decoder.IsOpen());
    EXPECT_LT(decoder.TotalSamples(), 0);
    EXPECT_LT(decoder.Read(buffer, sizeof buffer), 0);
    EXPECT_LT(decoder.PcmSeek(0), 0);
    EXPECT_LT(decoder.RawSeek(0), 0);
    EXPECT_LT(decoder.TimeSeek(0), 0);
    EXPECT_LT(decoder.PcmTell(), 0);
    EXPECT_EQ(decoder.Channels(), 0);
    EXPECT_EQ(decoder.SampleRate(), 0);
    const std::vector<uint8_t> bytes = ReadAudioFixture("tone_mono.ogg");
    ASSERT_EQ(decoder.Open(bytes.data(), bytes.size()), 0);
    decoder.Close();
    EXPECT_LT(decoder.TotalSamples(), 0);
    EXPECT_LT(decoder.Read(buffer, sizeof buffer), 0);
}

TEST(OggMemoryStream, SeekFromEveryOriginChecksItsTarget) {
    uint8_t data[100] = {};
    struct Case {
        int64_t offset;
        int whence;
        int result;
        int64_t pos;  // afterwards; a refused seek leaves 40
    };
    const Case kCases[] = {
        {10, SEEK_SET, 0, 10},       {100, SEEK_SET, 0, 100},    {101, SEEK_SET, -1, 40},
        {-1, SEEK_SET, -1, 40},      {-5, SEEK_CUR, 0, 35},      {60, SEEK_CUR, 0, 100},
        {-41, SEEK_CUR, -1, 40},     {61, SEEK_CUR, -1, 40},     {0, SEEK_END, 0, 100},
        {-30, SEEK_END, 0, 70},      {-100, SEEK_END, 0, 0},     {10, SEEK_END, -1, 40},
        {-101, SEEK_END, -1, 40},    {INT64_MIN, SEEK_CUR, -1, 40}, {INT64_MAX, SEEK_CUR, -1, 40},
        {INT64_MIN, SEEK_END, -1, 40}, {0, 3, -1, 40},           {0, -1, -1, 40},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(testing::Message() << "offset " << c.offset << " whence " << c.whence);
        OggMemoryStream stream{data, sizeof data, 40};
        EXPECT_EQ(OggMemory_Seek(&stream, c.offset, c.whence), c.result);
        EXPECT_EQ(OggMemory_Tell(&stream), c.pos);
    }
}

TEST(OggMemoryStream, ReadsStopAtTheEndWhateverTheAskedLength) {
    uint8_t data[10];
    for (int i = 0; i < 10; ++i) data[i] = static_cast<uint8_t>(i);
    struct Case {
        int64_t pos;
        size_t size, count;
        size_t expect;
    };
    const Case kCases[] = {
        {0, 1, 4, 4},   {8, 1, 4, 2},        {8, 4, 1, 2},         {10, 1, 1, 0},
        {0, 0, 5, 0},   {3, SIZE_MAX, 2, 7}, {3, 2, SIZE_MAX, 7},  {12, 1, 1, 0},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(testing::Message() << "pos " << c.pos << " size " << c.size << " count " << c.count);
        OggMemoryStream stream{data, sizeof data, c.pos};
        uint8_t out[16] = {};
        EXPECT_EQ(OggMemory_Read(&stream, out, c.size, c.count), c.expect);
        if (c.expect) {
            EXPECT_EQ(out[0], data[c.pos]);
            EXPECT_EQ(stream.pos, c.pos + static_cast<int64_t>(c.expect));
        }
    }
}

}  // namespace
