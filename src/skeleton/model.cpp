// Setup data, posed bones and slots, skins, IK constraints and the skeleton's world transforms.
#include "skeleton/model.h"

#include <cmath>
#include <cstring>

#include "platform/pi.h"
#include "skeleton/animation.h"
#include "skeleton/skeleton_state.h"

namespace {

// Builds posed skeletons from setup data, dresses their slots from skins and turns local bone
// poses into world transforms. Skeleton_Create links bones, slots and IK constraints to their
// setup records, and Skeleton_UpdateCache then sorts the bones into groups around the constraints.
// Skeleton_UpdateWorldTransform walks those groups, applying one constraint between each pair, so
// it has to run after a pose change before world values are read. Attachments are found by slot
// index and name, in the current skin first and the default skin second. The y-down flag in
// g_Skeleton is shared by every skeleton and is read by the transforms and the IK alike.
constexpr float kRadDeg = 57.295776f;

// A null name equals nothing, not even an empty one, so the finders below report "not found" for
// it. The comparison is case-sensitive.
bool Same(const std::string& a, const char* b) { return b && a == b; }

// Takes off or adds one turn at most, so only angles from -540 to 540 end up within -180 to 180.
// For example 270 gives -90 and -200 gives 160, while 180 and -180 stay as they are.
float WrapOnce(float r) {
    if (r > 180) return r - 360;
    if (r < -180) return r + 360;
    return r;
}

}  // namespace

// ---- Skins ----

void Skin_AddAttachment(Skin* self, int32_t slotIndex, const char* name, Attachment* attachment) {
    // The skin takes ownership of the attachment. A second entry with the same slot and name does
    // not replace the first: both stay owned, and lookups find the newer one.
    self->entries.push_back(Skin::Entry{slotIndex, name ? name : "", std::unique_ptr<Attachment>(attachment)});
}

Attachment* Skin_GetAttachment(const Skin* self, int32_t slotIndex, const char* name) {
    if (!self || !name) return nullptr;
    // Walking from the back makes the entry added last win when a slot and name occur twice.
    for (auto it = self->entries.rbegin(); it != self->entries.rend(); ++it) {
        if (it->slotIndex == slotIndex && it->name == name) return it->attachment.get();
    }
    return nullptr;
}

// Counts only the entries of this slot, newest first: if A, B and C were added for it in that
// order, n = 0 gives C and n = 2 gives A. Past the last one the result is null. The returned text
// belongs to the entry and lasts no longer than it does.
const char* Skin_GetAttachmentName(const Skin* self, int32_t slotIndex, int32_t n) {
    int32_t i = 0;
    for (auto it = self->entries.rbegin(); it != self->entries.rend(); ++it) {
        if (it->slotIndex != slotIndex) continue;
        if (i++ == n) return it->name.c_str();
    }
    return nullptr;
}

// Moves a skeleton from one skin to another: a slot that shows one of the old skin's attachments
// gets the new skin's attachment of the same name.
void Skin_AttachAll(const Skin* self, Skeleton* skeleton, const Skin* oldSkin) {
    for (auto it = oldSkin->entries.rbegin(); it != oldSkin->entries.rend(); ++it) {
        // Entries of slots the file did not know carry -1: they name no slot.
        if (it->slotIndex < 0 || static_cast<size_t>(it->slotIndex) >= skeleton->slots.size()) continue;
        Slot& slot = skeleton->slots[static_cast<size_t>(it->slotIndex)];
        // Compared by pointer, so a slot that has been emptied or shows something from another
        // skin is left alone.
        if (slot.attachment != it->attachment.get()) continue;
        // When the new skin lacks the name, the slot goes on showing the old skin's attachment.
        if (Attachment* a = Skin_GetAttachment(self, it->slotIndex, it->name.c_str())) Slot_SetAttachment(&slot, a);
    }
}

// ---- Skeleton data ----

SkeletonData::~SkeletonData() = default;

// Frees the bones, slots, skins with their attachments, events, animations and constraints that
// the data owns. Skeletons made from it hold plain pointers into it and must not be used
// afterwards.
void SkeletonData_Dispose(SkeletonData* self) { delete self; }

BoneData* SkeletonData_FindBone(const SkeletonData* self, const char* name) {
    const int32_t i = SkeletonData_FindBoneIndex(self, name);
    return i < 0 ? nullptr : self->bones[static_cast<size_t>(i)].get();
}

// The first match wins. The index also fits Skeleton::bones, because Skeleton_Create makes one
// bone per record in the same order.
int32_t SkeletonData_FindBoneIndex(const SkeletonData* self, const char* name) {
    for (size_t i = 0; i < self->bones.size(); ++i) {
        if (Same(self->bones[i]->name, name)) return static_cast<int32_t>(i);
    }
    return -1;
}

SlotData* SkeletonData_FindSlot(const SkeletonData* self, const char* name) {
    const int32_t i = SkeletonData_FindSlotIndex(self, name);
    return i < 0 ? nullptr : self->slots[static_cast<size_t>(i)].get();
}

// The result is the slot index that skin entries are keyed by; -1 means that no slot has the name.
int32_t SkeletonData_FindSlotIndex(const SkeletonData* self, const char* name) {
    for (size_t i = 0; i < self->slots.size(); ++i) {
        if (Same(self->slots[i]->name, name)) return static_cast<int32_t>(i);
    }
    return -1;
}

Skin* SkeletonData_FindSkin(const SkeletonData* self, const char* name) {
    for (const auto& s : self->skins) {
        if (Same(s->name, name)) return s.get();
    }
    return nullptr;
}

EventData* SkeletonData_FindEvent(const SkeletonData* self, const char* name) {
    for (const auto& e : self->events) {
        if (Same(e->name, name)) return e.get();
    }
    return nullptr;
}

Animation* SkeletonData_FindAnimation(const SkeletonData* self, const char* name) {
    for (const auto& a : self->animations) {
        if (Same(a->name, name)) return a.get();
    }
    return nullptr;
}

int32_t SkeletonData_FindIkConstraint(const SkeletonData* self, const char* name) {
    for (size_t i = 0; i < self->ikConstraints.size(); ++i) {
        if (Same(self->ikConstraints[i]->name, name)) return static_cast<int32_t>(i);
    }
    return -1;
}

// ---- Bones ----

void Bone_SetYDown(int32_t yDown) { g_Skeleton.yDown = yDown; }
int32_t Bone_IsYDown() { return g_Skeleton.yDown; }

// Resets the local pose only; the world values stay stale until Bone_UpdateWorldTransform runs.
void Bone_SetToSetupPose(Bone* self) {
    const BoneData* d = self->data;
    self->x = d->x;
    self->y = d->y;
    self->rotation = d->rotation;
    // The world transform reads ikRotation and not rotation, so it has to be reset as well or an
    // earlier IK result would survive.
    self->ikRotation = d->rotation;
    self->scaleX = d->scaleX;
    self->scaleY = d->scaleY;
    self->flipX = d->flipX;
    self->flipY = d->flipY;
}

// Computes the world position, scale, rotation and flips, and from them the 2x2 matrix. The
// parent's world values must already be current, which is why bones are updated parents first.
void Bone_UpdateWorldTransform(Bone* self) {
    const int32_t yDown = g_Skeleton.yDown;
    const Bone* parent = self->parent;
    const BoneData* d = self->data;
    if (parent) {
        // The parent's matrix carries the local position into the world. With a parent at (10, 0)
        // turned by 90 degrees, unscaled and unflipped, the matrix is 0, -1, 1, 0, and a local (5,
        // 0) lands at (10, 5).
        self->worldX = self->x * parent->m00 + self->y * parent->m01 + parent->worldX;
        self->worldY = self->x * parent->m10 + self->y * parent->m11 + parent->worldY;
        // Inheritance concerns only the bone's own axes: its position has gone through the
        // parent's scaled and rotated matrix either way.
        if (d->inheritScale) {
            self->worldScaleX = parent->worldScaleX * self->scaleX;
            self->worldScaleY = parent->worldScaleY * self->scaleY;
        } else {
            self->worldScaleX = self->scaleX;
            self->worldScaleY = self->scaleY;
        }
        self->worldRotation = d->inheritRotation ? parent->worldRotation + self->ikRotation : self->ikRotation;
        // Exclusive or lets a flip of the parent and one of the bone cancel out, which relies on
        // the flags being 0 or 1.
        self->worldFlipX = parent->worldFlipX ^ self->flipX;
        self->worldFlipY = parent->worldFlipY ^ self->flipY;
    } else {
        // A bone without a parent takes the skeleton's flips in place of a parent's. The
        // skeleton's x and y are not added here, so world positions are relative to the skeleton's
        // own origin.
        const Skeleton* sk = self->skeleton;
        self->worldX = sk->flipX ? -self->x : self->x;
        // A flipped skeleton in a y-down world keeps its y, since the two mirrorings cancel. The
        // ints are compared as they are, so both must be 0 or 1.
        self->worldY = (sk->flipY != yDown) ? -self->y : self->y;
        self->worldScaleX = self->scaleX;
        self->worldScaleY = self->scaleY;
        self->worldRotation = self->ikRotation;
        self->worldFlipX = sk->flipX ^ self->flipX;
        self->worldFlipY = sk->flipY ^ self->flipY;
    }
    const float r = self->worldRotation * kDegToRadFloat;
    const float c = std::cos(r), s = std::sin(r);
    // Flipping negates the whole first row, that is, whatever the matrix contributes to world x.
    // The bone's own position is already set and does not move, but its children are mirrored
    // through the matrix.
    if (self->worldFlipX) {
        self->m00 = -c * self->worldScaleX;
        self->m01 = s * self->worldScaleY;
    } else {
        self->m00 = c * self->worldScaleX;
        self->m01 = -s * self->worldScaleY;
    }
    // The second row is negated when just one of the flip and the y-down flag is set, for the same
    // reason as the root's y above.
    if ((self->worldFlipY != 0) != (yDown != 0)) {
        self->m10 = -s * self->worldScaleX;
        self->m11 = -c * self->worldScaleY;
    } else {
        self->m10 = s * self->worldScaleX;
        self->m11 = c * self->worldScaleY;
    }
}

void Bone_WorldToLocal(const Bone* self, float worldX, float worldY, float* localX, float* localY) {
    // Taking off the bone's world position first makes that position map to local (0, 0).
    const float dx = worldX - self->worldX, dy = worldY - self->worldY;
    float a = self->m00, d = self->m11;
    const bool flipY = (self->worldFlipY != 0) != (g_Skeleton.yDown != 0);
    if ((self->worldFlipX != 0) != flipY) {
        a = -a;
        d = -d;
    }
    const float det = a * d - self->m01 * self->m10;
    // A bone scaled to nothing has no inverse: every point maps to the bone's own origin (0, 0) rather than to
    // the infinities and NaNs a division by zero would give.
    const float inv = det != 0 ? 1 / det : 0;
    *localX = dx * a * inv - dy * self->m01 * inv;
    *localY = dy * d * inv - dx * self->m10 * inv;
}

// The same arithmetic that places a child in Bone_UpdateWorldTransform, using the matrix as last
// computed.
void Bone_LocalToWorld(const Bone* self, float localX, float localY, float* worldX, float* worldY) {
    *worldX = localX * self->m00 + localY * self->m01 + self->worldX;
    *worldY = localX * self->m10 + localY * self->m11 + self->worldY;
}

// ---- Slots ----

void Slot_SetAttachment(Slot* self, Attachment* attachment) {
    self->attachment = attachment;
    // Stores the skeleton's clock at this moment and not an elapsed time. Setting the attachment
    // that is already shown therefore restarts its time too. The slot needs its bone, and the bone
    // its skeleton, before this is called.
    self->attachmentTime = self->bone->skeleton->time;
    // Only the count is cleared; the deform vector keeps its storage for later use.
    self->deformCount = 0;
}

// Stores a start moment that makes Slot_GetAttachmentTime return the given time: with the clock at
// 10 and a time of 3 it keeps 7, and once the clock reaches 12 the getter returns 5.
void Slot_SetAttachmentTime(Slot* self, float time) { self->attachmentTime = self->bone->skeleton->time - time; }
float Slot_GetAttachmentTime(const Slot* self) { return self->bone->skeleton->time - self->attachmentTime; }

void Slot_SetToSetupPose(Slot* self) {
    const SlotData* d = self->data;
    self->r = d->r;
    self->g = d->g;
    self->b = d->b;
    self->a = d->a;
    // Without a setup name this stays null and is still set below, so a slot that is empty in the
    // setup pose is emptied again.
    Attachment* attachment = nullptr;
    if (d->hasAttachmentName) {
        const Skeleton* sk = self->bone->skeleton;
        int32_t index = -1;
        // The slot's index is recovered by the identity of its setup record, because skins are
        // keyed by index and slot names may repeat.
        for (size_t i = 0; i < sk->data->slots.size(); ++i) {
            if (sk->data->slots[i].get() == d) index = static_cast<int32_t>(i);
        }
        attachment = Skeleton_GetAttachmentForSlotIndex(sk, index, d->attachmentName.c_str());
    }
    Slot_SetAttachment(self, attachment);
}

// ---- IK ----

void IkConstraint_Apply(IkConstraint* self) {
    const Bone* target = self->target;
    // With no target, or with a bone count other than one or two, the bones keep the ikRotation
    // they have.
    if (!target) return;
    if (self->bones.size() == 1) {
        IkConstraint_Apply1(self->bones[0], target->worldX, target->worldY, self->mix);
    } else if (self->bones.size() == 2) {
        IkConstraint_Apply2(self->bones[0], self->bones[1], target->worldX, target->worldY, self->bendDirection,
                            self->mix);
    }
}

// Turns one bone so that its x axis points at a world position. Only ikRotation is written; the
// world values follow when the bone is next transformed.
void IkConstraint_Apply1(Bone* bone, float targetX, float targetY, float alpha) {
    const float parentRotation =
        (bone->parent && bone->data->inheritRotation) ? bone->parent->worldRotation : 0.0f;
    float angle = std::atan2(targetY - bone->worldY, targetX - bone->worldX) * kRadDeg;
    const bool flipY = (bone->worldFlipY != 0) != (g_Skeleton.yDown != 0);
    // Mirroring a single axis reverses the sense of rotation, while mirroring both restores it.
    if ((bone->worldFlipX != 0) != flipY) angle = -angle;
    // ikRotation is relative to the parent, so the rotation that Bone_UpdateWorldTransform will
    // add again is taken off here.
    angle -= parentRotation;
    // Blends from the unconstrained rotation: from 10 towards 50 with an alpha of 0.5 gives 30.
    bone->ikRotation = bone->rotation + (angle - bone->rotation) * alpha;
}

// Solves the triangle made by the parent bone, the child bone and the target, then blends both
// ikRotations towards it. The child must have a parent bone, normally this one or a bone below it.
void IkConstraint_Apply2(Bone* parent, Bone* child, float targetX, float targetY, int32_t bendDirection,
                         float alpha) {
    const float childRotation = child->rotation, parentRotation = parent->rotation;
    if (alpha == 0) {
        child->ikRotation = childRotation;
        parent->ikRotation = parentRotation;
        return;
    }
    float positionX, positionY;
    const Bone* parentParent = parent->parent;
    // The target is brought into the space the parent bone's rotation is measured in, relative to
    // that bone's position. World scale is multiplied back in so that it can be compared with the
    // bone lengths below.
    if (parentParent) {
        Bone_WorldToLocal(parentParent, targetX, targetY, &positionX, &positionY);
        targetX = (positionX - parent->x) * parentParent->worldScaleX;
        targetY = (positionY - parent->y) * parentParent->worldScaleY;
    } else {
        targetX -= parent->x;
        targetY -= parent->y;
    }
    // When other bones lie between the two, the child's position is taken through the world into
    // the parent's space.
    if (child->parent == parent) {
        positionX = child->x;
        positionY = child->y;
    } else {
        float wx, wy;
        Bone_LocalToWorld(child->parent, child->x, child->y, &wx, &wy);
        Bone_WorldToLocal(parent, wx, wy, &positionX, &positionY);
    }
    const float childX = positionX * parent->worldScaleX, childY = positionY * parent->worldScaleY;
    // The angle at which the child sits off the parent's x axis, zero when it lies on that axis.
    // It is taken out of the parent's rotation and put into the child's below.
    const float offset = std::atan2(childY, childX);
    const float len1 = std::sqrt(childX * childX + childY * childY);
    const float len2 = child->data->length * child->worldScaleX;
    const float cosDenom = 2 * len1 * len2;
    // With no usable length on one side there is no triangle to solve, and the division below
    // would blow up. Only the child is turned, and the parent's ikRotation is not touched.
    if (cosDenom < 0.0001f) {
        child->ikRotation =
            childRotation + (std::atan2(targetY, targetX) * kRadDeg - parentRotation - childRotation) * alpha;
        return;
    }
    // The law of cosines gives the cosine of the bend. With lengths 3 and 4 and the target at (5,
    // 0) it is (25 - 9 - 16) / 24 = 0, a bend of 90 degrees.
    float c = (targetX * targetX + targetY * targetY - len1 * len1 - len2 * len2) / cosDenom;
    // A target out of reach gives a value above 1 and one too close gives a value below -1, where
    // acos would return NaN. Clamping stretches the bones straight or folds them back: at distance
    // 10 the same lengths give 3.125, cut to 1, so the bend is 0.
    if (c < -1) c = -1;
    else if (c > 1) c = 1;
    // The sign of bendDirection picks which of the two mirrored solutions is used.
    const float childAngle = std::acos(c) * static_cast<float>(bendDirection);
    const float adjacent = len1 + len2 * c, opposite = len2 * std::sin(childAngle);
    // The parent aims off the target by the angle the bent child makes up for. In the 3-4-5 case
    // adjacent is 3 and opposite is 4, so this is atan2(-20, 15), about -53 degrees.
    const float parentAngle =
        std::atan2(targetY * adjacent - targetX * opposite, targetX * adjacent + targetY * opposite);
    // The difference is wrapped so that a partial alpha blends the short way round: an angle of
    // -170 against a rotation of 30 gives -200, which becomes 160.
    float rotation = WrapOnce((parentAngle - offset) * kRadDeg - parentRotation);
    parent->ikRotation = parentRotation + rotation * alpha;
    rotation = WrapOnce((childAngle + offset) * kRadDeg - childRotation);
    // The two world rotations cancel when the child hangs directly on the parent; otherwise their
    // difference makes up for the rotation of the bones between them.
    child->ikRotation =
        childRotation + (rotation + parent->worldRotation - child->parent->worldRotation) * alpha;
}

// ---- Skeleton ----

Skeleton* Skeleton_Create(SkeletonData* data) {
    // The caller owns the result and frees it with Skeleton_Dispose. The data is only borrowed and
    // must outlive the skeleton.
    auto* self = new Skeleton;
    self->data = data;
    // Sized in full before any address is taken, because parents, slots, constraints and groups
    // keep pointers into this vector.
    self->bones.resize(data->bones.size());
    for (size_t i = 0; i < data->bones.size(); ++i) {
        BoneData* bd = data->bones[i].get();
        Bone& bone = self->bones[i];
        bone.data = bd;
        bone.skeleton = self;
        // Only earlier bones are searched, so the data must list parents before children; a bone
        // whose parent comes later would be treated as a root.
        for (size_t j = 0; j < i; ++j) {
            if (data->bones[j].get() == bd->parent) bone.parent = &self->bones[j];
        }
        Bone_SetToSetupPose(&bone);
    }
    self->root = self->bones.empty() ? nullptr : &self->bones[0];
    self->slots.resize(data->slots.size());
    self->drawOrder.resize(data->slots.size());
    for (size_t i = 0; i < data->slots.size(); ++i) {
        SlotData* sd = data->slots[i].get();
        Slot& slot = self->slots[i];
        slot.data = sd;
        // Each slot's bone must be among the data's bones, since the slot setup reaches the
        // skeleton through it.
        for (size_t j = 0; j < data->bones.size(); ++j) {
            if (data->bones[j].get() == sd->boneData) slot.bone = &self->bones[j];
        }
        self->drawOrder[i] = &slot;
    }
    // Slots are set up once every slot has its bone: the setup looks attachments up by slot index.
    for (Slot& slot : self->slots) Slot_SetToSetupPose(&slot);
    self->ikConstraints.resize(data->ikConstraints.size());
    for (size_t i = 0; i < data->ikConstraints.size(); ++i) {
        IkConstraintData* d = data->ikConstraints[i].get();
        IkConstraint& ik = self->ikConstraints[i];
        ik.data = d;
        // By identity rather than by name: bones that share a name stay apart.
        auto boneOf = [&](const BoneData* b) -> Bone* {
            for (size_t j = 0; j < data->bones.size(); ++j) {
                if (data->bones[j].get() == b) return &self->bones[j];
            }
            return nullptr;
        };
        for (BoneData* b : d->bones) {
            if (Bone* bone = boneOf(b)) ik.bones.push_back(bone);
        }
        ik.target = boneOf(d->target);
        ik.bendDirection = d->bendDirection;
        ik.mix = d->mix;
    }
    // Comes last because the grouping reads the constraints' bone lists and the bones' parent
    // links.
    Skeleton_UpdateCache(self);
    return self;
}

void Skeleton_Dispose(Skeleton* self) { delete self; }

// Decides when each bone is transformed. A bone on or below a constraint's chain goes into the
// group before that constraint and the one after it, so that the IK sees current positions and its
// result then spreads down. With bones root, upper, lower and hand and one constraint on upper and
// lower, group 0 holds all four and group 1 holds upper, lower and hand.
void Skeleton_UpdateCache(Skeleton* self) {
    const size_t ikCount = self->ikConstraints.size();
    // One group more than there are constraints, so there is at least one even without IK.
    self->groups.assign(ikCount + 1, {});
    // Going through the bones in order keeps parents ahead of their children within each group.
    for (Bone& bone : self->bones) {
        const Bone* current = &bone;
        bool placed = false;
        // Climbs from the bone towards the root until an ancestor lies on some constraint's chain.
        // The nearest such ancestor decides, and among constraints sharing it the one with the
        // lowest index.
        do {
            for (size_t k = 0; k < ikCount && !placed; ++k) {
                const IkConstraint& ik = self->ikConstraints[k];
                if (ik.bones.empty()) continue;
                const Bone* parent = ik.bones.front();
                const Bone* child = ik.bones.back();
                // Walks the chain from its last bone up to its first, so bones between the two
                // count as part of it.
                for (;;) {
                    if (current == child) {
                        self->groups[k].push_back(&bone);
                        self->groups[k + 1].push_back(&bone);
                        placed = true;
                        break;
                    }
                    if (child == parent || !child) break;
                    child = child->parent;
                }
            }
            current = current->parent;
        } while (current && !placed);
        // Bones that no constraint can move are transformed once, ahead of all constraints.
        if (!placed) self->groups[0].push_back(&bone);
    }
}

void Skeleton_UpdateWorldTransform(Skeleton* self) {
    // Each run starts from the plain rotations; otherwise the previous IK result would remain
    // wherever a constraint leaves a bone alone.
    for (Bone& bone : self->bones) bone.ikRotation = bone.rotation;
    const size_t last = self->groups.size() - 1;
    // Group g is transformed, then constraint g is applied, and the loop ends on the last group,
    // which has no constraint after it. With one constraint the order is group 0, constraint 0,
    // group 1.
    for (size_t g = 0;; ++g) {
        for (Bone* bone : self->groups[g]) Bone_UpdateWorldTransform(bone);
        if (g == last) break;
        IkConstraint_Apply(&self->ikConstraints[g]);
    }
}

// Restores the constraints' bend and mix along with the bones, since both can differ from the
// setup while posed. World values are not recomputed.
void Skeleton_SetBonesToSetupPose(Skeleton* self) {
    for (Bone& bone : self->bones) Bone_SetToSetupPose(&bone);
    for (IkConstraint& ik : self->ikConstraints) {
        ik.bendDirection = ik.data->bendDirection;
        ik.mix = ik.data->mix;
    }
}

void Skeleton_SetSlotsToSetupPose(Skeleton* self) {
    // Undoes any reordering: the draw order goes back to the order of the slots.
    for (size_t i = 0; i < self->slots.size(); ++i) self->drawOrder[i] = &self->slots[i];
    for (Slot& slot : self->slots) Slot_SetToSetupPose(&slot);
}

void Skeleton_SetToSetupPose(Skeleton* self) {
    Skeleton_SetBonesToSetupPose(self);
    Skeleton_SetSlotsToSetupPose(self);
}

Bone* Skeleton_FindBone(Skeleton* self, const char* name) {
    const int32_t i = Skeleton_FindBoneIndex(self, name);
    return i < 0 ? nullptr : &self->bones[static_cast<size_t>(i)];
}

int32_t Skeleton_FindBoneIndex(const Skeleton* self, const char* name) {
    for (size_t i = 0; i < self->bones.size(); ++i) {
        if (Same(self->bones[i].data->name, name)) return static_cast<int32_t>(i);
    }
    return -1;
}

Slot* Skeleton_FindSlot(Skeleton* self, const char* name) {
    const int32_t i = Skeleton_FindSlotIndex(self, name);
    return i < 0 ? nullptr : &self->slots[static_cast<size_t>(i)];
}

int32_t Skeleton_FindSlotIndex(const Skeleton* self, const char* name) {
    for (size_t i = 0; i < self->slots.size(); ++i) {
        if (Same(self->slots[i].data->name, name)) return static_cast<int32_t>(i);
    }
    return -1;
}

IkConstraint* Skeleton_FindIkConstraint(Skeleton* self, const char* name) {
    for (IkConstraint& ik : self->ikConstraints) {
        if (Same(ik.data->name, name)) return &ik;
    }
    return nullptr;
}

// Changes the skin and swaps what the slots show. A null skin leaves the shown attachments in
// place and affects only later lookups.
void Skeleton_SetSkin(Skeleton* self, Skin* skin) {
    if (skin) {
        if (self->skin) {
            Skin_AttachAll(skin, self, self->skin);
        } else {
            // With no earlier skin to map from, only slots with a setup attachment name are
            // filled, and only where the new skin has that name.
            for (size_t i = 0; i < self->slots.size(); ++i) {
                const SlotData* d = self->slots[i].data;
                if (!d->hasAttachmentName) continue;
                if (Attachment* a = Skin_GetAttachment(skin, static_cast<int32_t>(i), d->attachmentName.c_str())) {
                    Slot_SetAttachment(&self->slots[i], a);
                }
            }
        }
    }
    self->skin = skin;
}

// Returns 1 when the skin was set, or cleared by a null name. An unknown name returns 0 and
// changes nothing.
int32_t Skeleton_SetSkinByName(Skeleton* self, const char* name) {
    if (!name) {
        Skeleton_SetSkin(self, nullptr);
        return 1;
    }
    Skin* skin = SkeletonData_FindSkin(self->data, name);
    if (!skin) return 0;
    Skeleton_SetSkin(self, skin);
    return 1;
}

Attachment* Skeleton_GetAttachmentForSlotIndex(const Skeleton* self, int32_t slotIndex, const char* name) {
    if (slotIndex == -1 || !name) return nullptr;
    // The current skin overrides the default one, and names it lacks fall through to the default
    // skin.
    if (self->skin) {
        if (Attachment* a = Skin_GetAttachment(self->skin, slotIndex, name)) return a;
    }
    if (self->data->defaultSkin) return Skin_GetAttachment(self->data->defaultSkin, slotIndex, name);
    return nullptr;
}

Attachment* Skeleton_GetAttachmentForSlotName(const Skeleton* self, const char* slotName, const char* name) {
    // An unknown slot name gives index -1, for which the lookup returns null.
    return Skeleton_GetAttachmentForSlotIndex(self, SkeletonData_FindSlotIndex(self->data, slotName), name);
}

// Acts on the first slot with the name. A null attachment name empties the slot and counts as
// success; an attachment that is not found returns 0 and leaves the slot showing what it did.
int32_t Skeleton_SetAttachment(Skeleton* self, const char* slotName, const char* attachmentName) {
    for (size_t i = 0; i < self->slots.size(); ++i) {
        Slot& slot = self->slots[i];
        if (!Same(slot.data->name, slotName)) continue;
        if (!attachmentName) {
            Slot_SetAttachment(&slot, nullptr);
            return 1;
        }
        Attachment* a = Skeleton_GetAttachmentForSlotIndex(self, static_cast<int32_t>(i), attachmentName);
        if (!a) return 0;
        Slot_SetAttachment(&slot, a);
        return 1;
    }
    return 0;
}

// Advances only the clock that attachment times are measured against; no bone or slot pose
// changes.
void Skeleton_Update(Skeleton* self, float delta) { self->time += delta; }
