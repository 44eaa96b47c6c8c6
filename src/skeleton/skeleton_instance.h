// An instance's skeleton: its own posed skeleton, animation state and bounds over a skeleton sprite's
// shared data, posed from the instance's frame, position, scales and angle; its collision tests.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "skeleton/animation_state.h"
#include "skeleton/model.h"
#include "skeleton/skeleton_bounds.h"

class CInstance;
class CSkeletonSprite;
struct InstanceBox;

// The other sprite of a skeleton-against-sprite test, as the world hands it over.
struct SkeletonMaskView {
    int32_t width = 0, height = 0;
    int32_t originX = 0, originY = 0;
    const uint8_t* mask = nullptr;  // the chosen frame's mask (width x height bytes); null: no masks
    size_t maskSize = 0;
};

class CSkeletonInstance {
public:
    CSkeletonInstance() = default;
    explicit CSkeletonInstance(CSkeletonSprite* sprite);
    ~CSkeletonInstance();
    CSkeletonInstance(const CSkeletonInstance&) = delete;
    CSkeletonInstance& operator=(const CSkeletonInstance&) = delete;

    void Setup(SkeletonData* data);
    void SetAnimation(const char* name);
    void SetAnimationOnTrack(const char* name, int32_t track);
    void SetMix(const char* from, const char* to, float duration);
    void ClearTrack(int32_t track);
    void SetSkin(const char* name);
    void SetAttachment(const char* slotName, const char* attachmentName);
    const char* GetTrackAnimationName(int32_t track) const;
    const char* GetSkinName() const;
    const char* GetAttachmentName(const char* slotName);
    float GetAnimationDuration(const char* name) const;
    // The duration of the animation frames are counted in (0 without one).
    float GetCurrentAnimationDuration() const;
    void Pose(int32_t frame, float x, float y, float xscale, float yscale, float angle, CInstance* instance);
    void PoseAtTime(float seconds, float x, float y, float xscale, float yscale, float angle);
    bool GetBoneData(const char* bone, int32_t map);
    bool SetBoneData(const char* bone, int32_t map);
    bool GetBoneState(const char* bone, int32_t map);
    bool SetBoneState(const char* bone, int32_t map);
    void AddSpriteAttachment(const char* name, const char* pageName, int32_t texture, int32_t width, int32_t height,
                             float uLeft, float vTop, float uRight, float vBottom, float x, float y, float xscale,
                             float yscale, float rotation);
    void AddSpriteAttachmentFromSprite(const char* name, int32_t sprite, int32_t image, float x, float y, float xscale,
                                       float yscale, float rotation);
    void PushSpriteAttachment(RegionAttachment* attachment, Atlas* atlas);
    void CopyFrom(const CSkeletonInstance* source);

    // Frames per loop of the current animation at the room speed (0 without an animation).
    int32_t LoopFrames() const;

    // ---- Collisions (skeleton_collision.cpp): pose values are frame, x, y, xscale, yscale, angle ----
    bool GetBoundingBox(InstanceBox& box, int32_t frame, float x, float y, float xscale, float yscale, float angle);
    bool CollidePoint(int32_t frame, float x, float y, float xscale, float yscale, float angle, float px, float py);
    bool CollideLine(int32_t frame, float x, float y, float xscale, float yscale, float angle, float x1, float y1,
                     float x2, float y2);
    bool CollideRectangle(int32_t frame, float x, float y, float xscale, float yscale, float angle,
                          const InstanceBox& rect);
    bool CollideEllipse(int32_t frame, float x, float y, float xscale, float yscale, float angle,
                        const InstanceBox& rect);
    bool CollideSkeleton(int32_t frame, float x, float y, float xscale, float yscale, float angle,
                         CSkeletonInstance* other, int32_t otherFrame, float otherX, float otherY, float otherXscale,
                         float otherYscale, float otherAngle);
    bool CollideSpriteMask(int32_t frame, float x, float y, float xscale, float yscale, float angle,
                           const SkeletonMaskView& other, const InstanceBox& otherBox, int32_t otherFrame,
                           float otherX, float otherY, float otherXscale, float otherYscale, float otherAngle);

    int32_t lastFrame = 0;
    bool collisionDraw = false;
    float rootScaleX = 1, rootScaleY = 1;
    std::vector<RegionAttachment*> spriteAttachments;  // owned
    std::vector<Atlas*> spriteAtlases;                 // owned, parallel
    Skeleton* skeleton = nullptr;
    SkeletonBounds* bounds = nullptr;
    const Animation* currentAnimation = nullptr;
    AnimationState* state = nullptr;
    AnimationStateData* stateData = nullptr;
    SkeletonData* data = nullptr;  // the sprite's
    // The sprite's data went (the sprite was deleted or replaced): nothing of this skeleton may be used but
    // its destructor.
    bool DataGone() const { return data && m_dataLifetime.expired(); }

private:
    void Release();
    // False until the first pose: a skeleton first posed with the values it was made with must still
    // compute its world transforms.
    bool m_posed = false;
    std::weak_ptr<const char> m_dataLifetime;
};
