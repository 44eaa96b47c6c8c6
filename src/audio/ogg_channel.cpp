// Decoding channels and the worker loop of the Ogg streaming threads and sync groups.
#include "audio/ogg_channel.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <system_error>

#include "audio/sound.h"
#include "audio/startup.h"
#include "port/audio_al.h"

// Formats into a local line before taking the lock, which is then held only for the append. One
// message is cut at 255 characters.
void OggLog::Add(const char* format, ...) {
    char line[256];
    va_list args;
    va_start(args, format);
    vsnprintf(line, sizeof line, format, args);
    va_end(args);
    std::lock_guard<std::mutex> guard(m_lock);
    // One byte is kept for the terminator: with 2040 characters stored, 7 more fit.
    const size_t room = sizeof m_text - 1 - m_length;
    const size_t n = std::min(room, strlen(line));
    memcpy(m_text + m_length, line, n);
    m_length += n;
    m_text[m_length] = '\0';
}

// Copies and empties under one lock, so a message added meanwhile is neither lost nor taken twice.
bool OggLog::Take(std::string* out) {
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_length == 0) return false;
    out->assign(m_text, m_length);
    m_length = 0;
    m_text[0] = '\0';
    return true;
}

int32_t Ogg_SecondsToMs(float seconds) {
    if (!(seconds > 0.0f)) return 0;
    const double ms = static_cast<double>(seconds) * 1000.0;
    // The limit is tested before the cast, as converting a double beyond the int32_t range is
    // undefined. Fractions are dropped: 0.0019 s gives 1, while 3000000 s is held at 2147483647.
    return ms >= INT32_MAX ? INT32_MAX : static_cast<int32_t>(ms);
}

bool OggOrigin_FromSound(OggOrigin* origin, AudioSound* sound) {
    *origin = OggOrigin{};
    // Set before the checks, so the origin names its sound even when false is returned.
    origin->sound = sound;
    if (!sound) return false;
    if (sound->streamed) {
        if (!sound->path) return false;
        origin->fromFile = true;
        origin->path = sound->path;
        return true;
    }
    if (!sound->oggData || sound->oggSize <= 0) return false;
    // Only the pointer is taken, unlike the path above, which is copied into the origin's own
    // string.
    origin->data = sound->oggData;
    origin->size = static_cast<size_t>(sound->oggSize);
    return true;
}

bool OggChannel::Init(uint32_t alSource, int32_t index, bool makeBuffers, OggLog& log) {
    source = alSource;
    sourceIndex = index;
    // One allocation of 131072 bytes; the second half starts at byte 65536.
    block = std::make_unique<uint8_t[]>(2 * kOggHalfBytes);
    half[0] = block.get();
    half[1] = block.get() + kOggHalfBytes;
    if (!makeBuffers) return true;
    Audio_CheckError("SOggChannel before alGenBuffers");
    if (!AlBuffer_Create(2, alBuffers)) {
        log.Add("Error creating the buffers of ogg channel %d\n", index);
        return false;
    }
    Audio_CheckError("SOggChannel alGenBuffers");
    buffersMade = true;
    return true;
}

void OggChannel::Free() {
    decoder.Close();
    // Depends on the flag, which Init sets only after both buffers exist; clearing it keeps a
    // second call from deleting them again.
    if (buffersMade) AlBuffer_Delete(2, alBuffers);
    buffersMade = false;
    block.reset();
    half[0] = half[1] = nullptr;
}

bool OggChannel::Open(OggLog& log) {
    int result;
    if (origin.fromFile) {
        FILE* file = fopen(origin.path.c_str(), "rb");
        if (!file) {
            log.Add("Could not open Ogg file %s\n", origin.path.c_str());
            return false;
        }
        result = decoder.OpenFile(file);
        if (result != 0) {
            // The file is closed here only when the open failed; after a success the decoder goes
            // on reading from it.
            fclose(file);
            log.Add("ov_open error %d\n", result);
            return false;
        }
    } else {
        result = decoder.Open(origin.data, origin.size);
        if (result != 0) {
            log.Add("ov_open_callbacks error %d\n", result);
            return false;
        }
    }
    channels = decoder.Channels();
    rate = decoder.SampleRate();
    if (channels <= 0 || rate <= 0) {
        // The stream did open but its layout is unusable, so it is closed to keep a false result
        // from leaving it open.
        decoder.Close();
        log.Add("ov_open error %d\n", kOggErrorNotOpen);
        return false;
    }
    return true;
}

int32_t OggChannel::Decode(bool loop, int32_t limit, OggLog& log) {
    uint8_t* out = half[nextHalf];
    int32_t got = 0;
    // A looping stream that yields nothing right after going back to its start has no samples at all:
    // stop there instead of seeking forever.
    bool rewound = false;
    while (got < limit) {
        const long n = decoder.Read(out + got, limit - got);
        if (n < 0) {
            log.Add("ov_read error: %d\n", static_cast<int>(n));
            // A read error discards what this call had decoded, whereas a failed seek below keeps
            // it.
            return 0;
        }
        if (n == 0) {
            if (!loop || rewound) break;
            const int seek = decoder.RawSeek(0);
            if (seek != 0) {
                log.Add("ov_raw_seek error %d\n", seek);
                break;
            }
            rewound = true;
            continue;
        }
        rewound = false;
        got += static_cast<int32_t>(n);
    }
    return got;
}

int32_t OggChannel::Fill(uint32_t buffer, bool loop, OggLog& log) {
    // Rounded down to whole 16-bit frames: 4099 bytes of stereo become 4096. A result of 0 means
    // the buffer received nothing, though the half is flipped all the same.
    const int32_t got = Decode(loop, kOggHalfBytes, log);
    // Keep whole frames: a chained stream may change its layout mid-way.
    const int32_t frame = channels == 1 ? 2 : 4;
    const int32_t bytes = got - got % frame;
    if (bytes > 0) AlBuffer_Data(buffer, channels == 1 ? AlFormat::kMono16 : AlFormat::kStereo16, half[nextHalf], bytes, rate);
    nextHalf ^= 1;
    return bytes;
}

namespace {
std::atomic<bool> g_suspendFlag{false};
}

bool OggWorker_SuspendFlag() { return g_suspendFlag.load(); }
void OggWorker_SetSuspendFlag(bool on) { g_suspendFlag.store(on); }

bool OggWorker::Launch(int* error) {
    {
        // Clears what an earlier run left behind, before the thread exists; an old quit flag would
        // end the new loop at once.
        std::lock_guard<std::mutex> guard(lock);
        m_quit = false;
        m_exited = false;
    }
    try {
        m_thread = std::thread([this] { Run(); });
    } catch (const std::system_error& e) {
        if (error) *error = e.code().value();
        return false;
    }
    return true;
}

// The lock is released before the join, because Run needs it to see the flag and to leave.
void OggWorker::Quit() {
    {
        std::lock_guard<std::mutex> guard(lock);
        m_quit = true;
    }
    m_wake.notify_all();
    if (m_thread.joinable()) m_thread.join();
}

void OggWorker::Flush() {
    std::unique_lock<std::mutex> guard(lock);
    if (!m_thread.joinable() || m_exited) return;
    // Two passes, because one may be under way that read its commands before the caller posted: at
    // count 10, the pass ending as 11 may have missed them, but the one ending as 12 cannot.
    // Suspended rounds count too.
    const uint64_t target = m_passes + 2;
    // The larger target wins, so one waiting caller cannot lower another's.
    m_hurry = std::max(m_hurry, target);
    m_wake.notify_all();
    m_wake.wait(guard, [&] { return m_passes >= target || m_exited; });
}

bool OggWorker::SuspendedAck() {
    std::lock_guard<std::mutex> guard(lock);
    return m_suspendedAck;
}

void OggWorker::Run() {
    using Clock = std::chrono::steady_clock;
    for (;;) {
        const Clock::time_point begin = Clock::now();
        const bool suspended = OggWorker_SuspendFlag();
        {
            std::lock_guard<std::mutex> guard(lock);
            // Stored before any work, so a true value means the earlier pass has ended and this
            // round does none.
            m_suspendedAck = suspended;
            if (m_quit) break;
        }
        if (!suspended) Pass();
        std::unique_lock<std::mutex> guard(lock);
        ++m_passes;
        m_wake.notify_all();
        if (m_passes >= m_hurry && !m_quit) {
            // The period counts from the start of the round: 5 ms of work leaves 11 ms of sleep,
            // and 20 ms leaves none. The condition filters out wake-ups meant for Flush, which
            // shares this variable.
            m_wake.wait_until(guard, begin + std::chrono::milliseconds(16),
                              [&] { return m_quit || m_passes < m_hurry; });
        }
    }
    // Runs without the lock held and before m_exited is set, so a Flush released by that flag
    // returns after the cleanup.
    Finish();
    std::lock_guard<std::mutex> guard(lock);
    m_exited = true;
    m_wake.notify_all();
}
