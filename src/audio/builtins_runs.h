// The audio module's built-in runs: the "Sound.." family (legacy sound rows, CD and MCI rows, then the
// audio rows) and the sound rows of the "Resource.." family. Each part of the engine gives the runs of its
// own rows; a run's position is the index of its first row in its family's registration order.
#pragma once
#include <span>

#include "script/builtin.h"

std::span<const BuiltinRun> Audio_BuiltinRuns();

// Playing, voices, emitters, listener, groups and the debug view.
std::span<const BuiltinRun> AudioVoice_BuiltinRuns();
// Sync groups.
std::span<const BuiltinRun> AudioOgg_BuiltinRuns();
// Buffer sounds, play queues, streams and recording.
std::span<const BuiltinRun> AudioBuffer_BuiltinRuns();
// The legacy sound rows, CD audio and MCI, and the sound resource rows.
std::span<const BuiltinRun> AudioLegacy_BuiltinRuns();
