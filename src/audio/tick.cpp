// The audio tick and the audio debug view.
#include "audio/tick.h"

#include <algorithm>

#include "audio/audio_state.h"
#include "audio/slots.h"
#include "audio/startup.h"
#include "graphics/overlay.h"
#include "port/audio_al.h"
#include "script/script_state.h"
#include "script/slots.h"

namespace {

// A fade step: gain moves by step and stays within 0 .. 1.
float Faded(float gain, float step) {
    gain += step;
    return gain < 0.0f ? 0.0f : gain > 1.0f ? 1.0f : gain;
}

// Slots in the list may be null. A fade keeps a step and a count but no target: from gain 1 with
// step -0.25 and 4 frames, four ticks give 0.75, 0.5, 0.25 and 0, and the count then stops it.
void FadeSounds(const AudioSoundList& list) {
    for (int32_t i = 0; i < list.count; ++i) {
        AudioSound* sound = list.items[i];
        if (!sound || sound->gainFrames <= 0) continue;
        sound->gain = Faded(sound->gain, sound->gainStep);
        --sound->gainFrames;
    }
}

void TickVoices() {
    AudioVoiceState& voices = g_Audio.voices;
    for (int32_t i = 0; i < voices.count; ++i) {
        AudioVoice* voice = voices.items[i];
        if (!voice->active) continue;
        if (voice->stopCountdown != 0) {
            // A fade-out stop: the voice went silent last tick and stops now.
            const int32_t was = voice->stopCountdown;
            // A delayed stop starts at 1. This tick stores 2 and stops the voice; a plain voice is
            // released, which puts the count back to 0, while a stream keeps 2 and drops to 0 a
            // tick later. The new count has to be stored before the stop, or a freed voice would
            // be left holding 2.
            voice->stopCountdown = was + 1 > 2 ? 0 : was + 1;
            if (was == 1) Audio_StopVoice(voice, true);
            continue;
        }
        if (voice->gainFrames > 0) {
            voice->gain = Faded(voice->gain, voice->gainStep);
            --voice->gainFrames;
        }
        // The gain is written on every tick, not just during a voice fade, because fades of the
        // sound and changes of the emitter's gain reach the source through this product.
        if (voice->sourceIndex >= 0)
            AlSource_SetFloat(Audio_VoiceSource(voice), AlSourceParam::kGain, Audio_VoiceSourceGain(voice));
    }
}

// Streamed voices whose channel has ended are free again.
void ReleaseEndedStreams() {
    AudioVoiceState& voices = g_Audio.voices;
    for (int32_t i = 0; i < voices.count; ++i) {
        AudioVoice* voice = voices.items[i];
        // A stopped stream stays active until its channel has ended, so this poll is what finally
        // clears its flags and takes it off its emitter.
        if (voice->active && voice->streamed && !OggAudio_ChannelActive(voice->sourceIndex)) Audio_ReleaseVoice(voice);
    }
}

}  // namespace

int32_t Audio_FadeFrames(int32_t timeMs) {
    int32_t speed = g_AudioSlots.roomSpeed();
    if (speed == 0) speed = 30;
    // A room speed above 1000 would make 1000 / speed zero, hence the lower bound. The result is
    // at least 1 as well, even for a time of 0, so Audio_SetGain can divide by it.
    const int32_t divisor = std::max(1000 / speed, 1);
    return std::max(timeMs / divisor, 1);
}

void Sound_Tick() {
    if (g_Audio.disabled) return;
    // The profiler's section "SoundTick" (kind 6, label 17) while profiling is on.
    const bool profiled = g_Script.run.profilerOn;
    // The flag is read once, so begin and end stay paired even if profiling is switched during the
    // tick.
    if (profiled) g_ScriptSlots.profilerBegin(6, 17);
    SoundHardware_Tick();
    g_Audio.engine->tick();
    if (profiled) g_ScriptSlots.profilerEnd();
}

void Audio_Tick() {
    if (!g_Audio.sources || g_Audio.ogg.suspended) return;
    AudioGroup_Tick();
    if (g_Audio.emitters.listenerMade) AudioListener_Apply();
    Audio_CheckError("Audio_Tick Start");
    OggAudio_Update();
    // Ended streams go before TickVoices, which then skips them as inactive.
    ReleaseEndedStreams();
    // The three sound lists fade before TickVoices, since it multiplies the sound's gain into the
    // source's; the other way round the voices would lag one tick behind.
    FadeSounds(g_Audio.sounds);
    FadeSounds(g_Audio.bufferSounds);
    FadeSounds(g_Audio.queues);
    TickVoices();
    Audio_UpdateEmitters();
    Audio_PollRecorders();
    Audio_ProcessQueues();
    Audio_CheckError("Audio_Tick End");
}

void Audio_DrawDebug() {
    if (!g_Audio.sources) return;
    constexpr uint32_t kWhite = 0xFFFFFFFFu;
    constexpr uint32_t kNumber = 0x0FF00000u;
    constexpr uint32_t kMarker = 0xFF0000FFu;
    const float w3 = static_cast<float>(Overlay_TextWidth("MMM", 3));
    const float w5 = static_cast<float>(Overlay_TextWidth("MMMMM", 5));
    const float w8 = static_cast<float>(Overlay_TextWidth("MMMMMMMM", 8));
    const float h = static_cast<float>(Overlay_LineSpacing());
    float y = 100.0f;
    for (int32_t i = 0; i < g_Audio.sourceCount; ++i) {
        const uint32_t source = g_Audio.sources[i];
        // A source that is not playing takes no row, so the rows close up and the source number in
        // the first column tells them apart.
        if (AlSource_GetState(source) != AlSourceState::kPlaying) continue;
        const int32_t buffer = AlSource_GetInt(source, AlSourceParam::kBuffer);
        const int32_t processed = AlSource_GetInt(source, AlSourceParam::kBuffersProcessed);
        const int32_t queued = AlSource_GetInt(source, AlSourceParam::kBuffersQueued);
        const float gain = AlSource_GetFloat(source, AlSourceParam::kGain);
        const int32_t offset = AlSource_GetInt(source, AlSourceParam::kSampleOffset);
        float x = 10.0f;
        Overlay_DrawTextOutlined(x, y, kWhite, kNumber, "%d", static_cast<int32_t>(source));
        x += w8 + 10.0f;
        Overlay_DrawTextOutlined(x, y, kWhite, kNumber, "%d", buffer);
        x += w8;
        Overlay_DrawTextOutlined(x, y, kWhite, kNumber, "%d", processed);
        x += w3;
        Overlay_DrawTextOutlined(x, y, kWhite, kNumber, "%d", queued);
        x += w3;
        // Gain is shown as a whole number, with 65536 for a gain of 1.0.
        Overlay_DrawTextOutlined(x, y, kWhite, kNumber, "%d", static_cast<int32_t>(gain * 65536.0f));
        x += w5;
        Overlay_DrawTextOutlined(x, y, kWhite, kNumber, "%08x", static_cast<uint32_t>(offset));
        x += w8;
        for (int32_t b = 0; b < queued; ++b) {
            const float bx = x + 105.0f * static_cast<float>(b);
            Overlay_FillRect(bx, y, 100.0f, h, kWhite);
            Overlay_DrawTextOutlined(bx + 40.0f, y, kMarker, kNumber, "%d", b);
        }
        if (queued > 0 && buffer > 0) {
            const auto name = static_cast<uint32_t>(buffer);
            const int64_t size = AlBuffer_GetInt(name, AlBufferParam::kSize);
            const int64_t bytesPerFrame =
                static_cast<int64_t>(AlBuffer_GetInt(name, AlBufferParam::kBits) / 8) * AlBuffer_GetInt(name, AlBufferParam::kChannels);
            // The marker is the offset as a percentage of the buffer, drawn in a box 100 wide.
            // With 4 bytes a frame, a buffer of 65536 bytes and offset 8192 it stands at 8192 *
            // 100 * 4 / 65536 = 50. A size of 0 draws no marker and avoids the division.
            if (size > 0) Overlay_FillRect(x + static_cast<float>(offset * 100 * bytesPerFrame / size), y, 1.0f, h, kMarker);
        }
        y += h;
    }
}
