// The game world's sound and CD actions, each sent to the engine the game options chose.
#include "audio/actions.h"

#include "audio/audio_state.h"
#include "audio/cd_audio.h"
#include "audio/legacy_sound.h"
#include "audio/sound.h"
#include "audio/voice.h"

bool AudioAction_SoundExists(int32_t sound) {
    return g_Audio.newEngine ? Audio_GetSound(sound) != nullptr : Sound_Exists(sound);
}

bool AudioAction_PlaySound(int32_t sound, bool loop) {
    if (!AudioAction_SoundExists(sound)) return false;
    if (g_Audio.disabled) return true;
    if (g_Audio.newEngine) {
        Audio_PlaySoundPlain(sound, 0.0f, loop ? 1 : 0);
        return true;
    }
    LegacySound* legacy = Sound_Get(sound);
    const int32_t index = Sound_HardwareIndex(legacy);
    Sound_Play(legacy->fileName, index, loop);
    Sound_SetVolume(index, legacy->volume, 1);
    return true;
}

bool AudioAction_StopSound(int32_t sound) {
    if (!AudioAction_SoundExists(sound)) return false;
    if (g_Audio.disabled) return true;
    if (g_Audio.newEngine) {
        Audio_StopSound(sound);
        return true;
    }
    LegacySound* legacy = Sound_Get(sound);
    Sound_Stop(legacy->fileName, Sound_HardwareIndex(legacy));
    return true;
}

bool AudioAction_IsPlaying(int32_t sound) {
    if (g_Audio.disabled || !AudioAction_SoundExists(sound)) return false;
    if (g_Audio.newEngine) return Audio_IsPlaying(sound);
    const LegacySound* legacy = Sound_Get(sound);
    return Sound_IsPlaying(legacy->fileName, legacy->hardwareIndex);
}

void AudioAction_ReplaceSound(int32_t sound, const char* file) {
    if (g_Audio.newEngine) return;
    if (const LegacySound* legacy = Sound_Get(sound)) Sound_Replace(sound, file, legacy->kind, legacy->preload != 0);
}

void AudioAction_CdPlay(int32_t firstTrack, int32_t lastTrack) { CD_Play(firstTrack, lastTrack); }
void AudioAction_CdStop() { CD_Stop(); }
void AudioAction_CdPause() { CD_Pause(); }
void AudioAction_CdResume() { CD_Resume(); }
bool AudioAction_CdPresent() { return CD_IsPresent(); }
bool AudioAction_CdPlaying() { return CD_IsPlaying(); }
