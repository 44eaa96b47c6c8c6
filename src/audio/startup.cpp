// Audio start-up, the preparation of the sounds' data, and shut-down.
#include "audio/startup.h"

#include <cstring>
#include <string>

#include "audio/audio_state.h"
#include "audio/chunks.h"
#include "audio/wav_reader.h"
#include "graphics/overlay.h"
#include "platform/console.h"
#include "platform/platform_state.h"
#include "platform/state_setters.h"
#include "port/audio_al.h"
#include "port/audio_device.h"

// Brings the audio engine up, makes the data of sounds playable and takes it all down again.
// Sound_Prepare starts it: Audio_Start opens the device and has Audio_CreateSources make the
// sources, and a failure there sets a disabled flag that makes the later preparation steps return
// at once. AudioSound_Prepare then either points a sound at its bytes or fills an OpenAL buffer
// from them. All steps share g_Audio, where the started flag is set only once the device and its
// sources exist. Audio_Shutdown goes from users to resources: threads before sources, sounds
// before the device.
void Audio_CheckError(const char* label) {
    const char* text = "";
    const int32_t error = AudioDevice_TakeError(&text);
    if (error == 0) return;
    if (label) DebugConsole->Output("OpenAL error: %d (%s)\n", error, label);
    else DebugConsole->Output("OpenAL error: %d\n", error);
}

bool Audio_CreateSources(int32_t n) {
    if (n <= 0) return false;
    auto* sources = new uint32_t[static_cast<size_t>(n)]();
    // The limit counts n only once the sources exist. A refusal leaves n - 1, so the voiceLimit +
    // 1 of Audio_Start asks for the same number again: 127 asks for 128, and after success the
    // limit is 128.
    g_Audio.voiceLimit = n - 1;
    if (!AudioDevice_CreateSources(n, sources)) {
        DebugConsole->Output("Error creating audio sources %d\n", n);
        delete[] sources;
        return false;
    }
    // From here g_Audio owns the array, and Audio_Shutdown deletes it. On the failure path above
    // it was still local and was deleted there.
    g_Audio.sources = sources;
    g_Audio.sourceCount = n;
    OggAudio_Init(4, n);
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
    // The sources are tried only when the device opened. Either failure ends in the same silent
    // state, with the device closed.
    if (!opened || !Audio_CreateSources(g_Audio.voiceLimit + 1)) {
        AudioDevice_Close();
        g_Audio.disabled = true;
        DebugConsole->Output("No sound device could be opened: the game runs without sound\n");
        return;
    }
    AudioDevice_SetupListener();
    Audio_CheckError("Audio_Init");
    // Set last, because Audio_Init does nothing without it and a second Audio_Start returns on it.
    g_Audio.started = true;
    DebugConsole->Output("Audio device: %s\n", AudioDevice_Name());
}

void Audio_Init() {
    if (!g_Audio.started) return;
    AudioEmitterState& emitters = g_Audio.emitters;
    // The listener record is reset only the first time, while its position and orientation go back
    // to the defaults on each call.
    if (!emitters.listenerMade) {
        emitters.listener = AudioListener{};
        emitters.listenerMade = true;
    }
    emitters.falloffModel = static_cast<int32_t>(AlDistanceModel::kInverse);
    Al_SetDistanceModel(AlDistanceModel::kInverse);
    AudioListener& listener = emitters.listener;
    listener.x = listener.y = listener.z = 0.0f;
    // Two vectors in one array, the direction faced and then the up direction, as OpenAL takes
    // them. The loop below splits them into the listener's own copy.
    const float orientation[6] = {0.0f, 0.0f, 1.0f, 0.0f, 1.0f, 0.0f};
    for (int i = 0; i < 3; ++i) {
        listener.lookAt[i] = orientation[i];
        listener.up[i] = orientation[3 + i];
    }
    AlListener_SetPosition(0.0f, 0.0f, 0.0f);
    AlListener_SetOrientation(orientation);
    Audio_CheckError("Audio_Init");
}

namespace {

// A WAV image in memory becomes an OpenAL buffer; 0 when the reader or the library refuses it. The
// audio-group loader runs this beside the main thread, so success is read from the buffer's size rather
// than from the context's shared error state.
uint32_t BufferFromWav(const uint8_t* bytes, uint32_t length) {
    WavSound wav;
    std::string error;
    if (!Wav_Read(bytes, length, &wav, &error)) return 0;
    const bool stereo = wav.channels == 2;
    const AlFormat format = wav.bitsPerSample == 8 ? (stereo ? AlFormat::kStereo8 : AlFormat::kMono8)
                                                   : (stereo ? AlFormat::kStereo16 : AlFormat::kMono16);
    uint32_t buffer = 0;
    if (!AlBuffer_Create(1, &buffer)) return 0;
    const auto size = static_cast<int32_t>(wav.pcm.size());
    AlBuffer_Data(buffer, format, wav.pcm.data(), size, wav.sampleRate);
    // The size and rate read back must match what was handed over. On a mismatch the new buffer is
    // deleted, so a refused sound leaves nothing behind.
    if (AlBuffer_GetInt(buffer, AlBufferParam::kSize) != size || AlBuffer_GetInt(buffer, AlBufferParam::kFrequency) != wav.sampleRate) {
        AlBuffer_Delete(1, &buffer);
        return 0;
    }
    return buffer;
}

}  // namespace

void AudioSound_Prepare(AudioSound* sound, int32_t group) {
    if (g_Audio.disabled || !sound || !sound->dataEntry) return;
    // Without groups the sound is moved to group 0 and prepared whatever group was asked for. With
    // groups, a sound of another group is left untouched.
    if (g_Audio.groupCount == 0) sound->group = 0;
    else if (sound->group != group) return;
    uint32_t length;
    // Copied rather than read through a cast pointer, since the entry need not be aligned for a
    // 32-bit read. The sound's bytes start right after these four.
    memcpy(&length, sound->dataEntry, 4);
    const uint8_t* bytes = sound->dataEntry + 4;
    // Tested before compressed, because AudioSound_SetKind sets both flags for a streamed sound.
    if (sound->streamed) {
        delete[] sound->path;  // resolved when it first plays
        sound->path = nullptr;
    } else if (sound->decompress) {
        sound->oggData = bytes;
        sound->oggSize = static_cast<int32_t>(length);
        const uint32_t buffer = DecompressOgg(sound);
        // A failed decode gives 0, which is not stored, so alBuffer keeps its value and -1 goes on
        // meaning none.
        if (buffer != 0) sound->alBuffer = static_cast<int32_t>(buffer);
    } else if (sound->compressed) {
        sound->oggData = bytes;
        sound->oggSize = static_cast<int32_t>(length);
    } else {
        // Preparing a WAV sound again replaces its buffer, so the earlier one is deleted first.
        if (sound->alBuffer != -1) AudioDevice_DeleteBuffer(static_cast<uint32_t>(sound->alBuffer));
        sound->alBuffer = -1;
        const uint32_t buffer = BufferFromWav(bytes, length);
        if (buffer != 0) sound->alBuffer = static_cast<int32_t>(buffer);
    }
}

void Audio_PrepareSounds() {
    if (g_Audio.disabled) return;
    // Comes before the loop so that the groups already list their sounds when group 0 is prepared.
    // Null slots in the list are passed over by AudioSound_Prepare.
    AudioGroup_AssignSounds();
    const AudioSoundList& sounds = g_Audio.sounds;
    for (int32_t i = 0; i < sounds.count; ++i) AudioSound_Prepare(sounds.items[i], 0);
}

void Sound_Prepare() {
    // The step announces itself before its work: the device opens after this line.
    DebugConsole->Output("Sound_Prepare() \n");
    Audio_Start();
    SoundHardware_Init();
    // Audio that could not start gives up the voice engine: the legacy layer answers, with no sounds.
    if (g_Audio.disabled) Audio_ChooseEngine(false);
    // Called through the engine pointer after the choice above, so a disabled voice engine is
    // never the one prepared.
    g_Audio.engine->prepare();
}

void Audio_Shutdown() {
    // The legacy layer's samples and music go while the device is still open.
    SoundHardware_Quit();
    Sound_Clear();
    AudioVoiceState& voices = g_Audio.voices;
    if (g_Audio.sources)
        for (int32_t i = 0; i < voices.count; ++i) Audio_StopVoice(voices.items[i], true);
    // The threads must be gone before the sources and sounds below are released, since they use
    // both. With the sync groups freed too, AudioSound_Free finds no group to tell.
    OggAudio_Shutdown();
    AudioGroup_DestroyAll();
    Audio_FreeEmitters();
    if (g_Audio.sources) {
        AudioDevice_DeleteSources(g_Audio.sourceCount, g_Audio.sources);
        delete[] g_Audio.sources;
    }
    g_Audio.sources = nullptr;
    g_Audio.sourceCount = 0;
    // Clearing sounds deletes their OpenAL buffers, so this and the lists below must come before
    // the device closes.
    Audio_ClearSounds();
    Audio_FreeVoices();
    AudioSoundList_Clear(&g_Audio.bufferSounds);
    AudioSoundList_Clear(&g_Audio.queues);
    AudioSoundList_Clear(&g_Audio.streams);
    AudioGroup_Clear();
    Audio_CloseRecorders();
    AudioDevice_Close();
    g_Audio.started = false;
}

void Audio_SetDebug(bool on) { Platform_SetOverlaySwitches(on ? kOverlayFlagAudio : 0u); }

const char* Audio_GetDeviceName() { return AudioDevice_Name(); }
