// Animation state: tracks, queued entries, mixing and the listeners' start, end, complete and event calls.
#include "skeleton/animation_state.h"

#include <cmath>

// ---- Mix table ----

AnimationStateData* AnimationStateData_Create(SkeletonData* data) {
    auto* self = new AnimationStateData;
    // Kept as a pointer for finding animations by name, so the skeleton data must outlive those
    // lookups.
    self->skeletonData = data;
    return self;
}

void AnimationStateData_Dispose(AnimationStateData* self) { delete self; }

// The table has one row per source animation, each with its list of targets. A pair set again has
// its duration replaced, so no pair is held twice.
void AnimationStateData_SetMix(AnimationStateData* self, const Animation* from, const Animation* to, float duration) {
    for (auto& f : self->table) {
        if (f.animation != from) continue;
        for (auto& t : f.to) {
            if (t.animation == to) {
                t.duration = duration;
                return;
            }
        }
        // The source has a row but not this target yet.
        f.to.push_back({to, duration});
        return;
    }
    self->table.push_back({from, {{to, duration}}});
}

void AnimationStateData_SetMixByName(AnimationStateData* self, const char* fromName, const char* toName,
                                     float duration) {
    if (!fromName || !toName) return;
    const Animation* from = SkeletonData_FindAnimation(self->skeletonData, fromName);
    const Animation* to = SkeletonData_FindAnimation(self->skeletonData, toName);
    // If either name is unknown, the table stays as it is.
    if (from && to) AnimationStateData_SetMix(self, from, to, duration);
}

// Direction matters: a duration set from walk to run does not serve run to walk, which falls back
// to defaultMix unless set too.
float AnimationStateData_GetMix(const AnimationStateData* self, const Animation* from, const Animation* to) {
    for (const auto& f : self->table) {
        if (f.animation != from) continue;
        for (const auto& t : f.to) {
            if (t.animation == to) return t.duration;
        }
    }
    return self->defaultMix;
}

// ---- Entries ----

namespace {

// Frees the entry and the chain of entries it is mixing from. It does not follow next, so queued
// entries survive.
void DisposeEntry(TrackEntry* entry) {
    while (entry) {
        TrackEntry* previous = entry->previous;
        delete entry;
        entry = previous;
    }
}

// Frees a whole queue, each entry with its mixing chain. Next is read first because the entry is
// gone after the call.
void DisposeAllEntries(TrackEntry* entry) {
    while (entry) {
        TrackEntry* next = entry->next;
        DisposeEntry(entry);
        entry = next;
    }
}

// Calls the entry's listener, then the state's; false when a listener replaced the track's entry.
bool Notify(AnimationState* self, int32_t index, TrackEntry* entry, AnimationEventType type, Event* event,
            int32_t loopCount) {
    if (entry->listener) {
        entry->listener(self, index, type, event, loopCount);
        // The listener may have set another animation and so freed this entry. Only the pointer is
        // compared, and on false callers must not touch the entry again.
        if (self->tracks[static_cast<size_t>(index)] != entry) return false;
    }
    if (self->listener) {
        self->listener(self, index, type, event, loopCount);
        if (self->tracks[static_cast<size_t>(index)] != entry) return false;
    }
    return true;
}

// The track's current entry, growing the track array to reach the index.
TrackEntry* ExpandToIndex(AnimationState* self, int32_t index) {
    // Index must not be negative; the public functions check it before coming here.
    if (static_cast<size_t>(index) < self->tracks.size()) return self->tracks[static_cast<size_t>(index)];
    self->tracks.resize(static_cast<size_t>(index) + 1, nullptr);
    return nullptr;
}

// Makes the entry the track's current one, calls the end listeners for the old entry and the start
// listeners for the new one, and decides which old entry, if any, it mixes from.
void SetCurrent(AnimationState* self, int32_t index, TrackEntry* entry) {
    TrackEntry* current = ExpandToIndex(self, index);
    if (current) {
        TrackEntry* previous = current->previous;
        // Unlinked so that disposing of current below does not also free the older entry, which
        // may be kept.
        current->previous = nullptr;
        // End is called while the old entry is still in the track, so a listener asking for the
        // current entry gets the one that ends.
        if (current->listener) current->listener(self, index, kAnimationEnd, nullptr, 0);
        if (self->listener) self->listener(self, index, kAnimationEnd, nullptr, 0);
        entry->mixDuration = AnimationStateData_GetMix(self->data, current->animation, entry->animation);
        if (entry->mixDuration > 0) {
            entry->mixTime = 0;
            // Less than half-way through its own mix, the replaced entry goes and the older one stays.
            if (previous && current->mixTime / current->mixDuration < 0.5f) {
                // For example, 0.1 into a mix of 0.4 is 0.25: the old entry has hardly shown yet,
                // so mixing from the older one gives the smaller jump.
                entry->previous = previous;
                DisposeEntry(current);
            } else {
                entry->previous = current;
                DisposeEntry(previous);
            }
        } else {
            DisposeEntry(current);
            DisposeEntry(previous);
        }
    }
    // Stored before the start calls, so that listeners see the new entry and a replacement made by
    // them can be noticed.
    self->tracks[static_cast<size_t>(index)] = entry;
    if (entry->listener) {
        entry->listener(self, index, kAnimationStart, nullptr, 0);
        if (self->tracks[static_cast<size_t>(index)] != entry) return;
    }
    if (self->listener) self->listener(self, index, kAnimationStart, nullptr, 0);
}

TrackEntry* NewEntry(AnimationState* self, const Animation* animation, int32_t loop) {
    auto* entry = new TrackEntry;
    entry->state = self;
    entry->animation = animation;
    entry->loop = loop;
    // Defaults to the animation's length; it decides completion, clamping and the delay of queued
    // entries.
    entry->endTime = animation->duration;
    return entry;
}

bool TrackIndexAllowed(int32_t index) { return index >= 0 && index < kAnimationMaxTracks; }

}  // namespace

// ---- State ----

AnimationState* AnimationState_Create(AnimationStateData* data) {
    auto* self = new AnimationState;
    self->data = data;
    return self;
}

void AnimationState_Dispose(AnimationState* self) {
    if (!self) return;
    // Frees current, queued and mixing entries without calling the end listeners.
    for (TrackEntry* entry : self->tracks) DisposeAllEntries(entry);
    delete self;
}

void AnimationState_Update(AnimationState* self, float delta) {
    // The state's time scale applies to all tracks; each entry's own scale comes on top.
    delta *= self->timeScale;
    // Goes by index and reads the size anew each round, since listeners called below may grow the
    // track array.
    for (size_t i = 0; i < self->tracks.size(); ++i) {
        TrackEntry* current = self->tracks[i];
        if (!current) continue;
        current->time += delta * current->timeScale;
        if (current->previous) {
            // The mix advances at the speed of the entry being left, so slowing that one down also
            // lengthens the mix.
            const float d = delta * current->previous->timeScale;
            current->previous->time += d;
            current->mixTime += d;
        }
        if (TrackEntry* next = current->next) {
            // Negative while waiting. The overshoot is carried over: with delay 1 and lastTime
            // 1.05 the next entry starts at 0.05. As lastTime is set by AnimationState_Apply, the
            // queue moves on only if that is called as well.
            next->time = current->lastTime - next->delay;
            if (next->time >= 0) {
                // Unlinked before the switch, as the old entry may live on as the new one's
                // previous while the track takes over next.
                current->next = nullptr;
                SetCurrent(self, static_cast<int32_t>(i), next);
            }
        } else if (!current->loop && current->lastTime >= current->endTime) {
            AnimationState_ClearTrack(self, static_cast<int32_t>(i));
        }
    }
}

// Poses the skeleton track by track, so later tracks build on earlier ones. Listeners are called
// after each track's pose is written, first for events, then for completion.
void AnimationState_Apply(AnimationState* self, Skeleton* skeleton) {
    for (size_t i = 0; i < self->tracks.size(); ++i) {
        TrackEntry* current = self->tracks[i];
        if (!current) continue;
        const int32_t index = static_cast<int32_t>(i);
        // Each track starts the shared event buffer afresh; its events are delivered before the
        // next track fills it.
        int32_t eventCount = 0;
        float time = current->time;
        // Only the local time is held at the end; the entry's own time runs on, so delays longer
        // than the animation still work.
        if (!current->loop && time > current->endTime) time = current->endTime;
        TrackEntry* previous = current->previous;
        if (!previous) {
            if (current->mix == 1) {
                Animation_Apply(current->animation, skeleton, current->lastTime, time, current->loop, self->events,
                                &eventCount, kAnimationEventCapacity);
            } else {
                Animation_Mix(current->animation, skeleton, current->lastTime, time, current->loop, self->events,
                              &eventCount, kAnimationEventCapacity, current->mix);
            }
        } else {
            // The share of the new entry: 0.1 into a mix of 0.4 with mix 1 gives 0.25.
            float alpha = current->mixTime / current->mixDuration * current->mix;
            float previousTime = previous->time;
            if (!previous->loop && previousTime > previous->endTime) previousTime = previous->endTime;
            // The old pose goes in at full strength first and the new one is blended over it.
            // Equal times and a null event list keep the old entry from firing events.
            Animation_Apply(previous->animation, skeleton, previousTime, previousTime, previous->loop, nullptr,
                            nullptr, 0);
            if (alpha >= 1) {
                alpha = 1;
                // The mix is complete, so the old entry was applied for the last time just above.
                DisposeEntry(previous);
                current->previous = nullptr;
            }
            Animation_Mix(current->animation, skeleton, current->lastTime, time, current->loop, self->events,
                          &eventCount, kAnimationEventCapacity, alpha);
        }
        bool stillCurrent = true;
        for (int32_t e = 0; e < eventCount && stillCurrent; ++e) {
            stillCurrent = Notify(self, index, current, kAnimationEvent, self->events[e], 0);
        }
        // The entry was replaced and may be freed, so its completion and lastTime are left alone.
        if (!stillCurrent) continue;
        bool complete;
        if (current->loop) {
            // The wrapped time fell, so a loop ended: with endTime 2, going from 1.9 to 2.1
            // compares 1.9 with 0.1.
            complete = std::fmod(current->lastTime, current->endTime) > std::fmod(time, current->endTime);
        } else {
            // True only for the call that crosses the end, so completion is reported once.
            complete = current->lastTime < current->endTime && time >= current->endTime;
        }
        if (complete) {
            const float loops = current->endTime != 0 ? time / current->endTime : 0;
            // Whole loops finished: 2.1 / 2 gives 1. The range test comes first because converting
            // a larger or non-finite float to int32_t is undefined.
            const int32_t count = std::isfinite(loops) && std::fabs(loops) < 2e9f ? static_cast<int32_t>(loops) : 0;
            if (!Notify(self, index, current, kAnimationComplete, nullptr, count)) continue;
        }
        // Set last, since the event and completion tests above need the old value. It takes the
        // unclamped time, which the queue in AnimationState_Update measures delays against.
        current->lastTime = current->time;
    }
}

// Replaces the current entry at once, or mixes from it if the table gives a duration. Returns null
// for a track index out of range or a null animation.
TrackEntry* AnimationState_SetAnimation(AnimationState* self, int32_t trackIndex, const Animation* animation,
                                        int32_t loop) {
    if (!TrackIndexAllowed(trackIndex) || !animation) return nullptr;
    TrackEntry* current = ExpandToIndex(self, trackIndex);
    if (current) {
        // Drops the waiting entries; as they never started, no end call is made for them.
        DisposeAllEntries(current->next);
        current->next = nullptr;
    }
    TrackEntry* entry = NewEntry(self, animation, loop);
    SetCurrent(self, trackIndex, entry);
    return entry;
}

TrackEntry* AnimationState_SetAnimationByName(AnimationState* self, int32_t trackIndex, const char* name,
                                              int32_t loop) {
    if (!name) return nullptr;
    // An unknown name yields a null animation, for which the call returns null and leaves the
    // track unchanged.
    return AnimationState_SetAnimation(self, trackIndex, SkeletonData_FindAnimation(self->data->skeletonData, name),
                                       loop);
}

// Queues an entry behind the last one on the track; AnimationState_Update starts it when its delay
// has passed.
TrackEntry* AnimationState_AddAnimation(AnimationState* self, int32_t trackIndex, const Animation* animation,
                                        int32_t loop, float delay) {
    if (!TrackIndexAllowed(trackIndex) || !animation) return nullptr;
    TrackEntry* entry = NewEntry(self, animation, loop);
    TrackEntry* last = ExpandToIndex(self, trackIndex);
    if (last) {
        while (last->next) last = last->next;
        last->next = entry;
    } else {
        // On an empty track the entry becomes current directly, without SetCurrent, so no start
        // call is made.
        self->tracks[static_cast<size_t>(trackIndex)] = entry;
    }
    if (delay <= 0) {
        // A delay of 0 or less counts from the end of the entry before, less the mix: with endTime
        // 2 and a mix of 0.2, delay 0 becomes 1.8 and -0.5 becomes 1.3, so the mix finishes as the
        // earlier animation ends when delay is 0.
        if (last) delay += last->endTime - AnimationStateData_GetMix(self->data, last->animation, animation);
        else delay = 0;
    }
    entry->delay = delay;
    return entry;
}

TrackEntry* AnimationState_AddAnimationByName(AnimationState* self, int32_t trackIndex, const char* name,
                                              int32_t loop, float delay) {
    if (!name) return nullptr;
    return AnimationState_AddAnimation(self, trackIndex, SkeletonData_FindAnimation(self->data->skeletonData, name),
                                       loop, delay);
}

// Ends the current entry and frees it with its queue and mixing chain. An index out of range or an
// empty track does nothing.
void AnimationState_ClearTrack(AnimationState* self, int32_t trackIndex) {
    if (trackIndex < 0 || static_cast<size_t>(trackIndex) >= self->tracks.size()) return;
    TrackEntry* current = self->tracks[static_cast<size_t>(trackIndex)];
    if (!current) return;
    if (current->listener) current->listener(self, trackIndex, kAnimationEnd, nullptr, 0);
    if (self->listener) self->listener(self, trackIndex, kAnimationEnd, nullptr, 0);
    // Emptied only after the end calls, so that listeners can still look up the entry that ends.
    self->tracks[static_cast<size_t>(trackIndex)] = nullptr;
    DisposeAllEntries(current);
}

void AnimationState_ClearTracks(AnimationState* self) {
    // Clears one by one so that the end listeners are called for each current entry before the
    // array is emptied.
    for (size_t i = 0; i < self->tracks.size(); ++i) AnimationState_ClearTrack(self, static_cast<int32_t>(i));
    self->tracks.clear();
}

// Null both for an index without a track and for a track that is empty.
TrackEntry* AnimationState_GetCurrent(const AnimationState* self, int32_t trackIndex) {
    if (trackIndex < 0 || static_cast<size_t>(trackIndex) >= self->tracks.size()) return nullptr;
    return self->tracks[static_cast<size_t>(trackIndex)];
}
