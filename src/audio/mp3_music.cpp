// Mp3 decoding through libmpg123 from memory, and the streaming music player.
#include "audio/mp3_music.h"

#include <mpg123.h>
#include <sys/types.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/memory.h"
#include "platform/sandbox.h"
#include "port/audio_al.h"
#include "port/audio_device.h"

namespace {

// Where the decoder reads: the caller's bytes and a position.
struct MemoryReader {
    const uint8_t* data = nullptr;
    size_t size = 0;
    // Never passes size: ReadMemory cuts its count to what is left and SeekMemory refuses targets
    // beyond the end, so size - position cannot wrap around.
    size_t position = 0;
};

// Read callback for libmpg123. A short count is normal near the end, and 0 means end of file: with
// 10 bytes left, a request for 4096 copies 10 and the next call returns 0.
mpg123_ssize_t ReadMemory(void* handle, void* out, size_t bytes) {
    auto* reader = static_cast<MemoryReader*>(handle);
    const size_t left = reader->size - reader->position;
    const size_t n = bytes < left ? bytes : left;
    if (n) memcpy(out, reader->data + reader->position, n);
    reader->position += n;
    return static_cast<mpg123_ssize_t>(n);
}

// Seek callback with the lseek contract: the new absolute position, or -1 with the position left
// as it was. For 1000 bytes, SEEK_END with offset -128 gives 872; a target equal to the size is
// allowed.
off_t SeekMemory(void* handle, off_t offset, int whence) {
    auto* reader = static_cast<MemoryReader*>(handle);
    off_t base = 0;
    if (whence == SEEK_CUR) base = static_cast<off_t>(reader->position);
    else if (whence == SEEK_END) base = static_cast<off_t>(reader->size);
    else if (whence != SEEK_SET) return -1;
    const off_t target = base + offset;
    if (target < 0 || static_cast<size_t>(target) > reader->size) return -1;
    reader->position = static_cast<size_t>(target);
    return target;
}

// Frames per queued buffer and the number of buffers: about 0.75 s queued at 44.1 kHz, which rides out a
// slow frame between two refills.
constexpr int32_t kBufferFrames = 8192;
constexpr int32_t kBufferCount = 4;

}  // namespace

struct Mp3Decoder {
    mpg123_handle* handle = nullptr;
    // libmpg123 holds this member's address while the stream is open, so the decoder must stay at
    // one address and not be copied.
    MemoryReader reader;
    int32_t rate = 0;
    int32_t channels = 0;
};

Mp3Decoder* Mp3Decoder_Open(const uint8_t* data, size_t size, std::string* error) {
    int code = MPG123_OK;
    mpg123_handle* handle = mpg123_new(nullptr, &code);
    if (!handle) {
        if (error) *error = mpg123_plain_strerror(code);
        return nullptr;
    }
    auto* decoder = new Mp3Decoder;
    decoder->handle = handle;
    decoder->reader = MemoryReader{data, size, 0};
    // The message is copied out before mpg123_delete, because mpg123_strerror reads it from the
    // handle.
    auto fail = [&](const char* why) {
        if (error) *error = why ? why : mpg123_strerror(handle);
        mpg123_delete(handle);
        delete decoder;
        return nullptr;
    };
    // Quiet: a damaged file is reported by our caller, not on the terminal.
    mpg123_param(handle, MPG123_ADD_FLAGS, MPG123_QUIET, 0.0);
    // Clears the accepted formats so that only the signed 16-bit ones added below remain.
    // Mp3Decoder_Read counts in int16_t samples and depends on that.
    mpg123_format_none(handle);
    const long* rates = nullptr;
    size_t rateCount = 0;
    mpg123_rates(&rates, &rateCount);
    for (size_t i = 0; i < rateCount; ++i) mpg123_format(handle, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16);
    // The cleanup callback is null because the reader is part of the decoder and goes with it.
    if (mpg123_replace_reader_handle(handle, ReadMemory, SeekMemory, nullptr) != MPG123_OK ||
        mpg123_open_handle(handle, &decoder->reader) != MPG123_OK)
        return fail(nullptr);
    long rate = 0;
    int channels = 0;
    int encoding = 0;
    if (mpg123_getformat(handle, &rate, &channels, &encoding) != MPG123_OK) return fail("no mp3 frame found");
    if (channels < 1 || channels > 2 || rate <= 0) return fail("unsupported channel layout");
    // The first frame's layout holds for the whole stream.
    mpg123_format_none(handle);
    mpg123_format(handle, rate, channels, MPG123_ENC_SIGNED_16);
    decoder->rate = static_cast<int32_t>(rate);
    decoder->channels = channels;
    return decoder;
}

// Accepts null, which lets Mp3Music_Close run on a player whose decoder was never opened. The
// bytes stay the caller's to free.
void Mp3Decoder_Close(Mp3Decoder* decoder) {
    if (!decoder) return;
    mpg123_close(decoder->handle);
    mpg123_delete(decoder->handle);
    delete decoder;
}

int32_t Mp3Decoder_Rate(const Mp3Decoder* decoder) { return decoder->rate; }
int32_t Mp3Decoder_Channels(const Mp3Decoder* decoder) { return decoder->channels; }

// Gathers bytes until the request is full or the stream gives no more, then converts them to
// frames. For stereo, 8192 frames are 32768 bytes; if only 10000 bytes come, the result is 2500.
int32_t Mp3Decoder_Read(Mp3Decoder* decoder, int16_t* out, int32_t frames) {
    const size_t frameBytes = sizeof(int16_t) * static_cast<size_t>(decoder->channels);
    const size_t wanted = frameBytes * static_cast<size_t>(frames > 0 ? frames : 0);
    size_t have = 0;
    while (have < wanted) {
        size_t done = 0;
        const int code = mpg123_read(decoder->handle, reinterpret_cast<uint8_t*>(out) + have, wanted - have, &done);
        // Counted before the code is examined, since a call that reports the end can still deliver
        // bytes.
        have += done;
        // A new-format report may carry no data, so it is simply retried; a plain OK with nothing
        // decoded ends the loop, which would otherwise spin.
        if (code == MPG123_NEW_FORMAT || (code == MPG123_OK && done > 0)) continue;
        break;  // the end, or damage: what was decoded so far is kept
    }
    return static_cast<int32_t>(have / frameBytes);
}

bool Mp3Decoder_Rewind(Mp3Decoder* decoder) { return mpg123_seek(decoder->handle, 0, SEEK_SET) >= 0; }

struct Mp3Music {
    // Must outlive the decoder, which reads from this block without owning it.
    void* file = nullptr;  // the whole file (memory-manager block); the decoder reads from it
    Mp3Decoder* decoder = nullptr;
    uint32_t source = 0;
    uint32_t buffers[kBufferCount] = {};
    // This flag and the next record how far Mp3Music_Open got, so that Mp3Music_Close releases
    // only what was made.
    bool haveSource = false;
    bool haveBuffers = false;
    bool loop = false;
    bool paused = false;
    bool finished = false;  // the decoder has nothing more to give
    std::vector<int16_t> scratch;
};

namespace {

// Decodes the next piece into the buffer (going round to the start when looping); false when the stream
// has nothing more.
bool Fill(Mp3Music* music, uint32_t buffer) {
    if (music->finished) return false;
    const int32_t channels = Mp3Decoder_Channels(music->decoder);
    music->scratch.resize(static_cast<size_t>(kBufferFrames) * static_cast<size_t>(channels));
    int32_t frames = 0;
    bool rewound = false;
    while (frames < kBufferFrames) {
        // The offset is in samples, the request in frames: with 3000 stereo frames present,
        // decoding goes on at sample 6000 and asks for 5192 more.
        const int32_t got = Mp3Decoder_Read(music->decoder, music->scratch.data() + frames * channels, kBufferFrames - frames);
        frames += got;
        // Real data allows another rewind, so a short loop may go round several times in one
        // buffer: 1000 frames take eight rewinds, and the ninth read supplies the last 192.
        if (got > 0) rewound = false;
        if (frames >= kBufferFrames) break;
        // At the end: a loop starts again (once per empty read, so an empty stream cannot spin).
        if (!music->loop || rewound || !Mp3Decoder_Rewind(music->decoder)) {
            // Frames decoded before the end are still uploaded below as a shorter buffer; later
            // calls return at the top.
            music->finished = true;
            break;
        }
        rewound = true;
    }
    // Reached when the stream ended exactly on the previous buffer's edge. The caller must then
    // leave this buffer out of the queue.
    if (frames == 0) return false;
    AlBuffer_Data(buffer, channels == 2 ? AlFormat::kStereo16 : AlFormat::kMono16, music->scratch.data(),
                  frames * channels * static_cast<int32_t>(sizeof(int16_t)), Mp3Decoder_Rate(music->decoder));
    return true;
}

}  // namespace

Mp3Music* Mp3Music_Open(const char* name, bool loop, std::string* error) {
    auto* music = new Mp3Music;
    music->loop = loop;
    // Closes a player in whatever state it has reached, so each step below must set its field or
    // flag as soon as it succeeds.
    auto fail = [&](const char* why) {
        if (error && why) *error = why;
        Mp3Music_Close(music);
        return nullptr;
    };
    char path[kLoadSavePathSize];
    // The resolved path serves only as a test here, an empty one meaning refusal; the read below
    // is given the name itself.
    LoadSave_ResolveReadPath(path, sizeof path, name ? name : "");
    if (!path[0]) return fail("the name lies outside the game's folders");
    int size = 0;
    music->file = LoadSave_ReadFileFromBundle(name, &size);
    if (!music->file) return fail("the file does not exist");
    std::string why;
    music->decoder = Mp3Decoder_Open(static_cast<const uint8_t*>(music->file), static_cast<size_t>(size), &why);
    if (!music->decoder) return fail(why.c_str());
    if (!AudioDevice_CreateSources(1, &music->source)) return fail("no source for the music");
    music->haveSource = true;
    if (!AlBuffer_Create(kBufferCount, music->buffers)) return fail("no buffers for the music");
    music->haveBuffers = true;
    // Places the source relative to the listener, so a moving listener does not change how the
    // music is heard.
    AlSource_SetInt(music->source, AlSourceParam::kSourceRelative, 1);
    // Fills the queue before playing. A short file uses fewer buffers: 10000 frames without
    // looping give one of 8192 and one of 1808, and the other two stay out of the queue.
    for (uint32_t buffer : music->buffers)
        if (Fill(music, buffer)) AlSource_Queue(music->source, 1, &buffer);
    AlSource_Play(music->source);
    return music;
}

// The order matters: OpenAL will not delete buffers still queued on a source, so the source is
// stopped and emptied first, and the decoder is closed before the file it reads from is freed.
void Mp3Music_Close(Mp3Music* music) {
    if (!music) return;
    if (music->haveSource) {
        AlSource_Stop(music->source);
        AlSource_UnqueueAll(music->source);
        AudioDevice_DeleteSources(1, &music->source);
    }
    if (music->haveBuffers) AlBuffer_Delete(kBufferCount, music->buffers);
    Mp3Decoder_Close(music->decoder);
    if (music->file) CL_FREE(music->file);
    delete music;
}

// Ignored unless playing: setting the flag on ended music would make its status "paused" and let a
// resume start the source again.
void Mp3Music_Pause(Mp3Music* music) {
    if (!music || strcmp(Mp3Music_Status(music), "playing") != 0) return;
    music->paused = true;
    AlSource_Pause(music->source);
}

void Mp3Music_Resume(Mp3Music* music) {
    // Music that is not paused is left alone, because playing an already playing OpenAL source
    // restarts it from the front of its queue.
    if (!music || !music->paused) return;
    music->paused = false;
    AlSource_Play(music->source);
}

// OpenAL rejects a negative gain, so it is raised to 0; there is no upper limit here.
void Mp3Music_SetGain(Mp3Music* music, float gain) {
    if (music) AlSource_SetFloat(music->source, AlSourceParam::kGain, gain < 0.0f ? 0.0f : gain);
}

void Mp3Music_Update(Mp3Music* music) {
    if (!music || music->paused) return;
    // Each processed buffer is taken off and queued again only if it could be refilled, so after
    // the stream's end the queue shrinks until it is empty.
    for (int32_t processed = AlSource_GetInt(music->source, AlSourceParam::kBuffersProcessed); processed > 0; --processed) {
        uint32_t buffer = 0;
        AlSource_Unqueue(music->source, 1, &buffer);
        if (Fill(music, buffer)) AlSource_Queue(music->source, 1, &buffer);
    }
    // A source that ran dry between two refills starts again on what is queued now.
    if (AlSource_GetState(music->source) != AlSourceState::kPlaying &&
        AlSource_GetInt(music->source, AlSourceParam::kBuffersQueued) > 0)
        AlSource_Play(music->source);
}

// The decoder runs ahead of the sound, so its end alone does not mean "stopped": the last queued
// buffers must play out too. A source that ran dry earlier still counts as "playing", since
// Mp3Music_Update restarts it.
const char* Mp3Music_Status(const Mp3Music* music) {
    if (!music) return "stopped";
    if (music->paused) return "paused";
    if (music->finished && AlSource_GetState(music->source) != AlSourceState::kPlaying) return "stopped";
    return "playing";
}
