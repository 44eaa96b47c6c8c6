// The linear and potential-field planners through their built-ins: single steps towards free and blocked
// goals, obstacles chosen by solidity or by object, turning on the spot, and plans made into paths while
// the instance is put back.
#include <cmath>

#include "collision_queries_fixture.h"
#include "world/builtins_resource.h"
#include "world/instance_geometry.h"
#include "world/motion_planning.h"
#include "world/path.h"
#include "support/builtin_family.h"

namespace {

using namespace worldtest;

class MpPlanner : public QueryWorld {
protected:
    void SetUp() override {
        QueryWorld::SetUp();
        int32_t id;
        if (!Code_Function_Find("path_add", &id)) cltest::RegisterBuiltinFamily(BuiltinFamily::kResource);
        BoxSprite(0, 8, 8);
        BoxSprite(1, 8, 40);
        BoxSprite(2, 60, 60);
    }
    void TearDown() override {
        MP_PotentialSettings(30, 10, 3, true);
        Path_FreeAll();
        QueryWorld::TearDown();
    }
    CInstance* Player(float x, float y) { return Put(kPlayer, x, y, 0); }
    static bool Reported(const char* text) { return LastError().find(text) != std::string::npos; }
};

TEST_F(MpPlanner, LinearStepsTowardsTheGoal) {
    struct Case {
        const char* why;
        const char* routine;
        float goalX, goalY, step;
        double last;  // check all, or the object
        double result;
        float endX, endY;
    };
    Wall(60, 10, 0);                  // solid, covers 60..67 x 10..17
    Put(kThing, 100, 10, 0);          // not solid
    const Case cases[] = {
        {"the goal one step away", "mp_linear_step", 13, 14, 5, 0, 1, 13, 14},
        {"at the goal already", "mp_linear_step", 10, 10, 5, 0, 1, 10, 10},
        {"a far goal: one step along the line", "mp_linear_step", 110, 10, 4, 0, 0, 14, 10},
        {"the step lands on a solid wall", "mp_linear_step", 110, 10, 50, 0, 0, 10, 10},
        {"a blocked goal within the step still counts", "mp_linear_step", 58, 10, 50, 0, 1, 10, 10},
        {"a non-solid instance only blocks with check all", "mp_linear_step", 96, 10, 86, 0, 1, 96, 10},
        {"check all", "mp_linear_step", 96, 10, 86, 1, 1, 10, 10},
        {"against an object: the solid wall is ignored", "mp_linear_step_object", 58, 10, 48, kThing, 1, 58, 10},
        {"against an object: its instances block", "mp_linear_step_object", 96, 10, 86, kThing, 1, 10, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        CInstance* self = Player(10, 10);
        EXPECT_EQ(CallReal(c.routine, {c.goalX, c.goalY, c.step, c.last}, self), c.result);
        EXPECT_NEAR(self->i_x, c.endX, 1e-4);
        EXPECT_NEAR(self->i_y, c.endY, 1e-4);
        if (self->i_x != 10 || self->i_y != 10) {
            EXPECT_NEAR(self->i_direction, MP_PointDirection(10, 10, c.endX, c.endY), 1e-4);
        }
        self->i_marked = true;  // out of the later cases' way
    }
    CInstance* self = Player(0, 50);
    CallReal("mp_linear_step", {3, 46, 1, 0}, self);
    EXPECT_NEAR(self->i_x, 0.6f, 1e-5);
    EXPECT_NEAR(self->i_y, 49.2f, 1e-5);
    EXPECT_NEAR(self->i_direction, 53.1301f, 1e-3) << "up and to the right";
}

TEST_F(MpPlanner, PotentialStepsSteerOrTurnOnTheSpot) {
    // Free ground: straight at the goal.
    CInstance* free = Player(10, 80);
    EXPECT_EQ(CallReal("mp_potential_step", {110, 80, 4, 0}, free), 0);
    EXPECT_EQ(free->i_x, 14);
    EXPECT_EQ(free->i_direction, 0);
    EXPECT_EQ(CallReal("mp_potential_step", {16, 80, 4, 0}, free), 1) << "within a step";
    EXPECT_EQ(free->i_x, 16);
    free->i_marked = true;

    // A solid block the instance stands in: nothing nearby is free, so it turns by the maximum turn.
    Put(kWall, 80, 20, 2, true);
    CInstance* stuck = Player(100, 50);
    for (float expected : {30.0f, 60.0f, 90.0f}) {
        EXPECT_EQ(CallReal("mp_potential_step", {190, 50, 2, 0}, stuck), 0);
        EXPECT_EQ(stuck->i_direction, expected);
        EXPECT_EQ(stuck->i_x, 100);
    }
    CallReal("mp_potential_settings", {0, 0, 0, 0});
    EXPECT_EQ(g_World.paths.potentialMaxTurn, 1);
    EXPECT_EQ(g_World.paths.potentialTurnStep, 1);
    EXPECT_EQ(g_World.paths.potentialLookAhead, 1);
    EXPECT_FALSE(g_World.paths.potentialOnSpot);
    CallReal("mp_potential_step", {190, 50, 2, 0}, stuck);
    EXPECT_EQ(stuck->i_direction, 90) << "no turning on the spot";
    // The object form ignores solidity: against another object the block is no obstacle.
    CallReal("mp_potential_settings", {30, 10, 3, 1});
    Instance_SetDirection(stuck, 0);
    EXPECT_EQ(CallReal("mp_potential_step_object", {190, 50, 2, kThing}, stuck), 0);
    EXPECT_EQ(stuck->i_x, 102);
}

TEST_F(MpPlanner, PotentialStepTurnsAsideAtAWall) {
    Wall(40, 36, 0);  // covers 40..47 x 36..43
    CInstance* self = Player(28, 36);
    CallReal("mp_potential_settings", {60, 10, 1, 1});
    EXPECT_EQ(CallReal("mp_potential_step", {180, 36, 10, 0}, self), 0);
    // Straight on would enter the wall; the fan widens by 10 degrees, below before above, until a step
    // of 10 clears it: 50 degrees down.
    EXPECT_EQ(self->i_direction, 310);
    EXPECT_NEAR(self->i_x, 28 + 10 * std::cos(50 * M_PI / 180), 1e-4);
    EXPECT_TRUE(Command_PlaceFree(self, self->i_x, self->i_y));
    EXPECT_NE(self->i_y, 36);
}

TEST_F(MpPlanner, LinearPathsArePlannedAndTheInstancePutBack) {
    const int32_t path = Path_Add();
    CInstance* self = Player(20, 20);
    Instance_SetDirection(self, 123);
    EXPECT_EQ(CallReal("mp_linear_path", {double(path), 60, 20, 8, 0}, self), 1);
    const CPath* p = Path_Get(path);
    ASSERT_EQ(p->GetCount(), 6);
    for (int32_t k = 0; k < 6; ++k) {
        EXPECT_EQ(p->GetPoint(k).x, 20 + 8 * k);
        EXPECT_EQ(p->GetPoint(k).speed, 100);
    }
    EXPECT_FALSE(p->GetClosed());
    EXPECT_EQ(p->GetKind(), kPathStraight);
    EXPECT_EQ(self->i_x, 20);
    EXPECT_EQ(self->i_direction, 123) << "position and direction restored";

    // A wall on the way: the plan stops where the next step would not be free.
    Wall(44, 16, 1);
    EXPECT_EQ(CallReal("mp_linear_path", {double(path), 100, 20, 8, 0}, self), 0);
    ASSERT_EQ(p->GetCount(), 3);
    EXPECT_EQ(p->GetPoint(2).x, 36);
    EXPECT_EQ(self->i_x, 20);
    EXPECT_EQ(CallReal("mp_linear_path_object", {double(path), 100, 20, 8, kThing}, self), 1) << "only things block";
    EXPECT_EQ(CallReal("mp_linear_path", {double(path), 100, 20, 0, 0}, self), 0) << "a step of 0";

    RValue r = Call("mp_linear_path", {Real(55), Real(100), Real(20), Real(8), Real(0)}, self);
    EXPECT_EQ(r.val.real, 0);
    EXPECT_TRUE(Reported("Trying to assign to a non-existing path.")) << LastError();
}

TEST_F(MpPlanner, PotentialPathsGoAroundOrGiveUp) {
    const int32_t path = Path_Add();
    Put(kWall, 60, 20, 1, true);  // 8 x 40: covers 60..67 x 20..59
    CInstance* self = Player(20, 36);
    const CPath* p = Path_Get(path);
    EXPECT_EQ(CallReal("mp_potential_path", {double(path), 120, 36, 4, 4, 0}, self), 1);
    ASSERT_GE(p->GetCount(), 3);
    EXPECT_EQ(p->GetPoint(0).x, 20);
    EXPECT_EQ(p->GetPoint(p->GetCount() - 1).x, 120);
    EXPECT_GT(p->GetLength(), 100) << "around the wall";
    EXPECT_LE(p->GetLength(), 400 + 4);
    for (int32_t k = 0; k < p->GetCount(); ++k)
        EXPECT_TRUE(Command_PlaceFree(self, p->GetPoint(k).x, p->GetPoint(k).y)) << "point " << k;
    EXPECT_EQ(self->i_x, 20);
    EXPECT_EQ(self->i_y, 36);

    // With no room for a detour the plan fails once it outgrows the straight distance, keeping its points.
    EXPECT_EQ(CallReal("mp_potential_path", {double(path), 120, 36, 4, 1, 0}, self), 0);
    EXPECT_GT(p->GetCount(), 1);
    EXPECT_GT(p->GetLength(), 100 - 4);
    EXPECT_EQ(self->i_x, 20);
    // A factor below 1 or a step of 0 plans nothing.
    Path_Get(path)->SetPoints({{1, 2, 3}}, kPathSmooth, true);
    EXPECT_EQ(CallReal("mp_potential_path", {double(path), 120, 36, 4, 0.5, 0}, self), 0);
    EXPECT_EQ(CallReal("mp_potential_path", {double(path), 120, 36, 0, 4, 0}, self), 0);
    EXPECT_EQ(p->GetCount(), 1);
    // Against an object the wall is no obstacle: straight there.
    EXPECT_EQ(CallReal("mp_potential_path_object", {double(path), 120, 36, 4, 1, kThing}, self), 1);
    EXPECT_EQ(p->GetLength(), 100);
}

}  // namespace
