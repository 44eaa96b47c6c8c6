// The script layer's runs, each at its place within its family.
#include "script/builtins_runs.h"

#include "script/builtins.h"
#include "script/builtins_debug.h"
#include "script/builtins_variables.h"
#include "script/js_object.h"

namespace {

// Placed from 27 in the miscellaneous family, so these two rows take places 27 and 28.
constexpr BuiltinEntry kDebugMessage[] = {
    {"show_debug_message", F_ShowDebugMessage, 1, 0},
    {"show_debug_overlay", F_ShowDebugOverlay, 1, 0},
};

// The third field matches the arguments each routine reads: the name, then one or two indexes,
// then the value for a set. So variable_global_array2_set has 4, with its value at argument 3.
// Fourteen rows placed from 33 fill 33 to 46, before the date rows at 50; a row inserted midway
// would shift those after it.
constexpr BuiltinEntry kVariables[] = {
    {"variable_global_exists", F_VariableGlobalExists, 1, 0},
    {"variable_global_get", F_VariableGlobalGet, 1, 0},
    {"variable_global_array_get", F_VariableGlobalArrayGet, 2, 0},
    {"variable_global_array2_get", F_VariableGlobalArray2Get, 3, 0},
    {"variable_global_set", F_VariableGlobalSet, 2, 0},
    {"variable_global_array_set", F_VariableGlobalArraySet, 3, 0},
    {"variable_global_array2_set", F_VariableGlobalArray2Set, 4, 0},
    {"variable_local_exists", F_VariableLocalExists, 1, 0},
    {"variable_local_get", F_VariableLocalGet, 1, 0},
    {"variable_local_array_get", F_VariableLocalArrayGet, 2, 0},
    {"variable_local_array2_get", F_VariableLocalArray2Get, 3, 0},
    {"variable_local_set", F_VariableLocalSet, 2, 0},
    {"variable_local_array_set", F_VariableLocalArraySet, 3, 0},
    {"variable_local_array2_set", F_VariableLocalArray2Set, 4, 0},
};

}  // namespace

std::span<const BuiltinRun> Script_BuiltinRuns() {
    // Static because the returned span only points at this array, which must outlive the call; it
    // is filled once, on first use.
    static const BuiltinRun runs[] = {
        Builtin_Run(BuiltinFamily::kMath, 0, Math_BuiltinRows()),
        Builtin_Run(BuiltinFamily::kMisc, 27, kDebugMessage),
        Builtin_Run(BuiltinFamily::kMisc, 33, kVariables),
        Builtin_Run(BuiltinFamily::kMisc, 50, Date_BuiltinRows()),
        Builtin_Run(BuiltinFamily::kServices, kJsHooksPosition, JS_HookRows()),
    };
    return runs;
}
