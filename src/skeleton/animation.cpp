// Timelines: key search, curves and how each kind of key sets or blends a skeleton's pose.
#include "skeleton/animation.h"

#include <cmath>

namespace {

// Bisection for the first key whose time is greater than the target; the index of its first value.
// Callers search only with the target at or after the first key and before the last.
int32_t BinarySearch(const std::vector<float>& values, float target, int32_t step) {
    // Times sit at every step-th float, so size / step is the number of keys. With times 0, 1, 2,
    // 3, step 1 and target 1.5, the search starts at low 0 and high 2, narrows to low = high = 1
    // and returns 2, the key at time 2.
    const int32_t count = static_cast<int32_t>(values.size());
    int32_t low = 0, high = count / step - 2;
    // With two keys or fewer there is nothing to search: by the callers' rule the target lies
    // before the second key, whose index is step.
    if (high <= 0) return step;
    int32_t current = high >> 1;
    for (;;) {
        // A key time equal to the target counts as passed, so the result is strictly later than
        // the target and the key before it is at or before the target.
        if (values[static_cast<size_t>((current + 1) * step)] <= target) low = current + 1;
        else high = current;
        if (low == high) return (low + 1) * step;
        current = (low + high) >> 1;
    }
}

// Brings an angle into -180..180 as repeated steps of 360 would, without looping on huge values.
float WrapDegrees(float r) {
    // NaN and infinity go back unchanged; no number of 360 steps would bring an infinite angle
    // into range.
    if (!std::isfinite(r)) return r;
    if (r > 180 || r < -180) {
        // Below a million degrees the loops run fewer than 2800 times. Both limits stay as they
        // are: 180 gives 180 and -180 gives -180, while 190 gives -170.
        if (std::fabs(r) < 1e6f) {
            while (r > 180) r -= 360;
            while (r < -180) r += 360;
        } else {
            // fmod keeps the sign and leaves a value strictly between -360 and 360, so a single
            // correction of 360 is enough.
            r = std::fmod(r, 360.0f);
            if (r > 180) r -= 360;
            if (r < -180) r += 360;
        }
    }
    return r;
}

// The key at or before the time (the last key when the time is at or past it).
int32_t KeyAtOrBefore(const std::vector<float>& frames, float time, int32_t step) {
    const int32_t n = static_cast<int32_t>(frames.size()) / step;
    // Handles the last key first, because BinarySearch needs a target before it. Callers have
    // already returned for times before the first key.
    if (time >= frames[static_cast<size_t>((n - 1) * step)]) return n - 1;
    // The search gives the value index of the next key. With times 0, 1, 2 and step 2, time 1.5
    // gives 4, and 4 / 2 - 1 is key 1.
    return BinarySearch(frames, time, step) / step - 1;
}

// Appends at the caller's running count, so several event timelines can fill one list in turn.
// Once the list is full, further events are dropped and the count stays at capacity.
void AppendEvent(Event** events, int32_t* count, int32_t capacity, Event* event) {
    if (*count < capacity) events[(*count)++] = event;
}

}  // namespace

// ---- Curves ----

CurveTimeline::CurveTimeline(TimelineType t, int32_t frameCount)
    : Timeline(t), curves(static_cast<size_t>(frameCount > 1 ? frameCount - 1 : 0) * kCurveBlock, 0.0f) {}

// Only the kind at the head of the block changes. Old curve samples may stay behind it, as
// GetCurvePercent reads them for a Bezier kind only. The last key has no block, so key must be
// below the number of keys minus one.
void CurveTimeline::SetLinear(int32_t key) { curves[static_cast<size_t>(key * kCurveBlock)] = static_cast<float>(kCurveLinear); }
void CurveTimeline::SetStepped(int32_t key) { curves[static_cast<size_t>(key * kCurveBlock)] = static_cast<float>(kCurveStepped); }

// Samples the cubic Bezier curve from (0, 0) to (1, 1) with the two given control points by
// forward differences, so each new point costs only additions. GetCurvePercent later treats the
// samples as straight segments.
void CurveTimeline::SetCurve(int32_t key, float cx1, float cy1, float cx2, float cy2) {
    // The curve is cut into ten steps of 0.1; these are the step and its square and cube, from
    // which the first, second and third differences are built.
    const float subdiv1 = 1.0f / 10, subdiv2 = subdiv1 * subdiv1, subdiv3 = subdiv2 * subdiv1;
    const float pre1 = 3 * subdiv1, pre2 = 3 * subdiv2, pre4 = 6 * subdiv2, pre5 = 6 * subdiv3;
    const float tmp1x = -cx1 * 2 + cx2, tmp1y = -cy1 * 2 + cy2;
    const float tmp2x = (cx1 - cx2) * 3 + 1, tmp2y = (cy1 - cy2) * 3 + 1;
    // First differences equal the first sample, as the curve starts at 0. With cx1 = 0 and cx2 =
    // 1, tmp1x is 1 and tmp2x is -2, so dfx = 0.03 - 0.002 = 0.028, the curve's x at 0.1.
    float dfx = cx1 * pre1 + tmp1x * pre2 + tmp2x * subdiv3;
    float dfy = cy1 * pre1 + tmp1y * pre2 + tmp2y * subdiv3;
    float ddfx = tmp1x * pre4 + tmp2x * pre5, ddfy = tmp1y * pre4 + tmp2y * pre5;
    // The third difference of a cubic is constant, so these two never change in the loop.
    const float dddfx = tmp2x * pre5, dddfy = tmp2y * pre5;
    size_t i = static_cast<size_t>(key * kCurveBlock);
    curves[i++] = static_cast<float>(kCurveBezier);
    float x = dfx, y = dfy;
    // Stores nine points, for 0.1 to 0.9; the ends (0, 0) and (1, 1) are implied. The first
    // difference must take the second before the second takes the third. With cx1 = 0 and cx2 = 1,
    // x goes from 0.028 to 0.028 + 0.076 = 0.104, which is the curve's x at 0.2.
    for (int n = 0; n < 9; ++n, i += 2) {
        curves[i] = x;
        curves[i + 1] = y;
        dfx += ddfx;
        dfy += ddfy;
        ddfx += dddfx;
        ddfy += dddfy;
        x += dfx;
        y += dfy;
    }
}

// Maps linear progress between a key and the next one to eased progress. Bezier blocks are
// searched for the first sample whose x reaches percent, then interpolated from the sample before
// it.
float CurveTimeline::GetCurvePercent(int32_t key, float percent) const {
    size_t i = static_cast<size_t>(key * kCurveBlock);
    // The last key has no block; its progress passes through as if linear.
    if (i >= curves.size()) return percent;
    const float kind = curves[i];
    if (kind == static_cast<float>(kCurveLinear)) return percent;
    // A stepped key holds its own value until the next key's time is reached.
    if (kind == static_cast<float>(kCurveStepped)) return 0;
    ++i;
    float x = 0;
    // Past the kind there are 18 floats, nine x, y pairs, so end is the start of the next block.
    const size_t start = i, end = i + kCurveBlock - 1;
    for (; i < end; i += 2) {
        x = curves[i];
        if (x >= percent) {
            // Before the first sample the segment starts at the curve's implied origin (0, 0).
            float prevX = 0, prevY = 0;
            if (i != start) {
                prevX = curves[i - 2];
                prevY = curves[i - 1];
            }
            // Coinciding samples would divide by zero: the later one's value stands.
            if (x == prevX) return curves[i + 1];
            // Between samples (0.2, 0.1) and (0.4, 0.5), percent 0.3 gives 0.1 + 0.4 * 0.1 / 0.2 =
            // 0.3.
            return prevY + (curves[i + 1] - prevY) * (percent - prevX) / (x - prevX);
        }
    }
    // Percent lies past the ninth sample: i now equals end, so i - 1 is the last y and x still
    // holds the last x. The remaining segment runs to (1, 1).
    const float y = curves[i - 1];
    // With the last sample already at x = 1, the final segment has no width and the division below
    // would be by zero.
    if (x == 1) return y;
    return y + (1 - y) * (percent - x) / (1 - x);
}

// The eased fraction between the key before `frame` (a value index) and the key at it.
static float KeyPercent(const CurveTimeline& t, const std::vector<float>& frames, int32_t frame, int32_t step,
                        float time) {
    const float frameTime = frames[static_cast<size_t>(frame)];
    const float prevTime = frames[static_cast<size_t>(frame - step)];
    // Equals (time - prevTime) / (frameTime - prevTime): for keys at 1 and 3 and time 1.5 it is 1
    // - (-1.5 / -2) = 0.25.
    float p = 1 - (time - frameTime) / (prevTime - frameTime);
    if (!(p >= 0)) p = 0;  // also a NaN from keys sharing one time
    if (p > 1) p = 1;
    // The curve belongs to the key that starts the span, which is one key before frame.
    return t.GetCurvePercent(frame / step - 1, p);
}

// ---- Value timelines ----

ValueTimeline::ValueTimeline(TimelineType t, int32_t frameCount, int32_t e)
    : CurveTimeline(t, frameCount), entries(e), frames(static_cast<size_t>(frameCount * e), 0.0f) {}

// Reads entries - 1 floats from values. Keys must be set in ascending time order, because Apply
// finds them by bisection.
void ValueTimeline::SetFrame(int32_t key, float time, const float* values) {
    const size_t i = static_cast<size_t>(key * entries);
    frames[i] = time;
    for (int32_t k = 1; k < entries; ++k) frames[i + static_cast<size_t>(k)] = values[k - 1];
}

// Turns the key values into a target for the bone, slot or constraint, then moves its present
// value towards that target by alpha: 1 reaches it, 0.5 goes half-way.
void ValueTimeline::Apply(Skeleton* skeleton, float, float time, Event**, int32_t*, int32_t, float alpha) const {
    // Before the first key the pose is left as it is.
    if (frames.empty() || time < frames[0]) return;
    const size_t n = frames.size();
    const size_t e = static_cast<size_t>(entries);
    // At or past the last key its values hold. There is then no next key, so frame and p are only
    // placeholders and the branches on last must not read around frame.
    const bool last = time >= frames[n - e];
    const int32_t frame = last ? 0 : BinarySearch(frames, time, entries);
    const float p = last ? 1 : KeyPercent(*this, frames, frame, entries, time);
    // Value k of the key pair blended by p (or the last key's value).
    auto value = [&](size_t k) {
        if (last) return frames[n - e + k];
        // Frame is the value index of the later key; going back by one key's entries gives the
        // same value in the earlier key.
        const float prev = frames[static_cast<size_t>(frame) - e + k];
        return prev + (frames[static_cast<size_t>(frame) + k] - prev) * p;
    };
    switch (type) {
        case kTimelineRotate: {
            Bone& bone = skeleton->bones[static_cast<size_t>(targetIndex)];
            float angle;
            if (last) {
                angle = frames[n - 1];
            } else {
                const float prev = frames[static_cast<size_t>(frame) - 1];
                // Wrapping the difference makes the bone turn the short way: from 170 to -170 the
                // difference -340 becomes 20, so half-way the angle is 180 and not 0.
                angle = prev + WrapDegrees(frames[static_cast<size_t>(frame) + 1] - prev) * p;
            }
            // Keyed angles are offsets from the setup rotation. The remaining turn is wrapped too,
            // so blending with a small alpha also takes the short way from the bone's present
            // rotation.
            const float amount = WrapDegrees(bone.data->rotation + angle - bone.rotation);
            bone.rotation += amount * alpha;
            break;
        }
        case kTimelineTranslate: {
            Bone& bone = skeleton->bones[static_cast<size_t>(targetIndex)];
            // Keyed positions are offsets added to the setup position; key 0, 0 therefore means
            // the setup position.
            bone.x += (bone.data->x + value(1) - bone.x) * alpha;
            bone.y += (bone.data->y + value(2) - bone.y) * alpha;
            break;
        }
        case kTimelineScale: {
            Bone& bone = skeleton->bones[static_cast<size_t>(targetIndex)];
            // Keyed scales multiply the setup scale, so a key of 1 means the setup scale: setup 2
            // with key 1.5 aims at 3.
            bone.scaleX += (bone.data->scaleX * value(1) - bone.scaleX) * alpha;
            bone.scaleY += (bone.data->scaleY * value(2) - bone.scaleY) * alpha;
            break;
        }
        case kTimelineColor: {
            Slot& slot = skeleton->slots[static_cast<size_t>(targetIndex)];
            const float r = value(1), g = value(2), b = value(3), a = value(4);
            // Keyed colours are absolute and ignore the setup colour. At full alpha they are
            // written directly, which gives the exact value without rounding from the blend.
            if (alpha < 1) {
                slot.r += (r - slot.r) * alpha;
                slot.g += (g - slot.g) * alpha;
                slot.b += (b - slot.b) * alpha;
                slot.a += (a - slot.a) * alpha;
            } else {
                slot.r = r;
                slot.g = g;
                slot.b = b;
                slot.a = a;
            }
            break;
        }
        case kTimelineIkConstraint: {
            // A constraint index beyond the skeleton's list is skipped.
            if (static_cast<size_t>(targetIndex) >= skeleton->ikConstraints.size()) break;
            IkConstraint& ik = skeleton->ikConstraints[static_cast<size_t>(targetIndex)];
            const float mix = value(1);
            ik.mix += (mix - ik.mix) * alpha;
            // The bend direction is not blended: until the next key is reached it is the last
            // value of the earlier key, at frame - 1.
            const float bend = last ? frames[n - 1] : frames[static_cast<size_t>(frame) - 1];
            // Converting a float outside the int32_t range is undefined in C++, so values that are
            // not finite or are too large become 1.
            ik.bendDirection = std::isfinite(bend) && std::fabs(bend) < 2e9f ? static_cast<int32_t>(bend) : 1;
            break;
        }
        default: break;
    }
}

// ---- Attachment and flip timelines ----

AttachmentTimeline::AttachmentTimeline(int32_t frameCount)
    : Timeline(kTimelineAttachment), frames(static_cast<size_t>(frameCount), 0.0f),
      attachmentNames(static_cast<size_t>(frameCount)), hasName(static_cast<size_t>(frameCount), 0) {}

// A null name is a key that removes the attachment. It is kept apart from an empty name by
// hasName, as the stored string is empty for both.
void AttachmentTimeline::SetFrame(int32_t key, float time, const char* name) {
    frames[static_cast<size_t>(key)] = time;
    attachmentNames[static_cast<size_t>(key)] = name ? name : "";
    hasName[static_cast<size_t>(key)] = name != nullptr;
}

// Sets the attachment of the key in force, but only if that key was reached since lastTime. An
// attachment set by other code between two keys is therefore not overwritten on each call. Alpha
// is ignored, as an attachment cannot be blended.
void AttachmentTimeline::Apply(Skeleton* skeleton, float lastTime, float time, Event**, int32_t*, int32_t,
                               float) const {
    if (frames.empty()) return;
    if (time < frames[0]) {
        // The time has wrapped but not yet reached the first key. Applying with a time far beyond
        // the keys catches up on the end of the last loop: with keys at 0.5 and 1.95, going from
        // 1.9 to 0.1 still applies the key at 1.95.
        if (lastTime > time) Apply(skeleton, lastTime, 2147483648.0f, nullptr, nullptr, 0, 0);
        return;
    }
    // After a wrap, keys from the start of the animation count as new, so lastTime moves to before
    // time 0.
    if (lastTime > time) lastTime = -1;
    const int32_t k = KeyAtOrBefore(frames, time, 1);
    // This key was already applied by an earlier call.
    if (frames[static_cast<size_t>(k)] < lastTime) return;
    Slot& slot = skeleton->slots[static_cast<size_t>(slotIndex)];
    Attachment* a = hasName[static_cast<size_t>(k)]
                        ? Skeleton_GetAttachmentForSlotIndex(skeleton, slotIndex,
                                                             attachmentNames[static_cast<size_t>(k)].c_str())
                        : nullptr;
    Slot_SetAttachment(&slot, a);
}

FlipTimeline::FlipTimeline(int32_t frameCount, bool isX)
    : Timeline(isX ? kTimelineFlipX : kTimelineFlipY), x(isX ? 1 : 0), frames(static_cast<size_t>(frameCount * 2), 0.0f) {}

// Keys are pairs of time and flip, the flip held as a float so that both share one array.
void FlipTimeline::SetFrame(int32_t key, float time, int32_t flip) {
    frames[static_cast<size_t>(key * 2)] = time;
    frames[static_cast<size_t>(key * 2 + 1)] = static_cast<float>(flip);
}

// Works as the attachment timeline does: the key in force is written only if reached since
// lastTime, a wrap before the first key applies the last key if still due, and alpha has no
// effect.
void FlipTimeline::Apply(Skeleton* skeleton, float lastTime, float time, Event**, int32_t*, int32_t, float) const {
    if (frames.empty()) return;
    if (time < frames[0]) {
        if (lastTime > time) Apply(skeleton, lastTime, 2147483648.0f, nullptr, nullptr, 0, 0);
        return;
    }
    if (lastTime > time) lastTime = -1;
    const int32_t k = KeyAtOrBefore(frames, time, 2);
    if (frames[static_cast<size_t>(k * 2)] < lastTime) return;
    Bone& bone = skeleton->bones[static_cast<size_t>(boneIndex)];
    // A stored value other than 0 becomes 1, so the bone's flip is always 0 or 1.
    const int32_t flip = frames[static_cast<size_t>(k * 2 + 1)] != 0 ? 1 : 0;
    if (x) bone.flipX = flip;
    else bone.flipY = flip;
}

// ---- Events ----

EventTimeline::EventTimeline(int32_t frameCount)
    : Timeline(kTimelineEvent), frames(static_cast<size_t>(frameCount), 0.0f), events(static_cast<size_t>(frameCount)) {}

// Takes ownership of the event and deletes the one held by the key before, so the event must come
// from new and must not be shared between keys.
void EventTimeline::SetFrame(int32_t key, float time, Event* event) {
    frames[static_cast<size_t>(key)] = time;
    events[static_cast<size_t>(key)].reset(event);
}

// Fires the keys after lastTime up to and including time. An event exactly at time thus fires now
// and not again when time becomes the next lastTime.
void EventTimeline::Apply(Skeleton* skeleton, float lastTime, float time, Event** firedEvents, int32_t* eventCount,
                          int32_t eventCapacity, float alpha) const {
    if (!firedEvents || frames.empty()) return;
    const int32_t n = static_cast<int32_t>(frames.size());
    // The animation has looped: fire the rest of the old round first, then go on from the start.
    // With keys at 0.5 and 1.9, going from 1.8 to 0.6 fires 1.9 and then 0.5.
    if (lastTime > time) {
        Apply(skeleton, lastTime, 2147483648.0f, firedEvents, eventCount, eventCapacity, alpha);
        lastTime = -1;
    } else if (lastTime >= frames[static_cast<size_t>(n - 1)]) {
        // The last key has fired already. This also keeps the search below within its rule that
        // the target is before the last key.
        return;
    }
    if (time < frames[0]) return;
    int32_t frame;
    // A lastTime of -1 comes here, so an event keyed at time 0 fires too.
    if (lastTime < frames[0]) {
        frame = 0;
    } else {
        frame = BinarySearch(frames, lastTime, 1);
        const float frameTime = frames[static_cast<size_t>(frame)];
        while (frame > 0 && frames[static_cast<size_t>(frame - 1)] == frameTime) --frame;
    }
    for (; frame < n && time >= frames[static_cast<size_t>(frame)]; ++frame) {
        AppendEvent(firedEvents, eventCount, eventCapacity, events[static_cast<size_t>(frame)].get());
    }
}

// ---- Draw order ----

DrawOrderTimeline::DrawOrderTimeline(int32_t frameCount, int32_t slotCount)
    : Timeline(kTimelineDrawOrder), frames(static_cast<size_t>(frameCount), 0.0f),
      drawOrders(static_cast<size_t>(frameCount)), slotsCount(slotCount) {}

// Copies slotsCount slot indexes; a null order leaves the list empty, which Apply takes as the
// setup order.
void DrawOrderTimeline::SetFrame(int32_t key, float time, const int32_t* order) {
    frames[static_cast<size_t>(key)] = time;
    if (order) drawOrders[static_cast<size_t>(key)].assign(order, order + slotsCount);
    else drawOrders[static_cast<size_t>(key)].clear();
}

void DrawOrderTimeline::Apply(Skeleton* skeleton, float, float time, Event**, int32_t*, int32_t, float) const {
    if (frames.empty() || time < frames[0]) return;
    const int32_t k = KeyAtOrBefore(frames, time, 1);
    const std::vector<int32_t>& order = drawOrders[static_cast<size_t>(k)];
    const size_t count = skeleton->slots.size();
    // An empty list, or one whose length differs from the skeleton's slot count, gives the setup
    // order: slots in the order of their array.
    if (order.size() != count) {
        for (size_t i = 0; i < count; ++i) skeleton->drawOrder[i] = &skeleton->slots[i];
        return;
    }
    // Position i draws slot order[i], so 2, 0, 1 draws slot 2 first. The pointers lead into
    // skeleton->slots and hold only while that array is not reallocated.
    for (size_t i = 0; i < count; ++i) skeleton->drawOrder[i] = &skeleton->slots[static_cast<size_t>(order[i])];
}

// ---- Deform ----

DeformTimeline::DeformTimeline(int32_t frameCount, int32_t vertexCount)
    : CurveTimeline(kTimelineDeform, frameCount), frames(static_cast<size_t>(frameCount), 0.0f),
      frameVerticesCount(vertexCount), frameVertices(static_cast<size_t>(frameCount)) {}

// Copies frameVerticesCount floats. A null pointer stores that many zeros, so each key set here
// has the full length Apply reads.
void DeformTimeline::SetFrame(int32_t key, float time, const float* vertices) {
    frames[static_cast<size_t>(key)] = time;
    std::vector<float>& v = frameVertices[static_cast<size_t>(key)];
    if (vertices) v.assign(vertices, vertices + frameVerticesCount);
    else v.assign(static_cast<size_t>(frameVerticesCount), 0.0f);
}

void DeformTimeline::Apply(Skeleton* skeleton, float, float time, Event**, int32_t*, int32_t, float alpha) const {
    Slot& slot = skeleton->slots[static_cast<size_t>(slotIndex)];
    // Deform values fit one attachment only, so nothing happens while the slot shows another one.
    if (slot.attachment != attachment || frames.empty() || time < frames[0]) return;
    const size_t count = static_cast<size_t>(frameVerticesCount);
    if (slot.deform.size() < count) slot.deform.resize(count);
    // If the slot's values came from a different vertex count, there is nothing meaningful to
    // blend from, so the new ones are written in full.
    if (slot.deformCount != frameVerticesCount) alpha = 1;
    slot.deformCount = frameVerticesCount;
    float* out = slot.deform.data();
    const size_t n = frames.size();
    if (time >= frames[n - 1]) {
        const float* last = frameVertices[n - 1].data();
        if (alpha < 1) {
            for (size_t i = 0; i < count; ++i) out[i] += (last[i] - out[i]) * alpha;
        } else {
            for (size_t i = 0; i < count; ++i) out[i] = last[i];
        }
        return;
    }
    // The first and last keys are dealt with above, so a key exists on both sides of time.
    const int32_t frame = BinarySearch(frames, time, 1);
    const float p = KeyPercent(*this, frames, frame, 1, time);
    const float* prev = frameVertices[static_cast<size_t>(frame - 1)].data();
    const float* next = frameVertices[static_cast<size_t>(frame)].data();
    for (size_t i = 0; i < count; ++i) {
        const float v = prev[i] + (next[i] - prev[i]) * p;
        // The value is first eased between the two keys, then blended with what the slot already
        // holds.
        out[i] = alpha < 1 ? out[i] + (v - out[i]) * alpha : v;
    }
}

// ---- Animations ----

void Animation_Mix(const Animation* self, Skeleton* skeleton, float lastTime, float time, int32_t loop,
                   Event** events, int32_t* eventCount, int32_t eventCapacity, float alpha) {
    // Both times wrap separately, so a loop shows up as lastTime > time, which the timelines test
    // for: with duration 2, times 1.9 and 2.1 become 1.9 and 0.1. A duration of 0 is skipped, as
    // fmod by 0 gives NaN.
    if (loop && self->duration != 0) {
        time = std::fmod(time, self->duration);
        lastTime = std::fmod(lastTime, self->duration);
    }
    // List order matters: when two timelines write the same property, the later one builds on or
    // replaces the earlier result. Events add up in one shared list.
    for (const auto& t : self->timelines) t->Apply(skeleton, lastTime, time, events, eventCount, eventCapacity, alpha);
}

void Animation_Apply(const Animation* self, Skeleton* skeleton, float lastTime, float time, int32_t loop,
                     Event** events, int32_t* eventCount, int32_t eventCapacity) {
    Animation_Mix(self, skeleton, lastTime, time, loop, events, eventCount, eventCapacity, 1);
}
