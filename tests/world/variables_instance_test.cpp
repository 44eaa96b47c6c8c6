// Instance built-in variables through the interpreter's variable access: the registration order, the
// rounding and narrowing of each setter, the rules an assignment sets off, and the computed getters.
#include <cmath>

#include "support/test_sprites.h"
#include "variables_fixture.h"
#include "world/instance_geometry.h"
#include "world/instance_services.h"

using namespace scripttest;

namespace {

// Drives one instance's built-ins by name and checks both what is read back and the fields behind
// them. The instance is created for each test without an object or a room list, and the fixture
// deletes it itself. Most tests assign through Set and then read through Real, which shows the
// conversion of the setter; some look at the instance or world state directly for effects that a
// read would not show.
class InstanceVariables : public worldtest::VariablesTest {
protected:
    void SetUp() override {
        VariablesTest::SetUp();
        m_instance = new CInstance(0.0f, 0.0f, 100001, -1, false);
    }
    void TearDown() override {
        delete m_instance;
        VariablesTest::TearDown();
    }
    CInstance* m_instance = nullptr;
};

// A variable's id is its place in the order of registration, so adding one in the middle shifts
// those after it. The instance part ends with "layer" at 84 and the global list starts at 85. The
// numbered arguments follow "argument" at 86, which puts argument15 at 87 + 15 = 102.
TEST_F(InstanceVariables, RegistrationPutsInstanceVariablesFirstThenTheGlobalList) {
    struct Place {
        const char* name;
        int32_t id;
        bool canSet;
    } places[] = {
        {"x", 0, true},           {"id", 14, false},          {"alarm", 15, true},
        {"bbox_left", 20, false}, {"path_index", 39, false},  {"async_load", 51, false},
        {"phy_rotation", 53, true}, {"phy_col_normal_y", 80, false}, {"webgl_enabled", 83, false},
        {"layer", 84, true},      {"argument_relative", 85, false}, {"argument", 86, true},
        {"argument15", 102, true}, {"argument_count", 103, false}, {"debug_mode", 104, false},
        {"room", 109, true},      {"room_persistent", 131, true}, {"background_colour", 134, true},
        {"view_surface_id", 168, true}, {"mouse_x", 169, false}, {"fps", 184, false},
        {"application_surface", 201, false},
    };
    for (const Place& p : places) {
        EXPECT_EQ(Variable_BuiltIn_Find(p.name), p.id) << p.name;
        EXPECT_EQ(g_Script.variables.builtins[p.id].canSet, p.canSet ? 1 : 0) << p.name;
    }
    EXPECT_EQ(g_Script.variables.builtinCount, 202);  // 85 + 117; no platform services installed
}

// The conversion belongs to the field. sprite_index cuts 2.9 to 2, while path_endaction and
// timeline_index round 3.5 to 4 and 1.5 to 2. Path positions are held within 0 to 1, and
// directions wrap, so 720 gives 0 and -90 gives 270. For flags, solid takes -1 as on but
// timeline_loop takes it as off. Float fields lose precision, so 0.1 reads back as 0.1f and 1e-50
// as 0.
TEST_F(InstanceVariables, SettersRoundNarrowOrClampAsTheirFieldWants) {
    cltest::PutSprite(2, 1);
    struct Case {
        const char* name;
        double assigned, read;
    } cases[] = {
        {"solid", -1, 1},          {"solid", 0.4, 0},         {"visible", 0.6, 1},
        {"persistent", 0.5, 0},    {"timeline_running", 0.5, 0}, {"timeline_running", 1.5, 1},
        {"timeline_loop", -1, 0},  {"sprite_index", 2.9, 2},  {"path_position", 1.7, 1},
        {"path_position", -0.2, 0}, {"path_positionprevious", 2, 1}, {"image_blend", 2.5, 2},
        {"path_endaction", 3.5, 4}, {"timeline_index", 1.5, 2}, {"mask_index", 0.5, 0},
        {"x", 0.1, 0.1f},          {"ystart", 1e-50, 0},      {"image_index", 7.25, 7.25},
        {"direction", 720, 0},     {"direction", -90, 270},   {"friction", 1.0 / 3, 1.0f / 3},
        {"gravity_direction", 90, 90}, {"path_speed", 2.5, 2.5}, {"timeline_speed", 0.5, 0.5},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(Set(m_instance, c.name, c.assigned)) << c.name;
        EXPECT_EQ(Real(m_instance, c.name), c.read) << c.name << " = " << c.assigned;
    }
}

// Either pair of motion fields updates the other: hspeed 3 and vspeed -4 give speed 5.
TEST_F(InstanceVariables, MotionAssignmentsKeepTheOtherMotionFieldsInStep) {
    ASSERT_TRUE(Set(m_instance, "hspeed", 3));
    ASSERT_TRUE(Set(m_instance, "vspeed", -4));
    EXPECT_EQ(Real(m_instance, "speed"), 5);
    // The vertical speed is negated because y grows downwards, giving about 53.13 degrees. The
    // divisor is pi at float precision, which the exact comparison depends on.
    EXPECT_EQ(Real(m_instance, "direction"), static_cast<float>(std::atan2(4.0, 3.0) * 180 / 3.1415927410125732));
    ASSERT_TRUE(Set(m_instance, "speed", 2));
    ASSERT_TRUE(Set(m_instance, "direction", 90));
    // Straight up has to give exactly 0 here, not the tiny remainder a cosine of 90 degrees
    // usually leaves.
    EXPECT_EQ(Real(m_instance, "hspeed"), 0);
    EXPECT_EQ(Real(m_instance, "vspeed"), -2);
    // Cleared by hand, so the checks below show which assignment marks the box: writing the same x
    // does not, a new y does.
    m_instance->boxDirty = false;
    ASSERT_TRUE(Set(m_instance, "x", 0));  // unchanged
    EXPECT_FALSE(m_instance->boxDirty);
    ASSERT_TRUE(Set(m_instance, "y", 5));
    EXPECT_TRUE(m_instance->boxDirty);
    EXPECT_EQ(Real(m_instance, "x"), 0);
}

// Valid indices are 0 to 11. Both 12 and -1 fall back to alarm 0, as does a read without an index,
// and an alarm that was not set reads -1.
TEST_F(InstanceVariables, AlarmIndicesOutsideTheTwelveSelectAlarmZero) {
    ASSERT_TRUE(Set(m_instance, "alarm", 5, 12));
    EXPECT_EQ(Instance_GetAlarm(m_instance, 0), 5);
    ASSERT_TRUE(Set(m_instance, "alarm", 6, -1));
    EXPECT_EQ(Instance_GetAlarm(m_instance, 0), 6);
    ASSERT_TRUE(Set(m_instance, "alarm", 2.5, 11));
    EXPECT_EQ(Instance_GetAlarm(m_instance, 11), 2);
    EXPECT_EQ(Real(m_instance, "alarm"), 6);
    EXPECT_EQ(Real(m_instance, "alarm", 11), 2);
    EXPECT_EQ(Real(m_instance, "alarm", 3), -1);
}

// A negative value sets the image speed to 1 and leaves the image index alone; 3 stops the
// animation on image 3. The getter works the other way round, giving -1 while the image speed is
// not zero and the index once it is.
TEST_F(InstanceVariables, ImageSingleFreezesOrAnimates) {
    m_instance->i_imagespeed = 0;
    m_instance->i_imageindex = 2;
    ASSERT_TRUE(Set(m_instance, "image_single", -1));
    EXPECT_EQ(m_instance->i_imagespeed, 1);
    EXPECT_EQ(m_instance->i_imageindex, 2);
    EXPECT_EQ(Real(m_instance, "image_single"), -1);
    ASSERT_TRUE(Set(m_instance, "image_single", 3));
    EXPECT_EQ(m_instance->i_imagespeed, 0);
    EXPECT_EQ(Real(m_instance, "image_single"), 3);
}

TEST_F(InstanceVariables, DepthChangesQueueTheInstanceOnce) {
    m_instance->i_depth = 10;
    // A float near 10 cannot hold a difference this small, so the setter sees no change and queues
    // nothing.
    ASSERT_TRUE(Set(m_instance, "depth", 10.000000001));  // the same after narrowing
    EXPECT_EQ(g_World.room.depthChangeList.count, 0);
    // The new depth is readable at once; the queue only notes that the instance has moved, so two
    // changes still make one entry.
    ASSERT_TRUE(Set(m_instance, "depth", -5));
    ASSERT_TRUE(Set(m_instance, "depth", 7));
    EXPECT_EQ(g_World.room.depthChangeList.count, 1);
    EXPECT_EQ(g_World.room.depthChangeList.items[0], m_instance);
    EXPECT_EQ(Real(m_instance, "depth"), 7);
}

// Sizes and offsets are multiplied by the signed scale: width 32 at -2 gives -64 and origin 4
// gives -8, while the vertical scale of 1 leaves 16 and 8. Without a sprite they all read 0.
TEST_F(InstanceVariables, SpriteMeasuresFollowTheScale) {
    CSprite* sprite = cltest::PutSprite(1, 3);
    sprite->width = 32;
    sprite->height = 16;
    sprite->originX = 4;
    sprite->originY = 8;
    sprite->bboxRight = 31;
    sprite->bboxBottom = 15;
    ASSERT_TRUE(Set(m_instance, "sprite_index", 1));
    ASSERT_TRUE(Set(m_instance, "image_xscale", -2));
    EXPECT_EQ(Real(m_instance, "sprite_width"), -64);
    EXPECT_EQ(Real(m_instance, "sprite_height"), 16);
    EXPECT_EQ(Real(m_instance, "sprite_xoffset"), -8);
    EXPECT_EQ(Real(m_instance, "sprite_yoffset"), 8);
    EXPECT_EQ(Real(m_instance, "image_number"), 3);
    ASSERT_TRUE(Set(m_instance, "sprite_index", -1));
    for (const char* name : {"sprite_width", "sprite_height", "sprite_xoffset", "sprite_yoffset", "image_number"})
        EXPECT_EQ(Real(m_instance, name), 0) << name;
}

// With no sprite the box shrinks to the instance's position, with the fraction cut towards zero:
// 10.7 gives 10 and -3.2 gives -3. The second move shows that an already computed box is not
// reused.
TEST_F(InstanceVariables, BoxSidesAreRecomputedAfterAMove) {
    ASSERT_TRUE(Set(m_instance, "x", 10.7));
    ASSERT_TRUE(Set(m_instance, "y", -3.2));
    EXPECT_EQ(Real(m_instance, "bbox_left"), 10);
    EXPECT_EQ(Real(m_instance, "bbox_bottom"), -3);
    ASSERT_TRUE(Set(m_instance, "x", 40));
    EXPECT_EQ(Real(m_instance, "bbox_left"), 40);
    EXPECT_EQ(Real(m_instance, "bbox_right"), 40);
}

// The assignment counts as successful even though no layer has this id; the miss shows only in the
// -1 read back.
TEST_F(InstanceVariables, LayerWithoutSuchALayerLeavesTheInstanceOnNone) {
    ASSERT_TRUE(Set(m_instance, "layer", 12345));
    EXPECT_EQ(Real(m_instance, "layer"), -1);
    EXPECT_FALSE(m_instance->onLayer);
}

TEST_F(InstanceVariables, FailedAccessesAreReportedAsFailures) {
    // Read-only names, non-numbers, physics without a body and globals-only access without an instance.
    EXPECT_FALSE(Set(m_instance, "id", 5));
    EXPECT_FALSE(Set(m_instance, "bbox_left", 5));
    // A text is not converted even when it spells a number, and x keeps its old value.
    EXPECT_FALSE(Set(m_instance, "x", String("12")));
    EXPECT_EQ(m_instance->i_x, 0);
    EXPECT_FALSE(Set(m_instance, "phy_rotation", 5));
    RValue mass = Get(m_instance, "phy_mass");
    EXPECT_EQ(RValue_Kind(&mass), VALUE_UNSET);
    EXPECT_FALSE(Set(nullptr, "x", 5));
    RValue x = Get(nullptr, "x");
    EXPECT_EQ(RValue_Kind(&x), VALUE_UNSET);
    // Instance-free values read without an instance.
    EXPECT_EQ(Real(nullptr, "async_load"), -1);
    EXPECT_EQ(Real(nullptr, "webgl_enabled"), 1);
}

}  // namespace
