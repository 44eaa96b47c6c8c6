// The sprite asset: equally sized frames with an origin, a bounding box, drawing flags, collision masks
// and what each frame draws from (data-file page entries, or bitmaps and textures made at run time).
//
// SPRT frames name TPAG records by file offset: sprites are read where the file puts them and their frames are
// bound to the page entries once every chunk is read (Sprite_BindPageEntries), so chunk order does not matter.
// Sprite textures are freed before the device (Sprite_Shutdown in the asset module's stop). A data-file
// sprite's frames are entries on the texture pages, so editing one (merge, alpha, added frames) needs a
// duplicate, which reads its pages back. A failed addition takes its slot, name and map entry back.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/maths.h"

class CBitmap32;
class CSkeletonSprite;
class IBitmap;
class IBitmapLoader;
struct InstanceBox;
struct TPageEntry;
struct VectorDisplayEntry;
struct VectorItem;
struct VectorSpriteData;

enum SpriteKind : int32_t { SPRITE_BITMAP = 0, SPRITE_VECTOR = 1, SPRITE_SKELETON = 2 };

// How CSprite::CreateCollisionMask shapes a mask; any other value builds empty masks.
enum MaskShape : int32_t { MASK_PRECISE = 0, MASK_RECTANGLE = 1, MASK_ELLIPSE = 2, MASK_DIAMOND = 3 };

// width x height bytes, row-major from the top-left pixel, 1 = solid.
struct SpriteMask {
    int32_t size = 0;
    std::vector<uint8_t> data;
};

// The skeleton data of a kind-2 entry as stored in the data file, for the skeleton resource to read.
// Checked to lie inside the file when the entry loads.
struct SpriteSkeletonSource {
    const uint8_t* data = nullptr;
    uint32_t skeletonLength = 0, atlasLength = 0, pageWidth = 0, pageHeight = 0, pageLength = 0;
};

class CSprite {
public:
    CSprite();
    virtual ~CSprite();
    CSprite(const CSprite&) = delete;
    CSprite& operator=(const CSprite&) = delete;

    // Fills the sprite from its SPRT entry at a file offset. False when the entry, its frames or masks
    // do not lie inside the file (the reason goes to the loader's damage report); the sprite is then
    // left cleared.
    bool LoadFromChunk(uint32_t entryOffset);
    // Frees what the sprite holds and restores the defaults (separate masks and the culling radius
    // stay as they are).
    void Clear();
    // Makes this sprite a copy of a bitmap sprite; vector and skeleton sources are ignored. A sprite
    // assigned to itself is left as it is.
    void Assign(const CSprite* source);

    // The frame's page entry when the frames are data-file entries, else its texture id; -1 for a
    // sprite that is not a bitmap sprite or has no frames.
    int32_t GetTexture(int32_t frame) const;
    // The frame's page entry (any frame number, taken modulo the frame count); null when there is none.
    TPageEntry* GetFrame(int32_t frame) const;
    void SetBBox(int32_t left, int32_t top, int32_t right, int32_t bottom);
    void SetBBoxMode(int32_t mode);
    void SetPrecise(bool flag);
    void ComputeBoundingBox();
    void ComputeCullRadius();
    void CreateTextures();
    void FreeTextures();
    void CreatePageEntries();

    // ---- Collision masks ----
    void CreateMask();
    void CreateCollisionMask(bool separate, int32_t bboxMode, int32_t left, int32_t top, int32_t right,
                             int32_t bottom, int32_t shape, uint32_t tolerance);
    // Builds one mask from a frame bitmap (same size as the sprite); with another mask given, its solid
    // bytes are added.
    void BuildFrameMask(const SpriteMask* other, SpriteMask* target, const CBitmap32* bitmap, int32_t shape,
                        uint32_t tolerance) const;
    void FreeMasks();
    // The mask a frame tests against, or null when the sprite has none (frame taken modulo the mask
    // count, non-negative).
    const SpriteMask* MaskForFrame(int32_t frame) const;

    // ---- Precise tests: a frame placed with its bounding box (room pixels, inclusive), position,
    // scales and angle (degrees counter-clockwise) against a point, rectangle, the ellipse inscribed in
    // a rectangle, a segment (x1 <= x2), or another sprite's placed frame. ----
    bool CollisionPoint(int32_t frame, const InstanceBox& box, int32_t x, int32_t y, float xscale, float yscale,
                        float angle, int32_t px, int32_t py) const;
    bool CollisionRectangle(int32_t frame, const InstanceBox& box, int32_t x, int32_t y, float xscale, float yscale,
                            float angle, const InstanceBox& rect) const;
    bool CollisionEllipse(int32_t frame, const InstanceBox& box, int32_t x, int32_t y, float xscale, float yscale,
                          float angle, const InstanceBox& rect) const;
    bool CollisionLine(int32_t frame, const InstanceBox& box, int32_t x, int32_t y, float xscale, float yscale,
                       float angle, int32_t x1, int32_t y1, int32_t x2, int32_t y2) const;
    bool CollisionSprite(int32_t frame, const InstanceBox& box, int32_t x, int32_t y, float xscale, float yscale,
                         float angle, const CSprite* other, int32_t otherFrame, const InstanceBox& otherBox,
                         int32_t otherX, int32_t otherY, float otherXscale, float otherYscale,
                         float otherAngle) const;

    // ---- Drawing (sprite_draw.cpp): nothing for a sprite without frames; the frame is taken modulo
    // the frame count. Colours are BGR words, alpha 0..1, angles degrees counter-clockwise. ----
    void Draw(int32_t frame, float x, float y, float xscale, float yscale, float angle, uint32_t colour, float alpha);
    // Unscaled and unrotated, white with the draw alpha.
    void DrawSimple(int32_t frame, float x, float y);
    void DrawPart(int32_t frame, float left, float top, float width, float height, float x, float y, float xscale,
                  float yscale, uint32_t colour, float alpha);
    void DrawGeneral(int32_t frame, float left, float top, float width, float height, float x, float y, float xscale,
                     float yscale, float angle, uint32_t colour1, uint32_t colour2, uint32_t colour3,
                     uint32_t colour4, float alpha);
    void DrawStretched(int32_t frame, float x, float y, float width, float height, uint32_t colour, float alpha);
    // Repeats the frame from the anchor (x, y) over the region in the tiled directions.
    void DrawTiled(int32_t frame, float x, float y, float xscale, float yscale, bool htiled, bool vtiled,
                   float regionLeft, float regionTop, float regionWidth, float regionHeight, uint32_t colour,
                   float alpha);
    // The frame mapped onto four corners: top-left, top-right, bottom-right, bottom-left.
    void DrawPos(int32_t frame, float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4,
                 uint32_t colour, float alpha);

    // ---- Vector sprites (vector_sprite*.cpp) ----
    // Fills the vector data from a block of `length` bytes and sets size, box, origin, frame count and
    // culling radius. False for a null or damaged block (every count and index is checked against the
    // block); the sprite's vector data is then left empty.
    bool LoadVector(const uint8_t* data, size_t length, int32_t xorig, int32_t yorig);
    // One frame (any number, taken modulo the frame count) about the origin; colour BGR, alpha 0..1.
    void DrawVector(int32_t frame, float xorig, float yorig, float x, float y, float xscale, float yscale,
                    float angle, uint32_t colour, float alpha);
    // One display entry under the transform; the number of triangles emitted.
    int32_t DrawVectorEntry(const VectorDisplayEntry& entry, const Matrix4& transform, const Matrix4& textureMatrix,
                            const int32_t multiply[4], const int32_t fringe[4], bool antialias);
    void FreeVector();
    void DecodeVectorMasks(const uint8_t* const* runs, const uint32_t* lengths, int32_t count);
    // A bitmap item's pixels as a texture; false (item left without one) when they do not decode.
    bool DecodeVectorBitmap(VectorItem& item, int32_t format, int32_t width, int32_t height, const uint8_t* data,
                            uint32_t length, const uint8_t* alpha, uint32_t alphaLength, const uint8_t* palette,
                            uint32_t paletteLength, const uint8_t* table, uint32_t tableLength);

    // ---- Made at run time (sprite_runtime.cpp): frames from images, each a bitmap the sprite owns,
    // then textures, page entries, box and masks. keepAlpha builds the frames from the image's own
    // alpha instead of removing a background colour. ----
    // A file of the save area or the game folder (JPEG, GIF, else PNG).
    bool LoadFromFile(const char* name, int32_t frames, bool precise, bool removeBackground, bool smooth, bool preload,
                      int32_t xorig, int32_t yorig, bool keepAlpha);
    // A vector sprite file (".kxs"): its whole content is one vector data block.
    bool LoadVectorFile(const char* name, int32_t xorig, int32_t yorig);
    bool LoadPNG(const uint8_t* data, int32_t size, int32_t frames, bool precise, bool removeBackground, bool smooth,
                 int32_t xorig, int32_t yorig, bool keepAlpha);
    bool LoadJPEG(const uint8_t* data, int32_t size, int32_t frames, bool precise, bool removeBackground, bool smooth,
                  int32_t xorig, int32_t yorig, bool keepAlpha);
    bool LoadGIF(const uint8_t* data, int32_t size, int32_t frames, bool precise, bool removeBackground, bool smooth,
                 int32_t xorig, int32_t yorig, bool keepAlpha);
    // 32-bit pixels (bytes blue, green, red, alpha) as a horizontal strip of frames.
    bool LoadFromPixels(const uint8_t* pixels, int32_t width, int32_t height, int32_t frames, bool precise,
                        bool removeBackground, bool smooth, int32_t xorig, int32_t yorig, bool keepAlpha);
    // Cuts image 0 of the loader into frames of width / frames; false (sprite left empty) when there is
    // no image or more frames than columns.
    bool LoadStrip(IBitmapLoader* loader, bool removeBackground, bool smooth, int32_t frames, bool keepAlpha);
    bool CreateFromBitmap(IBitmap* bitmap, bool precise, bool transparent, bool smooth, bool preload, int32_t xorig,
                          int32_t yorig, bool keepAlpha);
    // Appends a frame resized to the sprite's size; false for frames on data-file pages.
    bool AddFrameFromBitmap(IBitmap* bitmap, bool removeBackground, bool smooth, bool keepAlpha);
    // Appends copies of the source's frames (the source may be this sprite).
    bool Merge(const CSprite* source);
    void SetAlphaFromSprite(const CSprite* source);
    // Reads the data-file frames back from their texture pages into bitmaps of the sprite's own.
    bool CopyPagesToBitmaps();

    int32_t bboxMode = 0;  // 0 automatic, 1 full image, 2 manual
    // The collision box in frame pixels, inclusive, from the frame's top-left corner.
    int32_t bboxLeft = 0;
    int32_t bboxTop = 0;
    int32_t bboxRight = 0;
    int32_t bboxBottom = 0;
    int32_t frameCount = 0;  // 2147483647 for a skeleton sprite
    int32_t width = 1;
    int32_t height = 1;
    int32_t originX = 0;
    int32_t originY = 0;
    int32_t cullRadius = 0;  // largest distance from the origin to a frame corner, rounded up
    bool precise = true;
    bool masksExist = false;
    bool transparent = true;
    bool smooth = false;
    bool preload = true;
    bool separateMasks = true;
    bool ownsPageEntries = false;
    std::vector<SpriteMask> masks;
    std::vector<CBitmap32*> bitmaps;  // frames made at run time; owned
    std::vector<int32_t> textures;    // texture ids of run-time frames, -1 when none
    // One page entry per frame: the data file's (not owned; null allowed) or, with ownsPageEntries,
    // entries the sprite made over its textures (ownedEntries holds them).
    std::vector<TPageEntry*> frames;
    std::vector<TPageEntry*> ownedEntries;
    // Frames read from the data file: each frame's page-entry offset in the file (0: none), bound to
    // the page entries once the whole file is read.
    bool framesFromFile = false;
    std::vector<uint32_t> frameOffsets;
    SpriteSkeletonSource skeletonSource;
    // A skeleton sprite's resource (owned): read from skeletonSource on first use, or from files.
    CSkeletonSprite* skeleton = nullptr;
    // The skeleton resource of a skeleton sprite (made on first use), valid or not; null for others.
    CSkeletonSprite* GetSkeleton();
    // A ".json" skeleton with its ".atlas" beside it; false (sprite unchanged) when it does not read.
    bool LoadSkeletonFile(const char* name);
    const char* name = nullptr;     // the sprite list's text
    int32_t index = 0;
    int32_t kind = SPRITE_BITMAP;
    bool vectorFromFile = false;
    VectorSpriteData* vector = nullptr;  // owned
};
