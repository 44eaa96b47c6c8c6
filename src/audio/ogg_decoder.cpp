#include "audio/ogg_decoder.h"

#include <tremor/ivorbisfile.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#include "platform/little_endian.h"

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

// An open file seen up to `end`: the decoder's end of the data.
struct FileView {
    FILE* file = nullptr;
    int64_t end = 0;
};

size_t FileRead(void* destination, size_t size, size_t count, void* source) {
    auto* view = static_cast<FileView*>(source);
    const int64_t at = ftello(view->file);
    if (at < 0 || at >= view->end || size == 0) return 0;
    const auto left = static_cast<uint64_t>(view->end - at);
    const uint64_t wanted = count > UINT64_MAX / size ? UINT64_MAX : static_cast<uint64_t>(size) * count;
    return fread(destination, 1, static_cast<size_t>(std::min(left, wanted)), view->file);
}
int FileSeek(void* source, ogg_int64_t offset, int whence) {
    auto* view = static_cast<FileView*>(source);
    int64_t base;
    switch (whence) {
        case SEEK_SET: base = 0; break;
        case SEEK_CUR: base = ftello(view->file); break;
        case SEEK_END: base = view->end; break;
        default: return -1;
    }
    if (base < 0 || offset < -base || offset > view->end - base) return -1;
    return fseeko(view->file, static_cast<off_t>(base + offset), SEEK_SET);
}
int FileClose(void* source) { return fclose(static_cast<FileView*>(source)->file); }
long FileTell(void* source) { return static_cast<long>(ftello(static_cast<FileView*>(source)->file)); }

const ov_callbacks kFileCallbacks = {FileRead, FileSeek, FileClose, FileTell};

// Reads up to n bytes at a byte offset of the data; the count read.
using ReadAt = size_t (*)(const void* source, int64_t at, uint8_t* out, size_t n);

size_t MemoryReadAt(const void* source, int64_t at, uint8_t* out, size_t n) {
    const auto* stream = static_cast<const OggMemoryStream*>(source);
    if (at < 0 || at >= stream->size) return 0;
    const size_t count = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(n), stream->size - at));
    memcpy(out, stream->data + at, count);
    return count;
}

size_t FileReadAt(const void* source, int64_t at, uint8_t* out, size_t n) {
    FILE* file = static_cast<const FileView*>(source)->file;
    if (fseeko(file, static_cast<off_t>(at), SEEK_SET) != 0) return 0;
    return fread(out, 1, n, file);
}

uint32_t PageCrc(const uint8_t* page, size_t size) {
    static const auto kTable = [] {
        std::array<uint32_t, 256> table{};
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t r = i << 24;
            for (int k = 0; k < 8; ++k) r = r & 0x80000000u ? (r << 1) ^ 0x04c11db7u : r << 1;
            table[i] = r;
        }
        return table;
    }();
    uint32_t crc = 0;
    for (size_t i = 0; i < size; ++i) {
        const uint8_t byte = i >= 22 && i < 26 ? 0 : page[i];  // the checksum field counts as zeros
        crc = (crc << 8) ^ kTable[((crc >> 24) & 0xff) ^ byte];
    }
    return crc;
}

// The next capture pattern at or after `from`; -1 when there is none before `size`.
int64_t NextCapture(const void* source, ReadAt read, int64_t from, int64_t size) {
    uint8_t chunk[4096];
    for (; from < size; from += sizeof chunk - 3) {
        const size_t n = read(source, from, chunk, sizeof chunk);
        if (n < 4) break;
        for (size_t i = 0; i + 4 <= n; ++i) {
            if (memcmp(chunk + i, "OggS", 4) == 0) return from + static_cast<int64_t>(i);
        }
    }
    return -1;
}

// Where a second stream chained after the first begins: the first page whose serial number none of the
// leading stream-start pages had. `size` when the data holds one stream.
//
// The decoder library walks a chain of streams when it opens one, and when that walk fails on a damaged
// or cut later stream it loses the list it made on the way: every failed open leaks. Opened only up to
// the second stream, the data never takes that walk; the first stream of a chain is what plays. The pages
// are taken as the library's page reader takes them: a page whose checksum fails is no page, and the
// search for the next one starts at its second byte, so a damaged page's length never hides the pages
// inside it (nor does a damaged stream-start page count).
int64_t FirstStreamEnd(const void* source, ReadAt read, int64_t size) {
    constexpr size_t kHeader = 27;
    std::vector<uint32_t> serials;
    bool leading = true;
    std::vector<uint8_t> page(kHeader + 255 + 255 * 255);
    int64_t at = 0;
    while (at + static_cast<int64_t>(kHeader) <= size) {
        if (read(source, at, page.data(), kHeader) < kHeader) break;
        if (memcmp(page.data(), "OggS", 4) != 0) {
            at = NextCapture(source, read, at + 1, size);
            if (at < 0) break;
            continue;
        }
        const size_t segments = page[26];
        if (read(source, at + static_cast<int64_t>(kHeader), page.data() + kHeader, segments) < segments) break;
        size_t body = 0;
        for (size_t i = 0; i < segments; ++i) body += page[kHeader + i];
        const size_t length = kHeader + segments + body;
        if (read(source, at + static_cast<int64_t>(kHeader + segments), page.data() + kHeader + segments, body) < body)
            break;  // a page cut by the end of the data: the library never sees it whole either
        if (PageCrc(page.data(), length) != LE_ReadU32(page.data() + 22)) {
            at = NextCapture(source, read, at + 1, size);
            if (at < 0) break;
            continue;
        }
        const uint32_t serial = LE_ReadU32(page.data() + 14);
        const bool known = std::find(serials.begin(), serials.end(), serial) != serials.end();
        const bool streamStart = (page[5] & 2) != 0;
        if (leading && streamStart) {
            if (!known) serials.push_back(serial);
        } else {
            leading = false;
            if (!known) return at;
        }
        at += static_cast<int64_t>(length);
    }
    return size;
}

}  // namespace

struct OggDecoder::State {
    OggVorbis_File file{};
    OggMemoryStream stream;
    FileView view;
    bool open = false;

    // Whatever a failed open left in the file record goes; the data source stays the caller's.
    void ClearFailed() {
        file.datasource = nullptr;
        ov_clear(&file);
        file = OggVorbis_File{};
    }
};

OggDecoder::OggDecoder() : m_state(std::make_unique<State>()) {}
OggDecoder::~OggDecoder() { Close(); }

int OggDecoder::Open(const uint8_t* data, size_t size) {
    Close();
    if (!data || size == 0 || size > static_cast<size_t>(INT64_MAX)) return OV_EINVAL;
    m_state->stream = OggMemoryStream{data, static_cast<int64_t>(size), 0};
    m_state->stream.size = FirstStreamEnd(&m_state->stream, MemoryReadAt, m_state->stream.size);
    m_state->file = OggVorbis_File{};
    const int result = ov_open_callbacks(&m_state->stream, &m_state->file, nullptr, 0, kMemoryCallbacks);
    if (result != 0) {
        m_state->ClearFailed();
        return result < 0 ? result : OV_EINVAL;
    }
    m_state->open = true;
    return 0;
}

int OggDecoder::OpenFile(FILE* file) {
    Close();
    if (!file) return OV_EINVAL;
    if (fseeko(file, 0, SEEK_END) != 0) return OV_EREAD;
    const int64_t size = ftello(file);
    if (size < 0) return OV_EREAD;
    m_state->view = FileView{file, size};
    m_state->view.end = FirstStreamEnd(&m_state->view, FileReadAt, size);
    if (fseeko(file, 0, SEEK_SET) != 0) return OV_EREAD;
    m_state->file = OggVorbis_File{};
    const int result = ov_open_callbacks(&m_state->view, &m_state->file, nullptr, 0, kFileCallbacks);
    if (result != 0) {
        m_state->ClearFailed();
        return result < 0 ? result : OV_EINVAL;
    }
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
