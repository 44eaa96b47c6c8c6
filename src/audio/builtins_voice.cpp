// The voice engine's built-in rows: playing and control, emitters, the listener and falloff, audio
// groups, listener masks, the deprecated music rows and the debug view. Every routine returns at once,
// leaving its result untouched, while audio is disabled. The rows that make voices or emitters, or change
// the channels, ask the chosen engine's record; the others act on what the voice engine made, which is
// nothing with the legacy layer chosen.
#include "audio/builtins_runs.h"

#include "audio/audio_group.h"
#include "audio/audio_state.h"
#include "audio/emitter.h"
#include "audio/startup.h"
#include "audio/voice.h"
#include "platform/console.h"

namespace {

// Returns from the row that uses it, so it fits only routines without a return value. It stands
// first in each row so that nothing is read, reported or changed while audio is disabled. The use
// supplies the semicolon.
#define AUDIO_GATE() \
    if (g_Audio.disabled) return

// Short forms of the argument readers; i counts from 0.
int32_t I(int32_t argc, const RValue* args, int32_t i) { return Arg_Int32(argc, args, i); }
// Reads a full real and then narrows it to float, which keeps 24 significant bits: 16777217
// becomes 16777216. Positions, velocities, falloff values and priorities come this way.
float R(int32_t argc, const RValue* args, int32_t i) { return static_cast<float>(Arg_Real(argc, args, i)); }
// Leaves the conversion to Arg_Float. Gains, pitches and track positions use this one, so the two
// float readers are not interchangeable by habit.
float F(int32_t argc, const RValue* args, int32_t i) { return Arg_Float(argc, args, i); }

// ---- listener and emitters ----

CL_BUILTIN(F_AudioListenerPosition) {
    AUDIO_GATE();
    // The rows without "set" in their name act on listener 0. Their audio_listener_set_*
    // counterparts further down take the listener index first, which moves the vector up by one
    // argument.
    Audio_SetListenerPosition(0, R(argc, args, 0), R(argc, args, 1), R(argc, args, 2));
}
CL_BUILTIN(F_AudioListenerVelocity) {
    AUDIO_GATE();
    Audio_SetListenerVelocity(0, R(argc, args, 0), R(argc, args, 1), R(argc, args, 2));
}
CL_BUILTIN(F_AudioListenerOrientation) {
    AUDIO_GATE();
    // Six floats in script order for listener 0, handed on without any check or scaling here.
    Audio_SetListenerOrientation(0, R(argc, args, 0), R(argc, args, 1), R(argc, args, 2), R(argc, args, 3),
                                 R(argc, args, 4), R(argc, args, 5));
}
CL_BUILTIN(F_AudioEmitterPosition) {
    AUDIO_GATE();
    // Argument 0 is the emitter, so the vector starts at argument 1.
    Audio_SetEmitterPosition(I(argc, args, 0), R(argc, args, 1), R(argc, args, 2), R(argc, args, 3));
}
CL_BUILTIN(F_AudioEmitterVelocity) {
    AUDIO_GATE();
    Audio_SetEmitterVelocity(I(argc, args, 0), R(argc, args, 1), R(argc, args, 2), R(argc, args, 3));
}
CL_BUILTIN(F_AudioSystem) {
    AUDIO_GATE();
    Result_Real(result, Audio_IsNewSystem());
}
CL_BUILTIN(F_AudioEmitterCreate) {
    AUDIO_GATE();
    // Creating asks the engine's record, while audio_emitter_free goes straight to the voice
    // engine's emitters, where an id has something to name only if that engine made it.
    Result_Real(result, g_Audio.engine->createEmitter());
}
CL_BUILTIN(F_AudioEmitterFree) {
    AUDIO_GATE();
    Audio_FreeEmitter(I(argc, args, 0));
}

// ---- playing and control ----

CL_BUILTIN(F_AudioPlaySound) {
    AUDIO_GATE();
    // The three reads stand inside one call, and C++ leaves their order open. The two rows below
    // use locals because there the order matters.
    Result_Real(result,
                g_Audio.engine->playVoice(kAudioWithListener, I(argc, args, 0), R(argc, args, 1), I(argc, args, 2)));
}
CL_BUILTIN(F_AudioPlaySoundOn) {
    AUDIO_GATE();
    // Arguments are read from the last to the first: wrong kinds are reported in that order.
    const float priority = R(argc, args, 3);
    // Separate statements fix the reading order as 3, 2, 1; written inside the call, the compiler
    // could choose another.
    const int32_t loop = I(argc, args, 2);
    const int32_t sound = I(argc, args, 1);
    // Argument 0 is read last, inside the placement, as everything else is already in a local. The
    // engine takes sound, priority, loop, while the script passes loop before priority.
    Result_Real(result, g_Audio.engine->playVoice(AudioPlacement_On(I(argc, args, 0)), sound, priority, loop));
}
CL_BUILTIN(F_AudioPlaySoundAt) {
    AUDIO_GATE();
    // Arguments are read from the last to the first: wrong kinds are reported in that order.
    const float priority = R(argc, args, 8);
    // Reading goes on downwards from 8 to 0, one argument at a time.
    const int32_t loop = I(argc, args, 7);
    // Declarators in one declaration are evaluated from left to right, so this line reads 6, 5, 4.
    // Reordering the names would change the order of the error reports.
    const float falloffFactor = R(argc, args, 6), falloffMax = R(argc, args, 5), falloffRef = R(argc, args, 4);
    // Here z comes before y and x for the same reason: arguments 3, 2, 1.
    const float z = R(argc, args, 3), y = R(argc, args, 2), x = R(argc, args, 1);
    // The placement takes its values in script order again: x, y, z, then reference, maximum and
    // factor.
    const AudioSourcePlacement at = AudioPlacement_At(x, y, z, falloffRef, falloffMax, falloffFactor);
    // The sound, argument 0, is the only one still unread, so it stays the last of the nine.
    Result_Real(result, g_Audio.engine->playVoice(at, I(argc, args, 0), priority, loop));
}
CL_BUILTIN(F_AudioFalloffSetModel) {
    AUDIO_GATE();
    Audio_SetFalloffModel(I(argc, args, 0));
}
CL_BUILTIN(F_AudioStopSound) {
    AUDIO_GATE();
    Audio_StopSound(I(argc, args, 0));
}
CL_BUILTIN(F_AudioPauseSound) {
    AUDIO_GATE();
    Audio_PauseSound(I(argc, args, 0));
}
CL_BUILTIN(F_AudioResumeSound) {
    AUDIO_GATE();
    Audio_ResumeSound(I(argc, args, 0));
}
CL_BUILTIN(F_AudioPauseAll) {
    AUDIO_GATE();
    Audio_PauseAll();
}
CL_BUILTIN(F_AudioResumeAll) {
    AUDIO_GATE();
    Audio_ResumeAll();
}
CL_BUILTIN(F_AudioIsPlaying) {
    AUDIO_GATE();
    // Yes-or-no answers reach the script as the reals 1.0 and 0.0.
    Result_Real(result, Audio_IsPlaying(I(argc, args, 0)) ? 1.0 : 0.0);
}
CL_BUILTIN(F_AudioIsPaused) {
    AUDIO_GATE();
    Result_Real(result, Audio_IsPaused(I(argc, args, 0)) ? 1.0 : 0.0);
}
CL_BUILTIN(F_AudioExists) {
    AUDIO_GATE();
    Result_Real(result, Audio_Exists(I(argc, args, 0)) ? 1.0 : 0.0);
}
CL_BUILTIN(F_AudioMasterGain) {
    AUDIO_GATE();
    // Acts on listener 0; audio_set_master_gain takes the listener as its first argument.
    Audio_SetMasterGain(0, F(argc, args, 0));
}
CL_BUILTIN(F_AudioEmitterExists) {
    AUDIO_GATE();
    Result_Real(result, Audio_EmitterExists(I(argc, args, 0)) ? 1.0 : 0.0);
}
CL_BUILTIN(F_AudioGetType) {
    AUDIO_GATE();
    Result_Real(result, Audio_GetSoundType(I(argc, args, 0)));
}
CL_BUILTIN(F_AudioEmitterGain) {
    AUDIO_GATE();
    Audio_SetEmitterGain(I(argc, args, 0), F(argc, args, 1));
}
CL_BUILTIN(F_AudioEmitterPitch) {
    AUDIO_GATE();
    Audio_SetEmitterPitch(I(argc, args, 0), F(argc, args, 1));
}
CL_BUILTIN(F_AudioEmitterFalloff) {
    AUDIO_GATE();
    // Arguments 1 to 3 are passed on in the order given, after the emitter id.
    Audio_SetEmitterFalloff(I(argc, args, 0), R(argc, args, 1), R(argc, args, 2), R(argc, args, 3));
}
CL_BUILTIN(F_AudioChannelNum) {
    AUDIO_GATE();
    // The channel count is a matter for the whole engine, so the call goes through the record and
    // not to a voice engine function.
    g_Audio.engine->setChannelCount(I(argc, args, 0));
}

// ---- the deprecated music rows ----

CL_BUILTIN(F_AudioPlayMusic) {
    AUDIO_GATE();
    // The music rows only write a line to the console. They read no arguments, although this row
    // is registered with two, and the result is left alone.
    DebugConsole->Output("audio_play_music :: deprecated function\n");
}
CL_BUILTIN(F_AudioStopMusic) {
    AUDIO_GATE();
    DebugConsole->Output("audio_stop_music :: deprecated function\n");
}
CL_BUILTIN(F_AudioPauseMusic) {
    AUDIO_GATE();
    DebugConsole->Output("audio_pause_music :: deprecated function\n");
}
CL_BUILTIN(F_AudioResumeMusic) {
    AUDIO_GATE();
    DebugConsole->Output("audio_resume_music :: deprecated function\n");
}
CL_BUILTIN(F_AudioMusicIsPlaying) {
    AUDIO_GATE();
    DebugConsole->Output("audio_music_is_playing :: deprecated function\n");
    // The one music row that sets a result: it always answers "not playing", so a script testing
    // it gets a definite number.
    Result_Real(result, 0.0);
}
CL_BUILTIN(F_AudioMusicGain) {
    AUDIO_GATE();
    DebugConsole->Output("audio_music_gain :: deprecated function\n");
}

// ---- gain, pitch, length, getters ----

CL_BUILTIN(F_AudioSoundGain) {
    AUDIO_GATE();
    // The gain is read as a float and the last argument as an integer; the row gives no result.
    Audio_SetGain(I(argc, args, 0), F(argc, args, 1), I(argc, args, 2));
}
CL_BUILTIN(F_AudioSoundPitch) {
    AUDIO_GATE();
    Audio_SetPitch(I(argc, args, 0), F(argc, args, 1));
}
CL_BUILTIN(F_AudioStopAll) {
    AUDIO_GATE();
    Audio_StopAll(false);
}
CL_BUILTIN(F_AudioSoundLength) {
    AUDIO_GATE();
    Result_Real(result, Audio_GetSoundLength(I(argc, args, 0)));
}
CL_BUILTIN(F_AudioEmitterGetGain) {
    AUDIO_GATE();
    Result_Real(result, Audio_GetEmitterGain(I(argc, args, 0)));
}
CL_BUILTIN(F_AudioEmitterGetPitch) {
    AUDIO_GATE();
    Result_Real(result, Audio_GetEmitterPitch(I(argc, args, 0)));
}
// The six vector getters: position x, y, z then velocity x, y, z.
template <int kComponent>
CL_BUILTIN(F_AudioEmitterGetComponent) {
    AUDIO_GATE();
    float vector[3];
    // kComponent is fixed when the template is instantiated, so each of the six rows gets its own
    // routine. Components 0 to 2 fetch the position and 3 to 5 the velocity.
    if (kComponent < 3) Audio_GetEmitterPosition(I(argc, args, 0), vector);
    else Audio_GetEmitterVelocity(I(argc, args, 0), vector);
    // The remainder picks the axis. For audio_emitter_get_vy, kComponent is 4: the velocity is
    // fetched and 4 % 3 = 1 selects y.
    Result_Real(result, vector[kComponent % 3]);
}
CL_BUILTIN(F_AudioListenerSetPosition) {
    AUDIO_GATE();
    // Argument 0 is the listener index here, so x, y and z are arguments 1 to 3.
    Audio_SetListenerPosition(I(argc, args, 0), R(argc, args, 1), R(argc, args, 2), R(argc, args, 3));
}
CL_BUILTIN(F_AudioListenerSetVelocity) {
    AUDIO_GATE();
    Audio_SetListenerVelocity(I(argc, args, 0), R(argc, args, 1), R(argc, args, 2), R(argc, args, 3));
}
CL_BUILTIN(F_AudioListenerSetOrientation) {
    AUDIO_GATE();
    // Seven arguments: the listener index and the same six floats that audio_listener_orientation
    // takes for listener 0.
    Audio_SetListenerOrientation(I(argc, args, 0), R(argc, args, 1), R(argc, args, 2), R(argc, args, 3),
                                 R(argc, args, 4), R(argc, args, 5), R(argc, args, 6));
}
CL_BUILTIN(F_AudioListenerGetData) {
    AUDIO_GATE();
    Result_Real(result, Audio_GetListenerData(I(argc, args, 0)));
}
CL_BUILTIN(F_AudioSetMasterGain) {
    AUDIO_GATE();
    Audio_SetMasterGain(I(argc, args, 0), F(argc, args, 1));
}
CL_BUILTIN(F_AudioGetMasterGain) {
    AUDIO_GATE();
    Result_Real(result, Audio_GetMasterGain(I(argc, args, 0)));
}
CL_BUILTIN(F_AudioSoundGetGain) {
    AUDIO_GATE();
    Result_Real(result, Audio_GetGain(I(argc, args, 0)));
}
CL_BUILTIN(F_AudioSoundGetPitch) {
    AUDIO_GATE();
    Result_Real(result, Audio_GetPitch(I(argc, args, 0)));
}
CL_BUILTIN(F_AudioGetName) {
    AUDIO_GATE();
    // Answers a string, where the neighbouring getters answer reals.
    Result_String(result, Audio_GetName(I(argc, args, 0)));
}
CL_BUILTIN(F_AudioSoundSetTrackPosition) {
    AUDIO_GATE();
    // The position goes through F, while its getter below answers through Result_Real.
    Audio_SetTrackPos(I(argc, args, 0), F(argc, args, 1));
}
CL_BUILTIN(F_AudioSoundGetTrackPosition) {
    AUDIO_GATE();
    Result_Real(result, Audio_GetTrackPos(I(argc, args, 0)));
}

// ---- audio groups ----

CL_BUILTIN(F_AudioGroupLoad) {
    AUDIO_GATE();
    // The answer is a flag only; how far a load has come is asked through
    // audio_group_load_progress.
    Result_Real(result, AudioGroup_LoadGroup(I(argc, args, 0)) ? 1.0 : 0.0);
}
CL_BUILTIN(F_AudioGroupUnload) {
    AUDIO_GATE();
    Result_Real(result, AudioGroup_Unload(I(argc, args, 0)) ? 1.0 : 0.0);
}
CL_BUILTIN(F_AudioGroupIsLoaded) {
    AUDIO_GATE();
    Result_Real(result, AudioGroup_IsLoaded(I(argc, args, 0)) ? 1.0 : 0.0);
}
CL_BUILTIN(F_AudioGroupLoadProgress) {
    AUDIO_GATE();
    Result_Real(result, AudioGroup_GetProgress(I(argc, args, 0)));
}
CL_BUILTIN(F_AudioGroupName) {
    AUDIO_GATE();
    Result_String(result, AudioGroup_GetName(I(argc, args, 0)));
}
CL_BUILTIN(F_AudioGroupStopAll) {
    AUDIO_GATE();
    AudioGroup_StopAll(I(argc, args, 0));
}
CL_BUILTIN(F_AudioGroupSetGain) {
    AUDIO_GATE();
    // The same shape as audio_sound_gain, with a group index in place of the sound.
    AudioGroup_SetGain(I(argc, args, 0), F(argc, args, 1), I(argc, args, 2));
}

// ---- listener masks ----

CL_BUILTIN(F_AudioSoundGetListenerMask) {
    AUDIO_GATE();
    Result_Real(result, Audio_GetVoiceListenerMask(I(argc, args, 0)));
}
CL_BUILTIN(F_AudioSoundSetListenerMask) {
    AUDIO_GATE();
    // Masks are read as unsigned so that all 32 bits can be used: bit 31 alone is 2147483648, one
    // more than the largest int32_t.
    Audio_SetVoiceListenerMask(I(argc, args, 0), Arg_Uint32(argc, args, 1));
}
CL_BUILTIN(F_AudioEmitterGetListenerMask) {
    AUDIO_GATE();
    Result_Real(result, Audio_GetEmitterListenerMask(I(argc, args, 0)));
}
CL_BUILTIN(F_AudioEmitterSetListenerMask) {
    AUDIO_GATE();
    Audio_SetEmitterListenerMask(I(argc, args, 0), Arg_Uint32(argc, args, 1));
}
CL_BUILTIN(F_AudioGetListenerMask) {
    AUDIO_GATE();
    Result_Real(result, Audio_GetListenerMask());
}
CL_BUILTIN(F_AudioSetListenerMask) {
    AUDIO_GATE();
    // This mask belongs to no sound or emitter, so it is argument 0 and no id comes before it.
    Audio_SetListenerMask(Arg_Uint32(argc, args, 0));
}
CL_BUILTIN(F_AudioGetListenerInfo) {
    AUDIO_GATE();
    Result_Real(result, Audio_GetListenerInfo(I(argc, args, 0)));
}
CL_BUILTIN(F_AudioGetListenerCount) {
    AUDIO_GATE();
    // Takes no argument; the count is read anew on each call.
    Result_Real(result, Audio_GetListenerCount());
}

CL_BUILTIN(F_AudioDebug) {
    AUDIO_GATE();
    // The argument is compared as a real, so 0.5 switches the view on, while 0 and negative values
    // switch it off.
    Audio_SetDebug(Arg_Real(argc, args, 0) > 0.0);
}

// Each row holds the script name, the routine and the argument count, which must cover the highest
// index the routine reads: audio_play_sound_at reads up to 8 and so has 9. A row's place in the
// table sets its position, so inserting one shifts all the rows after it.
constexpr BuiltinEntry kVoiceRows[] = {
    {"audio_listener_position", F_AudioListenerPosition, 3, 0},
    {"audio_listener_velocity", F_AudioListenerVelocity, 3, 0},
    {"audio_listener_orientation", F_AudioListenerOrientation, 6, 0},
    {"audio_emitter_position", F_AudioEmitterPosition, 4, 0},
    {"audio_emitter_velocity", F_AudioEmitterVelocity, 4, 0},
    {"audio_system", F_AudioSystem, 0, 0},
    {"audio_emitter_create", F_AudioEmitterCreate, 0, 0},
    {"audio_emitter_free", F_AudioEmitterFree, 1, 0},
    {"audio_play_sound", F_AudioPlaySound, 3, 0},
    {"audio_play_sound_on", F_AudioPlaySoundOn, 4, 0},
    {"audio_play_sound_at", F_AudioPlaySoundAt, 9, 0},
    {"audio_falloff_set_model", F_AudioFalloffSetModel, 1, 0},
    {"audio_stop_sound", F_AudioStopSound, 1, 0},
    {"audio_pause_sound", F_AudioPauseSound, 1, 0},
    {"audio_resume_sound", F_AudioResumeSound, 1, 0},
    {"audio_pause_all", F_AudioPauseAll, 0, 0},
    {"audio_resume_all", F_AudioResumeAll, 0, 0},
    {"audio_is_playing", F_AudioIsPlaying, 1, 0},
    {"audio_is_paused", F_AudioIsPaused, 1, 0},
    {"audio_exists", F_AudioExists, 1, 0},
    {"audio_master_gain", F_AudioMasterGain, 1, 0},
    {"audio_emitter_exists", F_AudioEmitterExists, 1, 0},
    {"audio_get_type", F_AudioGetType, 1, 0},
    {"audio_emitter_gain", F_AudioEmitterGain, 2, 0},
    {"audio_emitter_pitch", F_AudioEmitterPitch, 2, 0},
    {"audio_emitter_falloff", F_AudioEmitterFalloff, 4, 0},
    {"audio_channel_num", F_AudioChannelNum, 1, 0},
    {"audio_play_music", F_AudioPlayMusic, 2, 0},
    {"audio_stop_music", F_AudioStopMusic, 0, 0},
    {"audio_pause_music", F_AudioPauseMusic, 0, 0},
    {"audio_resume_music", F_AudioResumeMusic, 0, 0},
    {"audio_music_is_playing", F_AudioMusicIsPlaying, 0, 0},
    {"audio_music_gain", F_AudioMusicGain, 2, 0},
    {"audio_sound_gain", F_AudioSoundGain, 3, 0},
    {"audio_sound_pitch", F_AudioSoundPitch, 2, 0},
    {"audio_stop_all", F_AudioStopAll, 0, 0},
    {"audio_sound_length", F_AudioSoundLength, 1, 0},
    {"audio_emitter_get_gain", F_AudioEmitterGetGain, 1, 0},
    {"audio_emitter_get_pitch", F_AudioEmitterGetPitch, 1, 0},
    {"audio_emitter_get_x", F_AudioEmitterGetComponent<0>, 1, 0},
    {"audio_emitter_get_y", F_AudioEmitterGetComponent<1>, 1, 0},
    {"audio_emitter_get_z", F_AudioEmitterGetComponent<2>, 1, 0},
    {"audio_emitter_get_vx", F_AudioEmitterGetComponent<3>, 1, 0},
    {"audio_emitter_get_vy", F_AudioEmitterGetComponent<4>, 1, 0},
    {"audio_emitter_get_vz", F_AudioEmitterGetComponent<5>, 1, 0},
    {"audio_listener_set_position", F_AudioListenerSetPosition, 4, 0},
    {"audio_listener_set_velocity", F_AudioListenerSetVelocity, 4, 0},
    {"audio_listener_set_orientation", F_AudioListenerSetOrientation, 7, 0},
    {"audio_listener_get_data", F_AudioListenerGetData, 1, 0},
    {"audio_set_master_gain", F_AudioSetMasterGain, 2, 0},
    {"audio_get_master_gain", F_AudioGetMasterGain, 1, 0},
    {"audio_sound_get_gain", F_AudioSoundGetGain, 1, 0},
    {"audio_sound_get_pitch", F_AudioSoundGetPitch, 1, 0},
    {"audio_get_name", F_AudioGetName, 1, 0},
    {"audio_sound_set_track_position", F_AudioSoundSetTrackPosition, 2, 0},
    {"audio_sound_get_track_position", F_AudioSoundGetTrackPosition, 1, 0},
    {"audio_group_load", F_AudioGroupLoad, 1, 0},
    {"audio_group_unload", F_AudioGroupUnload, 1, 0},
    {"audio_group_is_loaded", F_AudioGroupIsLoaded, 1, 0},
    {"audio_group_load_progress", F_AudioGroupLoadProgress, 1, 0},
    {"audio_group_name", F_AudioGroupName, 1, 0},
    {"audio_group_stop_all", F_AudioGroupStopAll, 1, 0},
    {"audio_group_set_gain", F_AudioGroupSetGain, 3, 0},
};

// Eight rows from 114 to 121; the sync groups begin at 122.
constexpr BuiltinEntry kMaskRows[] = {
    {"audio_sound_get_listener_mask", F_AudioSoundGetListenerMask, 1, 0},
    {"audio_sound_set_listener_mask", F_AudioSoundSetListenerMask, 2, 0},
    {"audio_emitter_get_listener_mask", F_AudioEmitterGetListenerMask, 1, 0},
    {"audio_emitter_set_listener_mask", F_AudioEmitterSetListenerMask, 2, 0},
    {"audio_get_listener_mask", F_AudioGetListenerMask, 0, 0},
    {"audio_set_listener_mask", F_AudioSetListenerMask, 1, 0},
    {"audio_get_listener_info", F_AudioGetListenerInfo, 1, 0},
    {"audio_get_listener_count", F_AudioGetListenerCount, 0, 0},
};

// A run of its own, because the buffer, sync group and stream rows lie between it and the other
// voice rows.
constexpr BuiltinEntry kDebugRows[] = {
    {"audio_debug", F_AudioDebug, 1, 0},
};

// Positions in the sound family's registration order.
constexpr uint16_t kVoiceRowsAt = 42;
// The 63 voice rows end at 104 and the nine buffer rows fill 105 to 113, which gives 114.
constexpr uint16_t kMaskRowsAt = 114;
// Follows the stream rows at 132 and 133.
constexpr uint16_t kDebugRowsAt = 134;

}  // namespace

std::span<const BuiltinRun> AudioVoice_BuiltinRuns() {
    // Static, because the span handed out refers to this array after the function has returned.
    // The order inside it is free, as each run carries its own start position.
    static const BuiltinRun runs[] = {
        Builtin_Run(BuiltinFamily::kSound, kVoiceRowsAt, kVoiceRows),
        Builtin_Run(BuiltinFamily::kSound, kMaskRowsAt, kMaskRows),
        Builtin_Run(BuiltinFamily::kSound, kDebugRowsAt, kDebugRows),
    };
    return runs;
}
