// The audio module's state record.
#include "audio/audio_state.h"

#include "audio/startup.h"

AudioState g_Audio;

void Audio_ResetState() {
    // The record has no destructor, so assigning over it frees nothing; shutdown must come first.
    Audio_Shutdown();
    g_Audio = AudioState{};
}

void Audio_ChooseEngine(bool voiceEngine) { g_Audio.engine = voiceEngine ? &g_VoiceEngine : &g_LegacyEngine; }
