// The skeleton module's record. Until skeletal animation is built no sprite is a skeleton and no
// instance has one.
#include "script/module.h"

#include "skeleton/slots.h"

extern const Module g_SkeletonModule = {
    .name = "skeleton",
    .install = [] { g_SkeletonSlots = SkeletonSlots{}; },
};
