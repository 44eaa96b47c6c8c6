// The game world's sound and CD actions, each sent to the engine the game options chose.
#include "audio/actions.h"

#include "audio/audio_state.h"
#include "audio/cd_audio.h"
#include "audio/legacy_sound.h"

bool AudioAction_SoundExists(int32_t sound) { return g_Audio.engine->hasSound(sound); }

// Only the legacy layer's sounds are replaced from files; the voice engine leaves its list empty.
bool AudioAction_ReplaceableSound(int32_t sound) { return Sound_Exists(sound); }

bool AudioAction_PlaySound(int32_t sound, bool loop) {
    if (g_Audio.engine->actionsReportMissing && !AudioAction_SoundExists(sound)) return false;
    if (!g_Audio.disabled) g_Audio.engine->play(sound, loop);
    return true;
}

bool AudioAction_StopSound(int32_t sound) {
    if (g_Audio.engine->actionsReportMissing && !AudioAction_SoundExists(sound)) return false;
    if (!g_Audio.disabled) g_Audio.engine->stop(sound);
    return true;
}

bool AudioAction_IsPlaying(int32_t sound) {
    if (g_Audio.disabled || !AudioAction_SoundExists(sound)) return false;
    return g_Audio.engine->isPlaying(sound);
}

void AudioAction_ReplaceSound(int32_t sound, const char* file) { g_Audio.engine->replace(sound, file); }

void AudioAction_CdPlay(int32_t firstTrack, int32_t lastTrack) { CD_Play(firstTrack, lastTrack); }
void AudioAction_CdStop() { CD_Stop(); }
void AudioAction_CdPause() { CD_Pause(); }
void AudioAction_CdResume() { CD_Resume(); }
bool AudioAction_CdPresent() { return CD_IsPresent(); }
bool AudioAction_CdPlaying() { return CD_IsPlaying(); }
