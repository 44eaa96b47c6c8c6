// Every built-in run of the audio module, gathered from its parts.
#include "audio/builtins_runs.h"

#include <vector>

std::span<const BuiltinRun> Audio_BuiltinRuns() {
    static const std::vector<BuiltinRun> runs = [] {
        std::vector<BuiltinRun> all;
        for (std::span<const BuiltinRun> part : {AudioLegacy_BuiltinRuns(), AudioVoice_BuiltinRuns(),
                                                 AudioBuffer_BuiltinRuns(), AudioOgg_BuiltinRuns()})
            all.insert(all.end(), part.begin(), part.end());
        return all;
    }();
    return runs;
}
