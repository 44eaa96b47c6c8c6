// The skeleton module's record: its state record's reset and its built-in rows.
#include "script/module.h"

#include "skeleton/builtins_runs.h"
#include "skeleton/skeleton_state.h"

extern const Module g_SkeletonModule = {
    .name = "skeleton",
    .reset = Skeleton_ResetState,
    .builtins = Skeleton_BuiltinRuns(),
};
