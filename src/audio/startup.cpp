// Audio start-up and shut-down.
#include "audio/startup.h"

#include "audio/audio_state.h"
#include "audio/chunks.h"
#include "platform/console.h"
#include "platform/platform_state.h"
#include "port/audio_device.h"

void Audio_CheckError(const char* label) {
    const char* text = "";
    const int32_t error = AudioDevice_TakeError(&text);
    if (error != 0) DebugConsole->Output("OpenAL error: %d (%s) %s\n", error, text, label);
}

bool Audio_CreateSources(int32_t n) {
    if (n <= 0) return false;
    auto* sources = new uint32_t[static_cast<size_t>(n)]();
    g_Audio.voiceLimit = n - 1;
    if (!AudioDevice_CreateSources(n, sources)) {
        DebugConsole->Output("Error creating audio sources %d\n", n);
        delete[] sources;
        return false;
    }
    g_Audio.sources = sources;
    g_Audio.sourceCount = n;
    g_Audio.voiceLimit = n;
    Audio_CheckError("Audio_CreateSources");
    return true;
}

void Audio_Start() {
    if (g_Audio.started) return;
    if (g_Platform.switches.noAudio) {
        g_Audio.disabled = true;
        DebugConsole->Output("Audio is off (-noaudio): the game runs without sound\n");
        return;
    }
    const bool opened = g_Audio.loopbackRate > 0 ? AudioDevice_OpenLoopback(g_Audio.loopbackRate) : AudioDevice_Open();
    if (!opened || !Audio_CreateSources(g_Audio.voiceLimit + 1)) {
        AudioDevice_Close();
        g_Audio.disabled = true;
        DebugConsole->Output("No sound device could be opened: the game runs without sound\n");
        return;
    }
    AudioDevice_SetupListener();
    Audio_CheckError("Audio_Init");
    g_Audio.started = true;
    DebugConsole->Output("Audio device: %s\n", AudioDevice_Name());
}

void Audio_Shutdown() {
    // The legacy layer's samples and music go while the device is still open.
    SoundHardware_Quit();
    Sound_Clear();
    Audio_ClearSounds();
    AudioSoundList_Clear(&g_Audio.bufferSounds);
    AudioSoundList_Clear(&g_Audio.queues);
    AudioSoundList_Clear(&g_Audio.streams);
    AudioGroup_Clear();
    if (g_Audio.sources) {
        AudioDevice_DeleteSources(g_Audio.sourceCount, g_Audio.sources);
        delete[] g_Audio.sources;
    }
    g_Audio.sources = nullptr;
    g_Audio.sourceCount = 0;
    AudioDevice_Close();
    g_Audio.started = false;
}

const char* Audio_GetDeviceName() { return AudioDevice_Name(); }
