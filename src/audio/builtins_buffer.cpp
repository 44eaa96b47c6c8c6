// Built-in rows of buffer sounds, play queues, recording and streams.
#include "audio/builtins_runs.h"

#include "audio/audio_state.h"
#include "audio/buffer_sound.h"

namespace {

// Every routine but audio_stop_recording returns at once, leaving its result alone, while audio is off.
// The rows that make sounds, queues, streams or recorders, or read the recording devices, ask the chosen
// engine's record; the frees and audio_stop_recording find nothing with the legacy layer chosen.
bool Off() { return g_Audio.disabled; }

// The six values go to the engine in the script's own order: buffer, data type, rate, offset,
// length, channels. Audio_CreateBufferSound answers 100000 plus the slot, so slot 3 is id 100003,
// and -1 means it failed.
CL_BUILTIN(F_AudioCreateBufferSound) {
    if (Off()) return;
    Result_Real(result, g_Audio.engine->createBufferSound(Arg_Int32(argc, args, 0), Arg_Int32(argc, args, 1),
                                                          Arg_Int32(argc, args, 2), Arg_Int32(argc, args, 3),
                                                          Arg_Int32(argc, args, 4), Arg_Int32(argc, args, 5)));
}

CL_BUILTIN(F_AudioFreeBufferSound) {
    // The free goes straight to the list of buffer sounds, not through the engine's record, and an
    // id that names none gives 0.
    if (Off()) return;
    Result_Real(result, Audio_FreeBufferSound(Arg_Int32(argc, args, 0)));
}

CL_BUILTIN(F_AudioCreatePlayQueue) {
    if (Off()) return;
    Result_Real(result, g_Audio.engine->createPlayQueue(Arg_Int32(argc, args, 0), Arg_Int32(argc, args, 1),
                                                        Arg_Int32(argc, args, 2)));
}

CL_BUILTIN(F_AudioFreePlayQueue) {
    if (Off()) return;
    Result_Real(result, Audio_FreePlayQueue(Arg_Int32(argc, args, 0)));
}

CL_BUILTIN(F_AudioQueueSound) {
    if (Off()) return;
    // The answer names the queue's voice, not the queue. The next piece and audio_free_play_queue
    // still need the queue id of argument 0.
    Result_Real(result, g_Audio.engine->queueSound(Arg_Int32(argc, args, 0), Arg_Int32(argc, args, 1),
                                                   Arg_Int32(argc, args, 2), Arg_Int32(argc, args, 3)));
}

CL_BUILTIN(F_AudioStartRecording) {
    if (Off()) return;
    // Argument 0 is a device index, but the answer is a recorder index, and that is what
    // audio_stop_recording takes. The two numbers need not agree.
    Result_Real(result, g_Audio.engine->startRecording(Arg_Int32(argc, args, 0)));
}

// With no Off() test this row gives a result even while audio is off: 0, or -1 when that recorder
// is not recording.
CL_BUILTIN(F_AudioStopRecording) { Result_Real(result, Audio_StopRecording(Arg_Int32(argc, args, 0))); }

CL_BUILTIN(F_AudioGetRecorderCount) {
    if (Off()) return;
    Result_Real(result, g_Audio.engine->recorderCount());
}

CL_BUILTIN(F_AudioGetRecorderInfo) {
    if (Off()) return;
    Result_Real(result, g_Audio.engine->recorderInfo(Arg_Int32(argc, args, 0)));
}

CL_BUILTIN(F_AudioCreateStream) {
    if (Off()) return;
    Result_Real(result, g_Audio.engine->createStream(Arg_String(argc, args, 0)));
}

CL_BUILTIN(F_AudioDestroyStream) {
    if (Off()) return;
    // Unlike the two frees above, this one asks the engine's record, so the chosen engine decides
    // the answer.
    Result_Real(result, g_Audio.engine->destroyStream(Arg_Int32(argc, args, 0)));
}

// Nine rows from position 105 fill 105 to 113, and the listener mask rows start at 114.
constexpr BuiltinEntry kBufferRows[] = {
    {"audio_create_buffer_sound", F_AudioCreateBufferSound, 6, 0},
    {"audio_free_buffer_sound", F_AudioFreeBufferSound, 1, 0},
    {"audio_create_play_queue", F_AudioCreatePlayQueue, 3, 0},
    {"audio_free_play_queue", F_AudioFreePlayQueue, 1, 0},
    {"audio_queue_sound", F_AudioQueueSound, 4, 0},
    {"audio_start_recording", F_AudioStartRecording, 1, 0},
    {"audio_stop_recording", F_AudioStopRecording, 1, 0},
    {"audio_get_recorder_count", F_AudioGetRecorderCount, 0, 0},
    {"audio_get_recorder_info", F_AudioGetRecorderInfo, 1, 0},
};

// These two rows take 132 and 133, between the sync groups and audio_debug.
constexpr BuiltinEntry kStreamRows[] = {
    {"audio_create_stream", F_AudioCreateStream, 1, 0},
    {"audio_destroy_stream", F_AudioDestroyStream, 1, 0},
};

}  // namespace

std::span<const BuiltinRun> AudioBuffer_BuiltinRuns() {
    static const BuiltinRun runs[] = {
        Builtin_Run(BuiltinFamily::kSound, 105, kBufferRows),
        Builtin_Run(BuiltinFamily::kSound, 132, kStreamRows),
    };
    return runs;
}
