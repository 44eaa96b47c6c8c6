// Animations: named lists of keyed timelines that pose a skeleton at a time, with curves between keys.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "skeleton/model.h"

// Scale, rotate, translate, colour and IK share ValueTimeline, whose Apply switches on this value;
// the other kinds each have a struct whose constructor sets it, one struct serving both flips.
enum TimelineType : int32_t {
    kTimelineScale = 0,
    kTimelineRotate = 1,
    kTimelineTranslate = 2,
    kTimelineColor = 3,
    kTimelineAttachment = 4,
    kTimelineEvent = 5,
    kTimelineDrawOrder = 6,
    kTimelineDeform = 7,
    kTimelineIkConstraint = 8,
    kTimelineFlipX = 9,
    kTimelineFlipY = 10
};

// Base of the timelines an Animation runs. Apply is given the previous and the present time;
// lastTime > time means that the animation has looped in between. Kinds that set a state or fire
// events use both times, while blended kinds and draw order use only time.
struct Timeline {
    TimelineType type;
    explicit Timeline(TimelineType t) : type(t) {}
    // Virtual because Animation deletes its timelines through pointers to this base.
    virtual ~Timeline() = default;
    // firedEvents may be null; at most eventCapacity events are appended (the rest are dropped).
    virtual void Apply(Skeleton* skeleton, float lastTime, float time, Event** firedEvents, int32_t* eventCount,
                       int32_t eventCapacity, float alpha) const = 0;
    // The time of the last key (0 for a timeline without keys).
    virtual float LastKeyTime() const = 0;
};

// One float for the kind and nine x, y samples: 1 + 9 * 2 = 19.
constexpr int32_t kCurveBlock = 19;
// Stored as a float at the head of each block. Linear is 0, so the zero-filled blocks of a new
// timeline are linear until set otherwise.
enum CurveKind : int32_t { kCurveLinear = 0, kCurveStepped = 1, kCurveBezier = 2 };

// Adds easing between keys. Each block describes the span from its key to the next, so the last
// key has none.
struct CurveTimeline : Timeline {
    CurveTimeline(TimelineType t, int32_t frameCount);
    std::vector<float> curves;  // (keys - 1) x 19
    void SetLinear(int32_t key);
    void SetStepped(int32_t key);
    void SetCurve(int32_t key, float cx1, float cy1, float cx2, float cy2);
    float GetCurvePercent(int32_t key, float percent) const;
    // Derived from the blocks, of which there is one fewer than keys. Timelines built with 0 or 1
    // key have no block and both give 1.
    int32_t KeyCount() const { return static_cast<int32_t>(curves.size() / kCurveBlock) + 1; }
};

// Rotate, translate, scale, colour and IK timelines: keys of `entries` floats (time first).
struct ValueTimeline : CurveTimeline {
    ValueTimeline(TimelineType t, int32_t frameCount, int32_t entries);
    // Floats per key as Apply reads them: 2 for rotate, 3 for translate, scale and IK, 5 for
    // colour.
    int32_t entries;
    // All keys in one flat array: key k starts at k * entries with its time, and times must
    // ascend.
    std::vector<float> frames;
    int32_t targetIndex = 0;  // bone, slot or IK constraint
    void SetFrame(int32_t key, float time, const float* values);
    void Apply(Skeleton* skeleton, float lastTime, float time, Event** firedEvents, int32_t* eventCount,
               int32_t eventCapacity, float alpha) const override;
    // The last key starts entries floats before the end, and its first float is the time.
    float LastKeyTime() const override { return frames.empty() ? 0 : frames[frames.size() - static_cast<size_t>(entries)]; }
};

// Switches a slot's attachment by name. The three arrays run in parallel, one element per key.
struct AttachmentTimeline : Timeline {
    explicit AttachmentTimeline(int32_t frameCount);
    std::vector<float> frames;
    int32_t slotIndex = 0;
    std::vector<std::string> attachmentNames;
    // 1 where the key names an attachment, 0 where it clears the slot.
    std::vector<char> hasName;
    void SetFrame(int32_t key, float time, const char* name);
    void Apply(Skeleton* skeleton, float lastTime, float time, Event** firedEvents, int32_t* eventCount,
               int32_t eventCapacity, float alpha) const override;
    float LastKeyTime() const override { return frames.empty() ? 0 : frames.back(); }
};

struct FlipTimeline : Timeline {
    FlipTimeline(int32_t frameCount, bool x);
    // Not 0: the keys drive the bone's flipX; 0: flipY. Set along with the type in the
    // constructor.
    int32_t x;
    std::vector<float> frames;  // time, flip
    int32_t boneIndex = 0;
    void SetFrame(int32_t key, float time, int32_t flip);
    void Apply(Skeleton* skeleton, float lastTime, float time, Event** firedEvents, int32_t* eventCount,
               int32_t eventCapacity, float alpha) const override;
    // Keys are two floats long, so the last time is the second float from the end.
    float LastKeyTime() const override { return frames.empty() ? 0 : frames[frames.size() - 2]; }
};

struct EventTimeline : Timeline {
    explicit EventTimeline(int32_t frameCount);
    std::vector<float> frames;
    // Owned here. Apply hands out plain pointers to them, which are valid only while this timeline
    // lives and the key is not set again.
    std::vector<std::unique_ptr<Event>> events;
    void SetFrame(int32_t key, float time, Event* event);
    void Apply(Skeleton* skeleton, float lastTime, float time, Event** firedEvents, int32_t* eventCount,
               int32_t eventCapacity, float alpha) const override;
    float LastKeyTime() const override { return frames.empty() ? 0 : frames.back(); }
};

// Reorders the slots for drawing. The key in force is written on every call from the first key on,
// with no blending.
struct DrawOrderTimeline : Timeline {
    DrawOrderTimeline(int32_t frameCount, int32_t slotCount);
    std::vector<float> frames;
    std::vector<std::vector<int32_t>> drawOrders;  // empty: the setup order
    // The number of indexes SetFrame copies from its order argument.
    int32_t slotsCount;
    void SetFrame(int32_t key, float time, const int32_t* order);
    void Apply(Skeleton* skeleton, float lastTime, float time, Event** firedEvents, int32_t* eventCount,
               int32_t eventCapacity, float alpha) const override;
    float LastKeyTime() const override { return frames.empty() ? 0 : frames.back(); }
};

// Moves the vertices of one attachment on one slot, with easing between keys; slotIndex and
// attachment must be set after construction.
struct DeformTimeline : CurveTimeline {
    DeformTimeline(int32_t frameCount, int32_t vertexCount);
    std::vector<float> frames;
    // Floats per key, not points; Apply also uses it to tell whether a slot's present values can
    // be blended.
    int32_t frameVerticesCount;
    std::vector<std::vector<float>> frameVertices;  // each frameVerticesCount floats
    int32_t slotIndex = 0;
    // Not owned; compared with the slot's attachment by address, never read through.
    const Attachment* attachment = nullptr;
    void SetFrame(int32_t key, float time, const float* vertices);
    void Apply(Skeleton* skeleton, float lastTime, float time, Event** firedEvents, int32_t* eventCount,
               int32_t eventCapacity, float alpha) const override;
    float LastKeyTime() const override { return frames.empty() ? 0 : frames.back(); }
};

// Owns its timelines, so destroying it also destroys their events.
struct Animation {
    std::string name;
    // The length by which looping times wrap; at 0 they are not wrapped.
    float duration = 0;
    std::vector<std::unique_ptr<Timeline>> timelines;
};

// The same as Animation_Mix with alpha 1: the pose is set in full.
void Animation_Apply(const Animation* self, Skeleton* skeleton, float lastTime, float time, int32_t loop,
                     Event** events, int32_t* eventCount, int32_t eventCapacity);
// Blends towards the animation by alpha. Events are not scaled by alpha: they fire in full even at
// a low one, and eventCount must be set by the caller beforehand.
void Animation_Mix(const Animation* self, Skeleton* skeleton, float lastTime, float time, int32_t loop,
                   Event** events, int32_t* eventCount, int32_t eventCapacity, float alpha);
