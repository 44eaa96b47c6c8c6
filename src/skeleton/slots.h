// The skeleton built-ins of the graphics table. Skeletal animation is not part of the build yet: every
// routine starts as the answer of a game without skeleton sprites (no instance has a skeleton, no
// sprite is one), and the subsystem installs its own routines when it comes.
#pragma once
#include "script/function_table.h"

struct SkeletonSlots {
    // Instance built-ins: the initial result, nothing done.
    BuiltinRoutine animationSet, animationGet, animationMix, animationSetExt, animationGetDuration, animationClear;
    BuiltinRoutine skinSet, skinGet, attachmentSet, attachmentGet, attachmentCreate, collisionDrawSet;
    BuiltinRoutine boneDataGet, boneDataSet, boneStateGet, boneStateSet;
    // Sprite built-ins: drawing does nothing; the lists report that the sprite is not a skeleton.
    BuiltinRoutine drawSkeleton, drawSkeletonTime, drawSkeletonCollision;
    BuiltinRoutine animationList, skinList, slotData;

    SkeletonSlots();
};
extern SkeletonSlots g_SkeletonSlots;
