// The voice engine's and the legacy layer's records of operations.
#include "audio/engine.h"

#include "audio/audio_state.h"
#include "audio/chunks.h"
#include "audio/legacy_sound.h"
#include "audio/sound.h"
#include "audio/startup.h"
#include "audio/voice.h"

namespace {

// ---- the voice engine ----

bool VoiceReadAudioData(const uint8_t* body, uint32_t length, const uint8_t* fileBase, uint32_t fileSize) {
    return Audio_WAVs(body, length, fileBase, fileSize, 0);
}
bool VoiceHasSound(int32_t id) { return Audio_GetSound(id) != nullptr; }
void VoicePlay(int32_t id, bool loop) { Audio_Play(kAudioWithListener, id, 0.0f, loop ? 1 : 0); }
void VoiceReplace(int32_t, const char*) {}
void VoicePrepare() {
    Audio_Init();
    Audio_PrepareSounds();
}

// ---- the legacy layer ----

bool LegacyReadGroups(const uint8_t*, uint32_t, const uint8_t*, uint32_t) { return true; }
void LegacyPlay(int32_t id, bool loop) { Sound_PlayListed(Sound_Get(id), loop); }
void LegacyStop(int32_t id) { Sound_StopListed(Sound_Get(id)); }
bool LegacyIsPlaying(int32_t id) {
    const LegacySound* sound = Sound_Get(id);
    return Sound_IsPlaying(sound->fileName, sound->hardwareIndex);
}
void LegacyReplace(int32_t id, const char* file) {
    if (const LegacySound* sound = Sound_Get(id)) Sound_Replace(id, file, sound->kind, sound->preload != 0);
}

}  // namespace

extern const AudioEngine g_VoiceEngine = {
    .voices = true,
    .readSounds = Audio_Load,
    .readAudioData = VoiceReadAudioData,
    .readGroups = AudioGroup_Load,
    .prepare = VoicePrepare,
    .exists = Audio_Exists,
    .name = Audio_GetName,
    .hasSound = VoiceHasSound,
    .play = VoicePlay,
    .stop = Audio_StopSound,
    .isPlaying = Audio_IsPlaying,
    .replace = VoiceReplace,
};

extern const AudioEngine g_LegacyEngine = {
    .voices = false,
    .readSounds = Sound_Init,
    .readAudioData = Wave_Init,
    .readGroups = LegacyReadGroups,
    .prepare = Sound_PrepareSounds,
    .exists = Sound_Exists,
    .name = Sound_GetName,
    .hasSound = Sound_Exists,
    .play = LegacyPlay,
    .stop = LegacyStop,
    .isPlaying = LegacyIsPlaying,
    .replace = LegacyReplace,
};

bool Audio_VoiceEngineOn() { return !g_Audio.disabled && g_Audio.engine->voices; }
