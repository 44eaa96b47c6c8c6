// The skeletal-animation runtime's records: atlases, attachments, setup data, posed skeletons, and
// the functions that build and pose them. Setup data is shared by every skeleton made from it.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// Defines the data that runs from texture atlas to posed skeleton. Atlas regions give attachments
// their image placement, skins own the attachments, and SkeletonData owns the skins along with the
// bone, slot, event, animation and constraint records. A Skeleton holds the changing counterparts
// of the bones, slots and constraints and refers back to those records through plain pointers. The
// data therefore has to outlive each skeleton made from it. Owned records sit behind unique_ptr,
// so their addresses hold while the vectors grow.
struct Skeleton;
struct Slot;
struct Bone;

// ---- Atlas ----

struct Atlas;
struct AtlasPage {
    Atlas* atlas = nullptr;
    std::string name;
    int32_t format = 0, minFilter = 0, magFilter = 0, uWrap = 0, vWrap = 0;
    int32_t texture = 0;
    int32_t width = 0, height = 0;
};

// One named image within an atlas page.
struct AtlasRegion {
    std::string name;
    int32_t x = 0, y = 0, width = 0, height = 0;
    float uLeft = 0, vTop = 0, uRight = 0, vBottom = 0;
    int32_t offsetX = 0, offsetY = 0, untrimmedWidth = 0, untrimmedHeight = 0;
    int32_t index = 0, rotate = 0, flip = 0;
    bool hasSplits = false, hasPads = false;
    int32_t splits[4] = {}, pads[4] = {};
    // A plain pointer: the region does not own its page.
    AtlasPage* page = nullptr;
};

// Owns its pages and regions, so pointers to them, such as an attachment's region, end with the
// atlas.
struct Atlas {
    std::vector<std::unique_ptr<AtlasPage>> pages;
    std::vector<std::unique_ptr<AtlasRegion>> regions;
    int32_t rendererObject = 0;
};

Atlas* Atlas_Create(const char* text, int32_t length, const char* folder, int32_t rendererObject);
Atlas* Atlas_CreateFromFile(const char* path, int32_t rendererObject);
AtlasRegion* Atlas_FindRegion(const Atlas* atlas, const char* name);
void Atlas_Dispose(Atlas* atlas);

// Host hooks (skeleton_sprite.cpp): the page texture and the whole-file reader. The file block comes
// from the memory manager (CL_FREE), exactly the file's bytes; null when it does not open.
void AtlasPage_CreateTexture(AtlasPage* page, const char* path);
void AtlasPage_DisposeTexture(AtlasPage* page);
char* Util_ReadFile(const char* path, int32_t* length);

// ---- Attachments ----

enum AttachmentType : int32_t {
    kAttachmentRegion = 0,
    kAttachmentBoundingBox = 1,
    kAttachmentMesh = 2,
    kAttachmentSkinnedMesh = 3
};

// Base of the attachment kinds. Each derived constructor fixes its own type value, which tells
// code holding a base pointer what it has.
struct Attachment {
    std::string name;
    AttachmentType type;
    // A null name becomes an empty one.
    explicit Attachment(const char* n, AttachmentType t) : name(n ? n : ""), type(t) {}
    // Virtual because skins delete attachments through a pointer to this base.
    virtual ~Attachment() = default;
};

// The six region ints copied from the atlas region.
struct RegionInts {
    int32_t regionOffsetX = 0, regionOffsetY = 0, regionWidth = 0, regionHeight = 0;
    int32_t regionUntrimmedWidth = 0, regionUntrimmedHeight = 0;
};

struct RegionAttachment : Attachment, RegionInts {
    explicit RegionAttachment(const char* n) : Attachment(n, kAttachmentRegion) {}
    std::string path;
    float x = 0, y = 0, scaleX = 1, scaleY = 1, rotation = 0, width = 0, height = 0;
    float r = 1, g = 1, b = 1, a = 1;
    // Borrowed from an atlas, not owned.
    AtlasRegion* region = nullptr;
    float offset[8] = {};
    float uvs[8] = {};
};

// What plain and skinned meshes share: the region's placement, the triangles and their texture coordinates.
struct MeshShape : RegionInts {
    std::string path;
    int32_t hullLength = 0;
    // regionUVs and uvs are kept apart so that the second can be worked out anew from the first
    // when the region's placement changes.
    std::vector<float> regionUVs, uvs;  // uvsCount = regionUVs.size()
    std::vector<int32_t> triangles;
    float r = 1, g = 1, b = 1, a = 1;
    AtlasRegion* region = nullptr;
    float regionU = 0, regionV = 0, regionU2 = 0, regionV2 = 0;
    int32_t regionRotate = 0;
    std::vector<int32_t> edges;
    float width = 0, height = 0;
};

// Vertices are stored directly, without the per-bone weights a skinned mesh has.
struct MeshAttachment : Attachment, MeshShape {
    explicit MeshAttachment(const char* n) : Attachment(n, kAttachmentMesh) {}
    std::vector<float> vertices;  // verticesCount = size
};

struct SkinnedMeshAttachment : Attachment, MeshShape {
    explicit SkinnedMeshAttachment(const char* n) : Attachment(n, kAttachmentSkinnedMesh) {}
    // The entries vary in length, so a vertex cannot be reached by multiplying its index; bones
    // and weights are walked together. A vertex moved by bones 2 and 5 is stored as 2, 2, 5 here
    // and as six floats in weights.
    std::vector<int32_t> bones;   // per vertex: n, then n bone indices
    std::vector<float> weights;   // per (vertex, bone): x, y, weight
};

// Carries a plain vertex list with no region or texture coordinates.
struct BoundingBoxAttachment : Attachment {
    explicit BoundingBoxAttachment(const char* n) : Attachment(n, kAttachmentBoundingBox) {}
    std::vector<float> vertices;
};

void RegionAttachment_SetUVs(RegionAttachment* self, float u, float v, float u2, float v2, int32_t rotate);
void RegionAttachment_UpdateOffset(RegionAttachment* self);
void RegionAttachment_ComputeWorldVertices(const RegionAttachment* self, const Bone* bone, float* out);
void MeshShape_UpdateUVs(MeshShape* self);
// out holds vertices.size() / regionUVs.size() / vertices.size() floats.
void MeshAttachment_ComputeWorldVertices(const MeshAttachment* self, const Slot* slot, float* out);
void SkinnedMeshAttachment_ComputeWorldVertices(const SkinnedMeshAttachment* self, const Slot* slot, float* out);
void BoundingBoxAttachment_ComputeWorldVertices(const BoundingBoxAttachment* self, const Bone* bone, float* out);

struct Skin;
// Makes attachments for the reader; the atlas loader takes textured ones' images from an atlas.
struct AttachmentLoader {
    std::string error1, error2;  // both empty after a request that succeeded
    // Borrowed and read-only: the loader does not own the atlas.
    const Atlas* atlas = nullptr;
};
AttachmentLoader* AtlasAttachmentLoader_Create(const Atlas* atlas);
void AttachmentLoader_Dispose(AttachmentLoader* loader);
Attachment* AttachmentLoader_NewAttachment(AttachmentLoader* loader, Skin* skin, AttachmentType type,
                                           const char* name, const char* path);

// ---- Setup data ----

struct BoneData {
    std::string name;
    // Must stand earlier in SkeletonData::bones than this bone, because Skeleton_Create looks for
    // parents only among the bones before it.
    BoneData* parent = nullptr;
    float length = 0, x = 0, y = 0, rotation = 0, scaleX = 1, scaleY = 1;
    // The flips must be 0 or 1, since world flips are combined by exclusive or. The inherit flags
    // are only tested for zero.
    int32_t flipX = 0, flipY = 0, inheritScale = 1, inheritRotation = 1;
};

struct SlotData {
    std::string name;
    BoneData* boneData = nullptr;
    std::string attachmentName;
    // Tells a slot that is empty in the setup pose from one whose attachment has an empty name.
    bool hasAttachmentName = false;
    float r = 1, g = 1, b = 1, a = 1;
    int32_t additiveBlending = 0;
};

struct EventData {
    std::string name;
    int32_t intValue = 0;
    float floatValue = 0;
    std::string stringValue;
    bool hasString = false;
};

// Has its own values beside the pointer to the setup record, so one occurrence can differ from the
// EventData it refers to.
struct Event {
    EventData* data = nullptr;
    int32_t intValue = 0;
    float floatValue = 0;
    std::string stringValue;
    bool hasString = false;
};

struct IkConstraintData {
    std::string name;
    // One or two bones, the upper one first; IkConstraint_Apply does nothing for other counts.
    std::vector<BoneData*> bones;
    BoneData* target = nullptr;
    // Expected to be 1 or -1: the bend angle is multiplied by it.
    int32_t bendDirection = 1;
    // How far the solved rotation replaces the posed one: 0 leaves the pose as it is and 1 applies
    // the solution in full.
    float mix = 1;
};

// Maps a slot index and a name to an attachment. Slots keep plain pointers to what they show, so a
// skin must outlive its use by them.
struct Skin {
    struct Entry {
        // An index into SkeletonData::slots, or -1 for a slot that is not known.
        int32_t slotIndex;
        std::string name;
        std::unique_ptr<Attachment> attachment;
    };
    std::string name;
    // Oldest first; the list order lookups use is newest first (walked from the back).
    std::vector<Entry> entries;
};
void Skin_AddAttachment(Skin* self, int32_t slotIndex, const char* name, Attachment* attachment);
Attachment* Skin_GetAttachment(const Skin* self, int32_t slotIndex, const char* name);
const char* Skin_GetAttachmentName(const Skin* self, int32_t slotIndex, int32_t n);
void Skin_AttachAll(const Skin* self, Skeleton* skeleton, const Skin* oldSkin);

struct Animation;
// Owns everything a skeleton is made from. Positions in the bones, slots and ikConstraints vectors
// match those in the Skeleton, so reordering them once skeletons exist would break lookups by
// index.
struct SkeletonData {
    std::string version, hash;
    float width = 0, height = 0;
    std::vector<std::unique_ptr<BoneData>> bones;
    std::vector<std::unique_ptr<SlotData>> slots;
    std::vector<std::unique_ptr<Skin>> skins;
    // Searched when the current skin is null or lacks an attachment; a plain pointer that may be
    // null.
    Skin* defaultSkin = nullptr;
    std::vector<std::unique_ptr<EventData>> events;
    std::vector<std::unique_ptr<Animation>> animations;
    std::vector<std::unique_ptr<IkConstraintData>> ikConstraints;
    // Lives as long as the data: holders of posed skeletons made from it keep a weak reference and drop their
    // skeleton once the data is gone (a sprite deleted or replaced under its instances).
    std::shared_ptr<const char> lifetime = std::make_shared<const char>('\0');
    // Declared here and defined in model.cpp, because destroying the animations needs the complete
    // Animation type, which this header only forward-declares.
    ~SkeletonData();
};
void SkeletonData_Dispose(SkeletonData* self);
BoneData* SkeletonData_FindBone(const SkeletonData* self, const char* name);
int32_t SkeletonData_FindBoneIndex(const SkeletonData* self, const char* name);
SlotData* SkeletonData_FindSlot(const SkeletonData* self, const char* name);
int32_t SkeletonData_FindSlotIndex(const SkeletonData* self, const char* name);
Skin* SkeletonData_FindSkin(const SkeletonData* self, const char* name);
EventData* SkeletonData_FindEvent(const SkeletonData* self, const char* name);
Animation* SkeletonData_FindAnimation(const SkeletonData* self, const char* name);
int32_t SkeletonData_FindIkConstraint(const SkeletonData* self, const char* name);

// ---- Posed skeleton ----

struct Bone {
    BoneData* data = nullptr;
    Skeleton* skeleton = nullptr;
    Bone* parent = nullptr;
    // rotation is the posed angle in degrees. ikRotation starts equal to it, may be changed by a
    // constraint, and is the one the world transform uses.
    float x = 0, y = 0, rotation = 0, ikRotation = 0, scaleX = 1, scaleY = 1;
    int32_t flipX = 0, flipY = 0;
    // The matrix rows are m00, m01 and m10, m11, with worldX and worldY as the translation: world
    // x is local x * m00 + local y * m01 + worldX.
    float m00 = 0, m01 = 0, worldX = 0, m10 = 0, m11 = 0, worldY = 0;
    float worldRotation = 0, worldScaleX = 0, worldScaleY = 0;
    int32_t worldFlipX = 0, worldFlipY = 0;
};

struct Slot {
    SlotData* data = nullptr;
    Bone* bone = nullptr;
    float r = 1, g = 1, b = 1, a = 1;
    // Not owned: it points into a skin, or is null when the slot shows nothing.
    Attachment* attachment = nullptr;
    std::vector<float> deform;  // capacity only grows
    // How much of deform counts at present; setting an attachment returns it to 0.
    int32_t deformCount = 0;
    // The skeleton's clock when the attachment was set, not its age; Slot_GetAttachmentTime does
    // the subtraction.
    float attachmentTime = 0;
};

// Starts with the setup's bend and mix and may then differ from them until
// Skeleton_SetBonesToSetupPose copies them back.
struct IkConstraint {
    IkConstraintData* data = nullptr;
    std::vector<Bone*> bones;
    Bone* target = nullptr;
    int32_t bendDirection = 1;
    float mix = 1;
};

struct Skeleton {
    SkeletonData* data = nullptr;
    std::vector<Bone> bones;  // sized once: bones point at each other
    // The first bone, or null when the skeleton has none.
    Bone* root = nullptr;
    std::vector<Slot> slots;
    // Pointers into slots, one for each, so the drawing order can change while slot indices stay
    // fixed.
    std::vector<Slot*> drawOrder;
    std::vector<IkConstraint> ikConstraints;
    // The skin searched before the default one; null means that only the default skin is used.
    Skin* skin = nullptr;
    float r = 1, g = 1, b = 1, a = 1;
    // Advanced by Skeleton_Update and used as the clock for attachment times.
    float time = 0;
    // Applied to bones without a parent and passed on to the others through them; each must be 0
    // or 1.
    int32_t flipX = 0, flipY = 0;
    float x = 0, y = 0;
    std::vector<std::vector<Bone*>> groups;  // the update order: ikConstraints.size() + 1 groups
};

// Takes effect at the next world transform; matrices computed earlier keep the previous direction.
void Bone_SetYDown(int32_t yDown);
int32_t Bone_IsYDown();
void Bone_SetToSetupPose(Bone* self);
void Bone_UpdateWorldTransform(Bone* self);
void Bone_WorldToLocal(const Bone* self, float worldX, float worldY, float* localX, float* localY);
void Bone_LocalToWorld(const Bone* self, float localX, float localY, float* worldX, float* worldY);
void Slot_SetAttachment(Slot* self, Attachment* attachment);
void Slot_SetAttachmentTime(Slot* self, float time);
float Slot_GetAttachmentTime(const Slot* self);
void Slot_SetToSetupPose(Slot* self);
void IkConstraint_Apply(IkConstraint* self);
void IkConstraint_Apply1(Bone* bone, float targetX, float targetY, float alpha);
void IkConstraint_Apply2(Bone* parent, Bone* child, float targetX, float targetY, int32_t bendDirection, float alpha);

Skeleton* Skeleton_Create(SkeletonData* data);
void Skeleton_Dispose(Skeleton* self);
// Has to run again if a constraint's bones or the bones' parents change, because the groups are
// not rebuilt by the update itself.
void Skeleton_UpdateCache(Skeleton* self);
void Skeleton_UpdateWorldTransform(Skeleton* self);
void Skeleton_SetBonesToSetupPose(Skeleton* self);
void Skeleton_SetSlotsToSetupPose(Skeleton* self);
void Skeleton_SetToSetupPose(Skeleton* self);
Bone* Skeleton_FindBone(Skeleton* self, const char* name);
int32_t Skeleton_FindBoneIndex(const Skeleton* self, const char* name);
Slot* Skeleton_FindSlot(Skeleton* self, const char* name);
int32_t Skeleton_FindSlotIndex(const Skeleton* self, const char* name);
IkConstraint* Skeleton_FindIkConstraint(Skeleton* self, const char* name);
void Skeleton_SetSkin(Skeleton* self, Skin* skin);
int32_t Skeleton_SetSkinByName(Skeleton* self, const char* name);
Attachment* Skeleton_GetAttachmentForSlotIndex(const Skeleton* self, int32_t slotIndex, const char* name);
Attachment* Skeleton_GetAttachmentForSlotName(const Skeleton* self, const char* slotName, const char* name);
int32_t Skeleton_SetAttachment(Skeleton* self, const char* slotName, const char* attachmentName);
void Skeleton_Update(Skeleton* self, float delta);
