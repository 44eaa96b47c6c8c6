// Attachments: region corners and texture coordinates, world vertices of meshes, skinned meshes and
// bounding boxes, and the loader that takes textured attachments' images from an atlas.
#include <cmath>
#include <cstdio>

#include "platform/pi.h"
#include "skeleton/model.h"

namespace {

// Applies the bone's 2 by 2 matrix to each x, y pair and then adds the given offset, which callers
// build from skeleton and bone position. count is in floats, not pairs; a trailing odd float is
// ignored. Both inputs are read before either output is written, so in and out may be the same
// array.
void TransformPairs(const float* in, size_t count, const Bone* bone, float x, float y, float* out) {
    for (size_t i = 0; i + 1 < count; i += 2) {
        const float vx = in[i], vy = in[i + 1];
        out[i] = vx * bone->m00 + vy * bone->m01 + x;
        out[i + 1] = vx * bone->m10 + vy * bone->m11 + y;
    }
}

// Fills in where the image lies in the page, but not the mesh's own uvs: those are right only
// after MeshShape_UpdateUVs. The region stays the atlas's property.
void CopyRegion(MeshShape* mesh, const AtlasRegion* region) {
    mesh->region = const_cast<AtlasRegion*>(region);
    mesh->regionU = region->uLeft;
    mesh->regionV = region->vTop;
    mesh->regionU2 = region->uRight;
    mesh->regionV2 = region->vBottom;
    mesh->regionRotate = region->rotate;
}

void CopyRegionInts(RegionInts* ints, const AtlasRegion* region) {
    ints->regionOffsetX = region->offsetX;
    ints->regionOffsetY = region->offsetY;
    ints->regionWidth = region->width;
    ints->regionHeight = region->height;
    ints->regionUntrimmedWidth = region->untrimmedWidth;
    ints->regionUntrimmedHeight = region->untrimmedHeight;
}

void UpdateUVs(const std::vector<float>& regionUVs, std::vector<float>& uvs, float u, float v, float u2, float v2,
               int32_t rotate) {
    const float w = u2 - u, h = v2 - v;
    uvs.resize(regionUVs.size());
    for (size_t i = 0; i + 1 < regionUVs.size(); i += 2) {
        if (rotate) {
            uvs[i] = u + regionUVs[i + 1] * w;
            uvs[i + 1] = v + h - regionUVs[i] * h;
        } else {
            uvs[i] = u + regionUVs[i] * w;
            uvs[i + 1] = v + regionUVs[i + 1] * h;
        }
    }
}

}  // namespace

// The four pairs must keep the corner order of RegionAttachment_UpdateOffset: (localX, localY),
// (localX, localY2), (localX2, localY2), (localX2, localY). Rotation leaves the cycle of corners
// as it is and starts it one corner earlier.
void RegionAttachment_SetUVs(RegionAttachment* self, float u, float v, float u2, float v2, int32_t rotate) {
    float* uvs = self->uvs;
    if (rotate) {
        uvs[0] = u2; uvs[1] = v2;  // corner 1
        uvs[2] = u;  uvs[3] = v2;  // corner 2
        uvs[4] = u;  uvs[5] = v;   // corner 3
        uvs[6] = u2; uvs[7] = v;   // corner 4
    } else {
        uvs[0] = u;  uvs[1] = v2;
        uvs[2] = u;  uvs[3] = v;
        uvs[4] = u2; uvs[5] = v;
        uvs[6] = u2; uvs[7] = v2;
    }
}

// Caches the corners in the bone's space. It has to run again after a change to size, scale,
// rotation, position or the region's numbers, since RegionAttachment_ComputeWorldVertices reads
// only the cached offsets.
void RegionAttachment_UpdateOffset(RegionAttachment* self) {
    // An atlas region without an untrimmed size gives no scale rather than a division by zero.
    const float regionScaleX =
        self->regionUntrimmedWidth != 0 ? self->width / static_cast<float>(self->regionUntrimmedWidth) * self->scaleX : 0;
    const float regionScaleY =
        self->regionUntrimmedHeight != 0 ? self->height / static_cast<float>(self->regionUntrimmedHeight) * self->scaleY : 0;
    // Trimmed borders shrink the quad inside the full width. With width 100, untrimmed width 200
    // and scaleX 1 the region scale is 0.5; an offset of 20 puts localX at -50 + 10 = -40, and a
    // region width of 120 puts localX2 at 20.
    const float localX = -self->width / 2 * self->scaleX + static_cast<float>(self->regionOffsetX) * regionScaleX;
    const float localY = -self->height / 2 * self->scaleY + static_cast<float>(self->regionOffsetY) * regionScaleY;
    const float localX2 = localX + static_cast<float>(self->regionWidth) * regionScaleX;
    const float localY2 = localY + static_cast<float>(self->regionHeight) * regionScaleY;
    const float r = self->rotation * kDegToRadFloat;
    const float c = std::cos(r), s = std::sin(r);
    float* o = self->offset;
    // Each corner is turned about the attachment's origin before x and y are added, so rotation
    // does not move the attachment itself.
    o[0] = localX * c - localY * s + self->x;
    o[1] = localY * c + localX * s + self->y;
    o[2] = localX * c - localY2 * s + self->x;
    o[3] = localY2 * c + localX * s + self->y;
    o[4] = localX2 * c - localY2 * s + self->x;
    o[5] = localY2 * c + localX2 * s + self->y;
    o[6] = localX2 * c - localY * s + self->x;
    o[7] = localY * c + localX2 * s + self->y;
}

// out needs room for 8 floats, in the corner order of the uvs.
void RegionAttachment_ComputeWorldVertices(const RegionAttachment* self, const Bone* bone, float* out) {
    const Skeleton* sk = bone->skeleton;
    TransformPairs(self->offset, 8, bone, sk->x + bone->worldX, sk->y + bone->worldY, out);
}

// Needed after regionUVs or the region's rectangle changes; uvs is resized to match regionUVs.
void MeshShape_UpdateUVs(MeshShape* self) {
    UpdateUVs(self->regionUVs, self->uvs, self->regionU, self->regionV, self->regionU2, self->regionV2,
              self->regionRotate);
}

void MeshAttachment_ComputeWorldVertices(const MeshAttachment* self, const Slot* slot, float* out) {
    const Bone* bone = slot->bone;
    const Skeleton* sk = bone->skeleton;
    const size_t count = self->vertices.size();
    // A deform replaces the vertices outright, so it is used only when its length matches exactly;
    // otherwise the mesh's own vertices are drawn. out needs as many floats as there are vertices
    // values.
    const float* source =
        static_cast<size_t>(slot->deformCount) == count && slot->deform.size() >= count ? slot->deform.data()
                                                                                         : self->vertices.data();
    TransformPairs(source, count, bone, sk->x + bone->worldX, sk->y + bone->worldY, out);
}

// bones holds, for each vertex, a count followed by that many bone indices, and weights holds x,
// y, weight for each of those bones. For example, bones {2, 0, 3} is one vertex on bones 0 and 3
// and uses six weights. out gets two floats per vertex.
void SkinnedMeshAttachment_ComputeWorldVertices(const SkinnedMeshAttachment* self, const Slot* slot, float* out) {
    const Skeleton* sk = slot->bone->skeleton;
    // Bone indices and counts were checked against the skeleton when the file was read.
    const bool deformed = slot->deformCount != 0;
    const float* deform = slot->deform.data();
    // Caps the count at what the vector really holds, so the loop cannot read past it.
    const size_t deformSize = static_cast<size_t>(slot->deformCount) <= slot->deform.size()
                                  ? static_cast<size_t>(slot->deformCount) : slot->deform.size();
    size_t w = 0, b = 0, f = 0, v = 0;
    const size_t bonesCount = self->bones.size();
    while (b < bonesCount) {
        const auto n = static_cast<size_t>(self->bones[b++]);
        float wx = 0, wy = 0;
        for (size_t k = 0; k < n; ++k, w += 3) {
            const Bone* bone = &sk->bones[static_cast<size_t>(self->bones[b++])];
            float vx = self->weights[w], vy = self->weights[w + 1];
            const float weight = self->weights[w + 2];
            // Here a deform is added to the stored position, unlike in a plain mesh, and has one
            // pair per bone of a vertex rather than per vertex. That is why f advances inside the
            // inner loop, deformed or not; pairs beyond the end leave their position unchanged.
            if (deformed && f + 1 < deformSize) {
                vx += deform[f];
                vy += deform[f + 1];
            }
            f += 2;
            wx += (vx * bone->m00 + vy * bone->m01 + bone->worldX) * weight;
            wy += (vx * bone->m10 + vy * bone->m11 + bone->worldY) * weight;
        }
        // The skeleton's position is added once, after the weighted sum, so the weights do not
        // scale it.
        out[v] = wx + sk->x;
        out[v + 1] = wy + sk->y;
        v += 2;
    }
}

void BoundingBoxAttachment_ComputeWorldVertices(const BoundingBoxAttachment* self, const Bone* bone, float* out) {
    const Skeleton* sk = bone->skeleton;
    TransformPairs(self->vertices.data(), self->vertices.size(), bone, sk->x + bone->worldX, sk->y + bone->worldY,
                   out);
}

// ---- The atlas loader ----

AttachmentLoader* AtlasAttachmentLoader_Create(const Atlas* atlas) {
    auto* loader = new AttachmentLoader;
    // Borrowed, not copied. Attachments made by the loader point at the atlas's regions, so the
    // atlas must outlive them too.
    loader->atlas = atlas;
    return loader;
}

void AttachmentLoader_Dispose(AttachmentLoader* loader) { delete loader; }

// name becomes the attachment's name while path selects the region. On failure the result is null
// and error1 followed by error2 gives the reason; both are cleared on entry, so they describe the
// latest call only.
Attachment* AttachmentLoader_NewAttachment(AttachmentLoader* loader, Skin*, AttachmentType type, const char* name,
                                           const char* path) {
    loader->error1.clear();
    loader->error2.clear();
    // Handled before the atlas is consulted, since a bounding box has no image and so works
    // without a region.
    if (type == kAttachmentBoundingBox) return new BoundingBoxAttachment(name);
    if (type != kAttachmentRegion && type != kAttachmentMesh && type != kAttachmentSkinnedMesh) {
        // Room enough for any int: "-2147483648" takes 11 characters and the terminator.
        char number[16];
        std::snprintf(number, sizeof number, "%d", static_cast<int>(type));
        loader->error1 = "Unknown attachment type: ";
        loader->error2 = number;
        return nullptr;
    }
    const AtlasRegion* region = loader->atlas ? Atlas_FindRegion(loader->atlas, path) : nullptr;
    if (!region) {
        loader->error1 = "Region not found: ";
        loader->error2 = path ? path : "";
        return nullptr;
    }
    if (type == kAttachmentRegion) {
        auto* a = new RegionAttachment(name);
        a->region = const_cast<AtlasRegion*>(region);
        // The texture coordinates are final here, but the corners are not: they depend on size and
        // placement, so RegionAttachment_UpdateOffset must follow once those are set.
        RegionAttachment_SetUVs(a, region->uLeft, region->vTop, region->uRight, region->vBottom, region->rotate);
        CopyRegionInts(a, region);
        return a;
    }
    if (type == kAttachmentMesh) {
        auto* a = new MeshAttachment(name);
        // Leaves uvs untouched; MeshShape_UpdateUVs has to run after the mesh's regionUVs are
        // filled in.
        CopyRegion(a, region);
        CopyRegionInts(a, region);
        return a;
    }
    auto* a = new SkinnedMeshAttachment(name);
    CopyRegion(a, region);
    CopyRegionInts(a, region);
    return a;
}
