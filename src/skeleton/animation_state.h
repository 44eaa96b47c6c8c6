// Animation state: numbered tracks of playing animations with queues, mixing from one animation to
// the next over durations kept per pair.
#pragma once
#include <cstdint>
#include <vector>

#include "skeleton/animation.h"

struct AnimationStateData {
    SkeletonData* skeletonData = nullptr;
    float defaultMix = 0;
    struct ToEntry {
        const Animation* animation;
        float duration;
    };
    struct FromEntry {
        const Animation* animation;
        std::vector<ToEntry> to;  // newest last
    };
    std::vector<FromEntry> table;  // newest last
};

AnimationStateData* AnimationStateData_Create(SkeletonData* data);
void AnimationStateData_Dispose(AnimationStateData* self);
void AnimationStateData_SetMix(AnimationStateData* self, const Animation* from, const Animation* to, float duration);
void AnimationStateData_SetMixByName(AnimationStateData* self, const char* fromName, const char* toName,
                                     float duration);
float AnimationStateData_GetMix(const AnimationStateData* self, const Animation* from, const Animation* to);

enum AnimationEventType : int32_t { kAnimationStart = 0, kAnimationEnd = 1, kAnimationComplete = 2, kAnimationEvent = 3 };

struct AnimationState;
using AnimationStateListener = void (*)(AnimationState* state, int32_t trackIndex, AnimationEventType type,
                                        Event* event, int32_t loopCount);

struct TrackEntry {
    AnimationState* state = nullptr;
    TrackEntry* next = nullptr;
    TrackEntry* previous = nullptr;  // owned: the entry being mixed out
    const Animation* animation = nullptr;
    int32_t loop = 0;
    float delay = 0, time = 0, lastTime = -1, endTime = 0, timeScale = 1;
    AnimationStateListener listener = nullptr;
    float mixTime = 0, mixDuration = 0, mix = 1;
    void* rendererObject = nullptr;
};

// Events one track may fire in one apply; further ones in the same apply are dropped.
constexpr int32_t kAnimationEventCapacity = 64;

struct AnimationState {
    AnimationStateData* data = nullptr;
    float timeScale = 1;
    AnimationStateListener listener = nullptr;
    std::vector<TrackEntry*> tracks;
    void* rendererObject = nullptr;
    Event* events[kAnimationEventCapacity] = {};
};

// Track indices from outside are capped: a request beyond this many tracks is refused.
constexpr int32_t kAnimationMaxTracks = 256;

AnimationState* AnimationState_Create(AnimationStateData* data);
void AnimationState_Dispose(AnimationState* self);
void AnimationState_Update(AnimationState* self, float delta);
void AnimationState_Apply(AnimationState* self, Skeleton* skeleton);
// Null for a track index below 0 or at the cap.
TrackEntry* AnimationState_SetAnimation(AnimationState* self, int32_t trackIndex, const Animation* animation,
                                        int32_t loop);
TrackEntry* AnimationState_SetAnimationByName(AnimationState* self, int32_t trackIndex, const char* name,
                                              int32_t loop);
TrackEntry* AnimationState_AddAnimation(AnimationState* self, int32_t trackIndex, const Animation* animation,
                                        int32_t loop, float delay);
TrackEntry* AnimationState_AddAnimationByName(AnimationState* self, int32_t trackIndex, const char* name,
                                              int32_t loop, float delay);
void AnimationState_ClearTrack(AnimationState* self, int32_t trackIndex);
void AnimationState_ClearTracks(AnimationState* self);
TrackEntry* AnimationState_GetCurrent(const AnimationState* self, int32_t trackIndex);
