// The skeleton rows of the "Graphic.." family. Skeletal animation is not part of the build yet: every
// routine gives the answer of a game without skeleton sprites (no instance has a skeleton, no sprite is
// one).
#include "skeleton/builtins_runs.h"

#include "script/builtin.h"
#include "script/runtime_error.h"

namespace {

void Zero(RValue& result) { Result_Real(result, 0.0); }
void MinusOne(RValue& result) { Result_Real(result, -1.0); }
// A string without text.
void NoText(RValue& result) { Result_String(result, nullptr); }

// Instance built-ins: the initial result, nothing done.
CL_BUILTIN(AnimationSet) { Zero(result); }
CL_BUILTIN(AnimationGet) { NoText(result); }
CL_BUILTIN(AnimationSetExt) { MinusOne(result); }
CL_BUILTIN(AnimationGetDuration) { Zero(result); }
CL_BUILTIN(AnimationClear) { Zero(result); }
CL_BUILTIN(SkinSet) { MinusOne(result); }
CL_BUILTIN(SkinGet) { NoText(result); }
CL_BUILTIN(AttachmentSet) { MinusOne(result); }
CL_BUILTIN(AttachmentGet) { NoText(result); }
CL_BUILTIN(AttachmentCreate) { MinusOne(result); }
CL_BUILTIN(CollisionDrawSet) { MinusOne(result); }
CL_BUILTIN(BoneDataGet) { MinusOne(result); }
CL_BUILTIN(BoneDataSet) { MinusOne(result); }
CL_BUILTIN(BoneStateGet) { MinusOne(result); }
CL_BUILTIN(BoneStateSet) { MinusOne(result); }
// Sprite built-ins: drawing does nothing; the lists report that the sprite is not a skeleton.
CL_BUILTIN(DrawSkeleton) { MinusOne(result); }
CL_BUILTIN(DrawSkeletonTime) { MinusOne(result); }
CL_BUILTIN(DrawSkeletonCollision) { MinusOne(result); }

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


constexpr BuiltinEntry kSkeleton[] = {
    // Skeletal animation.
    {"skeleton_animation_set", AnimationSet, 1, 1},
    {"skeleton_animation_get", AnimationGet, 0, 1},
    {"skeleton_animation_mix", AnimationMix, 3, 1},
    {"skeleton_animation_set_ext", AnimationSetExt, 2, 1},
    {"skeleton_animation_get_ext", AnimationGet, 1, 1},
    {"skeleton_animation_get_duration", AnimationGetDuration, 1, 1},
    {"skeleton_animation_clear", AnimationClear, 1, 1},
    {"skeleton_skin_set", SkinSet, 2, 1},
    {"skeleton_skin_get", SkinGet, 2, 1},
    {"skeleton_attachment_set", AttachmentSet, 2, 1},
    {"skeleton_attachment_get", AttachmentGet, 2, 1},
    {"skeleton_attachment_create", AttachmentCreate, 8, 1},
    {"skeleton_collision_draw_set", CollisionDrawSet, 1, 1},
    {"skeleton_bone_data_get", BoneDataGet, 2, 1},
    {"skeleton_bone_data_set", BoneDataSet, 2, 1},
    {"skeleton_bone_state_get", BoneStateGet, 2, 1},
    {"skeleton_bone_state_set", BoneStateSet, 2, 1},
    {"draw_skeleton", DrawSkeleton, 11, 1},
    {"draw_skeleton_time", DrawSkeletonTime, 11, 1},
    {"draw_skeleton_collision", DrawSkeletonCollision, 9, 1},
    {"skeleton_animation_list", AnimationList, 2, 1},
    {"skeleton_skin_list", SkinList, 2, 1},
    {"skeleton_slot_data", SlotData, 2, 1},
};

}  // namespace

std::span<const BuiltinRun> Skeleton_BuiltinRuns() {
    static const BuiltinRun runs[] = {
        Builtin_Run(BuiltinFamily::kGraphic, 260, kSkeleton),
    };
    return runs;
}
