#include "skeleton/slots.h"

#include "script/builtin.h"
#include "script/runtime_error.h"

SkeletonSlots g_SkeletonSlots;

namespace {

CL_BUILTIN(ResultZero) { Result_Real(result, 0.0); }
CL_BUILTIN(ResultMinusOne) { Result_Real(result, -1.0); }
// A string without text.
CL_BUILTIN(ResultNoText) { Result_String(result, nullptr); }

CL_BUILTIN(AnimationMix) {
    // The arguments are read (and their kinds reported) before the skeleton is looked for.
    Arg_String(argc, args, 0);
    Arg_String(argc, args, 1);
    Arg_Float(argc, args, 2);
    Result_Real(result, -1.0);
}

void NotASkeleton(RValue& result, const char* message) {
    Result_Real(result, -1.0);
    Code_RuntimeError(message, false);
}
CL_BUILTIN(AnimationList) { NotASkeleton(result, "skeleton_animation_list: Sprite is not a Skeleton"); }
CL_BUILTIN(SkinList) { NotASkeleton(result, "skeleton_skin_list: Sprite is not a Skeleton"); }
// The message names the routine's older name.
CL_BUILTIN(SlotData) { NotASkeleton(result, "skeleton_slot_map: Sprite is not a Skeleton"); }

}  // namespace

SkeletonSlots::SkeletonSlots()
    : animationSet(ResultZero),
      animationGet(ResultNoText),
      animationMix(AnimationMix),
      animationSetExt(ResultMinusOne),
      animationGetDuration(ResultZero),
      animationClear(ResultZero),
      skinSet(ResultMinusOne),
      skinGet(ResultNoText),
      attachmentSet(ResultMinusOne),
      attachmentGet(ResultNoText),
      attachmentCreate(ResultMinusOne),
      collisionDrawSet(ResultMinusOne),
      boneDataGet(ResultMinusOne),
      boneDataSet(ResultMinusOne),
      boneStateGet(ResultMinusOne),
      boneStateSet(ResultMinusOne),
      drawSkeleton(ResultMinusOne),
      drawSkeletonTime(ResultMinusOne),
      drawSkeletonCollision(ResultMinusOne),
      animationList(AnimationList),
      skinList(SkinList),
      slotData(SlotData) {}
