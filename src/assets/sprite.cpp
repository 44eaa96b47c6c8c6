// The sprite asset: reading SPRT entries, the bounding box and culling radius, copies, and the
// textures and page entries of frames made at run time.
#include "assets/sprite.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "assets/vector_sprite.h"
#include "data/game_file.h"
#include "graphics/bitmap32.h"
#include "graphics/texture_table.h"
#include "graphics/tpage.h"
#include "platform/console.h"
#include "platform/little_endian.h"
#include "skeleton/skeleton_sprite.h"

namespace {

constexpr uint32_t kEntryHeaderBytes = 60;
constexpr uint32_t kTypedHeaderBytes = 72;
constexpr uint32_t kSkeletonHeaderBytes = 92;
constexpr int32_t kSkeletonFrameCount = 2147483647;

// `length` bytes at a file offset, or null when they run past the file.
const uint8_t* FileSpan(uint64_t offset, uint64_t length) {
    if (offset > UINT32_MAX || length > UINT32_MAX) return nullptr;
    return GameFile_Bytes(static_cast<uint32_t>(offset), static_cast<uint32_t>(length));
}

// How many bytes the file holds from an offset on (0 past its end).
uint64_t BytesToEndOfFile(uint64_t offset) {
    if (offset > UINT32_MAX) return 0;
    uint64_t low = 0, high = UINT32_MAX - offset + 1;  // low is readable, high is not
    while (high - low > 1) {
        const uint64_t mid = low + (high - low) / 2;
        if (FileSpan(offset, mid)) low = mid;
        else high = mid;
    }
    return low;
}

// A run-time frame's texture: the bitmap's words are the device's A8R8G8B8 pixels.
int32_t TextureFromBitmap(CBitmap32* bitmap) {
    int32_t bytes = 0;
    uint8_t* pixels = bitmap ? bitmap->GetPixelData(&bytes) : nullptr;
    if (!pixels) return -1;
    return Texture_CreateFromPixels(bitmap->GetWidth(), bitmap->GetHeight(), pixels, bytes);
}

}  // namespace

CSprite::CSprite() = default;

CSprite::~CSprite() { Clear(); }

void CSprite::Clear() {
    FreeTextures();
    for (TPageEntry* entry : ownedEntries) delete entry;
    ownedEntries.clear();
    for (CBitmap32* bitmap : bitmaps) delete bitmap;
    bitmaps.clear();
    textures.clear();
    frames.clear();
    frameOffsets.clear();
    framesFromFile = false;
    ownsPageEntries = false;
    FreeMasks();
    skeletonSource = SpriteSkeletonSource{};
    delete skeleton;
    skeleton = nullptr;
    FreeVector();
    vectorFromFile = false;
    kind = SPRITE_BITMAP;
    frameCount = 0;
    width = height = 1;
    bboxLeft = bboxTop = bboxRight = bboxBottom = 0;
    transparent = true;
    smooth = false;
    preload = true;
    bboxMode = 0;
    precise = true;
    originX = originY = 0;
    // The name and index stay: they are the sprite list's, and a sprite refilled in place keeps its slot.
}

bool CSprite::LoadFromChunk(uint32_t entryOffset) {
    Clear();
    const uint8_t* entry = FileSpan(entryOffset, kEntryHeaderBytes);
    if (!entry) {
        GameFile_Damaged("the sprite entry at %u runs past the end of the file", entryOffset);
        return false;
    }
    width = LE_ReadI32(entry + 4);
    height = LE_ReadI32(entry + 8);
    bboxLeft = LE_ReadI32(entry + 12);
    bboxRight = LE_ReadI32(entry + 16);
    bboxBottom = LE_ReadI32(entry + 20);
    bboxTop = LE_ReadI32(entry + 24);
    transparent = LE_ReadU32(entry + 28) != 0;
    smooth = LE_ReadU32(entry + 32) != 0;
    preload = LE_ReadU32(entry + 36) != 0;
    bboxMode = LE_ReadI32(entry + 40);
    precise = LE_ReadU32(entry + 44) != 0;
    originX = LE_ReadI32(entry + 48);
    originY = LE_ReadI32(entry + 52);
    const int32_t count = LE_ReadI32(entry + 56);
    if (width < 0 || height < 0) {
        GameFile_Damaged("the sprite entry at %u has a negative size", entryOffset);
        Clear();
        return false;
    }

    if (count == -1) {
        const uint8_t* typed = FileSpan(entryOffset, kTypedHeaderBytes);
        if (!typed) {
            GameFile_Damaged("the typed sprite entry at %u runs past the end of the file", entryOffset);
            Clear();
            return false;
        }
        frameCount = 0;
        kind = LE_ReadI32(typed + 64);
        if (kind == SPRITE_VECTOR) {
            // The block's own counts say where it ends; it may reach no further than the file. A
            // damaged block leaves an empty vector sprite and the rest of the file loads.
            vectorFromFile = true;
            const uint64_t blockAt = static_cast<uint64_t>(entryOffset) + kTypedHeaderBytes;
            const uint64_t blockBytes = BytesToEndOfFile(blockAt);
            const uint8_t* block = blockBytes ? FileSpan(blockAt, blockBytes) : nullptr;
            if (!block || !LoadVector(block, static_cast<size_t>(blockBytes), originX, originY)) {
                DebugConsole->Output("Sprite at %u: the vector data is damaged; the sprite is left empty\n",
                                     entryOffset);
                frameCount = 0;
            }
        } else if (kind == SPRITE_SKELETON) {
            const uint8_t* header = FileSpan(entryOffset, kSkeletonHeaderBytes);
            if (!header) {
                GameFile_Damaged("the skeleton sprite entry at %u runs past the end of the file", entryOffset);
                Clear();
                return false;
            }
            SpriteSkeletonSource source;
            source.skeletonLength = LE_ReadU32(header + 72);
            source.atlasLength = LE_ReadU32(header + 76);
            source.pageWidth = LE_ReadU32(header + 80);
            source.pageHeight = LE_ReadU32(header + 84);
            source.pageLength = LE_ReadU32(header + 88);
            uint64_t dataLength = static_cast<uint64_t>(source.skeletonLength) + source.atlasLength + source.pageLength;
            source.data = FileSpan(static_cast<uint64_t>(entryOffset) + kSkeletonHeaderBytes, dataLength);
            if (!source.data) {
                GameFile_Damaged("the skeleton data of the sprite entry at %u runs past the end of the file",
                                          entryOffset);
                Clear();
                return false;
            }
            skeletonSource = source;
            frameCount = kSkeletonFrameCount;
        }
        return true;
    }
    if (count < 0) {
        GameFile_Damaged("the sprite entry at %u has a negative frame count", entryOffset);
        Clear();
        return false;
    }

    // Frame offsets, then the mask count.
    const uint64_t framesAt = static_cast<uint64_t>(entryOffset) + kEntryHeaderBytes;
    const uint8_t* frameWords = FileSpan(framesAt, static_cast<uint64_t>(count) * 4 + 4);
    if (!frameWords) {
        GameFile_Damaged("the %d frames of the sprite entry at %u run past the end of the file", count,
                                  entryOffset);
        Clear();
        return false;
    }
    frameCount = count;
    framesFromFile = true;
    frameOffsets.resize(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
        frameOffsets[static_cast<size_t>(i)] = LE_ReadU32(frameWords + 4 * static_cast<size_t>(i));
    }
    frames.assign(static_cast<size_t>(count), nullptr);

    const uint32_t maskCount = LE_ReadU32(frameWords + 4 * static_cast<size_t>(count));
    if (maskCount > 0) {
        const uint64_t rowBytes = (static_cast<uint64_t>(width) + 7) / 8;
        const uint64_t maskBytes = rowBytes * static_cast<uint64_t>(height);
        const uint64_t masksAt = framesAt + static_cast<uint64_t>(count) * 4 + 4;
        // Wide and tall masks times a large count overflow 64 bits: such a product cannot be in the file.
        const bool fits = maskBytes <= UINT32_MAX && (maskBytes == 0 || maskCount <= UINT32_MAX / maskBytes);
        const uint8_t* packed = fits ? FileSpan(masksAt, maskBytes * maskCount) : nullptr;
        // A mask of no bytes still needs its count to be believable: no more masks than frames.
        if (!packed || (maskBytes == 0 && maskCount > static_cast<uint32_t>(count))) {
            GameFile_Damaged("the %u collision masks of the sprite entry at %u run past the end of the file",
                                      maskCount, entryOffset);
            Clear();
            return false;
        }
        separateMasks = maskCount == static_cast<uint32_t>(count);
        const size_t pixels = static_cast<size_t>(width) * static_cast<size_t>(height);
        masks.resize(maskCount);
        for (uint32_t m = 0; m < maskCount; ++m) {
            SpriteMask& mask = masks[m];
            mask.size = static_cast<int32_t>(pixels);
            mask.data.assign(pixels, 0);
            // A mask without pixels has no rows to unpack, however tall a zero-wide sprite claims to be.
            if (pixels == 0) continue;
            const uint8_t* rows = packed + maskBytes * m;
            for (int32_t y = 0; y < height; ++y) {
                const uint8_t* row = rows + rowBytes * static_cast<uint64_t>(y);
                uint8_t* out = mask.data.data() + static_cast<size_t>(y) * static_cast<size_t>(width);
                for (int32_t x = 0; x < width; ++x) out[x] = (row[x >> 3] >> (7 - (x & 7))) & 1;
            }
        }
        masksExist = true;
    }
    ComputeCullRadius();
    return true;
}

void CSprite::ComputeCullRadius() {
    // Sizes and origins come from data files and scripts: the differences are taken in 64 bits and the
    // radius is held to the int32 range.
    const int64_t x0 = originX, y0 = originY, x1 = static_cast<int64_t>(width) - originX,
                  y1 = static_cast<int64_t>(height) - originY;
    const int64_t corners[4][2] = {{x0, y0}, {x1, y0}, {x0, y1}, {x1, y1}};
    float largest = 0.0f;
    for (const auto& corner : corners) {
        auto dx = static_cast<float>(corner[0]);
        auto dy = static_cast<float>(corner[1]);
        float sum = dx * dx + dy * dy;
        largest = std::max(largest, std::ceil(std::sqrt(sum)));
    }
    cullRadius = largest < 2147483520.0f ? static_cast<int32_t>(largest) : 2147483647;
}

void CSprite::ComputeBoundingBox() {
    ComputeCullRadius();
    if (bboxMode == 2) return;
    if (frameCount <= 0) {
        bboxLeft = bboxTop = bboxRight = bboxBottom = 0;
        return;
    }
    if (kind == SPRITE_VECTOR) {
        if (vector) VectorTimeline_BoxToPixels(vector->timeline, &bboxLeft, &bboxTop, &bboxRight, &bboxBottom);
        return;
    }
    // The full frame needs no pixels, so it holds for frames only on the data file's pages too.
    if (bboxMode == 1 || !transparent) {
        bboxLeft = 0;
        bboxTop = 0;
        bboxRight = width - 1;
        bboxBottom = height - 1;
        return;
    }
    // Frames only on the data file's pages give no pixels to measure: the loaded box stays.
    if (bitmaps.empty()) return;
    int32_t left = width - 1, top = height - 1, right = 0, bottom = 0;
    for (const CBitmap32* bitmap : bitmaps) {
        if (!bitmap || !bitmap->IsValid()) continue;
        Bitmap32Bounds bounds = bitmap->GetOpaqueBounds();
        if (bounds.left > bounds.right) continue;  // no opaque pixel
        left = std::min(left, bounds.left);
        top = std::min(top, bounds.top);
        right = std::max(right, bounds.right);
        bottom = std::max(bottom, bounds.bottom);
    }
    bboxLeft = left;
    bboxTop = top;
    bboxRight = right;
    bboxBottom = bottom;
}

void CSprite::SetBBox(int32_t left, int32_t top, int32_t right, int32_t bottom) {
    if (bboxMode != 2) return;
    bboxLeft = left;
    bboxTop = top;
    bboxRight = right;
    bboxBottom = bottom;
}

void CSprite::SetBBoxMode(int32_t mode) {
    if (mode < 0 || mode > 2 || mode == bboxMode) return;
    bboxMode = mode;
    ComputeBoundingBox();
}

void CSprite::SetPrecise(bool flag) {
    if (flag == precise) return;
    precise = flag;
    if (kind == SPRITE_BITMAP) CreateMask();
}

int32_t CSprite::GetTexture(int32_t frame) const {
    if (kind != SPRITE_BITMAP || frameCount <= 0) return -1;
    int32_t i = frame % frameCount;
    if (i < 0) i += frameCount;
    if (framesFromFile) {
        const TPageEntry* entry = static_cast<size_t>(i) < frames.size() ? frames[static_cast<size_t>(i)] : nullptr;
        return entry ? TextureHandle_FromPageEntry(entry) : -1;
    }
    return static_cast<size_t>(i) < textures.size() ? textures[static_cast<size_t>(i)] : -1;
}

TPageEntry* CSprite::GetFrame(int32_t frame) const {
    if (frameCount <= 0 || frames.empty()) return nullptr;
    auto n = static_cast<int64_t>(frames.size());
    int64_t i = frame % n;
    if (i < 0) i += n;
    return frames[static_cast<size_t>(i)];
}

void CSprite::FreeTextures() {
    for (int32_t& id : textures) {
        if (id >= 0) Texture_Free(id);
        id = -1;
    }
}

void CSprite::CreateTextures() {
    FreeTextures();
    if (framesFromFile) return;
    textures.assign(bitmaps.size(), -1);
    for (size_t i = 0; i < bitmaps.size(); ++i) {
        textures[i] = TextureFromBitmap(bitmaps[i]);
        if (preload && textures[i] >= 0) Texture_Preload(textures[i]);
    }
}

void CSprite::CreatePageEntries() {
    if (framesFromFile) return;
    for (TPageEntry* entry : ownedEntries) delete entry;
    ownedEntries.clear();
    frames.clear();
    for (size_t i = 0; i < bitmaps.size(); ++i) {
        auto* entry = new TPageEntry();
        const CBitmap32* bitmap = bitmaps[i];
        auto w = static_cast<int16_t>(bitmap ? bitmap->GetWidth() : 0);
        auto h = static_cast<int16_t>(bitmap ? bitmap->GetHeight() : 0);
        entry->sourceWidth = entry->targetWidth = entry->fullWidth = w;
        entry->sourceHeight = entry->targetHeight = entry->fullHeight = h;
        entry->texture = static_cast<int16_t>(i < textures.size() ? textures[i] : -1);
        ownedEntries.push_back(entry);
        frames.push_back(entry);
    }
    ownsPageEntries = !ownedEntries.empty();
}

void CSprite::Assign(const CSprite* source) {
    if (!source || source == this || source->kind == SPRITE_VECTOR || source->kind == SPRITE_SKELETON) return;
    Clear();
    width = source->width;
    height = source->height;
    bboxLeft = source->bboxLeft;
    bboxTop = source->bboxTop;
    bboxRight = source->bboxRight;
    bboxBottom = source->bboxBottom;
    transparent = source->transparent;
    smooth = source->smooth;
    preload = source->preload;
    bboxMode = source->bboxMode;
    precise = source->precise;
    originX = source->originX;
    originY = source->originY;
    frameCount = source->frameCount;
    cullRadius = source->cullRadius;
    if (source->framesFromFile) {
        framesFromFile = true;
        frames = source->frames;
        frameOffsets = source->frameOffsets;
    }
    for (const CBitmap32* bitmap : source->bitmaps) bitmaps.push_back(bitmap ? CBitmap32::CreateCopy(bitmap) : nullptr);
    CreateTextures();
    if (!source->framesFromFile) CreatePageEntries();
    // Copied data-file frames have no pixels to build masks from: such a copy has none (its precise tests
    // take its whole box) until sprite_collision_mask or a change of its precise flag builds them.
    CreateMask();
}

CSkeletonSprite* CSprite::GetSkeleton() {
    if (kind != SPRITE_SKELETON) return nullptr;
    if (!skeleton && skeletonSource.data) {
        const SpriteSkeletonSource& k = skeletonSource;
        skeleton = new CSkeletonSprite(k.data, k.skeletonLength, k.atlasLength, k.pageLength,
                                       static_cast<int32_t>(k.pageWidth), static_cast<int32_t>(k.pageHeight));
    }
    return skeleton;
}
