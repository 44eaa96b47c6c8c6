// The start-up registration of the built-ins: the high-score step of each load, then every module's
// runs, registered once in family and position order.
#include "assets/builtins_runs.h"
#include "data/builtins_runs.h"
#include "graphics/builtins_runs.h"
#include "net/builtins_runs.h"
#include "platform/console.h"
#include "script/builtins_runs.h"
#include "services/builtins_runs.h"
#include "shell/builtins_runs.h"
#include "shell/chunk_code.h"
#include "shell/highscore.h"
#include "skeleton/builtins_runs.h"
#include "world/builtins_runs.h"

std::vector<const BuiltinRun*> Shell_CollectBuiltinRuns() {
    std::vector<const BuiltinRun*> runs;
    for (std::span<const BuiltinRun> module :
         {Script_BuiltinRuns(), Data_BuiltinRuns(), Graphics_BuiltinRuns(), Skeleton_BuiltinRuns(),
          Assets_BuiltinRuns(), World_BuiltinRuns(), Net_BuiltinRuns(), Services_BuiltinRuns(), Shell_BuiltinRuns()}) {
        for (const BuiltinRun& run : module) runs.push_back(&run);
    }
    return runs;
}

void InitCSLFunctions() {
    // Not a family: loads the game's high-score table at every load, logged with the families' labels.
    DebugConsole->Output("HighScore..");
    HighScore_Init();
    const std::vector<const BuiltinRun*> runs = Shell_CollectBuiltinRuns();
    Builtin_RegisterRuns(runs.data(), runs.size());
}
