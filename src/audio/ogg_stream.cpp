// Ogg Vorbis playback: whole-sound decoding into one buffer, the sound information, and streaming on four
// worker threads that keep two 64 KB buffers queued on each playing source.
#include "audio/ogg_stream.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "audio/audio_state.h"
#include "audio/ogg_channel.h"
#include "audio/startup.h"
#include "audio/sync_group.h"
#include "platform/console.h"
#include "platform/sandbox.h"
#include "port/audio_al.h"
#include "port/audio_device.h"

namespace {

constexpr int32_t kThreads = 4;

const char* NameOf(const AudioSound* sound) { return sound && sound->fileName ? sound->fileName : ""; }

// One streaming thread and the channels of the sources it serves (thread t: sources t, t+4, t+8, ...).
class OggThread final : public OggWorker {
public:
    int32_t index = 0;
    std::vector<std::unique_ptr<OggChannel>> channels;  // fixed once the thread starts
    OggLog log;

    ~OggThread() override {
        Quit();
        for (auto& channel : channels) channel->Free();
    }

    void Deactivate(OggChannel& ch) {
        std::lock_guard<std::mutex> guard(lock);
        ch.active = false;
    }

protected:
    void Pass() override {
        {
            std::lock_guard<std::mutex> guard(lock);
            for (auto& ch : channels) {
                ch->snapshot = ch->command;
                if (ch->command & kOggCommandPlay) ch->takenOrigin = ch->commandOrigin;
                ch->startMs = Ogg_SecondsToMs(ch->startSeconds);
                ch->applying = (ch->command & (kOggCommandPlay | kOggCommandSeek)) != 0;
                ch->command = 0;
            }
        }
        for (auto& owned : channels) {
            OggChannel& ch = *owned;
            const uint8_t c = ch.snapshot;
            if (c == 0 && ch.state == 0) continue;
            if ((c & (kOggCommandPlay | kOggCommandStop)) && ch.state != 0) Stop(ch);
            // A stop that discards a pending play ends the channel too, so its voice is released. A seek or
            // pause posted after the stop does not undo it.
            if (c & kOggCommandStop) {
                Deactivate(ch);
                continue;
            }
            if (c & kOggCommandPlay) {
                ch.origin = std::move(ch.takenOrigin);
                Start(ch, (c & kOggCommandLoop) != 0, (c & kOggCommandSeek) ? ch.startMs : 0);
            } else if (c & kOggCommandSeek) {
                Seek(ch, ch.startMs);
            }
            if (c & (kOggCommandPlay | kOggCommandSeek)) {
                std::lock_guard<std::mutex> guard(lock);
                ch.applying = false;
            }
            if (ch.state != 0) Update(ch, ch.state == 2);
            // A pause that came while the play was being started: the source is held once it runs.
            if ((c & kOggCommandPaused) && ch.state != 0 && AlSource_GetState(ch.source) == AlSourceState::kPlaying)
                AlSource_Pause(ch.source);
        }
    }

    void Finish() override {
        for (auto& ch : channels) {
            if (ch->state == 0) continue;
            Stop(*ch);
            Deactivate(*ch);
        }
    }

private:
    void CheckAl(const char* text) {
        const char* description = "";
        const int32_t error = AudioDevice_TakeError(&description);
        if (error != 0) log.Add(text, error);
    }

    void QueueFirst(OggChannel& ch, bool loop) {
        ch.nextHalf = 0;
        if (ch.Fill(ch.alBuffers[0], loop, log) <= 0) {
            Stop(ch);
            Deactivate(ch);
            return;
        }
        const int32_t count = ch.Fill(ch.alBuffers[1], loop, log) > 0 ? 2 : 1;
        AlSource_Queue(ch.source, count, ch.alBuffers);
        AlSource_Play(ch.source);
    }

    void Start(OggChannel& ch, bool loop, int32_t startMs) {
        if (!ch.buffersMade || !ch.Open(log)) return;  // stays active and silent until stopped
        ch.state = loop ? 2 : 1;
        {
            std::lock_guard<std::mutex> guard(lock);
            ch.buffersPlayed = 0;
        }
        AlSource_SetInt(ch.source, AlSourceParam::kBuffer, 0);
        CheckAl("AL Error %x detaching buffer");
        AlSource_SetInt(ch.source, AlSourceParam::kLooping, 0);
        CheckAl("AL Error %x set looping to false");
        if (startMs > 0) ch.decoder.TimeSeek(startMs);
        QueueFirst(ch, loop);
    }

    // Gives the buffers the source has played back to the decoder and queues what they got. A source that
    // ran dry before its refill (the mixer got ahead of this thread) is started again with what was queued
    // after it stopped; the channel ends only when the source has stopped with nothing left to play.
    void Update(OggChannel& ch, bool loop) {
        // A stopped source counts every buffer it holds as processed, also one queued after it ran dry: the
        // buffers it played are counted while it plays, or, once it has stopped, are those ahead of the
        // first buffer queued since.
        int32_t finished = AlSource_GetInt(ch.source, AlSourceParam::kBuffersProcessed);
        bool dry = false;
        for (int32_t i = 0;; ++i) {
            if (i == finished) {
                // It ran dry since it was last looked at: it has played all it holds.
                if (dry || AlSource_GetState(ch.source) != AlSourceState::kStopped) break;
                dry = true;
                finished += AlSource_GetInt(ch.source, AlSourceParam::kBuffersQueued);
                if (i == finished) break;
            }
            uint32_t buffer = 0;
            AlSource_Unqueue(ch.source, 1, &buffer);
            if (buffer == 0) break;
            {
                std::lock_guard<std::mutex> guard(lock);
                ++ch.buffersPlayed;
            }
            if (ch.Fill(buffer, loop, log) <= 0) {
                ch.state = 3;
                continue;
            }
            AlSource_Queue(ch.source, 1, &buffer);
            // Stopped now: it ran dry before this buffer came (playing it whole in between is taken as not
            // happening), and what is ahead of it was played.
            if (!dry && AlSource_GetState(ch.source) == AlSourceState::kStopped) {
                dry = true;
                finished = i + AlSource_GetInt(ch.source, AlSourceParam::kBuffersQueued);
            }
        }
        if (!dry) return;
        if (AlSource_GetInt(ch.source, AlSourceParam::kBuffersQueued) > 0) {
            AlSource_Play(ch.source);
        } else {
            Stop(ch);
            Deactivate(ch);
        }
    }

    void Seek(OggChannel& ch, int32_t ms) {
        if (ch.state == 0) return;
        const bool paused = AlSource_GetState(ch.source) == AlSourceState::kPaused;
        AlSource_Stop(ch.source);
        AlSource_UnqueueAll(ch.source);
        {
            std::lock_guard<std::mutex> guard(lock);
            ch.buffersPlayed = 0;
        }
        ch.decoder.TimeSeek(ms);
        // A stream that had reached its end plays on from the new position.
        if (ch.state == 3) ch.state = 1;
        QueueFirst(ch, ch.state == 2);
        if (ch.state == 0) return;
        AlSource_SetInt(ch.source, AlSourceParam::kSampleOffset, 0);
        if (paused) AlSource_Pause(ch.source);
    }

    void Stop(OggChannel& ch) {
        if (ch.state == 0) return;
        AlSource_Stop(ch.source);
        AlSource_UnqueueAll(ch.source);
        ch.decoder.Close();
        ch.state = 0;
        std::lock_guard<std::mutex> guard(lock);
        ch.buffersPlayed = 0;
    }
};

}  // namespace

struct OggEngine {
    std::unique_ptr<OggThread> threads[kThreads];
};

namespace {

OggEngine* Engine() {
    if (!g_Audio.ogg.engine) g_Audio.ogg.engine = new OggEngine;
    return g_Audio.ogg.engine;
}

// The sources raised to a multiple of the thread count.
int32_t ChannelTotal() {
    const int32_t sources = std::max(g_Audio.sourceCount, 0);
    return (sources + kThreads - 1) / kThreads * kThreads;
}

// The started thread of a source, or null.
OggThread* ThreadOf(int32_t sourceIndex) {
    if (sourceIndex < 0 || !g_Audio.ogg.engine) return nullptr;
    OggThread* thread = g_Audio.ogg.engine->threads[sourceIndex % kThreads].get();
    if (!thread || static_cast<size_t>(sourceIndex / kThreads) >= thread->channels.size()) return nullptr;
    return thread;
}

OggChannel* ChannelOf(int32_t sourceIndex) {
    OggThread* thread = ThreadOf(sourceIndex);
    return thread ? thread->channels[static_cast<size_t>(sourceIndex / kThreads)].get() : nullptr;
}

// Starts the thread record of a source when it is not running; null when it cannot be started.
OggThread* StartThread(int32_t sourceIndex) {
    if (OggThread* running = ThreadOf(sourceIndex)) return running;
    const int32_t t = sourceIndex % kThreads;
    auto thread = std::make_unique<OggThread>();
    thread->index = t;
    const int32_t perThread = ChannelTotal() / kThreads;
    for (int32_t i = 0; i < perThread; ++i) {
        const int32_t source = t + kThreads * i;
        auto channel = std::make_unique<OggChannel>();
        // Channels past the last source (a count that is not a multiple of four) have none.
        if (source < g_Audio.sourceCount && g_Audio.sources) channel->Init(g_Audio.sources[source], source, true, thread->log);
        else channel->Init(0, source, false, thread->log);
        thread->channels.push_back(std::move(channel));
    }
    int error = 0;
    if (static_cast<size_t>(sourceIndex / kThreads) >= thread->channels.size() || !thread->Launch(&error)) {
        DebugConsole->Output("Error %d creating ogg thread\n", error);
        return nullptr;  // the record frees what it made
    }
    OggThread* started = thread.get();
    Engine()->threads[t] = std::move(thread);
    return started;
}

// Opens a sound's stream for reading its information; false when it cannot be opened.
bool OpenForInfo(const AudioSound* sound, OggDecoder* decoder) {
    if (sound->streamed) {
        FILE* file = sound->path ? fopen(sound->path, "rb") : nullptr;
        if (!file) return false;
        if (decoder->OpenFile(file) != 0) {
            fclose(file);
            return false;
        }
        return true;
    }
    return sound->oggData && sound->oggSize > 0 &&
           decoder->Open(sound->oggData, static_cast<size_t>(sound->oggSize)) == 0;
}

}  // namespace

uint32_t DecompressOgg(AudioSound* sound) {
    if (!sound || !sound->oggData || sound->oggSize <= 0) return 0;
    const char* name = NameOf(sound);
    DebugConsole->Output("Decoding ogg %s ...\n", name);
    OggDecoder decoder;
    int opened = decoder.Open(sound->oggData, static_cast<size_t>(sound->oggSize));
    const int32_t channels = opened == 0 ? decoder.Channels() : 0;
    const int32_t rate = opened == 0 ? decoder.SampleRate() : 0;
    // Only mono and stereo fit a 16-bit buffer format.
    if (opened == 0 && (channels < 1 || channels > 2 || rate <= 0)) opened = kOggErrorNotOpen;
    const int64_t total = opened == 0 ? decoder.TotalSamples() : 0;
    // A length the decoder could not read is an error code, never a size.
    if (opened == 0 && total < 0) opened = static_cast<int>(total);
    if (opened != 0) {
        DebugConsole->Output("Error %d opening ogg stream for %s\n", opened, name);
        return 0;
    }
    const int32_t frameBytes = channels == 1 ? 2 : 4;
    const int64_t size = total * frameBytes;
    if (size > INT32_MAX) {
        DebugConsole->Output("ERROR: failed to allocate buffer of %lld bytes for sound %s\n", static_cast<long long>(size),
                             name);
        return 0;
    }
    // The total comes from the file: the block grows with what really decodes.
    std::vector<uint8_t> data;
    data.reserve(static_cast<size_t>(std::min<int64_t>(size, int64_t{16} << 20)));
    int64_t decoded = 0;
    while (decoded < size) {
        const int32_t ask = static_cast<int32_t>(std::min<int64_t>(kOggHalfBytes, size - decoded));
        data.resize(static_cast<size_t>(decoded + ask));
        const long n = decoder.Read(data.data() + decoded, ask);
        if (n < 0) DebugConsole->Output("ov_read error: %d\n", static_cast<int>(n));
        if (n <= 0) break;
        decoded += n;
    }
    if (decoded != size)
        DebugConsole->Output("Ogg unexpected decompressed size: %d (expected: %d)\n", static_cast<int>(decoded),
                             static_cast<int>(size));
    decoded -= decoded % frameBytes;
    uint32_t buffer = 0;
    if (!AlBuffer_Create(1, &buffer)) return 0;
    AlBuffer_Data(buffer, channels == 1 ? AlFormat::kMono16 : AlFormat::kStereo16, data.data(),
                  static_cast<int32_t>(decoded), rate);
    Audio_CheckError("DecompressOgg: alBufferData");
    return buffer;
}

bool OggAudio_ResolvePath(AudioSound* sound) {
    if (!sound || !sound->fileName) return false;
    char path[kLoadSavePathSize];
    LoadSave_ResolveReadPath(path, sizeof path, sound->fileName);
    if (!path[0] || !LoadSave_PathOpens(path)) return false;
    const size_t n = strlen(path);
    char* copy = new char[n + 1];
    memcpy(copy, path, n + 1);
    delete[] sound->path;
    sound->path = copy;
    return true;
}

void OggAudio_ReadInfo(AudioSound* sound) {
    if (!sound) return;
    if (sound->streamed && !sound->path && !OggAudio_ResolvePath(sound)) {
        char path[kLoadSavePathSize] = "";
        if (sound->fileName) LoadSave_ResolveReadPath(path, sizeof path, sound->fileName);
        DebugConsole->Output("can't find file for %s at %s\n", NameOf(sound), path);
        return;
    }
    OggDecoder decoder;
    if (!OpenForInfo(sound, &decoder)) return;
    const int32_t rate = decoder.SampleRate();
    const int64_t total = decoder.TotalSamples();
    sound->sampleRate = rate;
    sound->channels = decoder.Channels();
    sound->totalSamples = total > 0 ? total : 0;
    // A total that came back as an error (or a missing rate) gives no length rather than a wrong one.
    sound->length = total > 0 && rate > 0 ? static_cast<float>(static_cast<double>(total) / rate) : 0.0f;
}

void OggAudio_Init(int32_t threads, int32_t sources) {
    g_Audio.ogg.threadCount = threads > 0 ? threads : kThreads;
    const int32_t n = std::max(sources, 0);
    g_Audio.ogg.channelTotal = (n + kThreads - 1) / kThreads * kThreads;
}

int32_t OggAudio_PlaySound(int32_t sourceIndex, AudioSound* sound, bool loop, float startSeconds, int32_t value,
                           int32_t syncGroup) {
    if (!sound) return -1;
    if (sound->streamed && !sound->path) {
        DebugConsole->Output("COggAudio::PlaySound- could not find audio file for sound %s\n", NameOf(sound));
        return -1;
    }
    if (syncGroup != -1) return SyncGroup_Add(syncGroup, sound);
    if (sourceIndex < 0 || sourceIndex >= g_Audio.sourceCount) return -1;
    OggOrigin origin;
    if (!OggOrigin_FromSound(&origin, sound)) return -1;
    OggThread* thread = StartThread(sourceIndex);
    if (!thread) return -1;
    OggChannel* ch = thread->channels[static_cast<size_t>(sourceIndex / kThreads)].get();
    std::lock_guard<std::mutex> guard(thread->lock);
    ch->command = kOggCommandPlay | (loop ? kOggCommandLoop : 0);
    if (startSeconds > 0) {
        ch->command |= kOggCommandSeek;
        ch->startSeconds = startSeconds;
    } else {
        ch->startSeconds = 0;
    }
    ch->commandOrigin = std::move(origin);
    ch->commandValue = value;
    ch->active = true;
    ch->buffersPlayed = 0;
    return sourceIndex / kThreads;
}

void OggAudio_StopChannel(int32_t sourceIndex) {
    OggThread* thread = ThreadOf(sourceIndex);
    if (!thread) return;
    std::lock_guard<std::mutex> guard(thread->lock);
    ChannelOf(sourceIndex)->command = kOggCommandStop;  // a pending play is discarded
}

void OggAudio_SeekChannel(int32_t sourceIndex, float seconds) {
    OggThread* thread = ThreadOf(sourceIndex);
    if (!thread) return;
    std::lock_guard<std::mutex> guard(thread->lock);
    OggChannel* ch = ChannelOf(sourceIndex);
    ch->command |= kOggCommandSeek;
    ch->startSeconds = seconds;
}

void OggAudio_PauseChannel(int32_t sourceIndex) {
    OggThread* thread = ThreadOf(sourceIndex);
    if (!thread) return;
    OggChannel* ch = ChannelOf(sourceIndex);
    const AlSourceState state = AlSource_GetState(ch->source);
    if (state == AlSourceState::kPlaying) {
        AlSource_Pause(ch->source);
        return;
    }
    if (state == AlSourceState::kPaused) return;
    // Not running yet: the play starts paused (also when the thread is taking it right now).
    std::lock_guard<std::mutex> guard(thread->lock);
    if (ch->active) ch->command |= kOggCommandPaused;
}

void OggAudio_ResumeChannel(int32_t sourceIndex) {
    OggThread* thread = ThreadOf(sourceIndex);
    if (!thread) return;
    OggChannel* ch = ChannelOf(sourceIndex);
    const AlSourceState state = AlSource_GetState(ch->source);
    if (state == AlSourceState::kPaused) {
        AlSource_Play(ch->source);
        return;
    }
    if (state == AlSourceState::kPlaying) return;
    std::lock_guard<std::mutex> guard(thread->lock);
    ch->command &= static_cast<uint8_t>(~kOggCommandPaused);
}

bool OggAudio_ChannelActive(int32_t sourceIndex) {
    OggThread* thread = ThreadOf(sourceIndex);
    if (!thread) return false;
    std::lock_guard<std::mutex> guard(thread->lock);
    return ChannelOf(sourceIndex)->active;
}

bool OggAudio_ChannelProgress(int32_t sourceIndex, int32_t* buffersPlayed, float* startSeconds, bool* pending) {
    OggThread* thread = ThreadOf(sourceIndex);
    if (!thread) return false;
    std::lock_guard<std::mutex> guard(thread->lock);
    const OggChannel* ch = ChannelOf(sourceIndex);
    if (buffersPlayed) *buffersPlayed = ch->buffersPlayed;
    if (startSeconds) *startSeconds = ch->startSeconds;
    if (pending) *pending = ch->applying || (ch->command & (kOggCommandPlay | kOggCommandSeek)) != 0;
    return true;
}

void OggAudio_Update() {
    if (OggEngine* engine = g_Audio.ogg.engine) {
        std::string text;
        for (auto& thread : engine->threads) {
            if (thread && thread->log.Take(&text)) DebugConsole->Output("(%d): %s", thread->index, text.c_str());
        }
    }
    SyncGroups_Tick();
}

void OggAudio_Flush() {
    if (OggEngine* engine = g_Audio.ogg.engine) {
        for (auto& thread : engine->threads)
            if (thread) thread->Flush();
    }
    SyncGroups_Flush();
}

void OggAudio_Shutdown() {
    if (OggEngine* engine = g_Audio.ogg.engine) {
        for (auto& thread : engine->threads) thread.reset();  // quits, joins and frees the channels
        delete engine;
        g_Audio.ogg.engine = nullptr;
    }
    SyncGroups_Shutdown();
    OggWorker_SetSuspendFlag(false);
}

void Audio_Suspend() {
    DebugConsole->Output("Suspending Audio...\n");
    g_Audio.ogg.suspended = true;
    OggWorker_SetSuspendFlag(true);
    if (OggEngine* engine = g_Audio.ogg.engine) {
        for (auto& thread : engine->threads) {
            if (!thread) continue;
            thread->Flush();  // a whole pass after the flag was set has seen it
            DebugConsole->Output("Ogg thread %d suspended\n", thread->index);
        }
    }
    SyncGroups_Flush();
    DebugConsole->Output("Audio Suspended\n");
}

bool Audio_Resume() {
    const bool was = g_Audio.ogg.suspended;
    g_Audio.ogg.suspended = false;
    OggWorker_SetSuspendFlag(false);
    return was;
}
