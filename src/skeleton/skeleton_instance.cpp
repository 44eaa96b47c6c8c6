// An instance's skeleton: set-up, animation control, posing from frame numbers, bone maps for
// scripts, sprite attachments and copying.
#include "skeleton/skeleton_instance.h"

#include <climits>
#include <cmath>
#include <cstring>

#include "audio/slots.h"
#include "data/ds_map.h"
#include "data/ds_pool.h"
#include "graphics/texture_table.h"
#include "platform/console.h"
#include "script/value.h"
#include "script/value_convert.h"
#include "skeleton/skeleton_sprite.h"
#include "skeleton/slots.h"

namespace {

// A listener that does nothing. Setup installs it on each animation state it makes, so whatever
// the state reports to its listener has no effect here.
void NoListener(AnimationState*, int32_t, AnimationEventType, Event*, int32_t) {}

// Truncates towards zero and clamps to the int32 range, because casting a double outside that
// range is undefined. The first test is written as a negation so that NaN, which fails every
// comparison, also takes that branch and gives INT32_MIN.
int32_t TruncToInt(double v) {
    if (!(v > -2147483648.0)) return INT32_MIN;
    if (v >= 2147483647.0) return INT32_MAX;
    return static_cast<int32_t>(v);
}

// The map an id names, or null (without reporting: the bone routines answer false).
CDS_Map* MapOf(int32_t id) {
    if (id < 0) return nullptr;
    return DsMap_FromIndex(id);
}

// Writes to out only when the key is there, so a caller can pass a field that already holds its
// fallback value.
bool MapReal(CDS_Map* map, const char* key, float* out) {
    RValue k;
    RValue_SetUndefined(&k);
    RValue_MakeString(&k, key);
    const SDsMapEntry* entry = map->Find(&k);
    // The temporary key can go before the entry is read: the entry belongs to the map, not to the
    // key.
    RValue_Free(&k);
    if (!entry) return false;
    *out = static_cast<float>(RValue_ToReal(&entry->value));
    return true;
}

// The null text argument makes this a number entry. The bone routines store a parent's name the
// other way round, with 0 and a string.
void MapAddReal(CDS_Map* map, const char* key, double value) { map->AddKeyValue(key, value, nullptr); }

// The keys a bone's set-up data and its live state share, each with its field (BoneData or Bone).
template <typename B, typename Visit>
void ForEachBoneKey(B& bone, Visit visit) {
    visit("x", bone.x);
    visit("y", bone.y);
    visit("angle", bone.rotation);
    visit("xscale", bone.scaleX);
    visit("yscale", bone.scaleY);
}

template <typename B>
void AddBoneKeys(CDS_Map* map, const B& bone) {
    // B is const here, so the visitor gets plain values to store. ReadBoneKeys passes a mutable
    // bone to the same list of keys and gets references to write through. A key added to
    // ForEachBoneKey is therefore both written and read.
    ForEachBoneKey(bone, [map](const char* key, float value) { MapAddReal(map, key, value); });
}

// Keys the map lacks leave their fields as they were.
template <typename B>
void ReadBoneKeys(CDS_Map* map, B& bone) {
    ForEachBoneKey(bone, [map](const char* key, float& field) { MapReal(map, key, &field); });
}

}  // namespace

// Without a sprite or its data the members keep the header's defaults. The null skeleton then
// makes the control and pose methods return early.
CSkeletonInstance::CSkeletonInstance(CSkeletonSprite* sprite) {
    if (sprite && sprite->data) Setup(sprite->data);
}

CSkeletonInstance::~CSkeletonInstance() { Release(); }

// Frees what Setup and the sprite attachments built and leaves the object ready for another Setup.
// The skeleton data is the sprite's and is only forgotten. lastFrame, collisionDraw and the root
// scales keep their values.
void CSkeletonInstance::Release() {
    // The order follows the pointers. The state was made over stateData, so it goes first. Slots
    // may point at sprite attachments, so the skeleton goes before them, and the attachments point
    // at regions inside the atlases, which go last.
    AnimationState_Dispose(state);
    AnimationStateData_Dispose(stateData);
    SkeletonBounds_Dispose(bounds);
    Skeleton_Dispose(skeleton);
    state = nullptr;
    stateData = nullptr;
    bounds = nullptr;
    skeleton = nullptr;
    for (RegionAttachment* a : spriteAttachments) delete a;
    for (Atlas* a : spriteAtlases) Atlas_Dispose(a);
    spriteAttachments.clear();
    spriteAtlases.clear();
    currentAnimation = nullptr;
    data = nullptr;
    m_posed = false;
}

// Rebuilds everything over the given data. Null simply releases, and data without bones is
// remembered but gets no skeleton, so data can be set while skeleton is null. The bone set-up
// routines need only the data; the others test the skeleton.
void CSkeletonInstance::Setup(SkeletonData* d) {
    Release();
    data = d;
    if (d) m_dataLifetime = d->lifetime;
    if (!d || d->bones.empty()) return;
    skeleton = Skeleton_Create(d);
    // The root's own scale has to be taken now: Pose later overwrites the root's scale with the
    // product of this and the instance's scale.
    rootScaleX = skeleton->root->scaleX;
    rootScaleY = skeleton->root->scaleY;
    stateData = AnimationStateData_Create(d);
    state = AnimationState_Create(stateData);
    // The state keeps a raw pointer back to this object, which holds because the class cannot be
    // copied or moved.
    state->rendererObject = this;
    state->listener = NoListener;
    if (!d->animations.empty()) {
        currentAnimation = d->animations.front().get();
        lastFrame = 0;
        AnimationState_SetAnimation(state, 0, currentAnimation, 1);
    }
    if (d->defaultSkin) Skeleton_SetSkinByName(skeleton, d->defaultSkin->name.c_str());
    Skeleton_SetSlotsToSetupPose(skeleton);
    bounds = SkeletonBounds_Create();
}

void CSkeletonInstance::SetAnimation(const char* name) { SetAnimationOnTrack(name, 0); }

// Track 0 is the one frame numbers are counted in, so setting it also changes currentAnimation;
// other tracks leave the frame count alone. A null name means the first animation, on track 0
// only. An unknown name or a track out of range changes nothing.
void CSkeletonInstance::SetAnimationOnTrack(const char* name, int32_t track) {
    if (!skeleton || track < 0 || track >= kAnimationMaxTracks) return;
    const Animation* animation = nullptr;
    if (!name) {
        if (track != 0 || data->animations.empty()) return;
        animation = data->animations.front().get();
    } else {
        animation = SkeletonData_FindAnimation(data, name);
    }
    if (!animation) return;
    if (track == 0) {
        // Pose advances by the distance from lastFrame, and a newly set animation starts at its
        // beginning, so the count has to start at 0 with it.
        lastFrame = 0;
        currentAnimation = animation;
    }
    AnimationState_SetAnimation(state, track, animation, 1);
}

// Mixes live on stateData, which Setup replaces, so they are lost there. CopyFrom carries them
// over explicitly.
void CSkeletonInstance::SetMix(const char* from, const char* to, float duration) {
    if (stateData) AnimationStateData_SetMixByName(stateData, from, to, duration);
}

// currentAnimation is not touched, so clearing track 0 leaves LoopFrames counting in the same
// animation.
void CSkeletonInstance::ClearTrack(int32_t track) {
    if (state && track >= 0 && static_cast<size_t>(track) < state->tracks.size()) {
        AnimationState_ClearTrack(state, track);
    }
}

// A null name means the default skin; if there is none, only the slots are reset. The reset undoes
// attachments chosen with SetAttachment, so a skin has to be set before them, as CopyFrom does.
void CSkeletonInstance::SetSkin(const char* name) {
    if (!skeleton) return;
    if (!name && data->defaultSkin) name = data->defaultSkin->name.c_str();
    if (name) Skeleton_SetSkinByName(skeleton, name);
    Skeleton_SetSlotsToSetupPose(skeleton);
}

// A null attachment name empties the slot. An unknown slot or attachment name leaves things as
// they are.
void CSkeletonInstance::SetAttachment(const char* slotName, const char* attachmentName) {
    if (!skeleton || !slotName) return;
    const int32_t slotIndex = Skeleton_FindSlotIndex(skeleton, slotName);
    if (slotIndex < 0) return;
    Slot* slot = &skeleton->slots[static_cast<size_t>(slotIndex)];
    if (!attachmentName) {
        Slot_SetAttachment(slot, nullptr);
        return;
    }
    Attachment* found = nullptr;
    // All skins are searched in order, not just the current one. Sprite attachments come after
    // them, so a skin's attachment hides a sprite attachment of the same name.
    for (const auto& skin : data->skins) {
        if ((found = Skin_GetAttachment(skin.get(), slotIndex, attachmentName))) break;
    }
    if (!found) {
        for (RegionAttachment* a : spriteAttachments) {
            if (a->name == attachmentName) {
                found = a;
                break;
            }
        }
    }
    if (found) Slot_SetAttachment(slot, found);
}

// The text belongs to the animation in the sprite's data and is not copied for the caller, so it
// must not be kept beyond that data.
const char* CSkeletonInstance::GetTrackAnimationName(int32_t track) const {
    if (!state) return "";
    const TrackEntry* entry = AnimationState_GetCurrent(state, track);
    return entry && entry->animation ? entry->animation->name.c_str() : "";
}

const char* CSkeletonInstance::GetSkinName() const {
    return skeleton && skeleton->skin ? skeleton->skin->name.c_str() : "";
}

const char* CSkeletonInstance::GetAttachmentName(const char* slotName) {
    if (!skeleton || !slotName) return "";
    const Slot* slot = Skeleton_FindSlot(skeleton, slotName);
    return slot && slot->attachment ? slot->attachment->name.c_str() : "";
}

float CSkeletonInstance::GetAnimationDuration(const char* name) const {
    const Animation* a = data && name ? SkeletonData_FindAnimation(data, name) : nullptr;
    if (!a) {
        DebugConsole->Output("WARNING: Could not find animation \"%s\"\n", name ? name : "");
        return 0;
    }
    return a->duration;
}

float CSkeletonInstance::GetCurrentAnimationDuration() const { return currentAnimation ? currentAnimation->duration : 0; }

int32_t CSkeletonInstance::LoopFrames() const {
    if (!currentAnimation) return 0;
    // Adding 0.5 before truncating rounds to the nearest frame: 1.25 seconds at room speed 30 is
    // 37.5, which gives 38. A very short animation can round to 0, which Pose has to allow for.
    return TruncToInt(static_cast<double>(g_AudioSlots.roomSpeed()) * static_cast<double>(currentAnimation->duration) + 0.5);
}

// Advances the animation by the frames passed since the last pose, puts the instance's placement
// on the root, then computes world transforms and bounds. Passing an instance forces the last two
// steps even when nothing changed, since its update event may have moved bones.
void CSkeletonInstance::Pose(int32_t frame, float x, float y, float xscale, float yscale, float angle,
                             CInstance* instance) {
    if (!skeleton) return;
    Bone* root = skeleton->root;
    // The root gets magnitudes only, and the sign goes into the skeleton's flips below. With
    // xscale -2 and a root scale of 0.5, the root is scaled by 1 and flipX is set.
    const float sx = std::fabs(xscale * rootScaleX), sy = std::fabs(yscale * rootScaleY);
    const bool changed = !m_posed || frame != lastFrame || x != skeleton->x || y != skeleton->y || sx != root->scaleX ||
                         sy != root->scaleY || angle != root->rotation;
    if (!changed && !instance) return;
    if (changed) {
        const int32_t loopFrames = LoopFrames();
        // Guards the modulo and the division below. Without a loop the animation is not advanced,
        // but position, scale and angle are still taken.
        if (loopFrames > 0) {
            const int32_t a = frame % loopFrames, b = lastFrame % loopFrames;
            int32_t d = a - b;
            // The animation is only stepped forwards through the loop. With 30 frames, going from
            // 28 to 3 gives -25 + 30 = 5 frames, and going from 10 back to 9 gives 29. Whole loops
            // in between drop out through the modulo.
            if (a < b) d += loopFrames;
            AnimationState_Update(state, static_cast<float>(d) / static_cast<float>(loopFrames) * currentAnimation->duration);
            AnimationState_Apply(state, skeleton);
        }
        lastFrame = frame;
        skeleton->x = x;
        skeleton->y = y;
        skeleton->flipX = xscale * rootScaleX < 0;
        skeleton->flipY = yscale * rootScaleY < 0;
        // The root is written after AnimationState_Apply, because an animation that keys the root
        // would otherwise replace the instance's scale and angle.
        root->scaleX = sx;
        root->scaleY = sy;
        root->rotation = angle;
    }
    m_posed = true;
    // The event runs between the animation and the world transforms, so local values it sets
    // through SetBoneState are not overwritten by this frame's animation and still count in this
    // pose.
    if (instance) g_SkeletonSlots.animationUpdateEvent(instance);
    Skeleton_UpdateWorldTransform(skeleton);
    // The bounds are built from the world transforms, so they have to follow the line above.
    SkeletonBounds_Update(bounds, skeleton, true);
}

// Turns a time into the nearest frame and poses there without an update event. With 45 frames over
// 1.5 seconds, 0.5 seconds gives frame 15. Times beyond the loop give larger frames, which Pose
// wraps.
void CSkeletonInstance::PoseAtTime(float seconds, float x, float y, float xscale, float yscale, float angle) {
    const int32_t loopFrames = LoopFrames();
    const float duration = GetCurrentAnimationDuration();
    // Without an animation there is no loop to place the time in: frame 0.
    const int32_t frame =
        duration != 0 ? TruncToInt(static_cast<double>(loopFrames) * (seconds / duration) + 0.5) : 0;
    Pose(frame, x, y, xscale, yscale, angle, nullptr);
}

bool CSkeletonInstance::GetBoneData(const char* boneName, int32_t mapId) {
    CDS_Map* map = MapOf(mapId);
    const BoneData* bone = map && data && boneName ? SkeletonData_FindBone(data, boneName) : nullptr;
    if (!bone) return false;
    MapAddReal(map, "length", bone->length);
    AddBoneKeys(map, *bone);
    // A root bone has no parent and adds no "parent" key.
    if (bone->parent) map->AddKeyValue("parent", 0, bone->parent->name.c_str());
    return true;
}

// This writes to the sprite's data, which other instances of that sprite share, not to this
// instance's live bones. A "parent" key in the map is not read.
bool CSkeletonInstance::SetBoneData(const char* boneName, int32_t mapId) {
    CDS_Map* map = MapOf(mapId);
    BoneData* bone = map && data && boneName ? SkeletonData_FindBone(data, boneName) : nullptr;
    if (!bone) return false;
    MapReal(map, "length", &bone->length);
    ReadBoneKeys(map, *bone);
    return true;
}

bool CSkeletonInstance::GetBoneState(const char* boneName, int32_t mapId) {
    CDS_Map* map = MapOf(mapId);
    const Bone* bone = map && skeleton && boneName ? Skeleton_FindBone(skeleton, boneName) : nullptr;
    if (!bone) return false;
    AddBoneKeys(map, *bone);
    // World values are those of the last computed pose; local values set since then do not show in
    // them yet.
    MapAddReal(map, "worldX", bone->worldX);
    MapAddReal(map, "worldY", bone->worldY);
    MapAddReal(map, "worldAngle", bone->worldRotation);
    MapAddReal(map, "worldScaleX", bone->worldScaleX);
    MapAddReal(map, "worldScaleY", bone->worldScaleY);
    if (bone->parent) map->AddKeyValue("parent", 0, bone->parent->data->name.c_str());
    return true;
}

// Only the local values are read; world keys in the map are ignored. They reach the world
// transforms when Pose next computes them, and applying an animation first can replace the ones it
// keys.
bool CSkeletonInstance::SetBoneState(const char* boneName, int32_t mapId) {
    CDS_Map* map = MapOf(mapId);
    Bone* bone = map && skeleton && boneName ? Skeleton_FindBone(skeleton, boneName) : nullptr;
    if (!bone) return false;
    ReadBoneKeys(map, *bone);
    return true;
}

// Wraps one texture area in an atlas with a single page and region, so that the ordinary atlas
// loader can make a region attachment from it. The instance owns both the attachment and the
// atlas.
void CSkeletonInstance::AddSpriteAttachment(const char* name, const char* pageName, int32_t texture, int32_t width,
                                            int32_t height, float uLeft, float vTop, float uRight, float vBottom,
                                            float x, float y, float xscale, float yscale, float rotation) {
    auto* atlas = new Atlas;
    atlas->pages.push_back(std::make_unique<AtlasPage>());
    AtlasPage* page = atlas->pages.back().get();
    page->atlas = atlas;
    page->name = pageName ? pageName : "";
    page->texture = texture;
    if (const TextureEntry* entry = Texture_GetEntry(texture)) {
        page->width = entry->width;
        page->height = entry->height;
    }
    atlas->regions.push_back(std::make_unique<AtlasRegion>());
    AtlasRegion* region = atlas->regions.back().get();
    region->name = name ? name : "";
    region->page = page;
    // Equal trimmed and untrimmed sizes mean that no border was cut away.
    region->width = region->untrimmedWidth = width;
    region->height = region->untrimmedHeight = height;
    region->uLeft = uLeft;
    region->vTop = vTop;
    region->uRight = uRight;
    region->vBottom = vBottom;
    AttachmentLoader* loader = AtlasAttachmentLoader_Create(atlas);
    auto* attachment = static_cast<RegionAttachment*>(
        AttachmentLoader_NewAttachment(loader, nullptr, kAttachmentRegion, region->name.c_str(), region->name.c_str()));
    // The loader is only needed to make the attachment. The atlas must stay, because the
    // attachment goes on pointing at its region.
    AttachmentLoader_Dispose(loader);
    attachment->path = region->name;
    attachment->width = static_cast<float>(region->width);
    attachment->height = static_cast<float>(region->height);
    attachment->scaleX = xscale;
    attachment->scaleY = yscale;
    attachment->x = x;
    attachment->y = y;
    attachment->rotation = rotation;
    // The offsets are derived from the size, scale, position and rotation above, so this comes
    // after them all.
    RegionAttachment_UpdateOffset(attachment);
    PushSpriteAttachment(attachment, atlas);
}

void CSkeletonInstance::AddSpriteAttachmentFromSprite(const char* name, int32_t sprite, int32_t image, float x,
                                                      float y, float xscale, float yscale, float rotation) {
    SkeletonSpriteFrame frame;
    if (!g_SkeletonSlots.spriteFrame(sprite, image, &frame)) {
        OutputConsole->Output("ERROR: Sprite '%s' is not valid for use as an attachment\n",
                              frame.spriteName ? frame.spriteName : "");
        return;
    }
    AddSpriteAttachment(name, frame.spriteName, frame.texture, frame.width, frame.height, frame.uLeft, frame.vTop,
                        frame.uRight, frame.vBottom, x, y, xscale, yscale, rotation);
}

// Takes ownership of both. They are pushed together to keep the two lists parallel.
void CSkeletonInstance::PushSpriteAttachment(RegionAttachment* attachment, Atlas* atlas) {
    spriteAttachments.push_back(attachment);
    spriteAtlases.push_back(atlas);
}

// Rebuilds the source's set-up by name instead of sharing its pointers. The skin resets the slots
// and SetAttachment searches the sprite attachments, so the order is skin, sprite attachments,
// slots, and the pose last. The source must be another instance, since Setup releases this one
// first.
void CSkeletonInstance::CopyFrom(const CSkeletonInstance* source) {
    Setup(source->DataGone() ? nullptr : source->data);
    if (!skeleton || !source->skeleton) return;
    // Only track 0 is carried over.
    if (source->state && !source->state->tracks.empty() && source->state->tracks[0] &&
        source->state->tracks[0]->animation) {
        SetAnimationOnTrack(source->state->tracks[0]->animation->name.c_str(), 0);
    }
    if (const Skin* skin = source->skeleton->skin) {
        SetSkin(skin->name.empty() && data->defaultSkin ? data->defaultSkin->name.c_str() : skin->name.c_str());
    }
    Skeleton_SetSlotsToSetupPose(skeleton);
    for (size_t i = 0; i < source->spriteAttachments.size(); ++i) {
        const RegionAttachment* a = source->spriteAttachments[i];
        const AtlasRegion* r = a->region;
        // An attachment without an atlas region has nothing to be rebuilt from.
        if (!r) continue;
        AddSpriteAttachment(r->name.c_str(), r->page ? r->page->name.c_str() : "", r->page ? r->page->texture : 0,
                            r->width, r->height, r->uLeft, r->vTop, r->uRight, r->vBottom, a->x, a->y, a->scaleX,
                            a->scaleY, a->rotation);
    }
    for (size_t i = 0; i < source->skeleton->slots.size() && i < skeleton->slots.size(); ++i) {
        const Slot& s = source->skeleton->slots[i];
        // Looked up by name, because the source's own sprite attachments are deleted with the
        // source.
        if (s.attachment) SetAttachment(s.data->name.c_str(), s.attachment->name.c_str());
    }
    for (const auto& from : source->stateData->table) {
        // The animation pointers can be used as they are: both instances stand on the same
        // skeleton data.
        for (const auto& to : from.to) AnimationStateData_SetMix(stateData, from.animation, to.animation, to.duration);
    }
    collisionDraw = source->collisionDraw;
    skeleton->x = -source->skeleton->x;
    const Bone* root = source->skeleton->root;
    Pose(source->lastFrame, source->skeleton->x, source->skeleton->y, root->scaleX, root->scaleY, root->rotation,
         nullptr);
}
