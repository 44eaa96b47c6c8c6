// Drawing skeletons: slots in draw order straight into the primitive batch (regions, meshes, skinned
// meshes), bounds as lines, and the three ways a skeleton sprite is drawn.
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "graphics/batch.h"
#include "graphics/draw_shapes.h"
#include "graphics/graphics_state.h"
#include "graphics/texture_device.h"
#include "graphics/texture_table.h"
#include "skeleton/skeleton_instance.h"
#include "skeleton/skeleton_sprite.h"
#include "skeleton/slots.h"

namespace {

// Turns posed skeletons into triangles for the primitive batch and their bounds into lines. The
// draw calls choose an instance, either one that already exists or a temporary one, then set its
// animation and skin as needed, pose it, and hand its skeleton to DrawSlots. That walks the draw
// order, works out each slot's colour and passes region and mesh slots to their own routines.
// Posing must come before drawing, since vertices are computed from the bones as they stand. The
// mesh routines share one scratch buffer, whose contents last until the next mesh.
constexpr int32_t kTriangleList = 4;

// Written straight into batch memory, so field order matters as well as size: position, packed
// colour, then texture coordinates, 24 bytes in all.
struct SkeletonVertex {
    float x, y, z;
    uint32_t colour;
    float u, v;
};
static_assert(sizeof(SkeletonVertex) == kLayoutTextured);

// World vertices of one mesh; grows to the largest mesh drawn and is kept, so drawing allocates
// nothing once warm.
std::vector<float>& Scratch() {
    static std::vector<float> scratch;
    return scratch;
}

GLTexture* PageTexture(const AtlasRegion* region) {
    // A region without a page or texture gives null, and the callers pass that on to the batch as
    // it is.
    if (!region || !region->page) return nullptr;
    GRTexture* texture = Texture_GetHandle(region->page->texture);
    return texture ? GRTexture_DeviceTexture(texture) : nullptr;
}

uint32_t Channel(float v) {
    // Each channel keeps its low 8 bits; values outside the int range count as 0.
    if (!(v > -2147483648.0f && v < 2147483648.0f)) return 0;
    // Going through a signed int keeps negative values defined: -1 becomes 0xFFFFFFFF, whose low
    // byte is 255. Fractions are cut, so 127.5 gives 127.
    return static_cast<uint32_t>(static_cast<int32_t>(v));
}

// Writes the indexed mesh as a plain triangle list, copying a vertex for every index that names
// it.
void EmitTriangles(GLTexture* texture, const float* world, const float* uvs, const std::vector<int32_t>& triangles,
                   uint32_t argb) {
    const auto count = static_cast<int32_t>(triangles.size());
    if (count == 0) return;
    // The space is reserved for exactly count vertices, and each one must be filled; null means
    // nothing can be drawn.
    auto* v = static_cast<SkeletonVertex*>(Graphics_AllocVerts(kTriangleList, texture, kLayoutTextured, count));
    if (!v) return;
    const float z = g_Graphics.view3D.depth2D;
    for (int32_t k = 0; k < count; ++k) {
        // An index counts points, while world and uvs hold two floats per point: index 3 reads
        // floats 6 and 7. There is no range check, so indices must fit both arrays.
        const auto i = static_cast<size_t>(triangles[static_cast<size_t>(k)]) * 2;
        v[k] = SkeletonVertex{world[i], world[i + 1], z, argb, uvs[i], uvs[i + 1]};
    }
}

// The skeleton a draw uses: the caller's own when it has one, else a temporary one over this data.
struct DrawTarget {
    // Not an owning pointer: it refers either to a skeleton held elsewhere or to temporary below,
    // which is freed when the draw returns.
    CSkeletonInstance* instance = nullptr;
    std::unique_ptr<CSkeletonInstance> temporary;
};

}  // namespace

uint32_t Skeleton_SlotColour(const Skeleton* skeleton, const Slot* slot, uint32_t colour, float alpha) {
    // The incoming colour has red in its low byte, while the result has red at bit 16. With white
    // slot and skeleton tints and alpha 1, 0x0000FF becomes 0xFFFF0000; alpha 0.5 makes it
    // 0x7FFF0000.
    const float r = slot->r * skeleton->r * static_cast<float>(colour & 0xFF) / 255.0f * 255.0f;
    const float g = slot->g * skeleton->g * static_cast<float>((colour >> 8) & 0xFF) / 255.0f * 255.0f;
    const float b = slot->b * skeleton->b * static_cast<float>((colour >> 16) & 0xFF) / 255.0f * 255.0f;
    const float a = slot->a * skeleton->a * alpha * 255.0f;
    // Products above 255 wrap instead of clamping: a red of 382 keeps its low byte, 126. Alpha
    // needs no mask because the shift pushes its higher bits out.
    return (Channel(a) << 24) | ((Channel(r) & 0xFF) << 16) | ((Channel(g) & 0xFF) << 8) | (Channel(b) & 0xFF);
}

void CSkeletonSprite::DrawRegion(const Slot* slot, uint32_t argb) {
    const auto* region = static_cast<const RegionAttachment*>(slot->attachment);
    float world[8];
    RegionAttachment_ComputeWorldVertices(region, slot->bone, world);
    auto* v = static_cast<SkeletonVertex*>(Graphics_AllocVerts(kTriangleList, PageTexture(region->region), kLayoutTextured, 6));
    if (!v) return;
    const float z = g_Graphics.view3D.depth2D;
    static constexpr int kCorners[6] = {1, 2, 3, 3, 0, 1};  // corners 2, 3, 4, 4, 1, 2
    // Entries 1 and 3 are used twice: they are the diagonal shared by the region's two triangles.
    for (int i = 0; i < 6; ++i) {
        const int c = kCorners[i] * 2;
        v[i] = SkeletonVertex{world[c], world[c + 1], z, argb, region->uvs[c], region->uvs[c + 1]};
    }
}

void CSkeletonSprite::DrawMesh(const Slot* slot, uint32_t argb) {
    const auto* mesh = static_cast<const MeshAttachment*>(slot->attachment);
    std::vector<float>& world = Scratch();
    // Resized upwards only, so the buffer may be longer than this mesh; the triangle indices
    // decide what is read.
    if (world.size() < mesh->vertices.size()) world.resize(mesh->vertices.size());
    MeshAttachment_ComputeWorldVertices(mesh, slot, world.data());
    EmitTriangles(PageTexture(mesh->region), world.data(), mesh->uvs.data(), mesh->triangles, argb);
}

void CSkeletonSprite::DrawSkinnedMesh(const Slot* slot, uint32_t argb) {
    const auto* mesh = static_cast<const SkinnedMeshAttachment*>(slot->attachment);
    std::vector<float>& world = Scratch();
    // Sized by regionUVs rather than by vertices as in DrawMesh, because the triangles index world
    // and the texture coordinates alike, one pair of each per point.
    if (world.size() < mesh->regionUVs.size()) world.resize(mesh->regionUVs.size());
    SkinnedMeshAttachment_ComputeWorldVertices(mesh, slot, world.data());
    EmitTriangles(PageTexture(mesh->region), world.data(), mesh->uvs.data(), mesh->triangles, argb);
}

void CSkeletonSprite::DrawSlots(const Skeleton* skeleton, uint32_t colour, float alpha) {
    if (!skeleton) return;
    // Later slots are added to the batch after earlier ones, so this order decides which lies on
    // top at equal depth.
    for (const Slot* slot : skeleton->drawOrder) {
        const Attachment* a = slot->attachment;
        if (!a) continue;
        const uint32_t argb = Skeleton_SlotColour(skeleton, slot, colour, alpha);
        switch (a->type) {
            case kAttachmentRegion: DrawRegion(slot, argb); break;
            case kAttachmentMesh: DrawMesh(slot, argb); break;
            case kAttachmentSkinnedMesh: DrawSkinnedMesh(slot, argb); break;
            // Bounding boxes have no picture; DrawBounds shows them as outlines.
            case kAttachmentBoundingBox: break;
        }
    }
}

void CSkeletonSprite::DrawBounds(const SkeletonBounds* b) {
    if (!b) return;
    Draw_Line(b->minX, b->minY, b->minX, b->maxY);
    Draw_Line(b->minX, b->maxY, b->maxX, b->maxY);
    Draw_Line(b->maxX, b->maxY, b->maxX, b->minY);
    Draw_Line(b->maxX, b->minY, b->minX, b->minY);
    for (int32_t i = 0; i < b->count; ++i) {
        const Polygon& p = b->polygons[static_cast<size_t>(i)];
        // An odd trailing value is ignored, and the last point is joined to the first to close the
        // outline.
        const int32_t n = p.count & ~1;
        for (int32_t k = 0; k < n; k += 2) {
            const int32_t next = k + 2 < n ? k + 2 : 0;
            Draw_Line(p.vertices[static_cast<size_t>(k)], p.vertices[static_cast<size_t>(k + 1)],
                      p.vertices[static_cast<size_t>(next)], p.vertices[static_cast<size_t>(next + 1)]);
        }
    }
}

void CSkeletonSprite::Draw(int32_t frame, float x, float y, float xscale, float yscale, float angle, uint32_t colour,
                           float alpha) {
    Bone_SetYDown(1);
    CInstance* drawn = g_SkeletonSlots.drawnInstance();
    // An instance being drawn that has its own skeleton uses that one, so its animation and skin
    // stay as they were set. Otherwise a temporary skeleton is drawn with no animation or skin
    // named.
    if (CSkeletonInstance* own = drawn ? g_SkeletonSlots.instanceSkeleton(drawn) : nullptr) {
        own->Pose(frame, x, y, xscale, yscale, angle, drawn);
        DrawSlots(own->skeleton, colour, alpha);
        // Drawn after the slots, from the bounds of the same pose.
        if (own->collisionDraw) DrawBounds(own->bounds);
        return;
    }
    DrawSkeleton(nullptr, nullptr, frame, x, y, xscale, yscale, angle, colour, alpha, nullptr);
}

void CSkeletonSprite::DrawSkeleton(const char* animation, const char* skin, int32_t frame, float x, float y,
                                   float xscale, float yscale, float angle, uint32_t colour, float alpha,
                                   CInstance* caller) {
    Bone_SetYDown(1);
    DrawTarget target;
    // When the caller has a skeleton, the animation and skin set below go into it, and nothing
    // here puts the old ones back.
    target.instance = caller ? g_SkeletonSlots.instanceSkeleton(caller) : nullptr;
    if (!target.instance) {
        target.temporary = std::make_unique<CSkeletonInstance>(this);
        target.instance = target.temporary.get();
    }
    CSkeletonInstance* s = target.instance;
    if (!s->skeleton) return;
    if (animation) {
        // The names are compared as text, and the animation is set just when it differs, so
        // repeated draws do not set it again.
        if (std::string(animation) != s->GetTrackAnimationName(0)) s->SetAnimation(animation);
    } else {
        s->SetAnimationOnTrack(nullptr, 0);
    }
    if (skin) {
        if (std::string(skin) != s->GetSkinName()) s->SetSkin(skin);
    } else {
        // With no skin named, the default one is chosen if the data has it, and then the slots
        // return to their setup pose. The pose comes after both.
        if (s->data->defaultSkin) Skeleton_SetSkinByName(s->skeleton, s->data->defaultSkin->name.c_str());
        Skeleton_SetSlotsToSetupPose(s->skeleton);
    }
    s->Pose(frame, x, y, xscale, yscale, angle, nullptr);
    DrawSlots(s->skeleton, colour, alpha);
}

void CSkeletonSprite::DrawSkeletonTime(const char* animation, const char* skin, float time, float x, float y,
                                       float xscale, float yscale, float angle, uint32_t colour, float alpha) {
    Bone_SetYDown(1);
    CSkeletonInstance s(this);
    if (!s.skeleton) return;
    // The name is looked up first, so an unknown animation is treated like none: track 0 gets
    // null.
    const Animation* a = animation ? SkeletonData_FindAnimation(data, animation) : nullptr;
    s.SetAnimationOnTrack(a ? a->name.c_str() : nullptr, 0);
    // The lookup runs only for a given name; a missing name and one that is not found both fall
    // back to the default skin.
    if (!skin || !Skeleton_SetSkinByName(s.skeleton, skin)) {
        if (data->defaultSkin) Skeleton_SetSkinByName(s.skeleton, data->defaultSkin->name.c_str());
    }
    Skeleton_SetSlotsToSetupPose(s.skeleton);
    // Takes a time where the other draws take a frame. The skeleton is local, so nothing carries
    // over to the next call.
    s.PoseAtTime(time, x, y, xscale, yscale, angle);
    DrawSlots(s.skeleton, colour, alpha);
}

void CSkeletonSprite::DrawCollision(const char* animation, int32_t frame, float x, float y, float xscale,
                                    float yscale, float angle) {
    Bone_SetYDown(1);
    CSkeletonInstance s(this);
    if (!s.skeleton) return;
    const Animation* a = animation ? SkeletonData_FindAnimation(data, animation) : nullptr;
    s.SetAnimationOnTrack(a ? a->name.c_str() : nullptr, 0);
    // The pose fills the temporary skeleton's bounds, which are then outlined; its slots are not
    // drawn, so no skin or colour is taken.
    s.Pose(frame, x, y, xscale, yscale, angle, nullptr);
    DrawBounds(s.bounds);
}
