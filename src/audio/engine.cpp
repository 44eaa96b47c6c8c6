// The voice engine's and the legacy layer's records of operations.
#include "audio/engine.h"

#include "audio/audio_state.h"
#include "audio/buffer_sound.h"
#include "audio/chunks.h"
#include "audio/emitter.h"
#include "audio/legacy_sound.h"
#include "audio/sound.h"
#include "audio/startup.h"
#include "audio/sync_group.h"
#include "audio/tick.h"
#include "audio/voice.h"

namespace {

// ---- the voice engine ----

bool VoiceReadAudioData(const uint8_t* body, uint32_t length, const uint8_t* fileBase, uint32_t fileSize) {
    // Adapts Audio_WAVs to the four-argument signature of readAudioData by fixing its last
    // argument at 0.
    return Audio_WAVs(body, length, fileBase, fileSize, 0);
}
bool VoiceHasSound(int32_t id) { return Audio_GetSound(id) != nullptr; }
// The world's sound action plays at priority 1, so it may take the voice of a lower-priority sound.
void VoicePlay(int32_t id, bool loop) { Audio_Play(kAudioWithListener, id, 1.0f, loop ? 1 : 0); }
// Does nothing, but the record still needs a function here, because callers go through the pointer
// without asking which engine is chosen.
void VoiceReplace(int32_t, const char*) {}
void VoicePrepare() {
    // The engine has to be started before its sounds are prepared, so these two calls keep this
    // order.
    Audio_Init();
    Audio_PrepareSounds();
}

// ---- the legacy layer ----

bool LegacyReadGroups(const uint8_t*, uint32_t, const uint8_t*, uint32_t) { return true; }
// Sound_PlayListed and Sound_StopListed read the sound without a null test, so the id must already
// have passed hasSound.
void LegacyPlay(int32_t id, bool loop) { Sound_PlayListed(Sound_Get(id), loop); }
void LegacyStop(int32_t id) { Sound_StopListed(Sound_Get(id)); }
// Both the file name and the table index are passed on, because music is recognised by name and
// samples by index. The id must name an existing sound, since the pointer is read unchecked.
bool LegacyIsPlaying(int32_t id) {
    const LegacySound* sound = Sound_Get(id);
    return Sound_IsPlaying(sound->fileName, sound->hardwareIndex);
}
void LegacyReplace(int32_t id, const char* file) {
    // The kind and preload flag are read from the old sound as arguments, before Sound_Replace
    // frees it. An id without a sound is ignored.
    if (const LegacySound* sound = Sound_Get(id)) Sound_Replace(id, file, sound->kind, sound->preload != 0);
}

// The legacy layer's answers to the voice engine's makers: nothing made, nothing logged.
int32_t NoId() { return -1; }
// Shared by destroyStream, recorderInfo and startRecording, which have the same signature and the
// same neutral answer.
int32_t NoIdOf(int32_t) { return -1; }
int32_t NoCount() { return 0; }
int32_t NoVoice(const AudioSourcePlacement&, int32_t, float, int32_t) { return -1; }
int32_t NoBufferSound(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t) { return -1; }
int32_t NoPlayQueue(int32_t, int32_t, int32_t) { return -1; }
int32_t NoQueuedSound(int32_t, int32_t, int32_t, int32_t) { return -1; }
int32_t NoStream(const char*) { return -1; }
int32_t NoSyncGroup(bool) { return -1; }
int32_t NoSyncGroupVoice(int32_t, int32_t) { return -1; }
void Unchanged(int32_t) {}
// Legacy fades and music advance in SoundHardware_Tick, not through this entry.
void NoTick() {}

}  // namespace

// The initialisers must follow the member order of AudioEngine. A function member left out would
// be a null pointer, so each operation an engine lacks gets a stub instead.
extern const AudioEngine g_VoiceEngine = {
    .system = 1,
    .soundRows = false,
    .readSounds = Audio_Load,
    .readAudioData = VoiceReadAudioData,
    .readGroups = AudioGroup_Load,
    .prepare = VoicePrepare,
    .exists = Audio_Exists,
    .name = Audio_GetName,
    .hasSound = VoiceHasSound,
    .actionsReportMissing = false,
    .play = VoicePlay,
    .stop = Audio_StopSound,
    .isPlaying = Audio_IsPlaying,
    .replace = VoiceReplace,
    .playVoice = Audio_Play,
    .createEmitter = Audio_CreateEmitter,
    .createBufferSound = Audio_CreateBufferSound,
    .createPlayQueue = Audio_CreatePlayQueue,
    .queueSound = Audio_QueueSound,
    .createStream = Audio_CreateStream,
    .destroyStream = Audio_DestroyStream,
    .recorderCount = Audio_GetRecorderCount,
    .recorderInfo = Audio_GetRecorderInfo,
    .startRecording = Audio_StartRecording,
    .createSyncGroup = Audio_CreateSyncGroup,
    .playInSyncGroup = Audio_PlayInSyncGroup,
    .setSyncGroupDebug = Audio_SetSyncGroupDebug,
    .setChannelCount = Audio_SetChannelCount,
    .tick = Audio_Tick,
};

// exists and hasSound are the same function here, because the legacy layer has one list and no
// voice ids to tell apart from sound ids.
extern const AudioEngine g_LegacyEngine = {
    .system = 0,
    .soundRows = true,
    .readSounds = Sound_Init,
    .readAudioData = Wave_Init,
    .readGroups = LegacyReadGroups,
    .prepare = Sound_PrepareSounds,
    .exists = Sound_Exists,
    .name = Sound_GetName,
    .hasSound = Sound_Exists,
    .actionsReportMissing = true,
    .play = LegacyPlay,
    .stop = LegacyStop,
    .isPlaying = LegacyIsPlaying,
    .replace = LegacyReplace,
    .playVoice = NoVoice,
    .createEmitter = NoId,
    .createBufferSound = NoBufferSound,
    .createPlayQueue = NoPlayQueue,
    .queueSound = NoQueuedSound,
    .createStream = NoStream,
    .destroyStream = NoIdOf,
    .recorderCount = NoCount,
    .recorderInfo = NoIdOf,
    .startRecording = NoIdOf,
    .createSyncGroup = NoSyncGroup,
    .playInSyncGroup = NoSyncGroupVoice,
    .setSyncGroupDebug = Unchanged,
    .setChannelCount = Unchanged,
    .tick = NoTick,
};
