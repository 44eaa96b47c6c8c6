// Instances following paths: trajectories of every end action, forwards and backwards, turned and scaled,
// against a Python reference of the same formulas; the edge cases of the end actions; path_start with
// relative and absolute starts; and the motion an advance leaves behind.
#include <cmath>
#include <sstream>

#include "collision_queries_fixture.h"
#include "path_reference.h"
#include "world/step.h"
#include "shell/room_switch.h"
#include "support/test_support.h"
#include "world/builtins_resource.h"
#include "world/instance_geometry.h"
#include "world/path.h"
#include "support/builtin_family.h"
#include "world/path_follow.h"

namespace {

using namespace worldtest;

// Gives the tests an empty world plus the global path list. The list is emptied before the base
// class tears the world down, so an index from one test means nothing in the next.
class PathFollow : public QueryWorld {
protected:
    void TearDown() override {
        Path_FreeAll();
        QueryWorld::TearDown();
    }
    // A path in the list from (x, y, speed) points.
    static int32_t MakePath(std::vector<PathPoint> points, int32_t kind = kPathStraight, bool closed = false) {
        // A new path keeps its default precision, since only points, kind and closedness are set
        // here. The smooth trajectories therefore depend on that default being the 4 written into
        // the reference's input.
        int32_t index = Path_Add();
        Path_Get(index)->SetPoints(std::move(points), kind, closed);
        return index;
    }
};

// One trajectory to compare. A negative speed follows the path from its end, orientation is in
// degrees, and end is 0 to stop, 1 to restart, 2 to continue from where the lap ended and 3 to
// reverse; other values stop.
struct FollowCase {
    const char* why;
    int32_t kind;
    bool closed;
    float speed, scale, orientation;
    int32_t end;
};

TEST_F(PathFollow, TrajectoriesMatchTheReference) {
    // The point speeds differ, so the step length changes along the path and a wrongly
    // interpolated speed shows up as drift.
    const std::vector<PathPoint> points = {{0, 0, 100}, {120, 10, 60}, {150, 90, 180}, {30, 110, 100}};
    const FollowCase cases[] = {
        {"stop, forwards", kPathStraight, false, 9, 1, 0, 0},
        {"stop, backwards", kPathSmooth, false, -9, 1.5f, 30, 0},
        {"restart on a closed curve", kPathSmooth, true, 13, 1.5f, 30, 1},
        {"restart backwards", kPathStraight, false, -11, 0.75f, -45, 1},
        {"continue on an open path, turned and scaled", kPathStraight, false, 17, 1.5f, 30, 2},
        {"continue backwards", kPathSmooth, false, -17, 2, 120, 2},
        {"reverse", kPathSmooth, false, 21, 1, 10, 3},
        {"reverse starting backwards", kPathStraight, true, -21, 0.5f, 200, 3},
        {"an unknown end action stops", kPathStraight, false, 25, 1, 0, 7},
    };
    // The path's first point is (0, 0), so a start elsewhere shows whether points are placed
    // relative to the instance.
    const float startX = 50, startY = 60;
    const int32_t steps = 150;
    std::ostringstream json;
    // Nine significant digits bring a float back exactly, so the reference starts from the same
    // single-precision values.
    json.precision(9);
    json << "[";
    for (size_t i = 0; i < std::size(cases); ++i) {
        const FollowCase& c = cases[i];
        // The kind goes out as its number: the reference takes 1 as smooth and everything else as
        // straight.
        json << (i ? ", " : "") << "{\"kind\": " << c.kind << ", \"closed\": " << (c.closed ? "true" : "false")
             << ", \"precision\": 4, \"points\": [";
        for (size_t k = 0; k < points.size(); ++k)
            json << (k ? ", " : "") << "[" << points[k].x << ", " << points[k].y << ", " << points[k].speed << "]";
        json << "], \"speed\": " << c.speed << ", \"scale\": " << c.scale << ", \"orientation\": " << c.orientation
             << ", \"end\": " << c.end << ", \"x\": " << startX << ", \"y\": " << startY << ", \"steps\": " << steps << "}";
    }
    json << "]";
    int status = -1;
    // The two scripts are joined because the stepping part calls the functions defined in the
    // formula part. All cases share one run and one output stream.
    std::istringstream reference(cltest::RunPython(std::string(kPathReference) + kPathFollowMain, {json.str()}, &status));
    ASSERT_EQ(status, 0) << reference.str();

    for (const FollowCase& c : cases) {
        SCOPED_TRACE(c.why);
        int32_t path = MakePath(points, c.kind, c.closed);
        CInstance* self = Put(kPlayer, startX, startY);
        Instance_StartPath(self, path, c.speed, c.scale, c.orientation, true, c.end);
        ASSERT_EQ(self->i_pathindex, path);
        int32_t step = 0, ends = 0;
        // Reading up to "end" leaves the stream at the next case's first line, so the cases must
        // be walked in the order they were written. When the following stops, the reference still
        // prints the stopping step, so step counts it too.
        for (std::string token; reference >> token && token != "end"; ++step) {
            double x = std::stod(token), y = 0, position = 0;
            int ended = 0;
            ASSERT_TRUE(reference >> y >> position >> ended);
            // The reference printed this step, so the instance must still be following before it
            // advances; stopping too early fails here.
            ASSERT_GE(self->i_pathindex, 0) << "step " << step;
            EXPECT_EQ(Instance_AdvancePath(self), ended != 0) << "step " << step;
            // The tolerance grows with the coordinate, as rounding error does: 0.001 up to 1, but
            // 0.25 at x = 250.
            EXPECT_NEAR(self->i_x, x, 1e-3 * std::max(1.0, std::fabs(x))) << "step " << step;
            EXPECT_NEAR(self->i_y, y, 1e-3 * std::max(1.0, std::fabs(y))) << "step " << step;
            EXPECT_NEAR(self->i_pathposition, position, 1e-5) << "step " << step;
            EXPECT_EQ(self->i_speed, 0.0f) << "the motion pass adds nothing after an advance";
            ends += ended;
        }
        EXPECT_GT(ends, 0) << "every case reaches an end within the steps";
        if (c.end == 0 || c.end > 3) {
            EXPECT_LT(step, steps) << "stopping ends the following";
            EXPECT_EQ(self->i_pathindex, -1);
            const float x = self->i_x;
            EXPECT_FALSE(Instance_AdvancePath(self));
            EXPECT_EQ(self->i_x, x) << "a stopped instance stays put";
        } else {
            EXPECT_EQ(step, steps);
        }
    }
}

TEST_F(PathFollow, EndActionsAtTheirEdges) {
    // A straight path 100 long at point speed 100: each step moves the position by speed / 100.
    const int32_t line = MakePath({{0, 0, 100}, {100, 0, 100}});
    // Position and speed before one step, and what the step leaves. Reversing mirrors the
    // overshoot: 0.99 + 0.03 = 1.02 becomes 2 - 1.02 = 0.98. Restarting shifts by a whole lap:
    // 0.02 - 0.05 = -0.03 becomes 0.97.
    struct Case {
        const char* why;
        int32_t end;
        float position, speed;
        float expectedPosition, expectedSpeed;
        bool ended;
        int32_t expectedIndex;
    } cases[] = {
        {"reverse past 1", 3, 0.99f, 3, 0.98f, -3, true, line},
        {"reverse below 0", 3, 0.01f, -4, 0.03f, 4, true, line},
        {"restart backwards wraps to the end", 1, 0.02f, -5, 0.97f, -5, true, line},
        {"restart forwards wraps to the start", 1, 0.98f, 5, 0.03f, 5, true, line},
        {"speed 0 at the start meets the end test but reports nothing", 0, 0.0f, 0, 0.0f, 0, false, line},
        {"stop backwards lands on the last point", 0, 0.02f, -5, 1.0f, -5, true, -1},
        // Going backwards and landing on 0 exactly (half a path per step) is the start, not the far side of it.
        {"restart backwards from exactly 0 wraps to the end", 1, 0.5f, -50, 1.0f, -50, true, line},
        {"reverse backwards at exactly 0 turns forwards", 3, 0.5f, -50, 0.0f, 50, true, line},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        CInstance* self = Put(kPlayer, 0, 0);
        Instance_StartPath(self, line, c.speed, 1, 0, true, c.end);
        // Set after the start, because starting puts the position at 0 or 1 according to the sign
        // of the speed.
        self->i_pathposition = c.position;
        EXPECT_EQ(Instance_AdvancePath(self), c.ended);
        EXPECT_NEAR(self->i_pathposition, c.expectedPosition, 1e-5);
        EXPECT_EQ(self->i_pathspeed, c.expectedSpeed);
        EXPECT_EQ(self->i_pathindex, c.expectedIndex);
        // The start is x = 0 and the path is 100 long and unscaled, so x is 100 times the
        // position.
        EXPECT_NEAR(self->i_x, 100 * c.expectedPosition, 1e-3);
    }

    // Continue on an open path: the next lap begins where the last ended.
    CInstance* self = Put(kPlayer, 10, 20);
    // Scale divides the step: the path is 50 long, so each step is 25 * 100 / (2 * 100) / 50 =
    // 0.25 and the fourth lands on 1.
    Instance_StartPath(self, MakePath({{0, 0, 100}, {30, 40, 100}}), 25, 2, 90, true, 2);
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(Instance_AdvancePath(self));
    EXPECT_TRUE(Instance_AdvancePath(self)) << "a quarter of the path per step";
    // Turned 90 degrees (up on screen) and doubled: the displacement (30, 40) becomes (80, -60).
    EXPECT_NEAR(self->i_pathxstart, 10 + 80, 1e-3);
    // With cosine 0 and sine 1, x gains 40 * 2 and y loses 30 * 2. The position wraps to 0, so the
    // instance stands on the moved start.
    EXPECT_NEAR(self->i_pathystart, 20 - 60, 1e-3);
    EXPECT_NEAR(self->i_x, 10 + 80, 1e-3);
    EXPECT_NEAR(self->i_y, 20 - 60, 1e-3);

    // Continue backwards, landing on 0 exactly: the start moves back by the displacement and the lap goes on
    // from the end, so the instance stays where it arrived.
    CInstance* back = Put(kPlayer, 0, 0);
    // The position runs 1, 0.5, 0. At 0 the start moves from x = 0 to -100 and the position
    // becomes 1, which is x = 0 again.
    Instance_StartPath(back, line, -50, 1, 0, true, 2);
    EXPECT_FALSE(Instance_AdvancePath(back));
    EXPECT_TRUE(Instance_AdvancePath(back));
    EXPECT_EQ(back->i_pathposition, 1.0f);
    EXPECT_NEAR(back->i_x, 0, 1e-3);
    EXPECT_FALSE(Instance_AdvancePath(back));
    EXPECT_NEAR(back->i_x, -50, 1e-3) << "the next lap goes on backwards";
}

TEST_F(PathFollow, StartingRelativeAbsoluteAndRefused) {
    int32_t id;
    // The lookup keeps the family from being registered again when an earlier test already did so.
    if (!Code_Function_Find("path_add", &id)) cltest::RegisterBuiltinFamily(BuiltinFamily::kResource);
    const int32_t path = MakePath({{100, 50, 100}, {200, 50, 100}, {200, 150, 100}});

    CInstance* relative = Put(kPlayer, 10, 10);
    // The arguments are path, speed, end action and absolute.
    CallReal("path_start", {double(path), 4, 0, 0}, relative);
    EXPECT_EQ(relative->i_pathindex, path);
    EXPECT_EQ(relative->i_x, 10) << "a relative start leaves the instance where it is";
    EXPECT_EQ(relative->i_pathxstart, 10);
    EXPECT_EQ(relative->i_pathscale, 1);
    EXPECT_EQ(relative->i_pathorientation, 0);
    Instance_AdvancePath(relative);
    EXPECT_NEAR(relative->i_x, 10 + 200 * 4 / 200.0 * 1, 1e-3) << "4 pixels along the first segment";
    EXPECT_NEAR(relative->i_direction, 0, 1e-4) << "direction points along the path";
    EXPECT_EQ(relative->i_hspeed, 0);

    CInstance* absolute = Put(kPlayer, 10, 10);
    // The position is 1 because the speed is negative. With the start kept at the first point,
    // offsets measured from that point come out as the path's own coordinates.
    CallReal("path_start", {double(path), -4, 0, 1}, absolute);
    EXPECT_EQ(absolute->i_x, 200) << "an absolute backwards start moves onto the path's end";
    EXPECT_EQ(absolute->i_y, 150);
    EXPECT_EQ(absolute->i_pathposition, 1);
    EXPECT_EQ(absolute->i_pathxstart, 100) << "the start is the path's first point";
    EXPECT_EQ(absolute->i_pathystart, 50);
    Instance_AdvancePath(absolute);
    // The path is 200 long, so 4 pixels back is position 0.98, on the last segment at y = 150 - 4.
    // Y grows downwards, so moving up is direction 90.
    EXPECT_NEAR(absolute->i_y, 146, 1e-3);
    EXPECT_NEAR(absolute->i_direction, 90, 1e-4) << "travelling up the last segment";

    CallReal("path_end", {}, absolute);
    EXPECT_EQ(absolute->i_pathindex, -1);
    EXPECT_FALSE(Instance_AdvancePath(absolute));

    CInstance* refused = Put(kPlayer, 0, 0);
    // A refused start leaves the index at -1, which is how callers can tell that nothing is being
    // followed.
    Instance_StartPath(refused, path, 4, -1, 0, true, 0);
    EXPECT_EQ(refused->i_pathindex, -1) << "a negative scale";
    Instance_StartPath(refused, Path_Add(), 4, 1, 0, true, 0);
    EXPECT_EQ(refused->i_pathindex, -1) << "a path of length 0";
    CallReal("path_start", {99, 4, 0, 0}, refused);
    EXPECT_EQ(refused->i_pathindex, -1) << "a missing path";
    // A path deleted while followed: the step does nothing.
    Instance_StartPath(refused, path, 4, 1, 0, true, 0);
    // The instance still holds the deleted path's index, so the advance has to cope with an index
    // that no longer finds a path.
    Path_Delete(path);
    EXPECT_FALSE(Instance_AdvancePath(refused));
    EXPECT_EQ(refused->i_x, 0);
}

TEST_F(PathFollow, TheMotionPassEndsThePathWithItsEvent) {
    // A path 30 long walked at 10 per step with a restart: the end-of-path event fires every third step,
    // and the instance's own speed adds nothing while it follows.
    const int32_t path = MakePath({{0, 0, 100}, {30, 0, 100}});
    ObjectEvents_Set(kPlayer, kEventOther, kOtherEndOfPath, [](CInstance* self, CInstance*) { LogEvent("end", self); });
    CInstance* self = Put(kPlayer, 50, 50);
    // If this speed were added during the following, the first x would be 67 instead of 60.
    Instance_SetSpeed(self, 7);
    Instance_StartPath(self, path, 10, 1, 0, true, 1);
    std::vector<float> xs;
    for (int step = 0; step < 6; ++step) {
        // The motion pass advances the path and fires the event itself, where the other tests call
        // the advance directly and look at its result.
        World_MoveInstances(true);
        xs.push_back(self->i_x);
    }
    // The third step reaches position 1 and restarts at 0 before the instance is placed, so x
    // shows 50 and not 80.
    EXPECT_EQ(xs, (std::vector<float>{60, 70, 50, 60, 70, 50}));
    EXPECT_EQ(Log(), (std::vector<std::string>{"end 0 " + std::to_string(self->i_id), "end 0 " + std::to_string(self->i_id)}));
}

}  // namespace
