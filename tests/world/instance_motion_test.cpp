// Instance geometry and motion: speed/direction and the motion vector with their snapping and float
// storage, friction and gravity, the setters that mark an instance moved, and bounding boxes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "assets/assets_state.h"
#include "script/variables_fixtures.h"
#include "support/capture_console.h"
#include "support/test_sprites.h"
#include "world/instance_geometry.h"
#include "world/instance_services.h"

using namespace scripttest;

namespace {

// Checks how an instance's geometry and motion fields depend on each other. Speed with direction
// and hspeed with vspeed describe the same motion, so a setter on one pair must bring the other
// along, while a raw write to a field leaves the rest stale. The tests rely on that: they write
// fields raw to build a state, call one function and compare what it derived. Moving, scaling or
// turning the instance sets boxDirty; Instance_GetBoundingBox then recomputes the box from
// position, sprite or mask, scale and angle, and clears the flag.
class InstanceMotion : public ScriptStateTest {
protected:
    // Tests write to g_World and put sprites into the global asset state, so both are reset here,
    // while the base fixture is still up.
    void TearDown() override {
        World_ResetState();
        Assets_ResetState();
        ScriptStateTest::TearDown();
    }
    // GoogleTest builds a new fixture for each test, so no motion carries over between tests. The
    // dump test expects the id 100001 in its first line.
    CInstance m_instance{0.0f, 0.0f, 100001, -1, false};
};

// Speed is the vector's length and direction its angle in degrees, counted counter-clockwise with
// the y axis turned over. For (3, -4) that is atan2(4, 3), about 53.13 degrees, at speed 5; (1, 1)
// points down and right, giving 360 - 45 = 315.
TEST_F(InstanceMotion, DirectionAndSpeedFollowTheVector) {
    struct Case {
        float hspeed, vspeed, direction, speed;
    } cases[] = {
        {3, -4, static_cast<float>(std::atan2(4.0, 3.0) * 180.0 / 3.1415927410125732), 5},  // not snapped
        {0, 0, 0, 0},
        {0, 5, 270, 5},  // y grows downwards
        {0, -5, 90, 5},
        {-1, 0, 180, 1},
        {1, 1, 315, static_cast<float>(std::sqrt(2.0))},
        {1, -0.000001f, 0, 1},          // 0.0000573 degrees snaps to 0
        {3.00005f, 0, 0, 3},            // the speed snaps to the whole number
        {-0.00001f, 0.00001f, 225, 0},  // both snap
    };
    for (const Case& c : cases) {
        // Written raw because Instance_SetHspeed would already derive speed and direction, and the
        // call under test would have nothing left to do.
        m_instance.i_hspeed = c.hspeed;
        m_instance.i_vspeed = c.vspeed;
        // Cleared in each round so that the check below sees the flag set by this call, not one
        // left from the round before.
        m_instance.boxDirty = false;
        Instance_SetMotionFromVector(&m_instance);
        EXPECT_EQ(m_instance.i_direction, c.direction) << c.hspeed << "," << c.vspeed;
        EXPECT_EQ(m_instance.i_speed, c.speed) << c.hspeed << "," << c.vspeed;
        EXPECT_TRUE(m_instance.boxDirty);
    }
}

// The inverse of the test above: hspeed is speed times the cosine and vspeed is minus speed times
// the sine, so 5 at 270 degrees gives vspeed 5, downwards. A negative speed is kept and moves
// against the direction, as -2 at 0 degrees gives hspeed -2.
TEST_F(InstanceMotion, VectorFollowsSpeedAndDirection) {
    struct Case {
        float speed, direction, hspeed, vspeed;
    } cases[] = {
        {2, 90, 0, -2},  // 2·cos(π/2) is -8.7e-08 in floats and snaps to 0
        {3, 180, -3, 0},
        {5, 270, 0, 5},
        {1, 45, 0.70710677f, -0.70710677f},
        {10, 30, 8.660254f, -5},  // -4.9999998 snaps to -5
        {-2, 0, -2, 0},
    };
    for (const Case& c : cases) {
        m_instance.i_speed = c.speed;
        m_instance.i_direction = c.direction;
        Instance_SetVectorFromMotion(&m_instance);
        // Exact comparison works because near-whole results snap. A result of -0.0 would pass as
        // well, since it compares equal to 0.
        EXPECT_EQ(m_instance.i_hspeed, c.hspeed) << c.speed << "@" << c.direction;
        EXPECT_EQ(m_instance.i_vspeed, c.vspeed) << c.speed << "@" << c.direction;
    }
}

// The range is 0 up to but not including 360, so 360 itself becomes 0 and -720.5 becomes -720.5 +
// 1080 = 359.5.
TEST_F(InstanceMotion, DirectionIsNormalisedIntoItsRange) {
    struct Case {
        float set, direction;
    } cases[] = {{720, 0}, {-90, 270}, {360, 0}, {450, 90}, {-360, 0}, {-720.5f, 359.5f}, {359.5f, 359.5f}};
    for (const Case& c : cases) {
        Instance_SetDirection(&m_instance, c.set);
        EXPECT_EQ(m_instance.i_direction, c.direction) << c.set;
    }
    // Huge values end in range at once instead of stepping 360 at a time.
    for (float huge : {1e30f, -1e30f, 3.0e38f}) {
        // Near 1e30 neighbouring floats lie far more than 360 apart, so subtracting 360 gives the
        // same float back and a stepping loop would not end. Just the range is checked, not a
        // particular angle.
        Instance_SetDirection(&m_instance, huge);
        EXPECT_GE(m_instance.i_direction, 0.0f) << huge;
        EXPECT_LT(m_instance.i_direction, 360.0f) << huge;
    }
    // The raw speed does not touch the vector; the next call derives it. -90 becomes 270 and speed
    // 4 gives the vector (0, 4), which is also the state the refused infinities below must leave
    // alone.
    m_instance.i_speed = 4;
    Instance_SetDirection(&m_instance, -90);
    EXPECT_EQ(m_instance.i_hspeed, 0.0f);
    EXPECT_EQ(m_instance.i_vspeed, 4.0f);
    // An infinite direction is refused: direction and motion vector stay as they were.
    for (float bad : {std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity()}) {
        Instance_SetDirection(&m_instance, bad);
        EXPECT_EQ(m_instance.i_direction, 270.0f) << bad;
        EXPECT_EQ(m_instance.i_vspeed, 4.0f) << bad;
    }
}

// A NaN direction is kept and turns the motion vector into NaN; adding motion along a NaN or infinite
// direction does the same. The box of a NaN position is the lowest integer, not a wrapped value.
TEST_F(InstanceMotion, ANaNDirectionGivesANaNMotion) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* name;
        // A lambda without captures converts to a plain function pointer, so each case can wrap
        // its call and fix the extra speed argument.
        void (*apply)(CInstance*, float);
        float value;
        // True where the direction alone is replaced and the stored speed survives. Adding motion
        // recomputes the speed from the summed vector, so a NaN component makes the speed NaN too.
        bool keepsSpeed;
    } cases[] = {
        {"set NaN", [](CInstance* i, float d) { Instance_SetDirection(i, d); }, nan, true},
        {"add along NaN", [](CInstance* i, float d) { Instance_AddMotion(i, d, 1.0f); }, nan, false},
        {"add along infinity", [](CInstance* i, float d) { Instance_AddMotion(i, d, 1.0f); }, inf, false},
        {"add along -infinity", [](CInstance* i, float d) { Instance_AddMotion(i, d, 1.0f); }, -inf, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from the 3-4-5 vector, so a kept speed shows up as exactly 5.
        Instance_SetHspeed(&m_instance, 3.0f);
        Instance_SetVspeed(&m_instance, -4.0f);
        ASSERT_EQ(m_instance.i_speed, 5.0f);
        c.apply(&m_instance, c.value);
        EXPECT_TRUE(std::isnan(m_instance.i_direction));
        EXPECT_TRUE(std::isnan(m_instance.i_hspeed));
        EXPECT_TRUE(std::isnan(m_instance.i_vspeed));
        if (c.keepsSpeed) {
            EXPECT_EQ(m_instance.i_speed, 5.0f) << "setting the direction keeps the speed";
        } else {
            EXPECT_TRUE(std::isnan(m_instance.i_speed));
        }
        // Back to numbers from a plain vector.
        Instance_SetHspeed(&m_instance, 0.0f);
        // Both components have to be replaced: after the first call vspeed is still NaN, and a
        // speed or direction derived from it would be NaN as well.
        Instance_SetVspeed(&m_instance, 0.0f);
        EXPECT_EQ(m_instance.i_direction, 0.0f);
        EXPECT_EQ(m_instance.i_speed, 0.0f);
    }
}

TEST_F(InstanceMotion, MotionIsStoredInSinglePrecision) {
    Instance_SetHspeed(&m_instance, 0.1f);
    EXPECT_EQ(m_instance.i_hspeed, 0.1f);
    EXPECT_EQ(m_instance.i_speed, 0.1f);
    // The direction is still 0 from the hspeed set above, so the whole speed lands in hspeed and
    // both fields must hold the same rounded float.
    Instance_SetSpeed(&m_instance, 1.0f / 3.0f);
    EXPECT_EQ(m_instance.i_speed, static_cast<float>(1.0 / 3.0));
    EXPECT_EQ(m_instance.i_hspeed, static_cast<float>(1.0 / 3.0));
    // 90 degrees is up, so the 0.1 is taken from a vspeed of 0 and arrives as -0.1f without
    // further rounding.
    Instance_AddMotion(&m_instance, 90, 0.1f);
    EXPECT_EQ(m_instance.i_vspeed, -0.1f);
}

// Friction pulls the speed towards 0 from either side: -2 with 0.5 becomes -1.5. Where it exceeds
// the speed the result is 0, so 0.3 with 0.5 does not turn into -0.2. A negative friction speeds
// up, 2 to 2.5.
TEST_F(InstanceMotion, FrictionSlowsAndStopsButNeverReverses) {
    struct Case {
        float speed, friction, after;
    } cases[] = {{0.3f, 0.5f, 0}, {-0.3f, 0.5f, 0}, {2, 0.5f, 1.5f}, {-2, 0.5f, -1.5f}, {2, -0.5f, 2.5f}, {0, 0.5f, 0}};
    for (const Case& c : cases) {
        m_instance.i_direction = 0;
        m_instance.i_speed = c.speed;
        // At direction 0 hspeed equals speed, so this raw write keeps the two views of the motion
        // in agreement before the step.
        m_instance.i_hspeed = c.speed;
        m_instance.i_friction = c.friction;
        Instance_ApplyFrictionAndGravity(&m_instance);
        EXPECT_EQ(m_instance.i_speed, c.after) << c.speed << " - " << c.friction;
        EXPECT_EQ(m_instance.i_hspeed, c.after) << c.speed << " - " << c.friction;
    }
}

TEST_F(InstanceMotion, GravityAddsMotionEachStep) {
    m_instance.i_gravity = 0.5f;  // direction 270 by default: downwards
    Instance_ApplyFrictionAndGravity(&m_instance);
    EXPECT_EQ(m_instance.i_vspeed, 0.5f);
    EXPECT_EQ(m_instance.i_direction, 270.0f);
    EXPECT_EQ(m_instance.i_speed, 0.5f);
    m_instance.i_friction = 0.25f;  // friction first, then gravity
    // The speed goes 0.5 - 0.25 + 0.5 = 0.75, all of it downwards.
    Instance_ApplyFrictionAndGravity(&m_instance);
    EXPECT_EQ(m_instance.i_vspeed, 0.75f);
    m_instance.i_friction = 0;
    m_instance.i_gravitydir = 0;
    Instance_ApplyFrictionAndGravity(&m_instance);
    EXPECT_NEAR(m_instance.i_hspeed, 0.5f, 1e-6);  // plus what cos(270°) in floats left over
    EXPECT_EQ(m_instance.i_vspeed, 0.75f);
}

// Each entry of the first table writes a field's current value back, which must leave the box
// valid; each entry of the second makes a real change. Needless marking would cost a box
// computation for nothing, and a missed one would leave a stale box.
TEST_F(InstanceMotion, SettersMarkMovedOnlyWhenTheValueChanges) {
    struct Setter {
        const char* name;
        void (*set)(CInstance&);
    } setters[] = {
        {"position", [](CInstance& i) { Instance_SetPosition(&i, i.i_x, i.i_y); }},
        {"x scale", [](CInstance& i) { Instance_SetImageXScale(&i, i.i_imagescalex); }},
        {"y scale", [](CInstance& i) { Instance_SetImageYScale(&i, i.i_imagescaley); }},
        {"angle", [](CInstance& i) { Instance_SetImageAngle(&i, i.i_imageangle); }},
        {"mask", [](CInstance& i) { Instance_SetMaskIndex(&i, i.i_maskindex); }},
        {"speed", [](CInstance& i) { Instance_SetSpeed(&i, i.i_speed); }},
        {"hspeed", [](CInstance& i) { Instance_SetHspeed(&i, i.i_hspeed); }},
        {"vspeed", [](CInstance& i) { Instance_SetVspeed(&i, i.i_vspeed); }},
    };
    for (const Setter& s : setters) {
        m_instance.boxDirty = false;
        s.set(m_instance);
        EXPECT_FALSE(m_instance.boxDirty) << s.name;
    }
    // Applied in order to the same instance, so a change stays in place for the entries after it.
    Setter changes[] = {
        {"x", [](CInstance& i) { Instance_SetPosition(&i, i.i_x + 1, i.i_y); }},
        {"y", [](CInstance& i) { Instance_SetPosition(&i, i.i_x, i.i_y + 1); }},
        {"x scale", [](CInstance& i) { Instance_SetImageXScale(&i, 2); }},
        {"y scale", [](CInstance& i) { Instance_SetImageYScale(&i, 2); }},
        {"angle", [](CInstance& i) { Instance_SetImageAngle(&i, 30); }},
        {"mask", [](CInstance& i) { Instance_SetMaskIndex(&i, 3); }},
    };
    for (const Setter& s : changes) {
        m_instance.boxDirty = false;
        s.set(m_instance);
        EXPECT_TRUE(m_instance.boxDirty) << s.name;
    }
}

TEST_F(InstanceMotion, AlarmsAndPathPositionsKeepTheirRanges) {
    // Slots 0 to 11 exist. Writes to 12 and -1 are dropped and reads there give -1, the same value
    // an alarm that was never set gives.
    Instance_SetAlarm(&m_instance, 11, 7);
    Instance_SetAlarm(&m_instance, 12, 9);
    Instance_SetAlarm(&m_instance, -1, 9);
    EXPECT_EQ(Instance_GetAlarm(&m_instance, 11), 7);
    EXPECT_EQ(Instance_GetAlarm(&m_instance, 12), -1);
    EXPECT_EQ(Instance_GetAlarm(&m_instance, -1), -1);
    EXPECT_EQ(Instance_GetAlarm(&m_instance, 0), -1);
    // Path positions are held to 0 through 1: 1.7 is stored as 1 and -0.2 as 0. The first pair
    // names its type so that the bare braces after it can take the same one.
    for (auto [set, stored] : {std::pair{1.7f, 1.0f}, {-0.2f, 0.0f}, {0.25f, 0.25f}}) {
        Instance_SetPathPosition(&m_instance, set);
        Instance_SetPathPositionPrevious(&m_instance, set);
        EXPECT_EQ(m_instance.i_pathposition, stored);
        EXPECT_EQ(m_instance.i_pathpositionprevious, stored);
    }
}

// Adds two sprites for the box tests: number 0 is a 32-pixel square with its origin in the middle,
// number 1 a small precise mask whose box differs from it on every side.
class InstanceBoxes : public InstanceMotion {
protected:
    void SetUp() override {
        InstanceMotion::SetUp();
        CSprite* sprite = cltest::PutSprite(0, 1);
        sprite->width = sprite->height = 32;
        sprite->originX = sprite->originY = 16;
        // The box edges are inclusive, so 31 is the last column of a 32-pixel sprite. At x 100 the
        // box runs from 100 - 16 = 84 to 100 - 16 + 31 = 115.
        sprite->bboxRight = sprite->bboxBottom = 31;
        CSprite* mask = cltest::PutSprite(1, 1);
        mask->bboxLeft = 2;
        mask->bboxTop = 4;
        mask->bboxRight = 5;
        mask->bboxBottom = 9;
        mask->precise = true;
    }
};

TEST_F(InstanceBoxes, BoxesFollowSpriteScaleAngleAndPosition) {
    struct Case {
        const char* name;
        // A mask index of -1 leaves the sprite to supply the box. With mask 1 at (10, 20) its own
        // edges count instead: 10 + 2 = 12 to 10 + 5 = 15 across. Sprite 7 is never put in place,
        // and the box falls back to the position cut to whole numbers.
        int32_t sprite, mask;
        float x, y, xscale, yscale, angle;
        // Chooses how corners become integers: 100.6 - 16 = 84.6 gives 85 by rounding when false
        // and 84 by truncation when true.
        bool tree;
        // Scaling works on the outer edge and takes off the inclusive pixel afterwards: for x
        // scale 2 the left is 100 - 16·2 = 68 and the right 100 + 16·2 - 1 = 131.
        InstanceBox box;
        bool precise;
    } cases[] = {
        {"unrotated", 0, -1, 100, 100, 1, 1, 0, false, {84, 84, 115, 115}, false},
        {"mirrored", 0, -1, 100, 100, -1, 1, 0, false, {84, 84, 115, 115}, false},
        {"flipped", 0, -1, 100, 100, 1, -1, 0, false, {84, 84, 115, 115}, false},
        {"scaled", 0, -1, 100, 50, 2, 0.5f, 0, false, {68, 42, 131, 57}, false},
        {"nearest", 0, -1, 100.6f, 100.4f, 1, 1, 0, false, {85, 84, 116, 115}, false},
        {"truncated", 0, -1, 100.6f, 100.4f, 1, 1, 0, true, {84, 84, 115, 115}, false},
        // cos(π/2) in floats leaves -7e-7 that rounding hides and truncation does not.
        {"quarter turn", 0, -1, 100, 100, 1, 1, 90, false, {84, 84, 115, 115}, false},
        {"quarter turn truncated", 0, -1, 100, 100, 1, 1, 90, true, {83, 83, 115, 115}, false},
        {"mask wins", 0, 1, 10, 20, 1, 1, 0, false, {12, 24, 15, 29}, true},
        {"no sprite", -1, -1, 10.7f, -3.2f, 1, 1, 0, false, {10, -3, 10, -3}, false},
        {"missing sprite", 7, -1, -10.7f, 3.9f, 1, 1, 45, true, {-10, 3, -10, 3}, false},
    };
    for (const Case& c : cases) {
        g_World.variables.collisionTreeOption = c.tree;
        m_instance.i_spriteindex = c.sprite;
        m_instance.i_maskindex = c.mask;
        m_instance.i_x = c.x;
        m_instance.i_y = c.y;
        m_instance.i_imagescalex = c.xscale;
        m_instance.i_imagescaley = c.yscale;
        m_instance.i_imageangle = c.angle;
        // Starts as the opposite of the expected value, so a match proves that computing the box
        // wrote the flag.
        m_instance.i_precise = !c.precise;
        // The raw writes above do not mark the box, and without this line the box of the previous
        // case would come back.
        m_instance.boxDirty = true;
        const InstanceBox& box = Instance_GetBoundingBox(&m_instance);
        EXPECT_EQ(box.left, c.box.left) << c.name;
        EXPECT_EQ(box.top, c.box.top) << c.name;
        EXPECT_EQ(box.right, c.box.right) << c.name;
        EXPECT_EQ(box.bottom, c.box.bottom) << c.name;
        EXPECT_LE(box.left, box.right) << c.name;
        EXPECT_EQ(m_instance.i_precise, c.precise) << c.name;
        EXPECT_FALSE(m_instance.boxDirty) << c.name;
    }
}

TEST_F(InstanceBoxes, RotatedBoxesStayOrderedForAnyAngle) {
    m_instance.i_spriteindex = 0;
    Instance_SetPosition(&m_instance, 50, 60);
    for (float angle : {15.0f, 45.0f, 135.0f, 200.0f, -30.0f, 359.0f, NAN}) {
        Instance_SetImageAngle(&m_instance, angle);
        m_instance.boxDirty = true;
        const InstanceBox& box = Instance_GetBoundingBox(&m_instance);
        EXPECT_LE(box.left, box.right) << angle;
        EXPECT_LE(box.top, box.bottom) << angle;
    }
    // Positions past the integer range give a box without overflow, rotated or not.
    for (float far : {1e30f, -1e30f, 3e9f}) {
        for (float angle : {0.0f, 30.0f}) {
            Instance_SetImageAngle(&m_instance, angle);
            // For the second angle the position is unchanged, so it is the angle setter that marks
            // the box. 3e9 is past the 32-bit maximum 2147483647, where a plain float-to-integer
            // conversion is undefined in C++.
            Instance_SetPosition(&m_instance, far, far);
            const InstanceBox& box = Instance_GetBoundingBox(&m_instance);
            EXPECT_LE(box.left, box.right) << far << "@" << angle;
        }
    }
    Instance_SetPosition(&m_instance, 50, 60);
    Instance_SetImageAngle(&m_instance, 45);
    // Half the diagonal is 16·√2 ≈ 22.63, so the left is 50 - 22.63 = 27.37, rounded to 27, and
    // the right 50 + 22.63 - 1 = 71.63, rounded to 72.
    const InstanceBox& box = Instance_GetBoundingBox(&m_instance);
    // A 32-pixel square turned 45 degrees spans 32·√2 ≈ 45.25 pixels.
    EXPECT_EQ(box.left, 27);
    EXPECT_EQ(box.right, 72);
}

// The box is a cache. Code that writes i_x directly must set boxDirty itself or go through the
// setter, or it keeps getting the old box, here left 84 although x is already 200.
TEST_F(InstanceBoxes, ABoxIsOnlyRecomputedWhenDirty) {
    m_instance.i_spriteindex = 0;
    Instance_SetPosition(&m_instance, 100, 100);
    EXPECT_EQ(Instance_GetBoundingBox(&m_instance).left, 84);
    m_instance.i_x = 200;  // a raw write does not dirty the box
    EXPECT_EQ(Instance_GetBoundingBox(&m_instance).left, 84);
    Instance_SetPosition(&m_instance, 300, 100);
    EXPECT_EQ(Instance_GetBoundingBox(&m_instance).left, 284);
}

TEST_F(InstanceMotion, DumpListsEveryFieldUnderItsLabel) {
    cltest::CaptureConsole console;
    m_instance.i_x = 12.5f;
    Instance_SetAlarm(&m_instance, 3, 9);
    Instance_Dump(&m_instance, &console);
    const std::string& text = console.text;
    // Searching backwards from position 0 can match just at the start, so this tests that the dump
    // begins with these two lines, spacing included.
    EXPECT_EQ(text.rfind("i_id                   = 100001\ni_spriteindex          = -1(<undefined>)\n", 0), 0u) << text;
    EXPECT_NE(text.find("\ni_x                    = 12.500000\n"), std::string::npos);
    EXPECT_NE(text.find("\ni_timer[3]           = 9\n"), std::string::npos);
    EXPECT_NE(text.find("\ni_timelineloop         = 0\n"), std::string::npos);
    EXPECT_GE(std::count(text.begin(), text.end(), '\n'), 61);
}

}  // namespace
