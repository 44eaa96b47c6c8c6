// The start-up registration of the built-ins: the high-score step of each load, then every module's
// runs, registered once in family and position order.
#include "shell/function_families.h"

#include "platform/console.h"
#include "script/constants_builtin.h"
#include "script/slots.h"
#include "shell/highscore.h"
#include "shell/modules.h"

void InitCSLFunctions() {
    // Not a family: loads the game's high-score table at every load, logged with the families' labels.
    DebugConsole->Output("HighScore..");
    HighScore_Init();
    const std::vector<const BuiltinRun*> runs = Modules_BuiltinRuns();
    Builtin_RegisterRuns(runs.data(), runs.size());
    // The calling-convention constants go with the external built-ins the header has just decided on.
    Code_Constant_SettleCallingConventions(!g_ScriptSlots.externalCallsDisabled());
}
