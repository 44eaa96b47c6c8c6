// Voices: allocation with priority stealing, playing with the listener, at a point or on an emitter, stop, pause,
// gain and pitch with fades, track position, sound length, listener masks, the channel count, and the sound
// name access.
#include "audio/voice.h"

#include <cmath>
#include <cstring>

#include "audio/audio_group.h"
#include "audio/audio_state.h"
#include "audio/buffer_sound.h"
#include "audio/chunks.h"
#include "audio/emitter.h"
#include "audio/ogg_stream.h"
#include "audio/sound.h"
#include "audio/startup.h"
#include "audio/tick.h"
#include "platform/console.h"
#include "port/audio_al.h"
#include "port/audio_device.h"


namespace {

constexpr float kPlainMaxDistance = 100000.0f;
// The priority a voice gets while its delayed stop runs, so low that the stealing in
// Audio_AllocVoice prefers it to voices of ordinary priority.
constexpr float kStolenFirst = -1000000000.0f;
// Pitch is held between about 1/256 and 256, eight octaves either way, and so stays above zero.
constexpr float kMinPitch = 0.0039f;
constexpr float kMaxPitch = 256.0f;

AudioVoiceState& Voices() { return g_Audio.voices; }

// The voice engine's sources exist: none without a device, and none after the device refused the ones
// asked for (audio_channel_num). Without them no voice is made and a sound's settings stay as they are.
bool SourcesMade() { return g_Audio.sources != nullptr; }

// There is no upper bound, so every id from kVoices up is treated as an instance; smaller ids name
// sounds or play queues.
bool IsVoiceId(int32_t id) { return id >= AudioIdRange::kVoices; }
bool IsQueueId(int32_t id) { return id >= AudioIdRange::kQueues && id < AudioIdRange::kStreams; }

// The pending OpenAL error, 0 when none (and clears it).
int32_t TakeAlError() {
    const char* text = "";
    return AudioDevice_TakeError(&text);
}
// Logs a message with the pending error's code when there is one.
void CheckAl(const char* message) {
    if (const int32_t error = TakeAlError()) DebugConsole->Output(message, error);
}

float EmitterGain(const AudioVoice* voice) { return voice->emitter ? voice->emitter->gain : 1.0f; }
float EmitterPitch(const AudioVoice* voice) { return voice->emitter ? voice->emitter->pitch : 1.0f; }

// A voice's place in the list is also its source index and its Ogg channel number, so voices are
// appended and not reordered. The array holds pointers and grows 16, 32, 64: the voices themselves
// do not move, and the pointers kept by emitters and queues stay good.
AudioVoice* NewVoice() {
    AudioVoiceState& voices = Voices();
    if (voices.count == voices.capacity) {
        const int32_t capacity = voices.capacity ? voices.capacity * 2 : 16;
        auto** items = new AudioVoice*[static_cast<size_t>(capacity)]();
        if (voices.count) memcpy(items, voices.items, sizeof(AudioVoice*) * static_cast<size_t>(voices.count));
        delete[] voices.items;
        voices.items = items;
        voices.capacity = capacity;
    }
    auto* voice = new AudioVoice;
    voice->sourceIndex = voices.count;
    voice->listenerMask = voices.defaultListenerMask;
    voices.items[voices.count++] = voice;
    return voice;
}

// Runs fn on the voice of an instance id, or on every voice of a sound id.
template <typename Fn>
void ForEachTarget(int32_t id, Fn fn) {
    // A released voice keeps its instance and sound ids, so fn can be handed a voice that is free.
    // It has to test the active flag itself where that matters.
    if (IsVoiceId(id)) {
        if (AudioVoice* voice = Audio_FindVoice(id)) fn(voice);
        return;
    }
    AudioVoiceState& voices = Voices();
    for (int32_t i = 0; i < voices.count; ++i)
        if (voices.items[i]->soundId == id) fn(voices.items[i]);
}

// The shared first steps of the play operations: the sound, and whether its audio group is loaded.
AudioSound* PlayableSound(int32_t soundId, bool* groupLoaded) {
    // The sound is returned even when its group is not loaded, so the caller must look at both
    // results. On null, groupLoaded has not been written.
    AudioSound* sound = Audio_GetSound(soundId);
    if (!sound) {
        DebugConsole->Output("Error: no sound exists for soundid %d\n", soundId);
        return nullptr;
    }
    *groupLoaded = AudioGroup_IsLoaded(sound->group);
    if (!*groupLoaded) DebugConsole->Output("%s: Audio Group %d is not loaded\n", Audio_GetName(soundId), sound->group);
    return sound;
}

void SetUpVoice(AudioVoice* voice, int32_t soundId, int32_t loop, float priority) {
    // A stop asked of the voice while it was free (a play queue's voice) is not the new sound's.
    voice->stopCountdown = 0;
    // A new id for each play makes the id of the voice's previous sound stale: calls with the old
    // id no longer find this voice. The active, streamed and stopping flags are left to
    // Audio_StartVoice.
    voice->instanceId = Audio_TakeInstanceId();
    voice->soundId = soundId;
    voice->loop = loop > 0 ? 1 : 0;
    voice->priority = priority;
    voice->gain = 1.0f;
    voice->gainFrames = 0;
    voice->gainStep = 0.0f;
    voice->pitch = 1.0f;
    voice->syncGroup = -1;
}

// The length of a sound with data in memory or on file; computed once.
float SoundLength(AudioSound* sound) {
    // A negative length means not measured yet. The buffer path stores a length on success and
    // returns -1 without storing on failure, so a later call measures again.
    if (sound->length >= 0.0f) return sound->length;
    if (AudioSound_IsOgg(sound)) {
        OggAudio_ReadInfo(sound);
        return sound->length;
    }
    if (sound->alBuffer <= 0) return -1.0f;
    const auto buffer = static_cast<uint32_t>(sound->alBuffer);
    // An older error is cleared first, so the check after the four queries speaks for them alone.
    TakeAlError();
    const auto size = static_cast<uint32_t>(AlBuffer_GetInt(buffer, AlBufferParam::kSize));
    const auto bits = static_cast<uint32_t>(AlBuffer_GetInt(buffer, AlBufferParam::kBits));
    const auto channels = static_cast<uint32_t>(AlBuffer_GetInt(buffer, AlBufferParam::kChannels));
    const auto frequency = static_cast<uint32_t>(AlBuffer_GetInt(buffer, AlBufferParam::kFrequency));
    // A buffer that answers zeros has no length rather than a division by zero.
    if (TakeAlError() != 0 || channels == 0 || bits < 8 || frequency == 0) return -1.0f;
    // For example, 176400 bytes with 2 channels of 16 bits give 176400 / 2 / 2 = 44100 samples,
    // which is 1 second at 44100 Hz. The test above for fewer than 8 bits keeps bits / 8 from
    // being zero.
    const uint32_t samples = size / channels / (bits / 8);
    sound->length = static_cast<float>(samples) / static_cast<float>(frequency);
    return sound->length;
}

// The position heard on an Ogg voice: the buffers its channel refilled plus the source's offset.
float OggVoicePosition(const AudioVoice* voice, AudioSound* sound) {
    if (voice->stopping) return 0.0f;
    const uint32_t source = Audio_VoiceSource(voice);
    const int32_t offset = AlSource_GetInt(source, AlSourceParam::kSampleOffset);
    Audio_CheckError("Audio_GetTrackPos");
    int32_t buffersPlayed = 0;
    float start = 0.0f;
    bool pending = false;
    if (!OggAudio_ChannelProgress(voice->sourceIndex, &buffersPlayed, &start, &pending)) return 0.0f;
    if (sound->sampleRate <= 0) OggAudio_ReadInfo(sound);
    if (sound->sampleRate <= 0 || sound->channels <= 0) return 0.0f;
    // A stream buffer counts as 65536 bytes of 16-bit samples: 32768 frames in mono, 16384 in
    // stereo. In stereo at 44100 Hz, 3 buffers and an offset of 1000 make 50152 frames, about 1.14
    // seconds, to which the start position is added.
    const int32_t samplesPerHalf = 65536 / (sound->channels * 2);
    // Until the thread takes a seek, the source still plays the old position: the asked one is the answer.
    float position = pending ? start
                             : static_cast<float>(static_cast<int64_t>(samplesPerHalf) * buffersPlayed + offset) /
                                       static_cast<float>(sound->sampleRate) +
                                   start;
    const float length = SoundLength(sound);
    // The sum keeps growing while a stream loops, so it is folded back: 12.5 seconds into a 10
    // second loop reads 2.5, and a sound that does not loop reads 10. With an unknown length the
    // position is left as it is.
    if (length > 0.0f && position > length) position = voice->loop ? std::fmod(position, length) : length;
    return position;
}

}  // namespace

// ---- the voice list ----

int32_t Audio_TakeInstanceId() { return Voices().nextInstanceId++; }

uint32_t Audio_VoiceSource(const AudioVoice* voice) {
    const int32_t index = voice->sourceIndex;
    // A source index outside the current sources gives 0 rather than a read past the array.
    return index >= 0 && index < g_Audio.sourceCount ? g_Audio.sources[index] : 0;
}

// Released voices are found too, because they keep their id until the voice is used again. A
// caller that needs a live sound must also check the active flag.
AudioVoice* Audio_FindVoice(int32_t instanceId) {
    AudioVoiceState& voices = Voices();
    for (int32_t i = 0; i < voices.count; ++i)
        if (voices.items[i]->instanceId == instanceId) return voices.items[i];
    return nullptr;
}

bool Audio_VoiceIsPlaying(const AudioVoice* voice) {
    if (!voice->active) return false;
    // For a stream the active flag decides, not the source: it holds until the channel has ended
    // and the voice is released. For other voices a paused source counts as playing.
    if (voice->streamed) return true;
    const AlSourceState state = AlSource_GetState(Audio_VoiceSource(voice));
    return state == AlSourceState::kPlaying || state == AlSourceState::kPaused;
}

float Audio_VoiceSourceGain(const AudioVoice* voice) {
    const AudioSound* sound = Audio_GetSound(voice->soundId);
    // The three gains multiply: a voice at 0.5, its sound at 0.8 and its emitter at 0.5 give 0.2.
    // A missing sound or emitter counts as 1.
    return voice->gain * (sound ? sound->gain : 1.0f) * EmitterGain(voice);
}

// Emitters are not told here, so the caller must first take the voices off them, as
// Audio_SetChannelCount does. The instance counter runs on, which keeps old ids from matching
// voices made later.
void Audio_FreeVoices() {
    AudioVoiceState& voices = Voices();
    // No queue keeps a voice that is about to go.
    for (int32_t i = 0; i < g_Audio.queues.count; ++i)
        if (AudioSound* queue = g_Audio.queues.items[i]) queue->queueVoice = nullptr;
    for (int32_t i = 0; i < voices.count; ++i) delete voices.items[i];
    delete[] voices.items;
    voices.items = nullptr;
    voices.count = voices.capacity = 0;
}

// The search goes from cheap to costly: a queue's own voice, a free or finished voice, a new
// voice, and last a stolen one. The voice comes back with its old ids and settings, so the caller
// has to run SetUpVoice before using it.
AudioVoice* Audio_AllocVoice(int32_t soundId, float priority) {
    if (g_Audio.disabled || !SourcesMade()) return nullptr;
    AudioVoiceState& voices = Voices();
    const AudioSound* sound = Audio_GetSound(soundId);
    const bool newIsOgg = sound && AudioSound_IsOgg(sound);
    // A play queue keeps its voice between plays.
    if (IsQueueId(soundId)) {
        for (int32_t i = 0; i < voices.count; ++i) {
            AudioVoice* voice = voices.items[i];
            if (voice->soundId == soundId && voice->stopCountdown == 0 && voice->active) return voice;
        }
    }
    for (int32_t i = 0; i < voices.count; ++i) {
        AudioVoice* voice = voices.items[i];
        const uint32_t source = Audio_VoiceSource(voice);
        // A queue voice that still has buffers on its source is passed over even when inactive,
        // since another sound must not take a source with those buffers on it.
        if (IsQueueId(voice->soundId) && AlSource_GetInt(source, AlSourceParam::kBuffersQueued) > 0) continue;
        if (!voice->active) return voice;
        if (!voice->streamed) {
            // A plain sound that ran to its end can still be marked active. It is noticed here
            // from the source's state and released on the spot; a playing or paused one is left
            // alone.
            const AlSourceState state = AlSource_GetState(source);
            if (state == AlSourceState::kStopped || state == AlSourceState::kInitial) {
                Audio_ReleaseVoice(voice);
                return voice;
            }
            continue;
        }
        // A stream that was told to stop may be taken over by another Ogg sound before its channel
        // reports the end. A sound of another kind has to wait for the release.
        if (voice->stopping && newIsOgg && voice->stopCountdown == 0) {
            if (voice->emitter) AudioEmitter_RemoveVoice(voice->emitter, voice);
            return voice;
        }
    }
    // Voice number n plays on source n, so the list may not outgrow the sources, whatever the
    // voice limit says.
    if (voices.count < g_Audio.voiceLimit && voices.count < g_Audio.sourceCount) return NewVoice();
    // Steal the lowest priority strictly below the request; the first of equals wins. A streamed voice
    // only makes room for another Ogg sound.
    AudioVoice* best = nullptr;
    // With priorities 5, 3 and 3, a request of 4 takes the first voice of priority 3, as the
    // second is not strictly lower. A request of 3 finds nothing and the play fails.
    float bestPriority = priority;
    for (int32_t i = 0; i < voices.count; ++i) {
        AudioVoice* voice = voices.items[i];
        if (voice->priority < bestPriority && (!voice->streamed || newIsOgg)) {
            best = voice;
            bestPriority = voice->priority;
        }
    }
    if (!best) return nullptr;
    Audio_StopVoice(best, true);
    // A stolen stream is still active until its channel reports the stop, and still on its emitter: it
    // leaves the emitter now, so the emitter's moves, gain and free no longer reach the new sound.
    if (best->emitter) AudioEmitter_RemoveVoice(best->emitter, best);
    return best;
}

void Audio_ReleaseVoice(AudioVoice* voice) {
    // The caller must have stopped the source, because OpenAL refuses to change the buffer of a
    // playing one. The ids are left in place, so a lookup can still find the voice.
    voice->active = 0;
    voice->stopCountdown = 0;
    voice->stopping = 0;
    if (voice->emitter) AudioEmitter_RemoveVoice(voice->emitter, voice);
    // Only a play queue's voice has buffers queued on its source.
    if (IsQueueId(voice->soundId)) Audio_ReleaseQueuedBuffers(voice, voice->soundId, true);
    // Buffer 0 detaches the sound's data. OpenAL will not delete a buffer while a source still
    // holds it.
    AlSource_SetInt(Audio_VoiceSource(voice), AlSourceParam::kBuffer, 0);
}

// An immediate stop releases a plain voice at once, while a stream stays active until
// ReleaseEndedStreams sees its channel end. A delayed stop silences the source now and lets
// TickVoices make the immediate call on the next tick.
void Audio_StopVoice(AudioVoice* voice, bool immediate) {
    // A queue's voice goes on even when inactive; other voices that are not active have nothing to
    // stop.
    if (!voice->active && !IsQueueId(voice->soundId)) return;
    const uint32_t source = Audio_VoiceSource(voice);
    if (immediate) {
        voice->stopping = 1;
        if (voice->streamed) {
            // The channel stops its stream; the voice is released once the channel reports that it ended.
            OggAudio_StopChannel(voice->sourceIndex);
            return;
        }
        AlSource_Stop(source);
        if (const int32_t error = TakeAlError())
            DebugConsole->Output("Error stopping sound %d error code %d\n", voice->soundId, error);
        Audio_ReleaseVoice(voice);
        return;
    }
    // A second request during the countdown changes nothing, so repeated calls cannot put the stop
    // off.
    if (voice->stopCountdown != 0) return;
    voice->stopCountdown = 1;
    voice->gain = 0.0f;
    voice->gainFrames = 0;
    voice->priority = kStolenFirst;
    AlSource_SetFloat(source, AlSourceParam::kGain, 0.0f);
}

void Audio_StartVoice(AudioSound* sound, AudioVoice* voice) {
    const uint32_t source = Audio_VoiceSource(voice);
    bool started = false;
    if (sound->isQueue) {
        AlSource_Play(source);
        started = true;
    } else if (AudioSound_IsOgg(sound)) {
        if (sound->streamed && !sound->path) OggAudio_ResolvePath(sound);
        // Looping and the start position go to the channel, which feeds the source itself. The
        // plain path below sets both on the source instead.
        started = OggAudio_PlaySound(voice->sourceIndex, sound, voice->loop != 0, sound->trackPos, 0, -1) != -1;
    } else if (sound->alBuffer > 0) {
        AlSource_SetInt(source, AlSourceParam::kBuffer, sound->alBuffer);
        CheckAl("Error setting sample buffer\n");
        AlSource_SetInt(source, AlSourceParam::kLooping, voice->loop);
        if (sound->trackPos > 0.0f) {
            // The offset is set before the play call, and OpenAL applies it when the source
            // starts, so nothing is heard from the beginning of the sound.
            AlSource_SetFloat(source, AlSourceParam::kSecOffset, sound->trackPos);
            Audio_CheckError("set track position offset failed");
        }
        AlSource_Play(source);
        started = true;
    }
    if (started) {
        // The flags change after a successful start, so a fresh voice whose sound could not start
        // stays inactive and the next allocation can use it.
        voice->stopping = 0;
        voice->streamed = AudioSound_IsOgg(sound) ? 1 : 0;
        voice->active = 1;
    }
}

// ---- playing ----

namespace {

// The checks of the library's error state around a play's source settings, by placement: before the
// settings, after its gain and pitch (at a point only), and after all of them.
struct PlayChecks {
    const char* before;
    const char* placed;
    const char* after;
};
// Audio_Play picks the row by the numeric value of the placement's Kind, so the rows must keep the
// order of that enum. A null text skips the check.
constexpr PlayChecks kPlayChecks[] = {
    {"Error before playing sample %d\n", nullptr, "Error playing simple sound %d\n"},
    {"Error prior to playing sample\n", "Error playing sample\n", "Error updating sample position\n"},
    {"Error prior to playing sample %d\n", nullptr, "Error playing sample %d\n"},
};

}  // namespace

// The emitter is checked before a voice is allocated, so a bad one costs no other sound its voice.
// A failure gives -1 or 0: a missing sound gives 0, no free voice gives -1, and a group that is
// not loaded gives -1 with the listener and 0 otherwise.
int32_t Audio_Play(const AudioSourcePlacement& at, int32_t soundId, float priority, int32_t loop) {
    using Kind = AudioSourcePlacement::Kind;
    if (!SourcesMade()) return -1;
    const bool withListener = at.kind == Kind::kListener;
    AudioEmitter* emitter = nullptr;
    if (at.kind == Kind::kEmitter) {
        CheckAl("Error prior to playing sample 2 %d\n");
        emitter = Audio_GetEmitter(at.emitter);
        if (!emitter || !emitter->active) {
            DebugConsole->Output("Audio_PlaySound Attempting to play sound on inactive emitter %d\n", at.emitter);
            return -1;
        }
    }
    bool loaded = false;
    AudioSound* sound = PlayableSound(soundId, &loaded);
    if (!sound) return 0;
    if (!loaded) return withListener ? -1 : 0;
    AudioVoice* voice = Audio_AllocVoice(soundId, priority);
    if (!voice) return -1;
    const uint32_t source = Audio_VoiceSource(voice);
    if (withListener && sound->isQueue) {
        // This has to come before SetUpVoice, which would give the playing queue's voice a new id
        // and reset its gain.
        if (AlSource_GetState(source) == AlSourceState::kPlaying) return -1;  // the queue already plays
        sound->queueVoice = voice;
    }
    SetUpVoice(voice, soundId, loop, priority);
    if (emitter) AudioEmitter_AddVoice(emitter, voice);
    else voice->listenerMask = Voices().defaultListenerMask;

    const PlayChecks& checks = kPlayChecks[static_cast<int>(at.kind)];
    CheckAl(checks.before);
    // With the listener the position is relative to the listener, so the sound moves along with
    // it; otherwise the position is a point in the world.
    AlSource_SetInt(source, AlSourceParam::kSourceRelative, withListener ? 1 : 0);
    if (withListener) {
        AlSource_SetFloat(source, AlSourceParam::kMaxDistance, kPlainMaxDistance);
    } else {
        const bool on = emitter != nullptr;
        AlSource_SetFloat(source, AlSourceParam::kMaxDistance, on ? emitter->falloffMax : at.falloffMax);
        AlSource_SetFloat(source, AlSourceParam::kReferenceDistance, on ? emitter->falloffRef : at.falloffRef);
        AlSource_SetFloat(source, AlSourceParam::kRolloffFactor, on ? emitter->falloffFactor : at.falloffFactor);
    }
    // SetUpVoice has just set the voice's own gain to 1, so this equals the product that
    // Audio_VoiceSourceGain gives on later ticks.
    AlSource_SetFloat(source, AlSourceParam::kGain, emitter ? sound->gain * emitter->gain : sound->gain);
    AlSource_SetFloat(source, AlSourceParam::kPitch, emitter ? sound->pitch * emitter->pitch : sound->pitch);
    if (checks.placed) CheckAl(checks.placed);
    if (emitter) {
        AlSource_Set3f(source, AlSourceParam::kPosition, emitter->x, emitter->y, emitter->z);
        AlSource_Set3f(source, AlSourceParam::kVelocity, emitter->vx, emitter->vy, emitter->vz);
    } else {
        AlSource_Set3f(source, AlSourceParam::kPosition, at.x, at.y, at.z);
        AlSource_Set3f(source, AlSourceParam::kVelocity, 0.0f, 0.0f, 0.0f);
    }
    CheckAl(checks.after);
    // Starting comes last, so the first samples are already heard with the right gain, pitch and
    // place.
    Audio_StartVoice(sound, voice);
    return voice->instanceId;
}

// ---- stop, pause, resume ----

void Audio_StopSound(int32_t id) {
    if (IsVoiceId(id)) {
        if (AudioVoice* voice = Audio_FindVoice(id)) Audio_StopVoice(voice, false);
        return;
    }
    ForEachTarget(id, [](AudioVoice* voice) {
        // Voices already on their way out are skipped, so the countdown or the pending end of a
        // stream is not disturbed.
        if (voice->active && voice->stopCountdown == 0 && !voice->stopping) Audio_StopVoice(voice, false);
    });
}

void Audio_StopAll(bool immediate) {
    AudioVoiceState& voices = Voices();
    for (int32_t i = 0; i < voices.count; ++i) Audio_StopVoice(voices.items[i], immediate);
}

namespace {

void PauseVoice(AudioVoice* voice) {
    if (!voice->active) return;
    if (voice->streamed) {
        OggAudio_PauseChannel(voice->sourceIndex);
        return;
    }
    const uint32_t source = Audio_VoiceSource(voice);
    // A source that is not playing is left alone, so a finished sound does not become paused.
    if (AlSource_GetState(source) != AlSourceState::kPlaying) return;
    AlSource_Pause(source);
    if (const int32_t error = TakeAlError())
        DebugConsole->Output("Error pausing sound %d error code %d\n", voice->soundId, error);
}

void ResumeVoice(AudioVoice* voice) {
    if (!voice->active) return;
    if (voice->streamed) {
        OggAudio_ResumeChannel(voice->sourceIndex);
        return;
    }
    const uint32_t source = Audio_VoiceSource(voice);
    // In OpenAL, play continues a paused source but starts a playing or stopped one from the
    // beginning, hence the test for paused.
    if (AlSource_GetState(source) != AlSourceState::kPaused) return;
    AlSource_Play(source);
    if (const int32_t error = TakeAlError())
        DebugConsole->Output("Error resuming sound %d error code %d\n", voice->soundId, error);
}

}  // namespace

void Audio_PauseSound(int32_t id) { ForEachTarget(id, PauseVoice); }
void Audio_ResumeSound(int32_t id) { ForEachTarget(id, ResumeVoice); }
void Audio_PauseAll() {
    for (int32_t i = 0; i < Voices().count; ++i) PauseVoice(Voices().items[i]);
}
void Audio_ResumeAll() {
    for (int32_t i = 0; i < Voices().count; ++i) ResumeVoice(Voices().items[i]);
}

bool Audio_IsPlaying(int32_t id) {
    // A stream told to stop stays active until its channel has stopped; it no longer counts as playing.
    if (IsVoiceId(id)) {
        const AudioVoice* voice = Audio_FindVoice(id);
        return voice && voice->stopCountdown == 0 && !voice->stopping && Audio_VoiceIsPlaying(voice);
    }
    bool playing = false;
    ForEachTarget(id, [&](AudioVoice* voice) {
        playing = playing || (!voice->stopping && Audio_VoiceIsPlaying(voice));
    });
    return playing;
}

bool Audio_IsPaused(int32_t id) {
    bool paused = false;
    ForEachTarget(id, [&](AudioVoice* voice) {
        // For an instance id, a voice in its delayed stop does not count as paused. For a sound
        // id, one paused voice is enough for true.
        if (voice->active && (!IsVoiceId(id) || voice->stopCountdown == 0))
            paused = paused || AlSource_GetState(Audio_VoiceSource(voice)) == AlSourceState::kPaused;
    });
    return paused;
}

// ---- gain and pitch ----

void Audio_SetGain(int32_t id, float gain, int32_t timeMs) {
    if (!SourcesMade()) return;
    const int32_t fadeFrames = Audio_FadeFrames(timeMs);
    if (IsVoiceId(id)) {
        AudioVoice* voice = Audio_FindVoice(id);
        if (!voice || !voice->active) return;
        if (timeMs != 0) {
            // Going from 1 to 0 in 1000 ms at 60 frames a second gives 62 frames and a step of
            // about -0.016. The step starts from the current gain, so a new fade can replace a
            // running one without a jump.
            voice->gainStep = (gain - voice->gain) / static_cast<float>(fadeFrames);
            voice->gainFrames = fadeFrames;
        } else if (voice->gain != gain || voice->gainFrames > 0) {
            voice->gain = gain;
            voice->gainFrames = 0;
            AlSource_SetFloat(Audio_VoiceSource(voice), AlSourceParam::kGain, Audio_VoiceSourceGain(voice));
        }
        return;
    }
    AudioSound* sound = Audio_GetSound(id);
    if (!sound) return;
    if (timeMs != 0) {
        // The sound's fade is stepped by FadeSounds, and its voices follow in TickVoices, so no
        // source is touched here.
        sound->gainStep = (gain - sound->gain) / static_cast<float>(fadeFrames);
        sound->gainFrames = fadeFrames;
        return;
    }
    sound->gain = gain;
    sound->gainFrames = 0;
    ForEachTarget(id, [](AudioVoice* voice) {
        // Voices in a delayed stop are left out to keep them silent.
        if (voice->active && voice->stopCountdown == 0)
            AlSource_SetFloat(Audio_VoiceSource(voice), AlSourceParam::kGain, Audio_VoiceSourceGain(voice));
    });
}

float Audio_GetGain(int32_t id) {
    if (!SourcesMade()) return 0.0f;
    if (IsVoiceId(id)) {
        const AudioVoice* voice = Audio_FindVoice(id);
        return voice ? voice->gain : 0.0f;
    }
    const AudioSound* sound = Audio_GetSound(id);
    return sound ? sound->gain : 0.0f;
}

void Audio_SetPitch(int32_t id, float pitch) {
    if (!SourcesMade()) return;
    // Zero and negative values become 0.0039 and 300 becomes 256. NaN is sent to the minimum
    // explicitly, because fmax would pass over it silently.
    pitch = std::isnan(pitch) ? kMinPitch : std::fmin(std::fmax(pitch, kMinPitch), kMaxPitch);
    if (IsVoiceId(id)) {
        AudioVoice* voice = Audio_FindVoice(id);
        if (!voice || !voice->active) return;
        voice->pitch = pitch;
        AlSource_SetFloat(Audio_VoiceSource(voice), AlSourceParam::kPitch, pitch);
        return;
    }
    AudioSound* sound = Audio_GetSound(id);
    if (!sound) return;
    // The stored pitch is what Audio_Play reads for later plays; the loop below brings voices that
    // are already active up to date.
    sound->pitch = pitch;
    ForEachTarget(id, [pitch](AudioVoice* voice) {
        if (voice->active && voice->stopCountdown == 0)
            AlSource_SetFloat(Audio_VoiceSource(voice), AlSourceParam::kPitch, pitch * EmitterPitch(voice));
    });
}

float Audio_GetPitch(int32_t id) {
    if (!SourcesMade()) return 1.0f;
    if (IsVoiceId(id)) {
        const AudioVoice* voice = Audio_FindVoice(id);
        return voice ? voice->pitch : 1.0f;
    }
    const AudioSound* sound = Audio_GetSound(id);
    return sound ? sound->pitch : 1.0f;
}

// ---- length and track position ----

float Audio_GetSoundLength(int32_t id) {
    if (!SourcesMade()) return -1.0f;
    if (IsVoiceId(id)) {
        const AudioVoice* voice = Audio_FindVoice(id);
        if (!voice) return -1.0f;
        id = voice->soundId;
    }
    AudioSound* sound = Audio_GetSound(id);
    // A group that is not loaded has no data to measure (and its loader may be writing the sound).
    if (!sound || !AudioGroup_IsLoaded(sound->group)) return -1.0f;
    return SoundLength(sound);
}

void Audio_SetTrackPos(int32_t id, float seconds) {
    if (!SourcesMade()) return;
    // Written as a negated comparison so that NaN becomes 0 along with negative values.
    if (!(seconds > 0.0f)) seconds = 0.0f;
    if (IsVoiceId(id)) {
        AudioVoice* voice = Audio_FindVoice(id);
        if (!voice || !voice->active) return;
        if (voice->streamed) {
            // The stream takes the seek later on its own thread, and until then OggVoicePosition
            // answers with the position asked for.
            OggAudio_SeekChannel(voice->sourceIndex, seconds);
        } else if (Audio_VoiceIsPlaying(voice)) {
            AlSource_SetFloat(Audio_VoiceSource(voice), AlSourceParam::kSecOffset, seconds);
            Audio_CheckError("Set track position failed");
        }
        return;
    }
    AudioSound* sound = Audio_GetSound(id);
    if (!sound) return;
    if (sound->isQueue) {
        DebugConsole->Output("Error: audio_sound_set_track_position not supported on sound queues.\n");
        return;
    }
    // The position is where later plays begin; voices already playing do not move. A position at
    // or past the end is ignored, and so is every position while the length is unknown, because -1
    // is below them all.
    if (seconds < Audio_GetSoundLength(id)) sound->trackPos = seconds;
}

float Audio_GetTrackPos(int32_t id) {
    if (!SourcesMade()) return 0.0f;
    const AudioVoice* voice = nullptr;
    if (IsVoiceId(id)) {
        voice = Audio_FindVoice(id);
        if (!voice) return 0.0f;
    } else {
        const AudioSound* sound = Audio_GetSound(id);
        if (!sound) return 0.0f;
        // A plain sound id answers with its stored start position, not with what is being heard. A
        // queue answers with the position of its voice.
        if (!sound->isQueue) return sound->trackPos;
        voice = Audio_QueueVoice(id);
        if (!voice) return 0.0f;
    }
    AudioSound* sound = Audio_GetSound(voice->soundId);
    if (!sound) return 0.0f;
    if (!voice->streamed) {
        const float position = AlSource_GetFloat(Audio_VoiceSource(voice), AlSourceParam::kSecOffset);
        Audio_CheckError("Audio_GetTrackPos");
        return position;
    }
    return OggVoicePosition(voice, sound);
}

// ---- listener masks and the channel count ----

uint32_t Audio_GetVoiceListenerMask(int32_t instanceId) {
    if (!IsVoiceId(instanceId)) return 1;
    const AudioVoice* voice = Audio_FindVoice(instanceId);
    return voice && voice->active ? static_cast<uint32_t>(voice->listenerMask) : 1u;
}

void Audio_SetVoiceListenerMask(int32_t instanceId, uint32_t mask) {
    if (!IsVoiceId(instanceId)) return;
    AudioVoice* voice = Audio_FindVoice(instanceId);
    if (voice && voice->active) voice->listenerMask = static_cast<int32_t>(mask);
}

void Audio_SetChannelCount(int32_t n) {
    if (!SourcesMade()) return;
    if (n < 2) n = 2;
    // The device cannot make more sources than it holds; asking it for them would leave no source at all,
    // so the game gets as many as there are.
    const int32_t most = AudioDevice_SourceCapacity();
    // A capacity below 2 sets no limit here, since at least 2 channels are always asked for.
    if (most >= 2 && n > most) {
        DebugConsole->Output("Error creating audio sources %d\n", n);
        n = most;
    }
    if (n == g_Audio.sourceCount) return;
    DebugConsole->Output("Audio setting channel count to %d\n", n);
    AudioVoiceState& voices = Voices();
    // The order matters: voices are stopped while their channels and sources still exist, the
    // streams are shut down before the sources they play on are deleted, and the voices are freed
    // before that array goes. Instance ids handed out earlier are dead afterwards.
    for (int32_t i = 0; i < voices.count; ++i) Audio_StopVoice(voices.items[i], true);
    OggAudio_Shutdown();
    // The voices go first: their emitters must not keep pointers to them.
    for (int32_t i = 0; i < voices.count; ++i)
        if (AudioEmitter* emitter = voices.items[i]->emitter) AudioEmitter_RemoveVoice(emitter, voices.items[i]);
    Audio_FreeVoices();
    AudioDevice_DeleteSources(g_Audio.sourceCount, g_Audio.sources);
    delete[] g_Audio.sources;
    // Cleared before new sources are made, so that if none can be made SourcesMade answers false
    // and the calls that test it do nothing.
    g_Audio.sources = nullptr;
    g_Audio.sourceCount = 0;
    Audio_CreateSources(n);
}

// ---- sound names ----

int32_t Audio_SoundCount() { return g_Audio.sounds.count; }

int32_t Audio_Find(const char* name) {
    if (!name) return -1;
    // The last of several sounds with one name wins.
    for (int32_t i = g_Audio.sounds.count - 1; i >= 0; --i) {
        const char* own = Audio_SoundName(i);
        if (own && strcmp(own, name) == 0) return i;
    }
    return -1;
}

// The result is not null, so it can go straight into a log line. A voice id is turned into the id
// of its sound, which works for a released voice too until it is used again.
const char* Audio_GetName(int32_t id) {
    if (IsVoiceId(id)) {
        const AudioVoice* voice = Audio_FindVoice(id);
        if (!voice) return "<undefined>";
        id = voice->soundId;
    }
    const char* name = Audio_SoundName(id);
    return name ? name : "<undefined>";
}

bool Audio_Exists(int32_t id) {
    if (IsVoiceId(id)) {
        const AudioVoice* voice = Audio_FindVoice(id);
        // An instance exists while it plays or is paused. The sources are tested before
        // Audio_VoiceIsPlaying, which may ask the source for its state.
        return voice && g_Audio.sources && Audio_VoiceIsPlaying(voice);
    }
    return id >= 0 && id < g_Audio.sounds.count && g_Audio.sounds.items[id] != nullptr;
}

int32_t Audio_GetSoundType(int32_t id) {
    const AudioSound* sound = Audio_GetSound(id);
    if (!sound) return -1;
    return sound->streamed ? 1 : 0;
}
