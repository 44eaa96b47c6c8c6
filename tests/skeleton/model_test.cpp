// The skeleton model posed by animations against an independent Python reference, IK against its closed
// form, animation state mixing and tracks, events, skins, bounds, and no allocation per pose once warm.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <new>
#include <sstream>

#include "skeleton/animation_state.h"
#include "skeleton/json_tree.h"
#include "skeleton/skeleton_bounds.h"
#include "skeleton_fixture.h"
#include "support/test_support.h"

// Counts every allocation of the test program, for the no-allocation-per-pose check.
namespace {
// Atomic because a library thread may allocate at any moment. Relaxed order is enough, since the
// count guards no other data and the test only compares two readings of it.
std::atomic<long> g_allocations{0};
}
// Replaces the global operator for the whole program. The default array form forwards here, so
// array allocations are counted too. A request for zero bytes becomes one byte, because malloc(0)
// may return null while this operator must return a usable pointer or throw.
__attribute__((noinline)) void* operator new(size_t size) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
// Memory comes from malloc above, so it has to go back through free. Frees are not counted: a
// block allocated and released within one frame still shows up in the count.
__attribute__((noinline)) void operator delete(void* p) noexcept { std::free(p); }
// The compiler may pick this form when it knows the object's size. It must be replaced along with
// the plain one, so that both reach the same heap.
__attribute__((noinline)) void operator delete(void* p, size_t) noexcept { std::free(p); }
// The non-throwing forms (temporary buffers use them) must pair with the same heap.
__attribute__((noinline)) void* operator new(size_t size, const std::nothrow_t&) noexcept {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    return std::malloc(size ? size : 1);
}
// Called when a constructor throws inside a non-throwing new expression.
__attribute__((noinline)) void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }

namespace {

using sktest::Loaded;
using sktest::SkeletonPtr;

class SkeletonModel : public ::testing::Test {
protected:
    // The y direction belongs to no single skeleton, so it outlives a test. It is reset on both
    // sides, and the reset in TearDown runs even when a fatal assertion ends the test early.
    void SetUp() override { Bone_SetYDown(0); }
    void TearDown() override { Bone_SetYDown(0); }
};

// The pose of one animation applied once from the setup pose at `time`.
void PoseAt(Skeleton* sk, const Animation* animation, float time) {
    // Without this reset a value keyed by an earlier sample could stay in bones or slots and make
    // the result depend on the order of the samples.
    Skeleton_SetToSetupPose(sk);
    // Loop is 0, so a time past the end is not wrapped back to the start. The event buffer is null
    // with room for 0, as only the pose matters here.
    Animation_Apply(animation, sk, -1, time, 0, nullptr, nullptr, 0);
    // Applying an animation changes local values only; world positions and matrices are stale
    // until this call.
    Skeleton_UpdateWorldTransform(sk);
}

// The same rig text and times go to the reference tool in a single run. It prints a JSON array
// with one entry per time, and the test walks that array in step with its own poses.
TEST_F(SkeletonModel, EveryTimelineKindMatchesTheReferenceAtSampleTimes) {
    Loaded rig(sktest::kRig, sktest::kAtlas);
    ASSERT_NE(rig.data, nullptr) << rig.error;
    const Animation* walk = SkeletonData_FindAnimation(rig.data, "walk");
    ASSERT_NE(walk, nullptr);
    EXPECT_FLOAT_EQ(walk->duration, 1.5f);

    cltest::TempDir dir;
    cltest::WriteFile(dir / "rig.json", sktest::kRig);
    // Covers the start, points in between, the exact end at 1.5 and a time beyond it, where the
    // end pose has to hold.
    const float times[] = {0, 0.1f, 0.25f, 0.4f, 0.5f, 0.65f, 0.7f, 0.9f, 1.0f, 1.1f, 1.3f, 1.45f, 1.5f, 2.0f};
    std::string command = cltest::ToolCommand("skeleton_ref") + cltest::ShellQuote(dir / "rig.json") + " walk";
    for (float t : times) {
        std::ostringstream s;
        // The stream prints six significant digits, so 0.1f reaches the tool as 0.1. The
        // difference from the float is far below the tolerances used later.
        s << " " << t;
        command += s.str();
    }
    int status = -1;
    const std::string reference = cltest::RunCommand(command, &status);
    ASSERT_EQ(status, 0) << reference;
    Json* expected = Json_Create(reference.data(), reference.size());
    ASSERT_NE(expected, nullptr) << reference;
    // The loop below moves one entry ahead per time without testing for null, so the counts must
    // agree first.
    ASSERT_EQ(expected->size, static_cast<int32_t>(std::size(times)));

    SkeletonPtr sk(rig.data);
    const Json* sample = expected->child;
    for (float t : times) {
        SCOPED_TRACE(testing::Message() << "time " << t);
        PoseAt(sk, walk, t);
        const Json* bones = Json_GetItem(sample, "bones");
        size_t b = 0;
        for (const Json* bone = bones->child; bone; bone = bone->next, ++b) {
            const Bone& got = sk->bones[b];
            // The order must match the tool's array for a bone, because values are compared by
            // position, not by name.
            const float values[] = {got.worldX, got.worldY, got.m00, got.m01, got.m10, got.m11};
            size_t k = 0;
            for (const Json* v = bone->child; v && k < std::size(values); v = v->next, ++k) {
                EXPECT_NEAR(values[k], v->valueFloat, 2e-3) << got.data->name << " value " << k;
            }
        }
        const Json* slots = Json_GetItem(sample, "slots");
        size_t i = 0;
        for (const Json* slot = slots->child; slot; slot = slot->next, ++i) {
            const Slot& got = sk->slots[i];
            const Json* v = slot->child;
            // A slot's record is read by position as well: four colour channels, then the
            // attachment name, then the deform values. The pointer v moves on through all three
            // parts.
            for (float channel : {got.r, got.g, got.b, got.a}) {
                EXPECT_NEAR(channel, v->valueFloat, 1e-4) << got.data->name;
                v = v->next;
            }
            // Anything but a string here means that no attachment shows, which is compared as an
            // empty name.
            const std::string name = v->type == kJsonString ? v->valueString : "";
            EXPECT_EQ(got.attachment ? got.attachment->name : "", name) << got.data->name;
            v = v->next;
            if (v->size > 0) {
                // Fatal on a mismatch, because the loop below indexes the deform values by the
                // reference's count.
                ASSERT_EQ(got.deformCount, v->size) << got.data->name;
                size_t d = 0;
                for (const Json* x = v->child; x; x = x->next, ++d) EXPECT_NEAR(got.deform[d], x->valueFloat, 1e-3);
            } else {
                EXPECT_EQ(got.deformCount, 0) << got.data->name;
            }
        }
        const Json* order = Json_GetItem(sample, "drawOrder");
        i = 0;
        for (const Json* o = order->child; o; o = o->next, ++i) {
            // The draw order holds pointers into the slot array, so subtracting the first slot's
            // address gives the slot index that the reference prints.
            EXPECT_EQ(sk->drawOrder[i] - &sk->slots[0], o->valueInt) << "draw order position " << i;
        }
        sample = sample->next;
    }
    Json_Dispose(expected);
}

TEST_F(SkeletonModel, BezierCurveWithDiagonalControlsIsLinearAndRotationTurnsTheShortWay) {
    // The controls (0, 0) and (1, 1) lie on the straight line from start to end, so progress
    // equals time: 355 degrees at 0.25, 360 at 0.5 and 365 at 0.75.
    const std::string text = R"({"bones": [{"name": "r"}], "animations": {"a": {"bones": {"r": {"rotate": [
        {"time": 0, "angle": 350, "curve": [0, 0, 1, 1]}, {"time": 1, "angle": 10}]}}}}})";
    Loaded rig(text, "");
    ASSERT_NE(rig.data, nullptr) << rig.error;
    SkeletonPtr sk(rig.data);
    const Animation* a = rig.data->animations[0].get();
    for (float t : {0.25f, 0.5f, 0.75f}) {
        PoseAt(sk, a, t);
        // 350 to 10 goes through 0: 20 degrees in all.
        EXPECT_NEAR(std::remainder(sk->bones[0].rotation - (350 + 20 * t), 360.0f), 0, 1e-3) << t;
    }
}

TEST_F(SkeletonModel, TwoBoneIkMatchesTheClosedForm) {
    struct Case {
        float tx, ty;
        bool bendPositive;
    };
    // The chain is 10 + 8 = 18 long. The first four targets lie within reach, at distances 15, 15,
    // about 14.9 and 10; the last, at about 30.4, does not.
    const Case cases[] = {{12, 9, true}, {12, 9, false}, {5, 14, true}, {-8, 6, true}, {30, 5, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.tx << "," << c.ty << " bend " << c.bendPositive);
        std::ostringstream s;
        s << R"({"bones": [{"name": "root"}, {"name": "a", "parent": "root", "length": 10},
            {"name": "b", "parent": "a", "x": 10, "length": 8}, {"name": "t", "parent": "root", "x": )"
          << c.tx << ", \"y\": " << c.ty << R"(}], "ik": [{"name": "ik", "bones": ["a", "b"], "target": "t",
            "bendPositive": )" << (c.bendPositive ? "true" : "false") << "}]}";
        Loaded rig(s.str(), "");
        ASSERT_NE(rig.data, nullptr) << rig.error;
        SkeletonPtr sk(rig.data);
        // Groups: bones outside the chain, then the chain, then what hangs below it again.
        ASSERT_EQ(sk->groups.size(), 2u);
        Skeleton_UpdateWorldTransform(sk);
        const Bone& a = sk->bones[1];
        const Bone& b = sk->bones[2];
        const double l1 = 10, l2 = 8, d = std::hypot(c.tx, c.ty);
        // Law of cosines for the bend at the joint. For (12, 9), d is 15 and the cosine is (225 -
        // 100 - 64) / 160 = 0.381, about 67.6 degrees. For (30, 5) the quotient is about 4.76, and
        // the clamp to 1 gives a bend of 0 where acos would give NaN.
        const double cosB = std::clamp((d * d - l1 * l1 - l2 * l2) / (2 * l1 * l2), -1.0, 1.0);
        const double childAngle = std::acos(cosB) * (c.bendPositive ? 1 : -1);
        // The direction to the target, less the angle by which the bent child swings the tip away
        // from the parent's own line. For (12, 9) bending positively this is 36.9 - 29.5, about
        // 7.3 degrees; with the other bend the second term changes sign and gives about 66.4.
        const double parentAngle =
            std::atan2(c.ty, c.tx) - std::atan2(l2 * std::sin(childAngle), l1 + l2 * std::cos(childAngle));
        // The remainder brings the difference into -180 to 180, so angles a full turn apart count
        // as equal.
        EXPECT_NEAR(std::remainder(a.worldRotation - parentAngle * 180 / M_PI, 360.0), 0, 1e-2);
        EXPECT_NEAR(std::remainder(b.worldRotation - (parentAngle + childAngle) * 180 / M_PI, 360.0), 0, 1e-2);
        float tipX, tipY;
        // The child's length runs along its local x axis, so (8, 0) is its tip.
        Bone_LocalToWorld(&b, 8, 0, &tipX, &tipY);
        if (d <= l1 + l2) {
            EXPECT_NEAR(tipX, c.tx, 1e-2);
            EXPECT_NEAR(tipY, c.ty, 1e-2);
        } else {
            // Out of reach the chain lies straight toward the target.
            EXPECT_NEAR(std::atan2(tipY, tipX), std::atan2(c.ty, c.tx), 1e-3);
            EXPECT_NEAR(std::hypot(tipX, tipY), l1 + l2, 1e-2);
        }
    }
}

TEST_F(SkeletonModel, OneBoneIkPointsAtTheTargetAndTheMixBlends) {
    const std::string text = R"({"bones": [{"name": "root"}, {"name": "a", "parent": "root", "rotation": 10},
        {"name": "t", "parent": "root", "x": 0, "y": 10}], "ik": [{"name": "ik", "bones": ["a"], "target": "t",
        "mix": 0.5}]})";
    Loaded rig(text, "");
    ASSERT_NE(rig.data, nullptr) << rig.error;
    SkeletonPtr sk(rig.data);
    Skeleton_UpdateWorldTransform(sk);
    // The target at (0, 10) is straight up from the bone, at 90 degrees. Half the way there from
    // the bone's own 10 is 50.
    EXPECT_NEAR(sk->bones[1].worldRotation, 10 + (90 - 10) * 0.5, 1e-3);
    sk->ikConstraints[0].mix = 1;
    Skeleton_UpdateWorldTransform(sk);
    // At full mix the target alone decides the angle, whatever the bone's own rotation is.
    EXPECT_NEAR(sk->bones[1].worldRotation, 90, 1e-3);
}

TEST_F(SkeletonModel, YDownFlipsAndInheritanceShapeTheWorldMatrix) {
    const std::string text = R"({"bones": [{"name": "root", "x": 10, "y": 10},
        {"name": "c", "parent": "root", "x": 5, "inheritRotation": 0, "rotation": 15}]})";
    Loaded rig(text, "");
    ASSERT_NE(rig.data, nullptr) << rig.error;
    SkeletonPtr sk(rig.data);
    Bone_SetYDown(1);
    sk->root->rotation = 30;
    Skeleton_UpdateWorldTransform(sk);
    const Bone& root = sk->bones[0];
    EXPECT_FLOAT_EQ(root.worldY, -10);
    // With y down the second row of the matrix changes sign: at 30 degrees m10 is -0.5 and m11
    // about -0.866.
    EXPECT_NEAR(root.m10, -std::sin(30 * M_PI / 180), 1e-6);
    EXPECT_NEAR(root.m11, -std::cos(30 * M_PI / 180), 1e-6);
    // Rotation is not inherited, position is.
    EXPECT_FLOAT_EQ(sk->bones[1].worldRotation, 15);
    // The child's offset of 5 is still turned by the root's 30 degrees, giving 10 + 4.33 = 14.33,
    // although its own angle stays at 15.
    EXPECT_NEAR(sk->bones[1].worldX, 10 + 5 * std::cos(30 * M_PI / 180), 1e-4);
    // Put back so that the next checks see the effect of flipX alone.
    Bone_SetYDown(0);
    sk->flipX = 1;
    sk->root->rotation = 0;
    Skeleton_UpdateWorldTransform(sk);
    EXPECT_FLOAT_EQ(root.worldX, -10);
    EXPECT_FLOAT_EQ(root.m00, -1);
}

TEST_F(SkeletonModel, EventsFireOncePerCrossingAndTogetherWhenTheyShareATime) {
    Loaded rig(sktest::kRig, sktest::kAtlas);
    ASSERT_NE(rig.data, nullptr) << rig.error;
    SkeletonPtr sk(rig.data);
    const Animation* walk = SkeletonData_FindAnimation(rig.data, "walk");
    struct Case {
        float lastTime, time;
        int loop;
        int fired;
    };
    const Case cases[] = {
        {-1, 0.25f, 0, 1},   // a key exactly at time fires
        {0.25f, 0.5f, 0, 0}, // a key exactly at lastTime does not fire again
        {0.5f, 0.75f, 0, 2}, // two keys at one time fire together
        {1.0f, 1.8f, 1, 1},  // looping: 1.8 wraps to 0.3, crossing 0.25 in the new loop
        {0.1f, 0.2f, 0, 0},
    };
    for (const Case& c : cases) {
        // Each case starts with an empty buffer and a count of 0, so the count afterwards is what
        // this one apply recorded.
        Event* events[8] = {};
        int32_t count = 0;
        Animation_Apply(walk, sk, c.lastTime, c.time, c.loop, events, &count, 8);
        EXPECT_EQ(count, c.fired) << c.lastTime << " -> " << c.time;
    }
    Event* events[8] = {};
    int32_t count = 0;
    Animation_Apply(walk, sk, 0.5f, 0.75f, 0, events, &count, 8);
    // Fatal, because the entries read below would be null if fewer events had fired.
    ASSERT_EQ(count, 2);
    EXPECT_EQ(events[0]->intValue, 9);
    EXPECT_EQ(events[1]->intValue, 7);
    EXPECT_EQ(events[1]->stringValue, "thud");
    // The buffer bounds what one apply may record.
    count = 0;
    // By the cases above this span crosses at least three keys, one at 0.25 and two at 0.75, so a
    // buffer of two has to cut it short.
    Animation_Apply(walk, sk, -1, 1.0f, 0, events, &count, 2);
    EXPECT_EQ(count, 2);
}

TEST_F(SkeletonModel, MixingBlendsTheOldAnimationOutOverTheMixDuration) {
    Loaded rig(sktest::kRig, sktest::kAtlas);
    ASSERT_NE(rig.data, nullptr) << rig.error;
    SkeletonPtr sk(rig.data);
    AnimationStateData* data = AnimationStateData_Create(rig.data);
    // Registered for idle to still only. The opposite direction gets no mix, which the end of the
    // test relies on.
    AnimationStateData_SetMixByName(data, "idle", "still", 0.5f);
    AnimationState* state = AnimationState_Create(data);
    const float setup = rig.data->bones[1]->rotation;
    AnimationState_SetAnimationByName(state, 0, "idle", 1);
    AnimationState_Update(state, 0.1f);
    AnimationState_Apply(state, sk);
    EXPECT_NEAR(sk->bones[1].rotation, setup + 90, 1e-4);
    AnimationState_SetAnimationByName(state, 0, "still", 1);
    // The entry being replaced hangs on the new one for as long as the mix lasts.
    ASSERT_NE(state->tracks[0]->previous, nullptr);
    struct Step {
        float delta, rotation;
        bool mixing;
    };
    // Each apply starts from the old animation's pose and mixes the new one in by mixTime / 0.5.
    const Step steps[] = {{0.2f, setup + 90 - 90 * 0.4f, true}, {0.2f, setup + 90 - 90 * 0.8f, true},
                          {0.2f, setup, false}};
    for (const Step& s : steps) {
        AnimationState_Update(state, s.delta);
        AnimationState_Apply(state, sk);
        EXPECT_NEAR(sk->bones[1].rotation, s.rotation, 1e-3);
        EXPECT_EQ(state->tracks[0]->previous != nullptr, s.mixing);
    }
    // Without a mix the change is immediate.
    AnimationState_SetAnimationByName(state, 0, "idle", 1);
    EXPECT_EQ(state->tracks[0]->previous, nullptr);
    // The state was created from the data, so it goes first.
    AnimationState_Dispose(state);
    AnimationStateData_Dispose(data);
}

TEST_F(SkeletonModel, TracksGrowToTheIndexUsedButNeverPastTheCap) {
    Loaded rig(sktest::kRig, sktest::kAtlas);
    ASSERT_NE(rig.data, nullptr) << rig.error;
    AnimationStateData* data = AnimationStateData_Create(rig.data);
    AnimationState* state = AnimationState_Create(data);
    const Animation* walk = rig.data->animations[0].get();
    ASSERT_NE(AnimationState_SetAnimation(state, 3, walk, 1), nullptr);
    // Index 3 needs four places; the ones below it that nobody set stay null.
    EXPECT_EQ(state->tracks.size(), 4u);
    EXPECT_EQ(state->tracks[0], nullptr);
    // The cap itself is the first index refused on the high side. The huge value would ask for an
    // enormous array if tracks grew before the index was checked.
    for (int32_t bad : {-1, kAnimationMaxTracks, 2000000000}) {
        EXPECT_EQ(AnimationState_SetAnimation(state, bad, walk, 1), nullptr) << bad;
        EXPECT_EQ(AnimationState_AddAnimation(state, bad, walk, 1, 0), nullptr) << bad;
    }
    EXPECT_EQ(state->tracks.size(), 4u);
    // Clearing a track that does not exist, on either side of the range, must simply do nothing.
    AnimationState_ClearTrack(state, -5);
    AnimationState_ClearTrack(state, 99);
    // A non-looping entry holds its end pose, then its track clears at the next update.
    SkeletonPtr sk(rig.data);
    AnimationState_SetAnimation(state, 1, walk, 0);
    AnimationState_Update(state, 5);
    AnimationState_Apply(state, sk);
    EXPECT_NE(state->tracks[1], nullptr);
    AnimationState_Update(state, 0.1f);
    EXPECT_EQ(state->tracks[1], nullptr);
    AnimationState_Dispose(state);
    AnimationStateData_Dispose(data);
}

TEST_F(SkeletonModel, SkinChangesReplaceOnlyWhatTheOldSkinShowed) {
    // The blue skin also names a slot that does not exist, which must not stop the data from
    // loading.
    const std::string text = R"({"bones": [{"name": "r"}], "slots": [{"name": "s", "bone": "r", "attachment": "a"},
        {"name": "t", "bone": "r", "attachment": "b"}], "skins": {
        "default": {"s": {"a": {"type": "boundingbox", "vertices": [0, 0, 1, 0, 1, 1]}}},
        "red": {"s": {"a": {"type": "boundingbox", "vertices": [0, 0, 2, 0, 2, 2]}},
                "t": {"b": {"type": "boundingbox", "vertices": [0, 0, 3, 0, 3, 3]},
                      "b ": {"type": "boundingbox", "vertices": [0, 0, 4, 0, 4, 4]}}},
        "blue": {"s": {"a": {"type": "boundingbox", "vertices": [0, 0, 5, 0, 5, 5]}},
                 "t": {"b": {"type": "boundingbox", "vertices": [0, 0, 6, 0, 6, 6]}},
                 "nowhere": {"b": {"type": "boundingbox", "vertices": [0, 0, 7, 0, 7, 7]}}}}})";
    Loaded rig(text, "");
    ASSERT_NE(rig.data, nullptr) << rig.error;
    SkeletonPtr sk(rig.data);
    const Skin* red = SkeletonData_FindSkin(rig.data, "red");
    EXPECT_EQ(sk->slots[1].attachment, nullptr);  // only the default skin is looked in at first
    ASSERT_EQ(Skeleton_SetSkinByName(sk, "red"), 1);
    EXPECT_EQ(sk->slots[0].attachment, Skin_GetAttachment(red, 0, "a"));
    EXPECT_EQ(sk->slots[1].attachment, Skin_GetAttachment(red, 1, "b"));
    // A slot showing an attachment of its own keeps it across the change.
    BoundingBoxAttachment own("own");
    Slot_SetAttachment(&sk->slots[1], &own);
    ASSERT_EQ(Skeleton_SetSkinByName(sk, "blue"), 1);
    // The change to blue replaces an attachment only where the slot still shows the one red gave
    // it. Slot t shows another, so blue's own "b" is not put there.
    EXPECT_EQ(sk->slots[1].attachment, &own);
    EXPECT_EQ(sk->slots[0].attachment->name, "a");
    // An unknown skin name returns 0 and leaves the current skin in place.
    EXPECT_EQ(Skeleton_SetSkinByName(sk, "green"), 0);
    EXPECT_EQ(sk->skin, SkeletonData_FindSkin(rig.data, "blue"));
    // A null name clears the slot and counts as success, while a name found in no skin, as below,
    // is reported as 0.
    EXPECT_EQ(Skeleton_SetAttachment(sk, "s", nullptr), 1);
    EXPECT_EQ(sk->slots[0].attachment, nullptr);
    EXPECT_EQ(Skeleton_SetAttachment(sk, "s", "zzz"), 0);
    // The attachment is a local declared after the skeleton, so it is destroyed first; the slot
    // must let go of it before that.
    Slot_SetAttachment(&sk->slots[1], nullptr);
}

TEST_F(SkeletonModel, BoundsTestPointsAndSegmentsAgainstThePolygons) {
    Loaded rig(sktest::kRig, sktest::kAtlas);
    ASSERT_NE(rig.data, nullptr) << rig.error;
    SkeletonPtr sk(rig.data);
    // The polygons are built from the bones' world transforms, so these must be up to date before
    // the bounds are.
    Skeleton_UpdateWorldTransform(sk);
    SkeletonBounds* bounds = SkeletonBounds_Create();
    SkeletonBounds_Update(bounds, sk, true);
    ASSERT_EQ(bounds->count, 1);
    EXPECT_FLOAT_EQ(bounds->minX, -10);
    EXPECT_FLOAT_EQ(bounds->maxY, 10);
    struct PointCase {
        float x, y;
        bool inside;
    };
    // The x test is strict: the left edge is outside, the right edge inside.
    const PointCase points[] = {{0, 0, true}, {-10, 0, false}, {10, 0, true}, {11, 0, false}, {0, 10.5f, false}};
    for (const PointCase& p : points) {
        EXPECT_EQ(SkeletonBounds_ContainsPoint(bounds, p.x, p.y) != nullptr, p.inside) << p.x << "," << p.y;
    }
    struct SegmentCase {
        float x1, y1, x2, y2;
        bool hits;
    };
    // Only crossing an edge counts. The second segment lies wholly inside the box and misses,
    // while the last starts inside and leaves through the top, so it hits.
    const SegmentCase segments[] = {{-20, 0, 20, 0, true}, {-5, -5, 5, 5, false}, {-20, 20, 20, 20, false},
                                    {0, 0, 0, 30, true}};
    for (const SegmentCase& s : segments) {
        EXPECT_EQ(SkeletonBounds_IntersectsSegment(bounds, s.x1, s.y1, s.x2, s.y2) != nullptr, s.hits)
            << s.x1 << "," << s.y1 << " " << s.x2 << "," << s.y2;
    }
    // A box whose corners no float holds exactly: lines crossing its upright and level edges still find them.
    Polygon square;
    // Vertices are a flat list of x, y pairs and the count is in floats, so four corners make 8. A
    // polygon filled by hand has to set both.
    square.vertices = {-10.7f, -10.7f, 10.7f, -10.7f, 10.7f, 10.7f, -10.7f, 10.7f};
    square.count = 8;
    // A segment running along the right edge at 10.7 counts as a hit, and so does the diagonal
    // through two corners; lines at 11 pass just outside.
    const SegmentCase across[] = {{-20, 0, 20, 0, true},      {0, -20, 0, 20, true},   {-20, 3.3f, 20, 3.3f, true},
                                  {-3.3f, 20, -3.3f, -20, true}, {10.7f, -20, 10.7f, 20, true}, {-20, 11, 20, 11, false},
                                  {11, -20, 11, 20, false},   {-20, -20, 20, 20, true}, {-20, 22, 20, 40, false}};
    for (const SegmentCase& s : across) {
        EXPECT_EQ(Polygon_IntersectsSegment(&square, s.x1, s.y1, s.x2, s.y2) != 0, s.hits)
            << s.x1 << "," << s.y1 << " " << s.x2 << "," << s.y2;
    }
    // ... and a level line that crosses only the upright left edge, where the formula's x lands beside it
    Polygon tall;
    tall.vertices = {-3.35297394f, -25.8178291f, 30, -25.8178291f, 30, 19.6881218f, -3.35297394f, 19.6881218f};
    tall.count = 8;
    // The line ends near x = 5.9, well short of the right edge at 30, so no second edge can make
    // up for a missed left one. The same segment is then tried from its other end, because the
    // answer must not depend on direction.
    EXPECT_NE(Polygon_IntersectsSegment(&tall, -4.41911125f, 5.63063812f, 5.91482925f, 5.63063812f), 0);
    EXPECT_NE(Polygon_IntersectsSegment(&tall, 5.91482925f, 5.63063812f, -4.41911125f, 5.63063812f), 0);
    // Hiding the box empties the bounds; the polygon's storage stays for the next update.
    Slot_SetAttachment(&sk->slots[0], nullptr);
    SkeletonBounds_Update(bounds, sk, true);
    EXPECT_EQ(bounds->count, 0);
    // An empty box is inside out, with its minimum far above its maximum, so the first real vertex
    // would replace both limits.
    EXPECT_FLOAT_EQ(bounds->minX, 2147483648.0f);
    EXPECT_FLOAT_EQ(bounds->maxX, -2147483648.0f);
    // The polygon list can be longer than the count, so readers must go by the count and not by
    // the list's size.
    EXPECT_EQ(bounds->polygons[0].vertices.size(), 8u);
    SkeletonBounds_Dispose(bounds);
}

TEST_F(SkeletonModel, PosingAllocatesNothingOnceWarm) {
    Loaded rig(sktest::kRig, sktest::kAtlas);
    ASSERT_NE(rig.data, nullptr) << rig.error;
    SkeletonPtr sk(rig.data);
    AnimationStateData* data = AnimationStateData_Create(rig.data);
    AnimationState* state = AnimationState_Create(data);
    SkeletonBounds* bounds = SkeletonBounds_Create();
    AnimationState_SetAnimationByName(state, 0, "walk", 1);
    // The order matters: time advances, the local pose is set from it, world transforms follow
    // from the local pose, and the bounds are built from those.
    auto frame = [&] {
        AnimationState_Update(state, 1.0f / 30);
        AnimationState_Apply(state, sk);
        Skeleton_UpdateWorldTransform(sk);
        SkeletonBounds_Update(bounds, sk, true);
    };
    // 60 frames are 2 seconds, more than the 1.5 of the animation, so the warm-up covers a whole
    // loop and the wrap back to its start before counting begins.
    for (int i = 0; i < 60; ++i) frame();
    const long before = g_allocations.load();
    // Another 4 seconds cross the loop's end again, so buffers that grow only at a wrap would be
    // caught as well.
    for (int i = 0; i < 120; ++i) frame();
    EXPECT_EQ(g_allocations.load() - before, 0);
    SkeletonBounds_Dispose(bounds);
    AnimationState_Dispose(state);
    AnimationStateData_Dispose(data);
}

}  // namespace
