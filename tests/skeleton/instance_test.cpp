// An instance's skeleton: frame counting, flips, animation and skin control, bone maps, sprite
// attachments, copying, and its collision tests by bounding polygon.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>
#include <string>

#include "audio/slots.h"
#include "data/ds_map.h"
#include "data/ds_pool.h"
#include "data/ds_services.h"
#include "script/instance.h"
#include "script/value_convert.h"
#include "skeleton/skeleton_instance.h"
#include "skeleton/skeleton_sprite.h"
#include "skeleton/slots.h"
#include "skeleton_fixture.h"
#include "support/test_support.h"

namespace {

// A box of 20 x 20 around the root, a one-second animation that turns the root's child by 90 degrees.
const char* kBoxRig = R"({"bones": [{"name": "root"}, {"name": "arm", "parent": "root", "x": 10, "length": 5}],
 "slots": [{"name": "body", "bone": "root", "attachment": "hit"}, {"name": "hand", "bone": "arm"}],
 "skins": {"default": {"body": {"hit": {"type": "boundingbox", "vertices": [-10, -10, 10, -10, 10, 10, -10, 10]}},
                       "hand": {"square": {"width": 4, "height": 4}}}},
 "animations": {"turn": {"bones": {"arm": {"rotate": [{"time": 0, "angle": 0}, {"time": 1, "angle": 90}]}}},
                "other": {"bones": {"arm": {"rotate": [{"time": 0, "angle": 45}, {"time": 2, "angle": 45}]}}}}})";

class SkeletonInstanceTest : public ::testing::Test {
protected:
    void SetUp() override {
        sprite.atlas = Atlas_Create(sktest::kAtlas, static_cast<int32_t>(std::strlen(sktest::kAtlas)), "", 0);
        sprite.reader = SkeletonJson_Create(sprite.atlas);
        sprite.data = SkeletonJson_ReadSkeletonData(sprite.reader, kBoxRig, std::strlen(kBoxRig));
        ASSERT_TRUE(sprite.IsValid()) << sprite.reader->error;
        g_AudioSlots.roomSpeed = [] { return int32_t{30}; };
        Bone_SetYDown(1);
    }
    void TearDown() override {
        g_SkeletonSlots = SkeletonSlots{};
        g_AudioSlots = AudioSlots{};
        Bone_SetYDown(0);
        Ds_FreeAll();
    }
    CSkeletonSprite sprite;
};

TEST_F(SkeletonInstanceTest, FramesAdvanceTheAnimationForwardWithinOneLoop) {
    CSkeletonInstance s(&sprite);
    ASSERT_EQ(s.LoopFrames(), 30);
    const Bone& arm = s.skeleton->bones[1];
    struct Step {
        int32_t frame;
        float rotation;
    };
    // 0 -> 15 plays 0.5 s; 15 -> 14 wraps forward by 29 frames.
    const Step steps[] = {{0, 0}, {15, 45}, {15, 45}, {14, 42}, {29, 87}};
    for (const Step& st : steps) {
        s.Pose(st.frame, 100, 50, 1, 1, 0, nullptr);
        EXPECT_NEAR(std::remainder(arm.rotation - st.rotation, 360.0f), 0, 1e-2) << "frame " << st.frame;
    }
    EXPECT_FLOAT_EQ(s.skeleton->x, 100);
    // A negative xscale flips the skeleton and keeps the root's scale positive.
    s.Pose(31, 100, 50, -2, 1, 30, nullptr);
    EXPECT_EQ(s.skeleton->flipX, 1);
    EXPECT_FLOAT_EQ(s.skeleton->root->scaleX, 2);
    EXPECT_FLOAT_EQ(s.skeleton->root->rotation, 30);
    // A missing animation name changes nothing; skeleton_animation_set's null means the first one.
    s.SetAnimation("nope");
    EXPECT_STREQ(s.GetTrackAnimationName(0), "turn");
    EXPECT_EQ(s.lastFrame, 31);
    s.SetAnimation("other");
    EXPECT_EQ(s.lastFrame, 0);
    EXPECT_FLOAT_EQ(s.GetCurrentAnimationDuration(), 2);
    s.SetAnimationOnTrack("turn", 2);
    EXPECT_STREQ(s.GetTrackAnimationName(2), "turn");
    EXPECT_STREQ(s.GetTrackAnimationName(7), "");
    EXPECT_STREQ(s.GetTrackAnimationName(-1), "");
    s.SetAnimationOnTrack("turn", -3);
    s.SetAnimationOnTrack("turn", 1 << 30);
    EXPECT_LE(s.state->tracks.size(), 3u);
    EXPECT_FLOAT_EQ(s.GetAnimationDuration("turn"), 1);
    EXPECT_FLOAT_EQ(s.GetAnimationDuration(nullptr), 0);
}

TEST_F(SkeletonInstanceTest, AnEmptyAnimationStillPlacesTheSkeleton) {
    const char* rig = R"({"bones": [{"name": "root"}], "animations": {"none": {}}})";
    CSkeletonSprite flat;
    flat.atlas = Atlas_Create("", 0, "", 0);
    flat.reader = SkeletonJson_Create(flat.atlas);
    flat.data = SkeletonJson_ReadSkeletonData(flat.reader, rig, std::strlen(rig));
    ASSERT_TRUE(flat.IsValid());
    CSkeletonInstance s(&flat);
    EXPECT_EQ(s.LoopFrames(), 0);
    s.Pose(5, 7, 8, 1, 1, 0, nullptr);
    s.PoseAtTime(3, 9, 8, 1, 1, 0);
    EXPECT_FLOAT_EQ(s.skeleton->x, 9);
}

TEST_F(SkeletonInstanceTest, BoneMapsReadAndWriteThroughDsMaps) {
    CSkeletonInstance s(&sprite);
    s.Pose(0, 0, 0, 1, 1, 0, nullptr);
    const int32_t map = DsMap_Create();
    auto real = [&](const char* key) {
        RValue k;
        RValue_SetUndefined(&k);
        RValue_MakeString(&k, key);
        const SDsMapEntry* e = DsMap_FromIndex(map)->Find(&k);
        RValue_Free(&k);
        return e ? RValue_ToReal(&e->value) : NAN;
    };
    ASSERT_TRUE(s.GetBoneData("root", map));
    EXPECT_TRUE(std::isnan(real("parent")));  // the root has no parent key
    DsMap_Clear(map);
    ASSERT_TRUE(s.GetBoneState("arm", map));
    EXPECT_DOUBLE_EQ(real("worldX"), 10);
    EXPECT_FALSE(s.GetBoneState("nope", map));
    EXPECT_FALSE(s.GetBoneState("arm", -1));
    EXPECT_FALSE(s.GetBoneState("arm", 999999));
    EXPECT_FALSE(s.SetBoneData("arm", map + 1000));
    DsMap_Clear(map);
    DsMap_AddReal(map, "angle", 30);
    ASSERT_TRUE(s.SetBoneState("arm", map));
    EXPECT_FLOAT_EQ(s.skeleton->bones[1].rotation, 30);
    DsMap_AddReal(map, "x", 4);
    ASSERT_TRUE(s.SetBoneData("arm", map));
    EXPECT_FLOAT_EQ(sprite.data->bones[1]->x, 4);  // shared: every instance of the sprite sees it
}

TEST_F(SkeletonInstanceTest, SpriteAttachmentsShowOnlyOnceASlotNamesThem) {
    CSkeletonInstance s(&sprite);
    s.AddSpriteAttachment("badge", "spr_badge", 0, 6, 4, 0, 0, 1, 1, 1, 2, 1, 1, 0);
    ASSERT_EQ(s.spriteAttachments.size(), 1u);
    EXPECT_STREQ(s.GetAttachmentName("hand"), "");
    s.SetAttachment("hand", "badge");
    EXPECT_STREQ(s.GetAttachmentName("hand"), "badge");
    s.SetAttachment("hand", "square");  // skins are searched before the sprite attachments
    EXPECT_EQ(s.skeleton->slots[1].attachment->type, kAttachmentRegion);
    EXPECT_NE(s.skeleton->slots[1].attachment, s.spriteAttachments[0]);
    s.SetAttachment("hand", nullptr);
    EXPECT_STREQ(s.GetAttachmentName("hand"), "");
    s.SetAttachment("hand", "badge");
    s.collisionDraw = true;
    // A copy has its own attachments, the same shown names and the same pose.
    CSkeletonInstance copy;
    s.Pose(12, 5, 6, 1, 1, 0, nullptr);
    copy.CopyFrom(&s);
    EXPECT_TRUE(copy.collisionDraw);
    ASSERT_EQ(copy.spriteAttachments.size(), 1u);
    EXPECT_NE(copy.spriteAttachments[0], s.spriteAttachments[0]);
    EXPECT_STREQ(copy.GetAttachmentName("hand"), "badge");
    EXPECT_EQ(copy.lastFrame, 12);
    EXPECT_FLOAT_EQ(copy.skeleton->x, 5);
}

TEST_F(SkeletonInstanceTest, CollisionsUseTheBoundingPolygons) {
    CSkeletonInstance s(&sprite);
    InstanceBox box{};
    // Nothing posed yet: no polygons, no box of its own.
    EXPECT_FALSE(s.GetBoundingBox(box, 0, 100, 100, 1, 1, 0));
    s.Pose(0, 100, 100, 1, 1, 0, nullptr);
    ASSERT_TRUE(s.GetBoundingBox(box, 0, 100, 100, 1, 1, 0));
    EXPECT_EQ(box.left, 90);
    EXPECT_EQ(box.bottom, 110);
    EXPECT_TRUE(s.CollidePoint(0, 100, 100, 1, 1, 0, 100, 100));
    EXPECT_FALSE(s.CollidePoint(0, 100, 100, 1, 1, 0, 111, 100));
    EXPECT_TRUE(s.CollideLine(0, 100, 100, 1, 1, 0, 80, 100, 120, 100));
    EXPECT_FALSE(s.CollideLine(0, 100, 100, 1, 1, 0, 95, 95, 105, 105));
    struct RectCase {
        InstanceBox rect;
        bool hits;
    };
    const RectCase rects[] = {
        {{95, 95, 105, 105}, false},  // wholly inside, crossing no edge
        {{85, 95, 95, 105}, true},    // across the left edge
        {{50, 50, 60, 60}, false},
    };
    for (const RectCase& r : rects) {
        EXPECT_EQ(s.CollideRectangle(0, 100, 100, 1, 1, 0, r.rect), r.hits) << r.rect.left << "," << r.rect.top;
    }
    struct EllipseCase {
        InstanceBox rect;
        float xscale;
        bool hits;
    };
    // The box's polygon holds the pixels 91..110 of each row (its left edge at 90 is outside).
    const EllipseCase ellipses[] = {
        {{100, 100, 100, 100}, 1, false},  // one pixel: zero radii hold no pixel, not even the centre
        {{100, 80, 100, 120}, 1, false},   // one pixel wide: a zero radius
        {{100, 100, 101, 100}, 1, false},  // two pixels wide: still a zero radius
        {{90, 80, 91, 120}, 1, false},
        {{99, 80, 101, 120}, 1, true},     // three pixels wide: radius 1 about column 100
        {{82, 95, 91, 105}, 1, false},    // odd width: centre 86, radius 4, so column 91 lies outside
        {{82, 95, 92, 105}, 1, true},     // even width: centre 87, radius 5, column 91 inside
        {{150, 150, 160, 160}, 1, false},
        {{85, 85, 95, 95}, 2, true},
    };
    for (const EllipseCase& e : ellipses) {
        EXPECT_EQ(s.CollideEllipse(0, 100, 100, e.xscale, 1, 0, e.rect), e.hits) << e.rect.left << "," << e.rect.top;
    }
    // Against another skeleton: crossing edges collide, containment does not.
    CSkeletonInstance other(&sprite);
    EXPECT_TRUE(s.CollideSkeleton(0, 100, 100, 1, 1, 0, &other, 0, 115, 100, 1, 1, 0));
    EXPECT_FALSE(s.CollideSkeleton(0, 100, 100, 1, 1, 0, &other, 0, 100, 100, 0.2f, 0.2f, 0));
    EXPECT_FALSE(s.CollideSkeleton(0, 100, 100, 1, 1, 0, &other, 0, 300, 100, 1, 1, 0));
    // Against a sprite mask: a 4 x 4 sprite whose only solid pixel is its top-left one.
    uint8_t mask[16] = {1};
    SkeletonMaskView view{4, 4, 0, 0, mask, sizeof mask};
    EXPECT_TRUE(s.CollideSpriteMask(0, 100, 100, 1, 1, 0, view, InstanceBox{105, 105, 108, 108}, 0, 105, 105, 1, 1, 0));
    EXPECT_FALSE(s.CollideSpriteMask(0, 100, 100, 1, 1, 0, view, InstanceBox{111, 105, 114, 108}, 0, 111, 105, 1, 1, 0));
    mask[0] = 0;
    mask[15] = 1;  // only the far corner, at (111, 111): beyond the skeleton's box
    EXPECT_FALSE(s.CollideSpriteMask(0, 100, 100, 1, 1, 0, view, InstanceBox{108, 108, 111, 111}, 0, 108, 108, 1, 1, 0));
    EXPECT_FALSE(s.CollideSpriteMask(0, 100, 100, 1, 1, 0, view, InstanceBox{105, 105, 108, 108}, 0, 105, 105, 0, 1, 0));
}

// The first pose computes the world and the bounds even when its values match the setup pose (frame 0,
// the root at 0, 0, unscaled and unturned): a skeleton at the room's corner collides from its first test.
TEST_F(SkeletonInstanceTest, TheFirstPoseAtTheSetupPlaceStillComputesTheBounds) {
    CSkeletonInstance s(&sprite);
    EXPECT_TRUE(s.CollidePoint(0, 0, 0, 1, 1, 0, 5, 5));
    EXPECT_FALSE(s.CollidePoint(0, 0, 0, 1, 1, 0, 15, 5));
    InstanceBox box{};
    ASSERT_TRUE(s.GetBoundingBox(box, 0, 0, 0, 1, 1, 0));
    EXPECT_EQ(box.left, -9);  // -10 + 0.5 truncated toward zero
    EXPECT_EQ(box.right, 10);
}

TEST_F(SkeletonInstanceTest, DataFileTextsAreUnscrambledWithTheBuildersScheme) {
    const std::string json = R"({"bones": [{"name": "root"}], "skins": {"default": {}}})";
    // The builder's scrambling, run through the reference tool.
    int status = -1;
    const std::string hex = cltest::RunPython(
        "import sys; sys.path.insert(0, sys.argv[1]); import datafile; "
        "print(datafile.skeleton_scramble(sys.argv[2].encode()).hex() + ' ' + datafile.skeleton_scramble(b'').hex())",
        {CL_TOOLS_DIR, json}, &status);
    ASSERT_EQ(status, 0) << hex;
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i + 1 < hex.size() && hex[i] != ' '; i += 2) {
        bytes.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    }
    ASSERT_EQ(bytes.size(), json.size());
    EXPECT_NE(std::string(bytes.begin(), bytes.end()), json);
    CSkeletonSprite fromFile(bytes.data(), static_cast<uint32_t>(bytes.size()), 0, 0, 16, 16);
    ASSERT_NE(fromFile.data, nullptr) << fromFile.reader->error;
    EXPECT_EQ(fromFile.data->bones[0]->name, "root");
    ASSERT_NE(fromFile.data->defaultSkin, nullptr);
}

}  // namespace
