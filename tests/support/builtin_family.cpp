#include "support/builtin_family.h"

#include <algorithm>
#include <vector>

#include "shell/modules.h"

namespace cltest {

void RegisterBuiltinFamily(BuiltinFamily family) {
    std::vector<const BuiltinRun*> runs;
    for (const BuiltinRun* run : Modules_BuiltinRuns()) {
        if (run->family == family) runs.push_back(run);
    }
    std::stable_sort(runs.begin(), runs.end(),
                     [](const BuiltinRun* a, const BuiltinRun* b) { return a->position < b->position; });
    for (const BuiltinRun* run : runs) {
        if (run->enabled && !run->enabled()) continue;
        if (run->prepare) run->prepare();
        Builtin_Register(run->rows, run->count);
    }
}

}  // namespace cltest
