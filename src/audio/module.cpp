// The audio module's record: the sound chunks, the device's start-up and shut-down, and the reset.
#include "script/module.h"

#include "audio/audio_state.h"
#include "audio/builtins_runs.h"
#include "audio/chunks.h"
#include "audio/legacy_sound.h"
#include "audio/startup.h"
#include "audio/sync_group.h"
#include "audio/tick.h"
#include "audio/voice.h"
#include "data/game_file.h"
#include "graphics/overlay.h"

namespace {

// The options chunk comes first and chose the engine that reads the sounds; audio groups exist only in
// the voice engine.
bool ReadSounds(const uint8_t* body, uint32_t length, const uint8_t* base) {
    return g_Audio.engine->readSounds(body, length, base, GameFile_Size());
}
bool ReadAudioData(const uint8_t* body, uint32_t length, const uint8_t* base) {
    return g_Audio.engine->readAudioData(body, length, base, GameFile_Size());
}
bool ReadGroups(const uint8_t* body, uint32_t length, const uint8_t* base) {
    return g_Audio.engine->readGroups(body, length, base, GameFile_Size());
}

const ModuleChunk kChunks[] = {
    {ChunkTag("SOND"), ChunkPass::kContent, ReadSounds},
    {ChunkTag("AGRP"), ChunkPass::kContent, ReadGroups},
    {ChunkTag("AUDO"), ChunkPass::kContent, ReadAudioData},
};

// Each load rebuilds the sounds and groups from its own chunks.
void BeginChunks() {
    Audio_ClearSounds();
    AudioGroup_Clear();
    Sound_Clear();
}

// The image goes: both engines forget their pointers into it.
void ForgetImage() {
    Audio_ForgetData();
    Sound_ForgetData();
}

// The sounds' step opens the device and then both engines prepare what the chunks gave them.
const char* Start() {
    Sound_Prepare();
    return nullptr;
}

const FrameHook kFrame[] = {{FramePoint::kFrame, Sound_Tick}};

// The options choose the engine that reads and plays the sounds.
void ApplyOptions(const OptionSettings& options) { Audio_ChooseEngine(options.newAudio); }

// The debug overlay's audio panels: the voices, and the sync groups.
void DrawOverlay(uint32_t overlaySwitches) {
    if (overlaySwitches & kOverlayFlagAudio) Audio_DrawDebug();
    if (overlaySwitches & kOverlayFlagSyncGroups) Audio_DrawSyncGroupDebug();
}

// Sounds stop at the game's end: a restart starts silent.
bool EndGame() {
    Audio_StopAll(true);
    return true;
}

}  // namespace

extern const Module g_AudioModule = {
    .name = "audio",
    .start = Start,
    // The sounds are prepared once the game's code and content are.
    .startStage = StartStage::kMedia,
    .stop = Audio_Shutdown,
    .reset = Audio_ResetState,
    .chunks = kChunks,
    .chunksBegin = BeginChunks,
    .forgetImage = ForgetImage,
    .builtins = Audio_BuiltinRuns(),
    .frame = kFrame,
    .gameEnd = EndGame,
    .options = ApplyOptions,
    .drawOverlay = DrawOverlay,
};
