// The skeleton module's record. Until skeletal animation is built no sprite is a skeleton and no
// instance has one: its rows answer so.
#include "script/module.h"

#include "skeleton/builtins_runs.h"

extern const Module g_SkeletonModule = {
    .name = "skeleton",
    .builtins = Skeleton_BuiltinRuns(),
};
