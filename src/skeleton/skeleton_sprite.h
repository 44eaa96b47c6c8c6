// A skeleton sprite's resource: its atlas, reader and setup data, read from the game data file or from
// a ".json" file with its ".atlas" beside it, and its drawing.
#pragma once
#include <cstddef>
#include <cstdint>

#include "skeleton/model.h"
#include "skeleton/skeleton_json.h"

class CInstance;
class CSkeletonInstance;
struct SkeletonBounds;

// The scrambling of skeleton and atlas texts inside data files: each byte is XORed with the low byte
// of a running 32-bit key that starts at kSkeletonScrambleSeed and becomes key * 1103515245 + 12345
// after every byte. Applying it twice gives the text back.
constexpr uint32_t kSkeletonScrambleSeed = 0x5EED1E55u;
void Skeleton_Unscramble(uint8_t* bytes, size_t length);

class CSkeletonSprite {
public:
    CSkeletonSprite() = default;
    // From the data file: the scrambled JSON text, the scrambled atlas text and one PNG page image,
    // back to back.
    CSkeletonSprite(const uint8_t* text, uint32_t jsonLength, uint32_t atlasLength, uint32_t imageLength,
                    int32_t pageWidth, int32_t pageHeight);
    ~CSkeletonSprite();
    CSkeletonSprite(const CSkeletonSprite&) = delete;
    CSkeletonSprite& operator=(const CSkeletonSprite&) = delete;

    void ConstructFromFile(const char* path);
    bool Load(const char* name, const char* folder);
    bool IsValid() const { return reader && data && atlas; }
    // The first animation's duration (0 without one).
    float FirstAnimationDuration() const;

    // ---- Drawing (skeleton_draw.cpp); colours are BGR words, alpha 0..1 ----
    void Draw(int32_t frame, float x, float y, float xscale, float yscale, float angle, uint32_t colour, float alpha);
    void DrawSkeleton(const char* animation, const char* skin, int32_t frame, float x, float y, float xscale,
                      float yscale, float angle, uint32_t colour, float alpha, CInstance* caller);
    void DrawSkeletonTime(const char* animation, const char* skin, float time, float x, float y, float xscale,
                          float yscale, float angle, uint32_t colour, float alpha);
    void DrawCollision(const char* animation, int32_t frame, float x, float y, float xscale, float yscale, float angle);
    static void DrawSlots(const Skeleton* skeleton, uint32_t colour, float alpha);
    static void DrawRegion(const Slot* slot, uint32_t argb);
    static void DrawMesh(const Slot* slot, uint32_t argb);
    static void DrawSkinnedMesh(const Slot* slot, uint32_t argb);
    static void DrawBounds(const SkeletonBounds* bounds);

    // ---- Lists for scripts: appended to a ds list ----
    void ListAnimations(int32_t list) const;
    void ListSkins(int32_t list) const;
    void ListSlots(int32_t list) const;

    SkeletonJson* reader = nullptr;
    SkeletonData* data = nullptr;
    Atlas* atlas = nullptr;
};

// The packed ARGB colour of a slot drawn with a game colour (BGR) and alpha.
uint32_t Skeleton_SlotColour(const Skeleton* skeleton, const Slot* slot, uint32_t colour, float alpha);
