// Sync groups: each group's thread decodes its stems, mixes them into 64 KB blocks and keeps two blocks
// queued on the group's own source.
#include "audio/sync_group.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "audio/audio_group.h"
#include "audio/audio_state.h"
#include "audio/chunks.h"
#include "audio/ogg_channel.h"
#include "audio/startup.h"
#include "graphics/overlay.h"
#include "platform/console.h"
#include "platform/platform_state.h"
#include "platform/state_setters.h"
#include "port/audio_al.h"
#include "port/audio_device.h"

namespace {

// Plays several Ogg stems in step by mixing them on one worker thread per group into one OpenAL
// source. The main-thread functions only leave requests, stems and gains under the group's lock;
// Pass picks them up, Start fills the first two blocks, and Refill reuses each block the source
// has played. One group position drives every stem, so a stem that was silent for a while rejoins
// at the right sample. A sound about to be freed goes through SyncGroups_ForgetSound, and its
// bytes must stay until SyncGroups_DropsPending reports false.
constexpr float kAudibleGain = 0.01f;

// One group and its thread. Fields whose names start with m_ belong to the worker and are used
// without the lock; what the main thread also needs is published in the shared fields.
class OggSyncGroup final : public OggWorker {
public:
    int32_t index = 0;
    bool loop = false;
    int32_t capacity = 0;
    // The position in this list is the stem number that SyncGroup_Add returns. Make fills it
    // before the thread starts and it is never resized, so both threads can index it.
    std::vector<std::unique_ptr<OggChannel>> channels;  // capacity of them, fixed
    OggLog log;
    uint32_t source = 0;
    bool sourceMade = false;
    uint32_t alBuffers[2] = {0, 0};
    bool buffersMade = false;
    // One allocation of two blocks, with half[0] and half[1] pointing into it. The worker mixes
    // into them in turn, and the finished block is handed to an OpenAL buffer.
    std::unique_ptr<uint8_t[]> mixBlock;
    uint8_t* half[2] = {nullptr, nullptr};

    // Shared with the main thread, under lock.
    int32_t count = 0;
    // Raised by the main thread and cleared together by Pass. Raising one twice before a pass has
    // the effect of raising it once.
    bool startRequest = false, stopRequest = false, pauseRequest = false, resumeRequest = false;
    bool playing = false;
    // Moves forward one block for each block taken off the source. Adding the source's own offset
    // into its queue gives the position being heard.
    int64_t queueStart = 0;   // group position of the first block still queued on the source
    int64_t mixed = 0;        // samples per channel mixed so far
    // Counts the times the source ran dry and had to be started again.
    int32_t fails = 0;
    int32_t rate = 0;         // of the first stem, 0 until started
    int32_t layout = 2;       // channels of the group's blocks
    // A copy of what Start learned about a stem, so that the debug view never reads a decoder the
    // worker is using.
    struct StemInfo {
        int64_t total = 0;
        int32_t channels = 0;
        int32_t rate = 0;
        int64_t totalSamples = INT64_MAX;
    };
    std::vector<StemInfo> info;

    // The thread is stopped before anything it uses goes. The source is deleted before the buffers
    // because OpenAL does not delete a buffer still attached to a source. The two flags let this
    // also clean up after a Make that failed halfway.
    ~OggSyncGroup() override {
        Quit();
        if (sourceMade) AudioDevice_DeleteSources(1, &source);
        if (buffersMade) AlBuffer_Delete(2, alBuffers);
        for (auto& ch : channels) ch->Free();
    }

    // Runs before the thread is launched, so it takes no lock. On failure it returns at once and
    // leaves what was made to the destructor.
    bool Make(OggLog& startLog) {
        channels.reserve(static_cast<size_t>(capacity));
        for (int32_t i = 0; i < capacity; ++i) {
            auto ch = std::make_unique<OggChannel>();
            ch->Init(0, -1, false, startLog);  // stems decode only: no source, no buffers of their own
            channels.push_back(std::move(ch));
        }
        info.resize(static_cast<size_t>(capacity));
        mixBlock = std::make_unique<uint8_t[]>(2 * kOggHalfBytes);
        half[0] = mixBlock.get();
        half[1] = mixBlock.get() + kOggHalfBytes;
        if (!AudioDevice_CreateSources(1, &source)) return false;
        sourceMade = true;
        // The source is muted until Start has queued real blocks and raises its gain to 1.
        AlSource_SetFloat(source, AlSourceParam::kGain, 0.0f);
        if (!AlBuffer_Create(2, alBuffers)) return false;
        buffersMade = true;
        return true;
    }


protected:
    // One round of the worker: take the requests, drop stems, start, stop, refill, then pause or
    // resume. The lock covers only the copying, so the main thread does not wait while stems are
    // decoded.
    void Pass() override {
        bool start, stop, pause, resume;
        bool anyDrop = false;
        {
            std::lock_guard<std::mutex> guard(lock);
            start = startRequest;
            stop = stopRequest;
            pause = pauseRequest;
            resume = resumeRequest;
            // Cleared under the same lock that read them, so a request raised later in this pass
            // is kept for the next one.
            startRequest = stopRequest = pauseRequest = resumeRequest = false;
            for (auto& ch : channels) {
                ch->snapshot = ch->command;
                // The worker opens stems from its own copy. The commandOrigin stays in place
                // because the gain updates and SyncGroups_ForgetSound look the sound up there.
                if (ch->command & kOggCommandPlay) ch->origin = ch->commandOrigin;
                ch->startMs = Ogg_SecondsToMs(ch->startSeconds);
                ch->command = 0;
                // Fixed for the whole pass, so a gain change by the main thread takes effect at
                // the next pass and not in the middle of a block.
                ch->liveGain = ch->targetGain;
                anyDrop = anyDrop || ch->dropRequest;
            }
        }
        // Done before Start so that a stem whose sound is going away is not opened again.
        if (anyDrop) DropStems();
        if (start) Start();
        if (stop) {
            // With no stems left to mix, the check below does not take the stopped source for one
            // that ran dry. The decoders stay open until the next Start or the end of the thread.
            m_n = 0;
            m_ending = false;
            std::lock_guard<std::mutex> guard(lock);
            // Stopping comes first because OpenAL only gives back buffers that count as processed,
            // which stopping makes true of the whole queue.
            AlSource_Stop(source);
            AlSource_UnqueueAll(source);
            queueStart = m_mixed;
        }
        const AlSourceState state = AlSource_GetState(source);
        // A stopped source with stems left has run dry or reached its end, and Refill tells which.
        // A paused source is left alone, so its queue and position stay as they are.
        if (state == AlSourceState::kPlaying || (m_n > 0 && state == AlSourceState::kStopped)) Refill();
        if (pause && AlSource_GetState(source) == AlSourceState::kPlaying) AlSource_Pause(source);
        if (resume && AlSource_GetState(source) == AlSourceState::kPaused) AlSource_Play(source);
    }

    void Finish() override {
        AlSource_Stop(source);
        for (auto& ch : channels) {
            if (ch->state == 0) continue;
            Close(*ch);
        }
    }

private:
    // Frames of 16-bit samples in one 64 KB block: 65536 / (2 * 2) = 16384 for stereo and 32768
    // for mono.
    int32_t SamplesPerBlock() const { return kOggHalfBytes / (m_layout * 2); }
    static float Gain(const OggChannel& ch) { return ch.liveGain; }

    // Takes the lock itself for the shared fields, so a caller must not already hold it.
    void Close(OggChannel& ch) {
        ch.decoder.Close();
        ch.state = 0;
        std::lock_guard<std::mutex> guard(lock);
        ch.buffersPlayed = 0;
        ch.active = false;
    }

    // Closes every stem whose sound went and forgets where its bytes were; then the main thread may free them.
    void DropStems() {
        for (auto& owned : channels) {
            OggChannel& ch = *owned;
            {
                // Held only for the test, because Close below takes the same lock.
                std::lock_guard<std::mutex> guard(lock);
                if (!ch.dropRequest) continue;
            }
            if (ch.state != 0) Close(ch);
            ch.decoder.Close();
            ch.origin = OggOrigin{};
            std::lock_guard<std::mutex> guard(lock);
            // Cleared last: SyncGroups_DropsPending watches this flag, and once it is false the
            // worker no longer holds the sound's bytes.
            ch.dropRequest = false;
        }
    }

    // Decodes one block of a stem and mixes it into the current half: the bytes decoded. A stem with more
    // channels than the group's blocks (a stereo stem in a mono group) holds only part of a block in its
    // half at a time, so it is decoded and mixed in pieces until the block is full; the gain ramps across
    // the whole block.
    int32_t DecodeChannel(OggChannel& ch) {
        const int32_t frameBytes = ch.channels * 2;
        const int32_t blockFrames = SamplesPerBlock();
        // A stereo stem in a mono group has 4-byte frames, so a piece holds 16384 of the 32768
        // frames needed and two pieces are decoded. A mono stem in a stereo group needs 16384
        // frames and a piece could hold 32768, so one is enough.
        const int32_t pieceFrames = kOggHalfBytes / frameBytes;
        const bool whole = pieceFrames >= blockFrames;
        const float gain = Gain(ch);
        auto* out = reinterpret_cast<int16_t*>(half[m_current]);
        int32_t done = 0, bytes = 0;
        while (done < blockFrames) {
            const int32_t want = std::min(pieceFrames, blockFrames - done);
            const int32_t got = ch.Decode(ch.state == 2, want * frameBytes, log);
            const int32_t frames = got / frameBytes;
            if (frames <= 0) break;
            // Each piece covers its share of the ramp. Going from gain 0 to 1 in two equal pieces,
            // the first runs from 0 to 0.5 and the second from 0.5 to 1.
            const float from = whole ? ch.mixGain : ch.mixGain + (gain - ch.mixGain) * done / blockFrames;
            const float to = whole ? gain : ch.mixGain + (gain - ch.mixGain) * (done + frames) / blockFrames;
            SyncGroup_MixInto(out + static_cast<ptrdiff_t>(done) * m_layout, m_layout,
                              reinterpret_cast<const int16_t*>(ch.half[ch.nextHalf]), ch.channels, frames, from, to);
            done += frames;
            bytes += got;
            if (frames < want) break;  // the stream's data ended
        }
        // The next block's ramp starts where this one ended, which avoids a jump in volume between
        // blocks.
        ch.mixGain = gain;
        // Zero means that nothing could be decoded, and the callers then close the stem.
        return bytes;
    }

    void Start() {
        {
            // The queue and its position change together.
            std::lock_guard<std::mutex> guard(lock);
            AlSource_Stop(source);
            AlSource_UnqueueAll(source);
            queueStart = 0;
            mixed = 0;
        }
        // Stems are added onto what the block already holds, so it has to start silent.
        memset(mixBlock.get(), 0, 2 * kOggHalfBytes);
        m_mixed = 0;
        m_ending = false;
        // One past the highest slot with a sound, not the number of sounds: with slots 0 and 2
        // filled it becomes 3, and the empty slot 1 is skipped by its state.
        m_n = 0;
        for (int32_t i = 0; i < capacity; ++i)
            if (channels[static_cast<size_t>(i)]->origin.sound) m_n = i + 1;
        m_current = 0;
        // Open every stem; the first that opens gives the group its layout and rate.
        const OggChannel* first = nullptr;
        for (int32_t i = 0; i < m_n; ++i) {
            OggChannel& ch = *channels[static_cast<size_t>(i)];
            // The first block starts at the stem's present gain, with no ramp from an older one.
            ch.mixGain = Gain(ch);
            if (ch.state != 0) Close(ch);
            if (!ch.origin.sound || !ch.Open(log)) {
                // Called for a stem that never opened too, since this clears the active flag set
                // when it was added.
                Close(ch);
                continue;
            }
            ch.state = loop ? 2 : 1;
            ch.nextHalf = 0;
            const int64_t total = ch.decoder.TotalSamples();
            // A length that came back as an error never wraps the position.
            ch.totalSamples = total > 0 ? total : INT64_MAX;
            {
                std::lock_guard<std::mutex> guard(lock);
                ch.active = true;
                ch.buffersPlayed = 0;
                info[static_cast<size_t>(i)] = StemInfo{total, ch.channels, ch.rate, ch.totalSamples};
            }
            if (!first) first = &ch;
        }
        // With no stem open there is no layout or rate to play with, so the group ends here and
        // the playing flag raised by the main thread is taken back.
        if (!first) {
            if (m_n > 0) log.Add("Sync group %d: no stem could be opened\n", index);
            m_n = 0;
            std::lock_guard<std::mutex> guard(lock);
            playing = false;
            return;
        }
        // Taken from the first stem that opened, which need not be slot 0. More than two channels
        // are reduced to two.
        m_layout = std::min(first->channels, 2);
        m_rate = first->rate;
        {
            std::lock_guard<std::mutex> guard(lock);
            layout = m_layout;
            rate = m_rate;
        }
        for (int32_t i = 0; i < m_n; ++i) {
            OggChannel& ch = *channels[static_cast<size_t>(i)];
            if (ch.state == 0 || ch.mixGain < kAudibleGain) continue;  // silent stems stay open, undecoded
            // Counted before decoding, so that when the decode gives nothing, Close sets the count
            // back to 0.
            CountBlock(ch);
            if (DecodeChannel(ch) <= 0) Close(ch);
        }
        const AlFormat format = m_layout == 1 ? AlFormat::kMono16 : AlFormat::kStereo16;
        AlBuffer_Data(alBuffers[0], format, half[0], kOggHalfBytes, m_rate);
        m_current = 1;
        // MixChannels takes its stem positions from m_mixed, so the first block must be counted
        // before the second is mixed.
        m_mixed += SamplesPerBlock();
        MixChannels();
        AlBuffer_Data(alBuffers[1], format, half[1], kOggHalfBytes, m_rate);
        m_mixed += SamplesPerBlock();
        // The main thread sees the filled queue and the new mixed position together.
        std::lock_guard<std::mutex> guard(lock);
        AlSource_Queue(source, 2, alBuffers);
        mixed = m_mixed;
        AlSource_Play(source);
        AlSource_SetFloat(source, AlSourceParam::kGain, 1.0f);
        m_current = 0;
    }

    void CountBlock(OggChannel& ch) {
        std::lock_guard<std::mutex> guard(lock);
        ++ch.buffersPlayed;
    }

    // Mixes the next block of every audible stem into the current half.
    void MixChannels() {
        bool anyOpen = false;
        for (int32_t i = 0; i < m_n; ++i) {
            OggChannel& ch = *channels[static_cast<size_t>(i)];
            if (ch.state == 0) continue;
            // Each looping stem wraps at its own length. With 100000 samples and a group position
            // of 114688, it plays from 14688.
            int64_t target = m_mixed % ch.totalSamples;
            if (!loop) {
                // A stem of a group that does not loop plays once.
                if (m_mixed >= ch.totalSamples) {
                    Close(ch);
                    continue;
                }
                target = m_mixed;
            }
            anyOpen = true;
            // A silent stem is not decoded, which saves the work, but it stays open and counts as
            // running. Its gain is still recorded, so that the ramp starts from there when it is
            // heard again.
            if (Gain(ch) < kAudibleGain) {
                ch.mixGain = Gain(ch);
                continue;
            }
            CountBlock(ch);
            // A stem that played the previous block is normally in place already. The seek is for
            // one that was silent or is otherwise out of step with the group.
            if (ch.decoder.PcmTell() != target) ch.decoder.PcmSeek(target);
            if (DecodeChannel(ch) <= 0) Close(ch);
        }
        // A group that loops is never ended from here; it runs until it is stopped.
        if (!loop && !anyOpen) m_ending = true;
    }

    // Gives the blocks the source has played back to the mix. A source that ran dry before its refill (the
    // mixer got ahead of this thread) is started again with what was queued after it stopped; the group ends
    // only when its source has stopped with nothing left to play.
    void Refill() {
        const AlFormat format = m_layout == 1 ? AlFormat::kMono16 : AlFormat::kStereo16;
        // A stopped source counts every buffer it holds as processed, also one queued after it ran dry: the
        // blocks it played are counted while it plays, or, once it has stopped, are those ahead of the
        // first block queued since.
        int32_t finished = AlSource_GetInt(source, AlSourceParam::kBuffersProcessed);
        // Set once the source is known to have stopped. From then on the limit in finished is
        // final, and the source has to be restarted or the group ended.
        bool dry = false;
        // Here i counts the blocks taken off the source, and finished says how many may be taken.
        // That limit can grow inside the loop when the source is found stopped.
        for (int32_t i = 0;; ++i) {
            if (i == finished) {
                // It ran dry since it was last looked at: it has played all it holds.
                if (dry || AlSource_GetState(source) != AlSourceState::kStopped) break;
                dry = true;
                finished += AlSource_GetInt(source, AlSourceParam::kBuffersQueued);
                if (i == finished) break;
            }
            uint32_t buffer = 0;
            {
                std::lock_guard<std::mutex> guard(lock);
                AlSource_Unqueue(source, 1, &buffer);
                // OpenAL gave no buffer back, so there is nothing to refill.
                if (buffer == 0) break;
                // Changed under the same lock as the unqueue, so a position read from the main
                // thread does not jump by a block.
                queueStart += SamplesPerBlock();
            }
            // The block is not queued again, so the queue empties and the source comes to its end.
            if (m_ending) continue;  // every stem of a group that does not loop has ended
            memset(half[m_current], 0, kOggHalfBytes);
            MixChannels();
            AlBuffer_Data(buffer, format, half[m_current], kOggHalfBytes, m_rate);
            m_current ^= 1;
            m_mixed += SamplesPerBlock();
            {
                std::lock_guard<std::mutex> guard(lock);
                mixed = m_mixed;
                AlSource_Queue(source, 1, &buffer);
            }
            // Stopped now: it ran dry before this block came (playing it whole in between is taken as not
            // happening), and what is ahead of it was played.
            if (!dry && AlSource_GetState(source) == AlSourceState::kStopped) {
                dry = true;
                // Say both blocks had played. After the first is refilled the queue holds the
                // second old block and the new one, so finished becomes 0 + 2. The loop takes the
                // second old block at i = 1 and stops at 2, before the new one.
                finished = i + AlSource_GetInt(source, AlSourceParam::kBuffersQueued);
            }
        }
        if (!dry) return;
        // Blocks refilled after the stop are waiting, so the source goes on with them. An empty
        // queue means the group has ended.
        if (AlSource_GetInt(source, AlSourceParam::kBuffersQueued) > 0) {
            AlSource_Play(source);
            std::lock_guard<std::mutex> guard(lock);
            ++fails;
            return;
        }
        // Keeps Pass from calling Refill again for the stopped source.
        m_n = 0;
        std::lock_guard<std::mutex> guard(lock);
        playing = false;
    }

    // Worker-only state.
    int32_t m_n = 0;
    int32_t m_current = 0;
    int64_t m_mixed = 0;
    int32_t m_layout = 2;
    int32_t m_rate = 44100;
    bool m_ending = false;
};

}  // namespace

// A destroyed group leaves a null slot, so the other groups keep their indices.
// Audio_CreateSyncGroup fills such a slot before it adds a new one.
struct OggSyncGroupList {
    std::vector<std::unique_ptr<OggSyncGroup>> items;
};

namespace {

// Null for a missing list, an index out of range or a destroyed group, which is why each public
// function tests the result.
OggSyncGroup* GroupAt(int32_t index) {
    OggSyncGroupList* list = g_Audio.ogg.syncGroups;
    if (!list || index < 0 || static_cast<size_t>(index) >= list->items.size()) return nullptr;
    return list->items[static_cast<size_t>(index)].get();
}

const char* SoundName(int32_t id, const AudioSound* sound) {
    if (id >= 0 && id < g_Audio.sounds.count) {
        if (const char* name = Audio_SoundName(id)) return name;
    }
    return sound->fileName ? sound->fileName : "";
}

// Hands the gains over from the main thread so that the worker never reads the sound records. A
// forgotten stem has no sound here and keeps its gain of 0.
void CopyGains(OggSyncGroup& group) {
    std::lock_guard<std::mutex> guard(group.lock);
    for (int32_t i = 0; i < group.count; ++i) {
        OggChannel& ch = *group.channels[static_cast<size_t>(i)];
        if (ch.commandOrigin.sound) ch.targetGain = ch.commandOrigin.sound->gain;
    }
}

}  // namespace

// Adds a block to what is already in out, with the gain moving in a straight line. The value of to
// is not reached inside the block; it is where the next one begins.
void SyncGroup_MixInto(int16_t* out, int32_t outChannels, const int16_t* in, int32_t inChannels, int32_t frames,
                       float from, float to) {
    if (!out || !in || outChannels <= 0 || inChannels <= 0 || frames <= 0) return;
    const int64_t s = int64_t{frames} * outChannels;
    // A step per output sample, not per frame. Four stereo frames from 0 to 1 give 8 samples and a
    // step of 0.125, so the last sample has gain 0.875.
    const float step = (to - from) / static_cast<float>(s);
    for (int64_t i = 0; i < s; ++i) {
        const int64_t frame = i / outChannels;
        const int32_t side = static_cast<int32_t>(i % outChannels);
        const int16_t* at = in + frame * inChannels;
        // A mono stem feeds both sides, and a mono block takes the mean of the first two channels:
        // 1000 and 3000 give 2000. Otherwise each side takes its own channel.
        float sample;
        if (inChannels == 1) sample = at[0];
        else if (outChannels == 1) sample = (static_cast<float>(at[0]) + static_cast<float>(at[1])) * 0.5f;
        else sample = at[std::min(side, inChannels - 1)];
        const float g = from + step * static_cast<float>(i);
        const float sum = std::trunc(g * sample + static_cast<float>(out[i]));
        // Limited after each stem, so 30000 plus 10000 is held at 32767 instead of wrapping to a
        // negative value.
        out[i] = static_cast<int16_t>(std::clamp(sum, -32767.0f, 32767.0f));
    }
}

int32_t Audio_CreateSyncGroup(bool looping) {
    if (!g_Audio.ogg.syncGroups) g_Audio.ogg.syncGroups = new OggSyncGroupList;
    auto& items = g_Audio.ogg.syncGroups->items;
    size_t slot = 0;
    while (slot < items.size() && items[slot]) ++slot;
    auto group = std::make_unique<OggSyncGroup>();
    group->index = static_cast<int32_t>(slot);
    group->loop = looping;
    // As many channels as one streaming thread has: the sources raised to a multiple of four, over four.
    const int32_t sources = std::max(g_Audio.sourceCount, 0);
    // Rounded up: 128 sources give room for 32 stems, and 130 give 33.
    group->capacity = (sources + 3) / 4;
    int error = 0;
    // When Make fails the thread is not launched and the error shown stays 0. Leaving the function
    // destroys the group and whatever it had made.
    if (!group->Make(group->log) || !group->Launch(&error)) {
        DebugConsole->Output("Error %d creating ogg thread\n", error);
        return -1;
    }
    if (slot == items.size()) {
        if (items.size() == items.capacity()) items.reserve(items.size() + 8);
        items.push_back(std::move(group));
    } else {
        items[slot] = std::move(group);
    }
    Audio_CheckError("Audio_CreateSyncGroup");
    return static_cast<int32_t>(slot);
}

void Audio_DestroySyncGroup(int32_t index) {
    OggSyncGroup* group = GroupAt(index);
    if (!group) return;
    // The worker must have finished before its log is taken, or its last lines could be lost.
    group->Quit();
    std::string text;
    if (group->log.Take(&text)) DebugConsole->Output("%s", text.c_str());
    g_Audio.ogg.syncGroups->items[static_cast<size_t>(index)].reset();
}

int32_t SyncGroup_Add(int32_t index, AudioSound* sound) {
    OggSyncGroup* group = GroupAt(index);
    if (!group || !sound) return -1;
    OggOrigin origin;
    // The origin is built before the lock is taken, so the worker is not held up by it.
    if (!OggOrigin_FromSound(&origin, sound)) return -1;
    std::lock_guard<std::mutex> guard(group->lock);
    if (group->count >= group->capacity) {
        DebugConsole->Output("Too many sounds added to sync group, not adding this one.\n");
        return -1;
    }
    // The count never goes down: a forgotten stem keeps its slot, and the numbers given out for
    // the others stay valid.
    const int32_t at = group->count++;
    OggChannel& ch = *group->channels[static_cast<size_t>(at)];
    // This only records the stem. Its decoder is opened by Start, so a stem added to a running
    // group is heard from the group's next start.
    ch.command = kOggCommandPlay;
    ch.startSeconds = 0;
    ch.commandOrigin = std::move(origin);
    ch.active = true;
    ch.buffersPlayed = 0;
    ch.targetGain = sound->gain;
    return at;
}

int32_t Audio_PlayInSyncGroup(int32_t group, int32_t soundId) {
    AudioSound* sound = Audio_GetSound(soundId);
    if (!sound) {
        DebugConsole->Output("Error: no sound exists for soundid %d\n", soundId);
        return -1;
    }
    if (!AudioSound_IsOgg(sound)) {
        DebugConsole->Output("Error: cannot play uncompressed sounds in a sync group\n");
        return -1;
    }
    if (!AudioGroup_IsLoaded(sound->group)) {
        DebugConsole->Output("%s: Audio Group %d is not loaded\n", SoundName(soundId, sound), sound->group);
        return -1;
    }
    if (sound->streamed && !sound->path) OggAudio_ResolvePath(sound);
    // Source index -1 because the stem has no source of its own. The loop argument is false
    // because the group's own flag decides whether its stems loop.
    return OggAudio_PlaySound(-1, sound, false, 0.0f, 0, group);
}

void Audio_StartSyncGroup(int32_t index) {
    OggSyncGroup* group = GroupAt(index);
    if (!group) return;
    // The first block is mixed with the sounds' present gains. CopyGains takes the lock itself, so
    // it has to run before the guard below.
    CopyGains(*group);
    std::lock_guard<std::mutex> guard(group->lock);
    if (group->count <= 0) return;
    group->startRequest = true;
    // Set here and not by the worker, so that a query made before its next pass already answers
    // true.
    group->playing = true;
}

void Audio_StopSyncGroup(int32_t index) {
    OggSyncGroup* group = GroupAt(index);
    if (!group) return;
    std::lock_guard<std::mutex> guard(group->lock);
    group->stopRequest = true;
    group->playing = false;
}

void Audio_PauseSyncGroup(int32_t index) {
    OggSyncGroup* group = GroupAt(index);
    if (!group) return;
    std::lock_guard<std::mutex> guard(group->lock);
    // The playing flag is not touched, so a paused group still counts as playing.
    group->pauseRequest = true;
}

void Audio_ResumeSyncGroup(int32_t index) {
    OggSyncGroup* group = GroupAt(index);
    if (!group) return;
    std::lock_guard<std::mutex> guard(group->lock);
    group->resumeRequest = true;
}

bool Audio_SyncGroupIsPlaying(int32_t index) {
    OggSyncGroup* group = GroupAt(index);
    if (!group) return false;
    std::lock_guard<std::mutex> guard(group->lock);
    return group->playing;
}

// The position in seconds since the group started, not wrapped when stems loop. With queueStart
// 32768, an offset of 11332 and a rate of 44100, the result is 1.0.
double Audio_SyncGroupGetTrackPos(int32_t index) {
    OggSyncGroup* group = GroupAt(index);
    if (!group) return -1.0;
    // The queue's head and the source's offset into the queue are read together: the position heard.
    std::lock_guard<std::mutex> guard(group->lock);
    const int32_t offset = AlSource_GetInt(group->source, AlSourceParam::kSampleOffset);
    const int32_t rate = group->rate > 0 ? group->rate : 44100;
    return static_cast<double>(group->queueStart + offset) / rate;
}

int32_t Audio_SyncGroupStemBlocks(int32_t index, int32_t channel) {
    OggSyncGroup* group = GroupAt(index);
    if (!group) return -1;
    std::lock_guard<std::mutex> guard(group->lock);
    if (channel < 0 || channel >= group->count) return -1;
    return group->channels[static_cast<size_t>(channel)]->buffersPlayed;
}

void Audio_SetSyncGroupDebug(int32_t index) {
    g_Audio.ogg.debugGroup = index;
    Platform_SetOverlaySwitches(index == -1 ? 0 : kOverlayFlagSyncGroups);
}

void Audio_DrawSyncGroupDebug() {
    OggSyncGroup* group = GroupAt(g_Audio.ogg.debugGroup);
    if (!group) return;
    // What the view needs is copied out under the lock, name included, and drawn after the lock is
    // released.
    struct Line {
        std::string name;
        OggSyncGroup::StemInfo info;
        bool audible;
    };
    std::vector<Line> lines;
    int32_t count, fails, layout;
    int64_t mixed;
    {
        std::lock_guard<std::mutex> guard(group->lock);
        count = group->count;
        fails = group->fails;
        layout = group->layout;
        mixed = group->mixed;
        for (int32_t i = 0; i < count; ++i) {
            const OggChannel& ch = *group->channels[static_cast<size_t>(i)];
            const AudioSound* sound = ch.commandOrigin.sound;
            lines.push_back(Line{sound && sound->fileName ? sound->fileName : "NULL", group->info[static_cast<size_t>(i)],
                                 sound && sound->gain > kAudibleGain});
        }
    }
    const float h = static_cast<float>(Overlay_LineSpacing());
    Overlay_DrawTextOutlined(10, 100, 0xffffffffu, 0xff000000u, "Audio Sync Debug %d, %d channels, %d fails",
                             group->index, count, fails);
    float y = 100 + 2 * h;
    const int32_t queued = AlSource_GetInt(group->source, AlSourceParam::kBuffersQueued);
    for (int32_t i = 0; i < queued; ++i) Overlay_FillRect(10.0f + 105.0f * i, y, 100, h, 0xffffffffu);
    if (queued > 0) {
        const int32_t offset = AlSource_GetInt(group->source, AlSourceParam::kSampleOffset);
        // Turns the offset into bytes and then into a share of the 100-pixel box: 8192 stereo
        // frames are 32768 bytes, half a block, so the marker stands 50 pixels in.
        Overlay_FillRect(10.0f + static_cast<float>(offset) * 100.0f * 2.0f * layout / 65536.0f, y, 1, h, 0xff0000ffu);
    }
    Overlay_DrawTextOutlined(10, y, 0xffffffffu, 0xff000000u, "%d buffers queued", queued);
    y += 2 * h;
    const AlSourceState state = AlSource_GetState(group->source);
    for (int32_t i = 0; i < count; ++i, y += h) {
        const Line& line = lines[static_cast<size_t>(i)];
        // This colour shows only while the source plays. The other states replace it with their
        // own.
        uint32_t outline = line.audible ? 0xff00ff00u : 0xff0000ffu;
        if (state == AlSourceState::kInitial) outline = 0xff00ffffu;
        else if (state == AlSourceState::kPaused) outline = 0xffff0000u;
        else if (state == AlSourceState::kStopped) outline = 0xffff00ffu;
        // A stem that was never opened or has no known length must not make the remainder below
        // divide by zero.
        const int64_t total = line.info.totalSamples > 0 ? line.info.totalSamples : INT64_MAX;
        Overlay_DrawTextOutlined(10, y, outline, 0xff000000u,
                                 "Channel %d : %s : %lld bytes %d channels %d hz synclen %lld (%lld)", i,
                                 line.name.c_str(), static_cast<long long>(line.info.total), line.info.channels,
                                 line.info.rate > 0 ? line.info.rate : 44100, static_cast<long long>(line.info.totalSamples),
                                 static_cast<long long>(mixed % total));
    }
}

void SyncGroups_Tick() {
    OggSyncGroupList* list = g_Audio.ogg.syncGroups;
    if (!list) return;
    for (auto& group : list->items)
        if (group) CopyGains(*group);
}

void SyncGroups_ForgetSound(const AudioSound* sound) {
    OggSyncGroupList* list = g_Audio.ogg.syncGroups;
    if (!list || !sound) return;
    for (auto& group : list->items) {
        if (!group) continue;
        std::lock_guard<std::mutex> guard(group->lock);
        // Goes through all slots without stopping at a match, since one sound can have been added
        // more than once.
        for (int32_t i = 0; i < group->count; ++i) {
            OggChannel& ch = *group->channels[static_cast<size_t>(i)];
            if (ch.commandOrigin.sound != sound) continue;
            ch.commandOrigin = OggOrigin{};
            ch.command = 0;
            ch.targetGain = 0.0f;
            ch.active = false;
            // The worker may still be reading the sound's bytes. It closes the stem at its next
            // pass and then lowers this flag.
            ch.dropRequest = true;
        }
    }
}

bool SyncGroups_DropsPending() {
    OggSyncGroupList* list = g_Audio.ogg.syncGroups;
    if (!list) return false;
    for (auto& group : list->items) {
        if (!group) continue;
        std::lock_guard<std::mutex> guard(group->lock);
        for (int32_t i = 0; i < group->count; ++i)
            if (group->channels[static_cast<size_t>(i)]->dropRequest) return true;
    }
    return false;
}

void SyncGroups_Flush() {
    OggSyncGroupList* list = g_Audio.ogg.syncGroups;
    if (!list) return;
    for (auto& group : list->items)
        if (group) group->Flush();
}

void SyncGroups_Shutdown() {
    delete g_Audio.ogg.syncGroups;  // each group quits and joins its thread
    // Later calls, such as a sound being freed after shutdown, find no list and return.
    g_Audio.ogg.syncGroups = nullptr;
    g_Audio.ogg.debugGroup = -1;
}
