#include "audio/ogg_decoder.h"

#include <tremor/ivorbisfile.h>

#include <algorithm>
#include <bit>
#include <cstring>

size_t OggMemory_Read(OggMemoryStream* stream, void* destination, size_t size, size_t count) {
    if (!stream || !destination || size == 0 || count == 0) return 0;
    if (stream->pos < 0 || stream->pos >= stream->size) return 0;
    const uint64_t left = static_cast<uint64_t>(stream->size - stream->pos);
    // size x count may not fit: the room left bounds the copy either way.
    const uint64_t wanted = count > UINT64_MAX / size ? UINT64_MAX : static_cast<uint64_t>(size) * count;
    const size_t n = static_cast<size_t>(std::min(left, wanted));
    memcpy(destination, stream->data + stream->pos, n);
    stream->pos += static_cast<int64_t>(n);
    return n;
}

int OggMemory_Seek(OggMemoryStream* stream, int64_t offset, int whence) {
    if (!stream) return -1;
    int64_t base;
    switch (whence) {
        case SEEK_SET: base = 0; break;
        case SEEK_CUR: base = stream->pos; break;
        case SEEK_END: base = stream->size; break;
        default: return -1;
    }
    // Both are within [0, size] or the offset alone is checked first, so the sum cannot overflow.
    if (offset < -base || offset > stream->size - base) return -1;
    stream->pos = base + offset;
    return 0;
}

int64_t OggMemory_Tell(const OggMemoryStream* stream) { return stream ? stream->pos : -1; }

namespace {

size_t ReadCallback(void* destination, size_t size, size_t count, void* source) {
    return OggMemory_Read(static_cast<OggMemoryStream*>(source), destination, size, count);
}
int SeekCallback(void* source, ogg_int64_t offset, int whence) {
    return OggMemory_Seek(static_cast<OggMemoryStream*>(source), offset, whence);
}
int CloseCallback(void*) { return 0; }  // the bytes belong to the caller
long TellCallback(void* source) { return static_cast<long>(OggMemory_Tell(static_cast<OggMemoryStream*>(source))); }

const ov_callbacks kMemoryCallbacks = {ReadCallback, SeekCallback, CloseCallback, TellCallback};

size_t FileRead(void* destination, size_t size, size_t count, void* source) {
    return fread(destination, size, count, static_cast<FILE*>(source));
}
int FileSeek(void* source, ogg_int64_t offset, int whence) {
    return fseeko(static_cast<FILE*>(source), static_cast<off_t>(offset), whence);
}
int FileClose(void* source) { return fclose(static_cast<FILE*>(source)); }
long FileTell(void* source) { return static_cast<long>(ftello(static_cast<FILE*>(source))); }

const ov_callbacks kFileCallbacks = {FileRead, FileSeek, FileClose, FileTell};

}  // namespace

struct OggDecoder::State {
    OggVorbis_File file{};
    OggMemoryStream stream;
    bool open = false;
};

OggDecoder::OggDecoder() : m_state(std::make_unique<State>()) {}
OggDecoder::~OggDecoder() { Close(); }

int OggDecoder::Open(const uint8_t* data, size_t size) {
    Close();
    if (!data || size == 0 || size > static_cast<size_t>(INT64_MAX)) return OV_EINVAL;
    m_state->stream = OggMemoryStream{data, static_cast<int64_t>(size), 0};
    m_state->file = OggVorbis_File{};
    const int result = ov_open_callbacks(&m_state->stream, &m_state->file, nullptr, 0, kMemoryCallbacks);
    // The decoder frees its own partial state when the open fails; nothing is left to clear.
    if (result != 0) return result < 0 ? result : OV_EINVAL;
    m_state->open = true;
    return 0;
}

int OggDecoder::OpenFile(FILE* file) {
    Close();
    if (!file) return OV_EINVAL;
    m_state->file = OggVorbis_File{};
    const int result = ov_open_callbacks(file, &m_state->file, nullptr, 0, kFileCallbacks);
    if (result != 0) return result < 0 ? result : OV_EINVAL;
    m_state->open = true;
    return 0;
}

void OggDecoder::Close() {
    if (m_state && m_state->open) {
        ov_clear(&m_state->file);
        m_state->open = false;
    }
}

bool OggDecoder::IsOpen() const { return m_state->open; }

int32_t OggDecoder::LinkChannels(int link) const {
    if (!m_state->open) return 0;
    const vorbis_info* info = ov_info(&m_state->file, link);
    return info ? info->channels : 0;
}

int32_t OggDecoder::Channels() const { return LinkChannels(0); }

int32_t OggDecoder::SampleRate() const {
    if (!m_state->open) return 0;
    const vorbis_info* info = ov_info(&m_state->file, 0);
    return info && info->rate > 0 && info->rate <= INT32_MAX ? static_cast<int32_t>(info->rate) : 0;
}

int64_t OggDecoder::TotalSamples() const {
    if (!m_state->open) return kOggErrorNotOpen;
    return ov_pcm_total(&m_state->file, -1);
}

long OggDecoder::Read(uint8_t* buffer, int length, int* link) {
    if (!m_state->open) return kOggErrorNotOpen;
    if (!buffer || length <= 0) return 0;
    int bitstream = 0;
    const long n = ov_read(&m_state->file, reinterpret_cast<char*>(buffer), length, &bitstream);
    if (link) *link = bitstream;
    return n;
}

int OggDecoder::RawSeek(int64_t byte) {
    return m_state->open ? ov_raw_seek(&m_state->file, byte) : kOggErrorNotOpen;
}
int OggDecoder::PcmSeek(int64_t sample) {
    return m_state->open ? ov_pcm_seek(&m_state->file, sample) : kOggErrorNotOpen;
}
int OggDecoder::TimeSeek(int64_t milliseconds) {
    return m_state->open ? ov_time_seek(&m_state->file, milliseconds) : kOggErrorNotOpen;
}
int64_t OggDecoder::PcmTell() const {
    return m_state->open ? ov_pcm_tell(&m_state->file) : kOggErrorNotOpen;
}

bool Ogg_DecodeAll(const uint8_t* data, size_t size, OggPcm* out, std::string* error) {
    *out = OggPcm{};
    OggDecoder decoder;
    const int opened = decoder.Open(data, size);
    if (opened != 0) {
        if (error) *error = "error " + std::to_string(opened) + " opening ogg stream";
        return false;
    }
    const int32_t channels = decoder.Channels();
    const int32_t rate = decoder.SampleRate();
    if (channels <= 0 || rate <= 0) {
        if (error) *error = "ogg stream has no channels or no sample rate";
        return false;
    }
    const int64_t total = decoder.TotalSamples();
    if (total < 0) {
        if (error) *error = "error " + std::to_string(total) + " reading the ogg stream's length";
        return false;
    }
    // One buffer holds the whole sound and its byte size must fit a signed 32-bit count.
    const int64_t bytesPerFrame = int64_t{2} * channels;
    if (total > INT32_MAX / bytesPerFrame) {
        if (error) *error = "ogg stream too long to decode whole (" + std::to_string(total) + " samples)";
        return false;
    }
    out->channels = channels;
    out->sampleRate = rate;
    out->expectedFrames = total;
    const int64_t wantBytes = total * bytesPerFrame;

    // The decoder writes host-order 16-bit samples straight into the vector (little-endian hosts only). The
    // vector is sized ahead and read into in place, so each sample is cleared once, not once per read. The
    // total comes from the file: memory starts at what a plausible compression ratio gives and grows with
    // what actually decodes, not with what the file claims.
    static_assert(std::endian::native == std::endian::little);
    constexpr int64_t kChunk = 65536;
    const int64_t plausible = std::max<int64_t>(int64_t{1} << 20, static_cast<int64_t>(size) * 32);
    std::vector<int16_t>& samples = out->samples;
    samples.resize(static_cast<size_t>(std::min(wantBytes, plausible) / 2));
    int64_t decoded = 0;
    while (decoded < wantBytes) {
        int64_t room = static_cast<int64_t>(samples.size()) * 2 - decoded;
        if (room < kChunk && room < wantBytes - decoded) {
            const int64_t grown =
                std::min(wantBytes, std::max(static_cast<int64_t>(samples.size()) * 4, decoded + kChunk));
            samples.resize(static_cast<size_t>(grown / 2));
            room = grown - decoded;
        }
        const int ask = static_cast<int>(std::min({kChunk, room, wantBytes - decoded}));
        int link = 0;
        const long n = decoder.Read(reinterpret_cast<uint8_t*>(samples.data()) + decoded, ask, &link);
        if (n < 0) {
            out->readError = static_cast<int>(n);
            break;
        }
        if (n == 0) break;
        if (decoder.LinkChannels(link) != channels) break;  // another layout: not part of this sound
        decoded += n;
    }
    samples.resize(static_cast<size_t>(decoded / 2));
    // Keep whole frames only.
    out->samples.resize(out->samples.size() - out->samples.size() % static_cast<size_t>(channels));
    return true;
}
