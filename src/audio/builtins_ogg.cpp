// The sync-group built-ins of the "Sound.." family.
#include "audio/audio_state.h"
#include "audio/builtins_runs.h"
#include "audio/sync_group.h"

namespace {

// Every routine returns at once (result untouched) while audio is disabled. Making a group, playing in one
// and the groups' debug view ask the chosen engine's record; the others find no group with the legacy
// layer chosen.
CL_BUILTIN(F_AudioCreateSyncGroup) {
    if (g_Audio.disabled) return;
    // Only a value above 0 gives true: 1 does, while 0 and -1 both give false.
    Result_Real(result, g_Audio.engine->createSyncGroup(Arg_Int32(argc, args, 0) > 0));
}

CL_BUILTIN(F_AudioDestroySyncGroup) {
    if (g_Audio.disabled) return;
    // This row sets no result, so a script cannot learn from it whether the group existed. The
    // same holds for start, pause, resume and stop.
    Audio_DestroySyncGroup(Arg_Int32(argc, args, 0));
}

CL_BUILTIN(F_AudioPlayInSyncGroup) {
    if (g_Audio.disabled) return;
    // Argument order is the script's own, and the answer is the engine's, since this row creates
    // something instead of acting on an existing group.
    Result_Real(result, g_Audio.engine->playInSyncGroup(Arg_Int32(argc, args, 0), Arg_Int32(argc, args, 1)));
}

CL_BUILTIN(F_AudioStartSyncGroup) {
    if (g_Audio.disabled) return;
    Audio_StartSyncGroup(Arg_Int32(argc, args, 0));
}

CL_BUILTIN(F_AudioPauseSyncGroup) {
    if (g_Audio.disabled) return;
    Audio_PauseSyncGroup(Arg_Int32(argc, args, 0));
}

CL_BUILTIN(F_AudioResumeSyncGroup) {
    if (g_Audio.disabled) return;
    Audio_ResumeSyncGroup(Arg_Int32(argc, args, 0));
}

CL_BUILTIN(F_AudioStopSyncGroup) {
    if (g_Audio.disabled) return;
    Audio_StopSyncGroup(Arg_Int32(argc, args, 0));
}

CL_BUILTIN(F_AudioSyncGroupGetTrackPos) {
    if (g_Audio.disabled) return;
    Result_Real(result, Audio_SyncGroupGetTrackPos(Arg_Int32(argc, args, 0)));
}

CL_BUILTIN(F_AudioSyncGroupDebug) {
    if (g_Audio.disabled) return;
    // The integer goes on as it is, not reduced to true or false as in audio_create_sync_group.
    g_Audio.engine->setSyncGroupDebug(Arg_Int32(argc, args, 0));
}

CL_BUILTIN(F_AudioSyncGroupIsPlaying) {
    if (g_Audio.disabled) return;
    Result_Real(result, Audio_SyncGroupIsPlaying(Arg_Int32(argc, args, 0)) ? 1 : 0);
}

// Ten rows from position 122 fill 122 to 131; the two stream rows follow at 132.
constexpr BuiltinEntry kSyncGroupFunctions[] = {
    {"audio_create_sync_group", F_AudioCreateSyncGroup, 1, 0},
    {"audio_destroy_sync_group", F_AudioDestroySyncGroup, 1, 0},
    {"audio_play_in_sync_group", F_AudioPlayInSyncGroup, 2, 0},
    {"audio_start_sync_group", F_AudioStartSyncGroup, 1, 0},
    {"audio_pause_sync_group", F_AudioPauseSyncGroup, 1, 0},
    {"audio_resume_sync_group", F_AudioResumeSyncGroup, 1, 0},
    {"audio_stop_sync_group", F_AudioStopSyncGroup, 1, 0},
    {"audio_sync_group_get_track_pos", F_AudioSyncGroupGetTrackPos, 1, 0},
    {"audio_sync_group_debug", F_AudioSyncGroupDebug, 1, 0},
    {"audio_sync_group_is_playing", F_AudioSyncGroupIsPlaying, 1, 0},
};

// Being constexpr, the table is built without running code at start-up and needs no static inside
// the function below. The start, 122, is where the eight listener mask rows from 114 end.
constexpr BuiltinRun kRuns[] = {
    Builtin_Run(BuiltinFamily::kSound, 122, kSyncGroupFunctions),
};

}  // namespace

// The span refers to kRuns, which lives as long as the program.
std::span<const BuiltinRun> AudioOgg_BuiltinRuns() { return kRuns; }
