// Built-in rows of this part of the audio engine: none registered yet.
#include "audio/builtins_runs.h"

std::span<const BuiltinRun> AudioVoice_BuiltinRuns() { return {}; }
