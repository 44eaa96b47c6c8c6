// The audio module's state record.
#include "audio/audio_state.h"

#include "audio/startup.h"

AudioState g_Audio;

void Audio_ResetState() {
    Audio_Shutdown();
    g_Audio = AudioState{};
}

void Audio_ChooseEngine(bool newEngine) { g_Audio.newEngine = newEngine; }
