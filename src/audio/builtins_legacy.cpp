// Built-in rows of the legacy sound layer (the sound_* rows of the "Sound.." family), CD audio and the
// media-command row, and the sound rows of the "Resource.." family.
#include "audio/audio_state.h"
#include "audio/builtins_runs.h"
#include "audio/cd_audio.h"
#include "audio/legacy_sound.h"
#include "audio/sound.h"
#include "script/runtime_error.h"

namespace {

// The resource rows that change sounds act in the legacy engine, whatever the disabled flag says.
bool LegacyChosen() { return g_Audio.engine->soundRows; }
// The sound_* rows act only in the legacy engine with audio on.
bool LegacyOff() { return !LegacyChosen() || g_Audio.disabled; }

// The sound named by argument 0, or null after the runtime error.
LegacySound* SoundArg(int32_t argc, const RValue* args) {
    // Sound_Get gives null for an index without a sound, and the error call can return. Callers
    // must therefore test the pointer before using it.
    LegacySound* sound = Sound_Get(Arg_Int32(argc, args, 0));
    if (!sound) Code_RuntimeError("Sound does not exist.", false);
    return sound;
}

void PlayRow(int32_t argc, const RValue* args, bool loop) {
    // The gate comes before the lookup, so with the voice engine chosen or audio off a bad index
    // raises no error and nothing is played.
    if (LegacyOff()) return;
    LegacySound* sound = SoundArg(argc, args);
    // sound_play and sound_loop share this path and differ only in the loop flag.
    if (sound) Sound_PlayListed(sound, loop);
}

CL_BUILTIN(F_SoundPlay) { PlayRow(argc, args, false); }
CL_BUILTIN(F_SoundLoop) { PlayRow(argc, args, true); }
CL_BUILTIN(F_SoundStop) {
    if (LegacyOff()) return;
    if (LegacySound* sound = SoundArg(argc, args)) Sound_StopListed(sound);
}
CL_BUILTIN(F_SoundStopAll) {
    if (!LegacyOff()) Sound_StopAll();
}
// A missing sound is no error here: Sound_Get is called directly instead of SoundArg, and the
// answer is simply 0.
CL_BUILTIN(F_SoundIsPlaying) {
    if (LegacyOff()) return;
    LegacySound* sound = Sound_Get(Arg_Int32(argc, args, 0));
    // The null test must stay first, since the file name and hardware index are read through the
    // pointer.
    Result_Real(result, sound && Sound_IsPlaying(sound->fileName, sound->hardwareIndex) ? 1 : 0);
}
CL_BUILTIN(F_SoundVolume) {
    if (LegacyOff()) return;
    LegacySound* sound = SoundArg(argc, args);
    if (!sound) return;
    // The new volume is kept in the sound as well as sent to the hardware. sound_fade below sends
    // its volume without storing it, so after a fade this field still holds the last value set
    // here.
    sound->volume = Arg_Real(argc, args, 1);
    // The last argument is the one sound_fade fills from the script; here it is fixed at 1.
    Sound_SetVolume(Sound_HardwareIndex(sound), sound->volume, 1);
}
CL_BUILTIN(F_SoundFade) {
    if (LegacyOff()) return;
    LegacySound* sound = SoundArg(argc, args);
    if (sound) Sound_SetVolume(Sound_HardwareIndex(sound), Arg_Real(argc, args, 1), Arg_Int32(argc, args, 2));
}
CL_BUILTIN(F_SoundGlobalVolume) {
    // The master volume belongs to no single sound, so no sound is looked up and no missing-sound
    // error can arise.
    if (!LegacyOff()) SoundHardware_SetMasterVolume(static_cast<float>(Arg_Real(argc, args, 0)));
}
// Panning, effects and positions are accepted: the sound is checked and loaded, nothing else changes.
CL_BUILTIN(F_SoundAccepted) {
    if (LegacyOff()) return;
    // The values are read and dropped, so arguments of a wrong kind still meet the same checks as
    // in rows that use them. Index 0 is left for SoundArg, and argc bounds the loop because the
    // rows sharing this routine take from 2 to 8 arguments.
    for (int32_t i = 1; i < argc; ++i) (void)Arg_Real(argc, args, i);
    // The index itself is not needed; asking for it is what loads the sound.
    if (LegacySound* sound = SoundArg(argc, args)) Sound_HardwareIndex(sound);
}
// Shared by sound_background_tempo and sound_set_search_directory: the argument is not even read
// and the result stays as it was.
CL_BUILTIN(F_SoundNoEffect) {}

// ---- CD audio and the media-command text ---------------------------------------------------------------

CL_BUILTIN(F_CdInit) { CD_Init(); }
// None of the CD rows tests LegacyOff(), so they run with either engine and also while audio is
// disabled.
CL_BUILTIN(F_CdPresent) { Result_Real(result, CD_IsPresent() ? 1 : 0); }
CL_BUILTIN(F_CdNumber) { Result_Real(result, CD_TrackCount()); }
CL_BUILTIN(F_CdPlaying) { Result_Real(result, CD_IsPlaying() ? 1 : 0); }
CL_BUILTIN(F_CdPaused) { Result_Real(result, CD_IsPaused() ? 1 : 0); }
CL_BUILTIN(F_CdTrack) { Result_Real(result, CD_GetTrack()); }
CL_BUILTIN(F_CdLength) { Result_Real(result, CD_GetLength()); }
CL_BUILTIN(F_CdTrackLength) { Result_Real(result, CD_GetTrackLength(Arg_Int32(argc, args, 0))); }
CL_BUILTIN(F_CdPosition) { Result_Real(result, CD_GetPosition()); }
CL_BUILTIN(F_CdTrackPosition) { Result_Real(result, CD_GetTrackPosition()); }
// Both arguments are handed on as integers in script order, and the row sets no result.
CL_BUILTIN(F_CdPlay) { CD_Play(Arg_Int32(argc, args, 0), Arg_Int32(argc, args, 1)); }
CL_BUILTIN(F_CdStop) { CD_Stop(); }
CL_BUILTIN(F_CdPause) { CD_Pause(); }
CL_BUILTIN(F_CdResume) { CD_Resume(); }
CL_BUILTIN(F_CdSetPosition) { CD_SetPosition(Arg_Int32(argc, args, 0)); }
CL_BUILTIN(F_CdSetTrackPosition) { CD_SetTrackPosition(Arg_Int32(argc, args, 0)); }
CL_BUILTIN(F_CdOpenDoor) { CD_OpenDoor(); }
CL_BUILTIN(F_CdCloseDoor) { CD_CloseDoor(); }
// The reply is text, so this is the one row of the CD table that answers a string.
CL_BUILTIN(F_MciCommand) { Result_String(result, Mci_Command(Arg_String(argc, args, 0))); }

// ---- the "Resource.." family's sound rows --------------------------------------------------------------

CL_BUILTIN(F_SoundExists) {
    const int32_t id = Arg_Int32(argc, args, 0);
    // Existence and name are asked of the chosen engine, so these two rows work for both sound
    // layers and do not look at the disabled flag.
    Result_Real(result, g_Audio.engine->exists(id) ? 1 : 0);
}
CL_BUILTIN(F_SoundGetName) {
    const int32_t id = Arg_Int32(argc, args, 0);
    Result_String(result, g_Audio.engine->name(id));
}
CL_BUILTIN(F_SoundGetKind) {
    const LegacySound* sound = Sound_Get(Arg_Int32(argc, args, 0));
    // Kind and preload are read from the legacy sounds directly, whichever engine is chosen. No
    // sound gives -1 here, which keeps it apart from a kind of 0.
    Result_Real(result, sound ? sound->kind : -1);
}
CL_BUILTIN(F_SoundGetPreload) {
    const LegacySound* sound = Sound_Get(Arg_Int32(argc, args, 0));
    // A missing sound and one that is not preloaded both give 0, so a script that must tell them
    // apart has to ask sound_exists first.
    Result_Real(result, sound && sound->preload ? 1 : 0);
}
CL_BUILTIN(F_SoundDiscard) {
    // LegacyChosen() is tested instead of LegacyOff(), so discard, restore, add, replace and
    // delete still act while audio is disabled.
    if (!LegacyChosen()) return;
    if (LegacySound* sound = SoundArg(argc, args)) Sound_Discard(sound);
}
CL_BUILTIN(F_SoundRestore) {
    if (!LegacyChosen()) return;
    if (LegacySound* sound = SoundArg(argc, args)) Sound_Load(sound);
}
CL_BUILTIN(F_SoundAdd) {
    if (!LegacyChosen()) return;
    // The answer is whatever Sound_Add returns. With the other engine chosen the row has already
    // left, and the result is untouched.
    Result_Real(result, Sound_Add(Arg_String(argc, args, 0), Arg_Int32(argc, args, 1), Arg_Bool(argc, args, 2)));
}
CL_BUILTIN(F_SoundReplace) {
    if (!LegacyChosen()) return;
    const int32_t index = Arg_Int32(argc, args, 0);
    // The && keeps Sound_Replace from running on a missing index, and its arguments 1 to 3 are
    // then not read either. A missing sound and a failed replacement both answer 0, without an
    // error.
    const bool replaced = Sound_Exists(index) &&
                          Sound_Replace(index, Arg_String(argc, args, 1), Arg_Int32(argc, args, 2), Arg_Bool(argc, args, 3));
    Result_Real(result, replaced ? 1 : 0);
}
CL_BUILTIN(F_SoundDelete) {
    if (!LegacyChosen()) return;
    if (Sound_Delete(Arg_Int32(argc, args, 0))) {
        Result_Real(result, 1);
        return;
    }
    // Unlike sound_replace, a missing sound is reported here, and the 0 is set for the case where
    // the error call returns.
    Code_RuntimeError("Trying to delete non-existing sound.", false);
    Result_Real(result, 0);
}

// The number after each routine is its argument count. Row order matters, because a row's position
// in the family is the run's start plus its index: sound_volume, at index 5, has position 5.
constexpr BuiltinEntry kLegacyRows[] = {
    {"sound_play", F_SoundPlay, 1, 0},
    {"sound_loop", F_SoundLoop, 1, 0},
    {"sound_stop", F_SoundStop, 1, 0},
    {"sound_stop_all", F_SoundStopAll, 0, 0},
    {"sound_isplaying", F_SoundIsPlaying, 1, 0},
    {"sound_volume", F_SoundVolume, 2, 0},
    {"sound_fade", F_SoundFade, 3, 0},
    {"sound_pan", F_SoundAccepted, 2, 0},
    {"sound_background_tempo", F_SoundNoEffect, 1, 0},
    {"sound_global_volume", F_SoundGlobalVolume, 1, 0},
    {"sound_set_search_directory", F_SoundNoEffect, 1, 0},
    {"sound_effect_set", F_SoundAccepted, 2, 0},
    {"sound_effect_chorus", F_SoundAccepted, 8, 0},
    {"sound_effect_compressor", F_SoundAccepted, 7, 0},
    {"sound_effect_echo", F_SoundAccepted, 6, 0},
    {"sound_effect_flanger", F_SoundAccepted, 8, 0},
    {"sound_effect_gargle", F_SoundAccepted, 3, 0},
    {"sound_effect_equalizer", F_SoundAccepted, 4, 0},
    {"sound_effect_reverb", F_SoundAccepted, 5, 0},
    {"sound_3d_set_sound_position", F_SoundAccepted, 4, 0},
    {"sound_3d_set_sound_velocity", F_SoundAccepted, 4, 0},
    {"sound_3d_set_sound_distance", F_SoundAccepted, 3, 0},
    {"sound_3d_set_sound_cone", F_SoundAccepted, 7, 0},
};

// Nineteen rows, from cd_init at 23 to MCI_command at 41.
constexpr BuiltinEntry kCdRows[] = {
    {"cd_init", F_CdInit, 0, 0},
    {"cd_present", F_CdPresent, 0, 0},
    {"cd_number", F_CdNumber, 0, 0},
    {"cd_playing", F_CdPlaying, 0, 0},
    {"cd_paused", F_CdPaused, 0, 0},
    {"cd_track", F_CdTrack, 0, 0},
    {"cd_length", F_CdLength, 0, 0},
    {"cd_track_length", F_CdTrackLength, 1, 0},
    {"cd_position", F_CdPosition, 0, 0},
    {"cd_track_position", F_CdTrackPosition, 0, 0},
    {"cd_play", F_CdPlay, 2, 0},
    {"cd_stop", F_CdStop, 0, 0},
    {"cd_pause", F_CdPause, 0, 0},
    {"cd_resume", F_CdResume, 0, 0},
    {"cd_set_position", F_CdSetPosition, 1, 0},
    {"cd_set_track_position", F_CdSetTrackPosition, 1, 0},
    {"cd_open_door", F_CdOpenDoor, 0, 0},
    {"cd_close_door", F_CdCloseDoor, 0, 0},
    {"MCI_command", F_MciCommand, 1, 0},
};

// Between the background rows and the font rows of the asset layer.
constexpr BuiltinEntry kResourceRows[] = {
    {"sound_name", F_SoundGetName, 1, 0},
    {"sound_exists", F_SoundExists, 1, 0},
    {"sound_get_name", F_SoundGetName, 1, 0},
    {"sound_get_kind", F_SoundGetKind, 1, 0},
    {"sound_get_preload", F_SoundGetPreload, 1, 0},
    {"sound_discard", F_SoundDiscard, 1, 0},
    {"sound_restore", F_SoundRestore, 1, 0},
    {"sound_add", F_SoundAdd, 3, 1},
    {"sound_replace", F_SoundReplace, 4, 1},
    {"sound_delete", F_SoundDelete, 1, 1},
    {"audio_delete", F_SoundDelete, 1, 1},
};

// Row positions within their families: the resource rows follow the 26 sprite and shape rows and the
// 41 sprite-to-background rows.
constexpr uint16_t kLegacyRowsPosition = 0;
// The 23 legacy rows fill 0 to 22. A row added to kLegacyRows moves this start and those of all
// later sound runs, which are written as plain numbers in the other builtins files.
constexpr uint16_t kCdRowsPosition = 23;
// 26 + 41 = 67, so sound_name is row 67 and audio_delete, the eleventh, is row 77.
constexpr uint16_t kResourceRowsPosition = 67;

}  // namespace

std::span<const BuiltinRun> AudioLegacy_BuiltinRuns() {
    // The returned span only points at this array, so it has to be static to outlive the call.
    static const BuiltinRun runs[] = {
        Builtin_Run(BuiltinFamily::kSound, kLegacyRowsPosition, kLegacyRows),
        Builtin_Run(BuiltinFamily::kSound, kCdRowsPosition, kCdRows),
        Builtin_Run(BuiltinFamily::kResource, kResourceRowsPosition, kResourceRows),
    };
    return runs;
}
