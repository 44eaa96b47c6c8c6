// Ogg Vorbis decoding of a file held in memory, through the integer Vorbis decoder. Samples come out as
// 16-bit signed little-endian, interleaved. The decoder's own types stay inside ogg_decoder.cpp.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

// The read position over Ogg bytes that belong to someone else (a sound's data).
struct OggMemoryStream {
    const uint8_t* data = nullptr;
    int64_t size = 0;
    int64_t pos = 0;
};

// The stream callbacks the decoder reads through, with stdio's meanings. Read copies at most size x count
// bytes and returns the bytes copied. Seek (whence 0 from the start, 1 from the current position, 2 from the
// end, offset usually negative) returns 0, or -1 for an unknown whence or a target before the start or past
// the end, leaving the position where it was.
size_t OggMemory_Read(OggMemoryStream* stream, void* destination, size_t size, size_t count);
int OggMemory_Seek(OggMemoryStream* stream, int64_t offset, int whence);
int64_t OggMemory_Tell(const OggMemoryStream* stream);

// Decoder error codes passed through by OggDecoder (negative, as the decoder gives them).
constexpr int kOggErrorNotOpen = -131;  // the decoder's "invalid argument", also used when nothing is open

// One open Ogg Vorbis stream over bytes in memory. The bytes must outlive the decoder (or the next Open).
// Of a chain of streams (one after another in the same bytes) only the first is opened.
class OggDecoder {
public:
    OggDecoder();
    ~OggDecoder();
    OggDecoder(const OggDecoder&) = delete;
    OggDecoder& operator=(const OggDecoder&) = delete;

    // Opens the bytes; 0, or the decoder's negative error code (nothing stays open then).
    int Open(const uint8_t* data, size_t size);
    // Opens a file the caller opened for reading; on success the decoder owns it and closes it with the
    // stream. On failure (the decoder's negative error code) the file stays the caller's to close.
    int OpenFile(std::FILE* file);
    void Close();
    bool IsOpen() const;

    // Of the first logical stream; 0 when nothing is open.
    int32_t Channels() const;
    int32_t SampleRate() const;
    // Samples per channel of the whole file, or a negative error code: never taken as a size unchecked.
    int64_t TotalSamples() const;

    // Decodes up to length bytes into buffer: the byte count, 0 at the end of the data, or a negative error.
    // *link (when given) receives the logical stream the bytes came from.
    long Read(uint8_t* buffer, int length, int* link = nullptr);
    // Seeks: 0 or a negative error code.
    int RawSeek(int64_t byte);
    int PcmSeek(int64_t sample);
    int TimeSeek(int64_t milliseconds);
    // The sample position the next Read starts at, or a negative error code.
    int64_t PcmTell() const;

    // Channels and rate of logical stream `link` (0 when there is none).
    int32_t LinkChannels(int link) const;

private:
    struct State;
    std::unique_ptr<State> m_state;
};

// A whole stream decoded at once.
struct OggPcm {
    int32_t channels = 0;
    int32_t sampleRate = 0;
    int64_t expectedFrames = 0;   // the stream's own total
    int readError = 0;            // the decoder error that ended decoding early, 0 when none
    std::vector<int16_t> samples;  // interleaved; samples.size() / channels frames
    int64_t FrameCount() const { return channels > 0 ? static_cast<int64_t>(samples.size()) / channels : 0; }
};

// Decodes a whole Ogg Vorbis file held in memory. False with the reason in *error when the stream cannot be
// opened, its length cannot be read or is too long to hold in one buffer. A stream that ends early or
// meets a decode error still returns what was decoded, with readError set or a frame count below
// expectedFrames. Decoding stops where a chained stream changes its channel count.
bool Ogg_DecodeAll(const uint8_t* data, size_t size, OggPcm* out, std::string* error);
