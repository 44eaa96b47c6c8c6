// The motion and placement built-ins on instances in a live room: snapping, heading for a point,
// wrapping, setting and adding motion, distances, and moving into and out of contact and bouncing
// against solid and non-solid instances.
#include <cmath>
#include <limits>

#include "collision_queries_fixture.h"
#include "platform/random.h"
#include "world/instance_geometry.h"

namespace {

using namespace worldtest;

// These tests run once, in whatever collision mode QueryWorld leaves set; the ones that move
// against obstacles use MotionPlacement below and run in both.
class MotionBuiltins : public QueryWorld {};

TEST_F(MotionBuiltins, SnapRoundsToTheNearestMultiple) {
    struct Case {
        float x, y, h, v, snappedX, snappedY;
        const char* why;
    } cases[] = {
        {33, 47, 16, 16, 32, 48, "both to the nearest"},
        {24, 40, 16, 16, 32, 32, "halves to even: 1.5 -> 2 and 2.5 -> 2"},
        {33, 47, 0, 16, 33, 48, "h 0 leaves x"},
        {33, 47, -8, 0, 33, 47, "negative and zero snaps leave both"},
        {-9, 0, 8, 8, -8, 0, "negative positions"},
        {3e15f, 0, 0.5f, 1, 3e15f, 0, "a quotient past 32 bits stays whole"},
    };
    for (const Case& c : cases) {
        // A new instance for each row, so a row's start does not depend on where the previous snap
        // ended.
        CInstance* self = Put(kPlayer, c.x, c.y);
        CallReal("move_snap", {c.h, c.v}, self);
        EXPECT_EQ(self->i_x, c.snappedX) << c.why;
        EXPECT_EQ(self->i_y, c.snappedY) << c.why;
    }
}

// The tolerance counts from the nearest multiple in either direction: 31.9995 lies 0.0005 below 32
// and passes, 32.002 lies 0.002 above it and fails. Both axes must pass, and a snap of 0 or less
// takes its axis out of the test.
TEST_F(MotionBuiltins, PlaceSnappedAllowsAThousandth) {
    struct Case {
        float x, y;
        double h, v, expected;
        const char* why;
    } cases[] = {
        {32, 48, 16, 16, 1, "both multiples"},
        {32.0005f, 48, 16, 16, 1, "within 0.001"},
        {32.002f, 48, 16, 16, 0, "x off by more"},
        {32, 47, 16, 16, 0, "y off"},
        {33, 47, 0, -1, 1, "no snap asked"},
        {31.9995f, 48, 16, 0, 1, "just below a multiple"},
    };
    for (const Case& c : cases) {
        CInstance* self = Put(kPlayer, c.x, c.y);
        EXPECT_EQ(CallReal("place_snapped", {c.h, c.v}, self), c.expected) << c.why;
    }
}

TEST_F(MotionBuiltins, MoveTowardsPointHeadsForThePointAtTheGivenSpeed) {
    CInstance* self = Put(kPlayer, 10, 10);
    // The offset to the point is (3, -4), of length 5, so a speed of 10 doubles it to (6, -8).
    CallReal("move_towards_point", {13, 6, 10}, self);
    EXPECT_NEAR(self->i_hspeed, 6, 1e-4);
    EXPECT_NEAR(self->i_vspeed, -8, 1e-4);
    EXPECT_EQ(self->i_speed, 10);
    // y grows downwards while directions turn counter-clockwise from the right, so the offset (3,
    // -4) has the angle atan2(4, 3), about 53.13 degrees.
    EXPECT_NEAR(self->i_direction, 53.1301f, 1e-3);
    // The point itself: no direction to head in, so the speed keeps direction 0.
    CallReal("move_towards_point", {10, 10, 3}, self);
    EXPECT_EQ(self->i_direction, 0);
    EXPECT_EQ(self->i_hspeed, 3);
}

// A position wraps only when it is strictly past an edge by more than the margin, and then shifts
// by the room's size plus twice the margin: -11 with margin 10 becomes -11 + 200 + 20 = 209, while
// -10 stays. Without a margin 201 becomes 1, but 200 is still inside.
TEST_F(MotionBuiltins, WrapMovesAcrossTheRoomWithTheMargin) {
    // The room is 200 x 100.
    struct Case {
        float x, y;
        bool horizontal, vertical;
        float margin, wrappedX, wrappedY;
        const char* why;
    } cases[] = {
        {-1, 5, true, false, 0, 199, 5, "just off the left edge"},
        {-11, 5, true, false, 10, 209, 5, "past the margin"},
        {-10, 5, true, false, 10, -10, 5, "within the margin"},
        {201, 5, true, false, 0, 1, 5, "off the right edge"},
        {200, 5, true, false, 0, 200, 5, "on the right edge"},
        {5, -1, false, true, 0, 5, 99, "vertically"},
        {-1, -1, false, false, 0, -1, -1, "neither asked"},
        {-1, 101, true, true, 0, 199, 1, "both"},
    };
    for (const Case& c : cases) {
        CInstance* self = Put(kPlayer, c.x, c.y);
        CallReal("move_wrap", {c.horizontal ? 1.0 : 0.0, c.vertical ? 1.0 : 0.0, c.margin}, self);
        EXPECT_EQ(self->i_x, c.wrappedX) << c.why;
        EXPECT_EQ(self->i_y, c.wrappedY) << c.why;
    }
}

TEST_F(MotionBuiltins, MotionSetAndAdd) {
    CInstance* self = Put(kPlayer, 0, 0);
    // Direction 90 is up, which is negative y. hspeed is compared with exactly 0, so a tiny
    // remainder from a floating-point cosine of 90 degrees would fail here.
    CallReal("motion_set", {90, 4}, self);
    EXPECT_EQ(self->i_direction, 90);
    EXPECT_EQ(self->i_hspeed, 0);
    EXPECT_EQ(self->i_vspeed, -4);
    // motion_add sums vectors: (0, -4) plus (3, 0) is (3, -4), whose length 5 becomes the speed.
    CallReal("motion_add", {0, 3}, self);
    EXPECT_EQ(self->i_hspeed, 3);
    EXPECT_EQ(self->i_vspeed, -4);
    EXPECT_EQ(self->i_speed, 5);
    // -450 plus two full turns is 270, straight down, so vspeed turns positive.
    CallReal("motion_set", {-450, 2}, self);
    EXPECT_EQ(self->i_direction, 270) << "normalised";
    EXPECT_EQ(self->i_vspeed, 2);
    // A direction too large for single precision reads as infinity and is refused; the speed still
    // takes its value.
    CallReal("motion_set", {1e300, 6}, self);
    // 270 is left from the call before, and the new speed 6 is laid along it, which is why vspeed
    // becomes 6.
    EXPECT_EQ(self->i_direction, 270);
    EXPECT_EQ(self->i_vspeed, 6);
    // Adding along it has no cosine: the motion vector becomes NaN.
    CallReal("motion_add", {-1e300, 6}, self);
    // NaN is unequal even to itself, so an equality check could not test for it.
    EXPECT_TRUE(std::isnan(self->i_vspeed));
    EXPECT_TRUE(std::isnan(self->i_hspeed));
    // NaN arguments read as 0.
    CallReal("motion_set", {std::numeric_limits<double>::quiet_NaN(), 6}, self);
    EXPECT_EQ(self->i_direction, 0);
    // Unlike 1e300, this value fits single precision and is accepted. Which angle remains after
    // reduction does not matter here, only that it falls in the range from 0 up to but not
    // including 360.
    CallReal("motion_set", {1e30, 1}, self);
    EXPECT_GE(self->i_direction, 0);
    EXPECT_LT(self->i_direction, 360);
}

// The distance joins the gaps on the two axes, each measured to the nearest inclusive edge and 0
// between the edges. For (17, 16) the gaps are 20 - 17 = 3 and 20 - 16 = 4, giving 5; for (25,
// 100) only 100 - 29 = 71 is left.
TEST_F(MotionBuiltins, DistanceToPointMeasuresFromTheBox) {
    BoxSprite(0, 10, 10);
    CInstance* self = Put(kPlayer, 20, 20, 0);  // box 20..29 x 20..29
    struct Case {
        double x, y, distance;
        const char* why;
    } cases[] = {
        {25, 25, 0, "inside"},
        {20, 29, 0, "on the box's corner"},
        {35, 25, 6, "right of the box (from its inclusive right edge 29)"},
        {17, 16, 5, "above and left: 3 and 4"},
        {25, 100, 71, "below"},
    };
    for (const Case& c : cases) EXPECT_FLOAT_EQ(CallReal("distance_to_point", {c.x, c.y}, self), c.distance) << c.why;
    CInstance* bare = Put(kPlayer, 3, 4);
    EXPECT_FLOAT_EQ(CallReal("distance_to_point", {0, 0}, bare), 5) << "without a sprite the box is the point";
}

TEST_F(MotionBuiltins, DistanceToObjectTakesTheNearestCountedInstance) {
    BoxSprite(0, 10, 10);
    CInstance* self = Put(kPlayer, 0, 0, 0);     // 0..9
    CInstance* near = Put(kThing, 13, 14, 0);    // gaps 4 and 5 from self's inclusive edges
    CInstance* far = Put(kThing, 100, 0, 0);     // gap 91
    CInstance* wall = Put(kWall, 5, 5, 0);       // overlaps self
    // Two instances of kThing compete: the near one at gaps 13 - 9 = 4 and 14 - 9 = 5, so sqrt(16
    // + 25), and the far one at 91. The smaller distance wins.
    EXPECT_FLOAT_EQ(CallReal("distance_to_object", {kThing}, self), std::sqrt(41.0f));
    EXPECT_FLOAT_EQ(CallReal("distance_to_object", {kWall}, self), 0);
    // An instance id picks that one instance, so the nearer one of the same object has no say.
    EXPECT_FLOAT_EQ(CallReal("distance_to_object", {static_cast<double>(far->i_id)}, self), 91);
    EXPECT_FLOAT_EQ(CallReal("distance_to_object", {-2}, self, far), 91) << "-2 is other";
    EXPECT_FLOAT_EQ(CallReal("distance_to_object", {-3}, self), 0) << "-3 is every instance";
    // 1000000 is the answer whenever no instance counts, whether the target does not exist or is
    // only self.
    EXPECT_EQ(CallReal("distance_to_object", {-1}, self), 1000000) << "-1 names no object here";
    EXPECT_EQ(CallReal("distance_to_object", {kPlayer}, self), 1000000) << "self only";
    EXPECT_EQ(CallReal("distance_to_object", {7}, self), 1000000) << "no such object";
    EXPECT_EQ(CallReal("distance_to_object", {999999}, self), 1000000) << "no such instance";
    // Until now the overlapping wall made the answer for -3 equal 0 and the near instance came
    // next with sqrt(41). With one marked and the other deactivated, only the far one at 91
    // remains.
    wall->i_marked = true;
    near->i_deactivated = true;
    EXPECT_FLOAT_EQ(CallReal("distance_to_object", {-3}, self), 91) << "marked and deactivated ones do not count";
    // Naming a deactivated instance by its id does not bring it back into the count.
    EXPECT_EQ(CallReal("distance_to_object", {static_cast<double>(near->i_id)}, self), 1000000);
}

TEST_F(MotionBuiltins, PathEndLeavesNoPath) {
    CInstance* self = Put(kPlayer, 0, 0);
    // Ending a path must also work on an instance that was never given one, so the call comes
    // first without any set-up.
    CallReal("path_end", {}, self);
    EXPECT_EQ(self->i_pathindex, -1);
    self->i_pathindex = 3;
    CallReal("path_end", {}, self);
    EXPECT_EQ(self->i_pathindex, -1);
}

// ---- Placement against other instances, in both collision modes ----

class MotionPlacement : public QueryWorld, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override {
        QueryWorld::SetUp();
        // The mode is chosen before a test puts its first instance, so a test runs wholly in one
        // mode: true uses the collision tree, false the instance lists. Sprite 0 is the common 10
        // x 10 box, so an instance at x covers x to x + 9.
        g_World.variables.collisionTreeOption = GetParam();
        BoxSprite(0, 10, 10);
    }
};

TEST_P(MotionPlacement, PlaceFreeSeesOnlySolidsAndPlaceEmptySeesAll) {
    CInstance* self = Put(kPlayer, 0, 0, 0);
    Wall(30, 0, 0);                 // 30..39
    Put(kThing, 5, 5, 0);           // overlaps self now
    EXPECT_EQ(CallReal("place_free", {0, 0}, self), 1) << "overlapping only a non-solid instance";
    EXPECT_EQ(CallReal("place_empty", {0, 0}, self), 0);
    EXPECT_EQ(CallReal("place_free", {20, 0}, self), 1) << "20..29 touches the wall at 30 only by its edge";
    // One pixel further than the case before: the box is now 21..30 and shares column 30 with the
    // wall.
    EXPECT_EQ(CallReal("place_free", {21, 0}, self), 0);
    // A fractional place on the wall's other side: a box starting at 39.4 still meets the wall,
    // whose last column is 39.
    EXPECT_EQ(CallReal("place_free", {39.4, 0}, self), 0);
    EXPECT_EQ(CallReal("place_empty", {60, 60}, self), 1);
    EXPECT_EQ(self->i_x, 0) << "self is put back";
    EXPECT_EQ(self->i_y, 0);
}

TEST_P(MotionPlacement, PlaceMeetingNamesObjectsIdsSelfAndOther) {
    CInstance* self = Put(kPlayer, 0, 0, 0);
    CInstance* wall = Wall(30, 0, 0);
    CInstance* thing = Put(kThing, 60, 0, 0);
    // Tried at x 25 the box is 25..34, which meets the wall at 30..39 but not the thing at 60..69;
    // at x 55 it is 55..64 and meets the thing.
    EXPECT_EQ(CallReal("place_meeting", {25, 0, kWall}, self), 1);
    EXPECT_EQ(CallReal("place_meeting", {25, 0, kThing}, self), 0);
    EXPECT_EQ(CallReal("place_meeting", {55, 0, static_cast<double>(thing->i_id)}, self), 1);
    // The last argument is the instance that acts as other. The place is the same in both calls,
    // so only the change of other turns the answer from 1 to 0.
    EXPECT_EQ(CallReal("place_meeting", {25, 0, -2}, self, wall), 1) << "-2 is other's id";
    EXPECT_EQ(CallReal("place_meeting", {25, 0, -2}, self, thing), 0);
    EXPECT_EQ(CallReal("place_meeting", {0, 0, -1}, self), 0) << "self never meets itself";
    EXPECT_EQ(CallReal("place_meeting", {25, 0, -3}, self), 1);
    EXPECT_EQ(CallReal("place_meeting", {25, 0, 9}, self), 0) << "no such object";
}

TEST_P(MotionPlacement, MoveContactStopsBeforeTheObstacle) {
    CInstance* self = Put(kPlayer, 0, 0, 0);
    Wall(50, 0, 0);
    CallReal("move_contact_solid", {0, 100}, self);
    EXPECT_EQ(self->i_x, 40) << "boxes 40..49 and 50..59 touch without overlapping";
    CallReal("move_contact_solid", {0, 100}, self);
    EXPECT_EQ(self->i_x, 40) << "already in contact: no move";

    // Row 20 lies below the wall, which covers y 0..9, so nothing is in the way and the maximum
    // alone ends the move.
    CInstance* capped = Put(kPlayer, 0, 20, 0);
    CallReal("move_contact_solid", {0, 7}, capped);
    EXPECT_EQ(capped->i_x, 7) << "at most the maximum distance";
    CallReal("move_contact_solid", {180, 0}, capped);
    // Counted from the 7 reached by the previous call: 7 - 1000 = -993.
    EXPECT_EQ(capped->i_x, -993) << "maximum 0: 1000 one-pixel steps";

    Put(kThing, 5, 65, 0);
    CInstance* mover = Put(kPlayer, 40, 60, 0);
    CallReal("move_contact_solid", {180, 100}, mover);
    // 40 - 100 = -60: the full distance, straight across the thing at 5..14, whose rows 65..74
    // overlap the mover's 60..69.
    EXPECT_EQ(mover->i_x, -60) << "non-solid instances are no obstacle";
    // Put only once the mover has left this spot. Non-solid instances count for move_contact_all,
    // so a mover still standing here would overlap from the start.
    CInstance* all = Put(kPlayer, 40, 60, 0);
    CallReal("move_contact_all", {180, 100}, all);
    // At 15 the box begins right after the thing's last column, 14.
    EXPECT_EQ(all->i_x, 15) << "move_contact_all stops at them";
}

// Five steps left would clear the wall, yet contact moves do not start from an overlap; leaving
// one is the work of move_outside_solid, tested next.
TEST_P(MotionPlacement, MoveContactDoesNothingWhileOverlapping) {
    Wall(50, 0, 0);
    CInstance* self = Put(kPlayer, 45, 0, 0);
    CallReal("move_contact_solid", {180, 100}, self);
    EXPECT_EQ(self->i_x, 45);
}

TEST_P(MotionPlacement, MoveOutsideStepsUntilFree) {
    Wall(50, 0, 0);
    CInstance* self = Put(kPlayer, 45, 0, 0);
    CallReal("move_outside_solid", {180, 100}, self);
    // Five steps from 45: 40..49 is the first box clear of the wall at 50..59.
    EXPECT_EQ(self->i_x, 40);
    CInstance* capped = Put(kPlayer, 45, 20, 0);
    Wall(50, 20, 0);
    CallReal("move_outside_solid", {180, 3}, capped);
    // 45 - 3 = 42, and the box 42..51 still shares columns 50 and 51 with its wall.
    EXPECT_EQ(capped->i_x, 42) << "the maximum ends it still overlapping";
    Put(kThing, 100, 40, 0);
    CInstance* overThing = Put(kPlayer, 95, 40, 0);
    CallReal("move_outside_solid", {0, 100}, overThing);
    EXPECT_EQ(overThing->i_x, 95) << "not solid: already outside";
    CallReal("move_outside_all", {0, 100}, overThing);
    // 95..104 starts over the thing at 100..109, and 110 is the first place to the right that
    // clears it, 15 steps on.
    EXPECT_EQ(overThing->i_x, 110);
}

// move_contact takes only a direction and picks the behaviour from the starting place: free at 0
// it advances to contact at 40, overlapping at 55 it steps on until it is clear at 60.
TEST_P(MotionPlacement, MoveContactChoosesContactOrOutside) {
    Wall(50, 0, 0);
    CInstance* free = Put(kPlayer, 0, 0, 0);
    CallReal("move_contact", {0}, free);
    EXPECT_EQ(free->i_x, 40);
    CInstance* stuck = Put(kPlayer, 55, 0, 0);
    CallReal("move_contact", {0}, stuck);
    EXPECT_EQ(stuck->i_x, 60) << "overlapping: moves out along the direction";
}

// The horizontal, vertical and diagonal moves are judged apart. From (38, 10) a step of 4 gives
// columns 42..51 and hits the stacked walls, while a step of 2 down stays in columns 38..47 and is
// free, so only hspeed turns.
TEST_P(MotionPlacement, SimpleBounceReversesTheBlockedComponents) {
    Wall(50, 0, 0);
    Wall(50, 10, 0);
    Wall(50, 20, 0);
    struct Case {
        float x, y, hspeed, vspeed, bouncedH, bouncedV;
        const char* why;
    } cases[] = {
        {38, 10, 4, 2, -4, 2, "a wall ahead: hspeed turns"},
        {10, 10, 4, 2, 4, 2, "nothing near: no change"},
    };
    for (const Case& c : cases) {
        CInstance* self = Put(kPlayer, c.x, c.y, 0);
        Instance_SetHspeed(self, c.hspeed);
        Instance_SetVspeed(self, c.vspeed);
        CallReal("move_bounce_solid", {0}, self);
        EXPECT_EQ(self->i_hspeed, c.bouncedH) << c.why;
        EXPECT_EQ(self->i_vspeed, c.bouncedV) << c.why;
    }
    // A floor below: vspeed turns.
    Wall(100, 60, 0);
    // The box covers rows 48..57; five further down is 53..62, which meets the floor starting at
    // 60.
    CInstance* falling = Put(kPlayer, 100, 48, 0);
    Instance_SetVspeed(falling, 5);
    CallReal("move_bounce", {0}, falling);
    EXPECT_EQ(falling->i_vspeed, -5);
    EXPECT_EQ(falling->i_hspeed, 0);
    // Only the diagonal blocked: both turn.
    Wall(150, 60, 0);
    // The box is 137..146 by 47..56. Four pixels right reaches column 150 but not row 60, four
    // down reaches row 60 but not column 150; only both together touch the wall's corner pixel.
    CInstance* corner = Put(kPlayer, 137, 47, 0);
    Instance_SetHspeed(corner, 4);
    Instance_SetVspeed(corner, 4);
    CallReal("move_bounce_solid", {0}, corner);
    EXPECT_EQ(corner->i_hspeed, -4);
    EXPECT_EQ(corner->i_vspeed, -4);
}

TEST_P(MotionPlacement, BounceFromInsideGoesBackToThePreviousPlace) {
    Wall(50, 0, 0);
    CInstance* self = Put(kPlayer, 45, 0, 0);
    // No step has run, so the previous place is written by hand. From 38 the next move of 4 would
    // enter the wall again, so the bounce both restores x and turns hspeed.
    self->i_xprevious = 38;
    self->i_yprevious = 0;
    Instance_SetHspeed(self, 4);
    CallReal("move_bounce_solid", {0}, self);
    EXPECT_EQ(self->i_x, 38);
    EXPECT_EQ(self->i_hspeed, -4);
}

TEST_P(MotionPlacement, AdvancedBounceReflectsOffAWall) {
    // A tall wall at x 50..59.
    for (float y = 0; y < 100; y += 10) Wall(50, y, 0);
    // The right edge is at 47 and the horizontal part of the speed is 4 * cos(30), about 3.46, so
    // the next move reaches the wall. Mirroring at a vertical surface gives 180 - 30 = 150.
    CInstance* self = Put(kPlayer, 38, 40, 0);
    Instance_SetSpeed(self, 4);
    Instance_SetDirection(self, 30);
    CallReal("move_bounce_solid", {1}, self);
    EXPECT_NEAR(self->i_direction, 150, 1e-4) << "heading up and right, it leaves up and left";
    // Nothing blocked in the first tries: the direction stays.
    CInstance* open = Put(kPlayer, 150, 40, 0);
    Instance_SetSpeed(open, 4);
    Instance_SetDirection(open, 33);
    CallReal("move_bounce_solid", {1}, open);
    // Compared exactly, so a direction recomputed with a rounding error would fail.
    EXPECT_EQ(open->i_direction, 33);
}

TEST_P(MotionPlacement, MoveRandomPicksFreeSnappedPlacesOrStays) {
    Random_Seed(7);
    CInstance* self = Put(kPlayer, 3, 3, 0);
    for (int i = 0; i < 20; i++) {
        CallReal("move_random", {32, 0}, self);
        EXPECT_EQ(std::fmod(self->i_x, 32.0f), 0) << self->i_x;
        EXPECT_GE(self->i_x, 0);
        // This bounds the snapped x: the multiple of 32 nearest to 190 is 192, which would leave
        // the box two pixels past the right edge.
        EXPECT_LE(self->i_x, 190) << "the box stays in the room";
        EXPECT_GE(self->i_y, 0);
        EXPECT_LE(self->i_y, 90);
    }
    // A sprite as wide as the room plus one: the range of x is empty and every try takes its start, 0. The
    // draw for x is still taken, so y comes from the second number of the sequence.
    BoxSprite(5, 201, 10);
    // No solid instance exists yet, so the first try is accepted and takes just two draws, one for
    // x and one for y.
    CInstance* wide = Put(kThing, 50, 50, 5);
    Random_Seed(11);
    CallReal("move_random", {0, 0}, wide);
    EXPECT_EQ(wide->i_x, 0);
    Random_Seed(11);
    // Replays the draw spent on x, so the next number is the one move_random used for y. The 91
    // values come from 100 - 10 = 90 as the largest y.
    Random_Int(1);
    EXPECT_EQ(wide->i_y, static_cast<float>(Random_Int(91))) << "y ranges over 0..90";
    // Ten pixels wider than the room: x is drawn from 0 up to 9, as far as the range runs backwards.
    BoxSprite(6, 211, 10);
    CInstance* wider = Put(kThing, 50, 50, 6);
    // Both start outside any possible result, so the first draw replaces them. Equality with 0 and
    // 9 afterwards shows that both ends of the range are reached and not passed.
    float least = 1000, most = -1000;
    for (int i = 0; i < 40; i++) {
        CallReal("move_random", {0, 0}, wider);
        least = std::min(least, wider->i_x);
        most = std::max(most, wider->i_x);
    }
    EXPECT_EQ(least, 0);
    EXPECT_EQ(most, 9);
    // A room full of solid instances: self stays where it was after its 100 tries.
    for (float y = 0; y < 100; y += 10) {
        for (float x = 0; x < 200; x += 10) Wall(x, y, 0);
    }
    // This part has to come last: the walls now cover the whole room, so no later free placement
    // could succeed.
    CInstance* boxed = Put(kPlayer, 7, 7, 0);
    CallReal("move_random", {0, 0}, boxed);
    EXPECT_EQ(boxed->i_x, 7);
    EXPECT_EQ(boxed->i_y, 7);
}

// Runs each MotionPlacement test twice and names the runs, so a failure shows which collision mode
// it belongs to.
INSTANTIATE_TEST_SUITE_P(BothCollisionModes, MotionPlacement, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Tree" : "Lists"; });

}  // namespace
