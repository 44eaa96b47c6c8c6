// The skeleton rows of the "Graphic.." family: the calling instance's skeleton (animations, mixes,
// skins, attachments, bones, collision drawing), drawing skeleton sprites, and listing their contents.
#include "skeleton/builtins_runs.h"

#include "script/builtin.h"
#include "script/instance.h"
#include "script/runtime_error.h"
#include "skeleton/skeleton_instance.h"
#include "skeleton/skeleton_sprite.h"
#include "skeleton/slots.h"

namespace {

// A string without text: the initial result of the name queries.
void NoText(RValue& result) { Result_String(result, nullptr); }

// The one check the instance rows rely on: null covers no calling instance, an instance without a
// skeleton object, and a skeleton object whose skeleton is not there. A non-null result can
// therefore be used without further tests.
CSkeletonInstance* SkeletonOf(CInstance* self) {
    if (!self) return nullptr;
    CSkeletonInstance* s = g_SkeletonSlots.instanceSkeleton(self);
    return s && s->skeleton ? s : nullptr;
}

CL_BUILTIN(AnimationSet) {
    Result_Real(result, 0);
    CSkeletonInstance* s = SkeletonOf(self);
    if (!s) return;
    s->SetAnimation(Arg_StringOrNull(argc, args, 0));
    // Reached only with a skeleton, so a refused call leaves the instance's image index as it was.
    self->i_imageindex = 0.0f;
    // 1 says that the call was made, not that an animation of that name was found: SetAnimation's
    // outcome is not looked at here.
    Result_Real(result, 1);
}

CL_BUILTIN(AnimationGet) {
    NoText(result);
    CSkeletonInstance* s = SkeletonOf(self);
    if (!s) return;
    // Serves two rows. skeleton_animation_get passes no argument and means track 0;
    // skeleton_animation_get_ext passes one, the track.
    const int32_t track = argc == 1 ? Arg_Int32(argc, args, 0) : 0;
    Result_String(result, s->GetTrackAnimationName(track));
}

CL_BUILTIN(AnimationMix) {
    // The arguments are read (and their kinds reported) before the skeleton is looked for.
    const char* from = Arg_StringOrNull(argc, args, 0);
    const char* to = Arg_StringOrNull(argc, args, 1);
    const float duration = Arg_Float(argc, args, 2);
    // Set after the arguments are read, and stays the result when there is no skeleton.
    Result_Real(result, -1);
    if (CSkeletonInstance* s = SkeletonOf(self)) {
        s->SetMix(from, to, duration);
        Result_Real(result, 1);
    }
}

CL_BUILTIN(AnimationSetExt) {
    // -1 stands for both refusals below, a missing skeleton and a track out of range, so a script
    // cannot tell them apart.
    Result_Real(result, -1);
    CSkeletonInstance* s = SkeletonOf(self);
    if (!s) return;
    const char* name = Arg_StringOrNull(argc, args, 0);
    const int32_t track = Arg_Int32(argc, args, 1);
    // Track indices come from scripts: outside 0 .. the cap the call is refused.
    if (track < 0 || track >= kAnimationMaxTracks) return;
    s->SetAnimationOnTrack(name, track);
    Result_Real(result, 1);
}

CL_BUILTIN(AnimationGetDuration) {
    // Stays 0 without a skeleton, in which case the name is not read either.
    Result_Real(result, 0);
    if (CSkeletonInstance* s = SkeletonOf(self)) Result_Real(result, s->GetAnimationDuration(Arg_StringOrNull(argc, args, 0)));
}

CL_BUILTIN(AnimationClear) {
    // The result is 0 whether or not there was a skeleton to clear a track on.
    Result_Real(result, 0);
    if (CSkeletonInstance* s = SkeletonOf(self)) s->ClearTrack(Arg_Int32(argc, args, 0));
}

CL_BUILTIN(SkinSet) {
    Result_Real(result, -1);
    if (CSkeletonInstance* s = SkeletonOf(self)) {
        s->SetSkin(Arg_StringOrNull(argc, args, 0));
        Result_Real(result, 1);
    }
}

CL_BUILTIN(SkinGet) {
    NoText(result);
    if (CSkeletonInstance* s = SkeletonOf(self)) Result_String(result, s->GetSkinName());
}

CL_BUILTIN(AttachmentSet) {
    Result_Real(result, -1);
    CSkeletonInstance* s = SkeletonOf(self);
    if (!s) return;
    const char* slot = Arg_StringOrNull(argc, args, 0);
    // The raw value is fetched first because its kind decides how it is read: a real is a sprite
    // index, anything else is taken as an attachment name.
    const RValue* value = Arg_Value(argc, args, 1);
    const char* name = nullptr;
    if (RValue_Kind(value) == VALUE_REAL) {
        // A sprite index: the sprite's name, or none (the slot is emptied) when no sprite has it.
        name = g_SkeletonSlots.spriteName(Arg_Int32(argc, args, 1));
    } else {
        name = Arg_StringOrNull(argc, args, 1);
    }
    // A null name is passed on deliberately, as the request to empty the slot.
    s->SetAttachment(slot, name);
    Result_Real(result, 1);
}

CL_BUILTIN(AttachmentGet) {
    NoText(result);
    if (CSkeletonInstance* s = SkeletonOf(self)) Result_String(result, s->GetAttachmentName(Arg_StringOrNull(argc, args, 0)));
}

CL_BUILTIN(AttachmentCreate) {
    Result_Real(result, -1);
    CSkeletonInstance* s = SkeletonOf(self);
    if (!s) return;
    // All eight arguments are read before any is judged, so a bad one late in the list is still
    // reported when the name or sprite would refuse the call anyway.
    const char* name = Arg_StringOrNull(argc, args, 0);
    const int32_t sprite = Arg_Int32(argc, args, 1);
    const int32_t image = Arg_Int32(argc, args, 2);
    const float x = Arg_Float(argc, args, 3), y = Arg_Float(argc, args, 4);
    const float xscale = Arg_Float(argc, args, 5), yscale = Arg_Float(argc, args, 6);
    const float rotation = Arg_Float(argc, args, 7);
    // Refuses a missing name, a negative image or a sprite index that no sprite has; the result
    // stays -1 and nothing is added.
    if (!name || image < 0 || !g_SkeletonSlots.spriteName(sprite)) return;
    s->AddSpriteAttachmentFromSprite(name, sprite, image, x, y, xscale, yscale, rotation);
    Result_Real(result, 1);
}

CL_BUILTIN(CollisionDrawSet) {
    Result_Real(result, -1);
    if (CSkeletonInstance* s = SkeletonOf(self)) {
        s->collisionDraw = Arg_Bool(argc, args, 0);
        Result_Real(result, 1);
    }
}

using BoneMapCall = bool (CSkeletonInstance::*)(const char*, int32_t);
// Shared body of the four bone rows, which differ only in the member function passed as call. The
// result has three values: -1 without a skeleton, 0 when the member returns false and 1 when it
// returns true. map is handed on as the plain number the script gave.
void BoneMap(RValue& result, CInstance* self, int32_t argc, RValue* args, BoneMapCall call) {
    Result_Real(result, -1);
    CSkeletonInstance* s = SkeletonOf(self);
    if (!s) return;
    const char* bone = Arg_StringOrNull(argc, args, 0);
    const int32_t map = Arg_Int32(argc, args, 1);
    Result_Real(result, (s->*call)(bone, map) ? 1 : 0);
}
CL_BUILTIN(BoneDataGet) { BoneMap(result, self, argc, args, &CSkeletonInstance::GetBoneData); }
CL_BUILTIN(BoneDataSet) { BoneMap(result, self, argc, args, &CSkeletonInstance::SetBoneData); }
CL_BUILTIN(BoneStateGet) { BoneMap(result, self, argc, args, &CSkeletonInstance::GetBoneState); }
CL_BUILTIN(BoneStateSet) { BoneMap(result, self, argc, args, &CSkeletonInstance::SetBoneState); }

// Null for a sprite without skeleton data and for one whose data is not valid. The drawing rows
// then quietly draw nothing, while the listing rows raise a runtime error.
CSkeletonSprite* SkeletonSprite(int32_t sprite) {
    CSkeletonSprite* s = g_SkeletonSlots.spriteSkeleton(sprite);
    return s && s->IsValid() ? s : nullptr;
}

// Where and how a skeleton sprite is drawn: the arguments after its frame or time.
struct DrawPlacement {
    float x, y, xscale, yscale, angle;
    uint32_t colour;
    float alpha;
};
// The positions are fixed at 4 to 10, so this fits only rows with exactly four arguments before
// the placement: sprite, animation, skin, and frame or time. A row with another layout must read
// its own.
DrawPlacement ReadPlacement(int32_t argc, RValue* args) {
    DrawPlacement p{};
    p.x = Arg_Float(argc, args, 4);
    p.y = Arg_Float(argc, args, 5);
    p.xscale = Arg_Float(argc, args, 6);
    p.yscale = Arg_Float(argc, args, 7);
    p.angle = Arg_Float(argc, args, 8);
    // Read as a signed number and then cast, which keeps the bits: -1 becomes 0xFFFFFFFF.
    p.colour = static_cast<uint32_t>(Arg_Int32(argc, args, 9));
    p.alpha = Arg_Float(argc, args, 10);
    return p;
}

CL_BUILTIN(DrawSkeleton) {
    // Remains the result even when something is drawn, so scripts learn nothing from it. The
    // arguments are read before the sprite is looked up, so their kinds are checked for any
    // sprite.
    Result_Real(result, -1);
    const int32_t sprite = Arg_Int32(argc, args, 0);
    const char* animation = Arg_StringOrNull(argc, args, 1);
    const char* skin = Arg_StringOrNull(argc, args, 2);
    const int32_t frame = Arg_Int32(argc, args, 3);
    const DrawPlacement p = ReadPlacement(argc, args);
    if (CSkeletonSprite* s = SkeletonSprite(sprite)) {
        s->DrawSkeleton(animation, skin, frame, p.x, p.y, p.xscale, p.yscale, p.angle, p.colour, p.alpha, self);
    }
}

CL_BUILTIN(DrawSkeletonTime) {
    Result_Real(result, -1);
    const int32_t sprite = Arg_Int32(argc, args, 0);
    const char* animation = Arg_StringOrNull(argc, args, 1);
    const char* skin = Arg_StringOrNull(argc, args, 2);
    // The fourth argument is a time and keeps its fraction, where DrawSkeleton reads a whole frame
    // number. The calling instance is not passed on here.
    const float time = Arg_Float(argc, args, 3);
    const DrawPlacement p = ReadPlacement(argc, args);
    if (CSkeletonSprite* s = SkeletonSprite(sprite)) {
        s->DrawSkeletonTime(animation, skin, time, p.x, p.y, p.xscale, p.yscale, p.angle, p.colour, p.alpha);
    }
}

CL_BUILTIN(DrawSkeletonCollision) {
    Result_Real(result, -1);
    const int32_t sprite = Arg_Int32(argc, args, 0);
    const char* animation = Arg_StringOrNull(argc, args, 1);
    // There is no skin argument, so everything from the frame on sits one place earlier than in
    // the other drawing rows and ReadPlacement cannot be used.
    const int32_t frame = Arg_Int32(argc, args, 2);
    const float x = Arg_Float(argc, args, 3), y = Arg_Float(argc, args, 4);
    const float xscale = Arg_Float(argc, args, 5), yscale = Arg_Float(argc, args, 6);
    const float angle = Arg_Float(argc, args, 7);
    Arg_Int32(argc, args, 8);  // the colour: the lines take the current drawing colour
    if (CSkeletonSprite* s = SkeletonSprite(sprite)) s->DrawCollision(animation, frame, x, y, xscale, yscale, angle);
}

using ListCall = void (CSkeletonSprite::*)(int32_t) const;
// Shared body of the listing rows: call picks what is listed and message names the routine in the
// error. The listing goes into the list whose number is the second argument; the result is -1 on
// success as well as on failure.
void List(RValue& result, int32_t argc, RValue* args, ListCall call, const char* message) {
    Result_Real(result, -1);
    const int32_t sprite = Arg_Int32(argc, args, 0);
    const int32_t list = Arg_Int32(argc, args, 1);
    CSkeletonSprite* s = SkeletonSprite(sprite);
    if (!s) {
        Code_RuntimeError(message, false);
        return;
    }
    (s->*call)(list);
}
CL_BUILTIN(AnimationList) {
    List(result, argc, args, &CSkeletonSprite::ListAnimations, "skeleton_animation_list: Sprite is not a Skeleton");
}
CL_BUILTIN(SkinList) {
    List(result, argc, args, &CSkeletonSprite::ListSkins, "skeleton_skin_list: Sprite is not a Skeleton");
}
// The message names the routine's older name.
CL_BUILTIN(SlotData) {
    List(result, argc, args, &CSkeletonSprite::ListSlots, "skeleton_slot_map: Sprite is not a Skeleton");
}

// Without a skeleton the instance rows keep their initial result and read no argument; only the mix
// reads its arguments first.
constexpr BuiltinEntry kSkeleton[] = {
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
    // Static because the returned span only points at this array; it is built on the first call
    // and must stay in place for as long as the span is used.
    static const BuiltinRun runs[] = {
        Builtin_Run(BuiltinFamily::kGraphic, 260, kSkeleton),
    };
    return runs;
}
