// Skeleton JSON texts: read over a fixed atlas, then every animation posed at a few times with its world
// vertices, bounds and mixing, so any index the reader let through is used.
#include <string>
#include <vector>

#include "fuzz_target.h"
#include "skeleton/animation_state.h"
#include "skeleton/skeleton_bounds.h"
#include "skeleton/skeleton_json.h"

namespace {

// Two 8 by 8 regions side by side on one page, one upright and one rotated, so both orientations
// can be used. They are the only names a lookup in this atlas can find.
const char kAtlas[] = "page.png\nsize: 16,16\nformat: RGBA8888\nfilter: Linear,Linear\nrepeat: none\n"
                      "square\n  rotate: false\n  xy: 0, 0\n  size: 8, 8\n  orig: 8, 8\n  offset: 0, 0\n  index: -1\n"
                      "skin\n  rotate: true\n  xy: 8, 0\n  size: 8, 8\n  orig: 8, 8\n  offset: 0, 0\n  index: -1\n";

// Computes the vertices of what each slot now shows, with one buffer resized per attachment to the
// floats its type writes. Empty slots are skipped.
void WorldVertices(const Skeleton* sk) {
    std::vector<float> out;
    for (const Slot& slot : sk->slots) {
        const Attachment* a = slot.attachment;
        if (!a) continue;
        switch (a->type) {
            case kAttachmentRegion:
                // Four corners of x and y.
                out.resize(8);
                RegionAttachment_ComputeWorldVertices(static_cast<const RegionAttachment*>(a), slot.bone, out.data());
                break;
            case kAttachmentMesh: {
                const auto* m = static_cast<const MeshAttachment*>(a);
                out.resize(m->vertices.size());
                MeshAttachment_ComputeWorldVertices(m, &slot, out.data());
                break;
            }
            case kAttachmentSkinnedMesh: {
                const auto* m = static_cast<const SkinnedMeshAttachment*>(a);
                // Sized by the texture coordinates, which come in pairs per vertex just as the
                // output does: 4 vertices have 8 of them and give 8 floats.
                out.resize(m->regionUVs.size());
                SkinnedMeshAttachment_ComputeWorldVertices(m, &slot, out.data());
                break;
            }
            case kAttachmentBoundingBox: break;
        }
    }
}

}  // namespace

// The atlas must outlive the reader and the skeleton data built over it, so it is made first and
// disposed of last. A text the reader rejects gives null, and then only those two are released.
CL_FUZZ_TARGET(skeleton_json) {
    // The size leaves out the literal's closing zero byte.
    Atlas* atlas = Atlas_Create(kAtlas, static_cast<int32_t>(sizeof kAtlas - 1), "", 0);
    SkeletonJson* json = SkeletonJson_Create(atlas);
    SkeletonData* d = SkeletonJson_ReadSkeletonData(json, reinterpret_cast<const char*>(data), size);
    if (d) {
        Skeleton* sk = Skeleton_Create(d);
        SkeletonBounds* bounds = SkeletonBounds_Create();
        AnimationStateData* stateData = AnimationStateData_Create(d);
        AnimationState* state = AnimationState_Create(stateData);
        // Every skin is put on once; the animations below are posed after the last of them.
        for (const auto& skin : d->skins) Skeleton_SetSkin(sk, skin.get());
        for (const auto& animation : d->animations) {
            // Mixes are set from the first animation to each one, itself included: with A, B and C
            // the pairs are A-A, A-B and A-C.
            AnimationStateData_SetMix(stateData, d->animations.front().get(), animation.get(), 0.25f);
            AnimationState_SetAnimation(state, 0, animation.get(), 1);
            for (float t : {0.0f, 0.1f, 0.5f, 1.0f, 3.0f}) {
                // The order matters: the state advances, its pose goes onto the skeleton, the
                // world transforms follow from that pose, and only then do the bounds and vertices
                // read them.
                AnimationState_Update(state, t);
                AnimationState_Apply(state, sk);
                Skeleton_UpdateWorldTransform(sk);
                SkeletonBounds_Update(bounds, sk, true);
                SkeletonBounds_ContainsPoint(bounds, 1, 1);
                SkeletonBounds_IntersectsSegment(bounds, -5, -5, 5, 5);
                WorldVertices(sk);
            }
        }
        // Users go before what they use: the state before its mix data, the skeleton before the
        // data it was created from.
        AnimationState_Dispose(state);
        AnimationStateData_Dispose(stateData);
        SkeletonBounds_Dispose(bounds);
        Skeleton_Dispose(sk);
        SkeletonData_Dispose(d);
    }
    SkeletonJson_Dispose(json);
    Atlas_Dispose(atlas);
    return 0;
}
