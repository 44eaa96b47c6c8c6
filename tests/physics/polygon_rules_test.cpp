// Polygons that look sound in exact arithmetic but that the library's own single-precision construction
// refuses with an assertion (a rounded area of nothing, a wrap that never closes, a shape too small for its
// distance from the body's origin): each is refused with a script error and the world goes on.
#include <box2d/box2d.h>

#include <cmath>
#include <string>
#include <vector>

#include "physics_test_base.h"
#include "shell/game_data_fixture.h"
#include "support/play_game.h"
#include "support/test_support.h"

namespace {

using cltest::PhysicsTest;

struct PolygonCase {
    const char* name;
    std::vector<PhysicsPoint> points;  // metres
    const char* error;                 // a piece of the reported text; null: the library takes it
};

const PolygonCase kCases[] = {
    {"SliverWithNoRoundedArea",
     {{-6.2517314f, -5.55745506f}, {-6.11190701f, -5.79026031f}, {-6.02584887f, -5.93354416f},
      {-6.24113274f, -5.57510185f}},
     "has no area"},
    // The fifth point would widen the sliver, but it lies within the weld distance of the third.
    {"SliverWhoseWideningPointIsWelded",
     {{-6.2517314f, -5.55745506f}, {-6.11190701f, -5.79026031f}, {-6.02584887f, -5.93354416f},
      {-6.24113274f, -5.57510185f}, {-6.0243f, -5.9320f}},
     "has no area"},
    {"LongSliverFarOut",
     {{1296.17615f, 1942.71155f}, {678.553589f, 2961.34888f}, {623.771484f, 3051.70044f}, {493.904053f, 3265.88916f}},
     "has no area"},
    {"NearlyCollinearPointsTheWrapCirclesOn",
     {{-689.385681f, 3227.52051f}, {171.23349f, 2734.2168f}, {-1087.56152f, 3455.75342f}, {-1043.99817f, 3430.7832f}},
     "wraps into more hull points"},
    {"SmallBoxFarFromTheOrigin", {{10.0f, 10.0f}, {10.01f, 10.0f}, {10.01f, 10.01f}, {10.0f, 10.01f}},
     "too small for its distance"},
    // The same points with the welded one first: it stands in for the third, and the shape has area.
    {"WeldedPointKeptInstead",
     {{-6.0243f, -5.9320f}, {-6.2517314f, -5.55745506f}, {-6.11190701f, -5.79026031f}, {-6.02584887f, -5.93354416f},
      {-6.24113274f, -5.57510185f}},
     nullptr},
    {"SmallBoxAtTheOrigin", {{0.0f, 0.0f}, {0.01f, 0.0f}, {0.01f, 0.01f}, {0.0f, 0.01f}}, nullptr},
    // The check as points are added lets it through (no side of it has a sign); binding refuses it.
    {"PointThatIsNoNumber", {{0.0f, 0.0f}, {10.0f, 0.0f}, {std::nanf(""), 10.0f}}, "not a finite number"},
};

class PolygonRulesTest : public cltest::PhysicsTest, public ::testing::WithParamInterface<PolygonCase> {};

TEST_P(PolygonRulesTest, ThePolygonIsRefusedOrTakenAsTheLibraryWould) {
    const PolygonCase& c = GetParam();
    CPhysicsWorld* world = World(1.0f, 60);
    CPhysicsFixture* fixture = PhysicsFixture_Create();
    fixture->SetPolygonShape();
    fixture->points = c.points;  // as a data file's points arrive, concave or not
    fixture->density = 1.0f;
    CInstance* instance = Instance(0.0f, 0.0f);
    const int32_t bound = world->BindFixture(*fixture, instance, 0.0f, 0.0f);
    if (c.error) {
        EXPECT_EQ(bound, -1);
        EXPECT_EQ(instance->physicsObject, nullptr);
        EXPECT_NE(LastError().find(c.error), std::string::npos) << LastError();
        EXPECT_FALSE(g_Script.errors.errorsFinal);
        EXPECT_EQ(world->BodyCount(), 0);
    } else {
        EXPECT_EQ(bound, 0) << LastError();
        EXPECT_EQ(world->BodyCount(), 1);
    }
    world->Update(60, false);
}

INSTANTIATE_TEST_SUITE_P(Polygons, PolygonRulesTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<PolygonCase>& info) { return std::string(info.param.name); });

// Changes to a body that make the library recompute its mass meet the same rule.
TEST_F(PhysicsTest, ADensityOrRotationChangeThatLeavesNoInertiaIsRefused) {
    CPhysicsWorld* world = World(1.0f, 60);
    CPhysicsFixture* far = PhysicsFixture_Create();
    far->SetPolygonShape();
    far->points = {{10.0f, 10.0f}, {10.01f, 10.0f}, {10.01f, 10.01f}, {10.0f, 10.01f}};
    // Massless, the far box binds; a solid box at the origin makes the body dynamic.
    far->density = 0.0f;
    CInstance* instance = Instance(0.0f, 0.0f);
    ASSERT_EQ(world->BindFixture(*Box(0.005f, 0.005f, 1.0f), instance, 0.0f, 0.0f), 0);
    ASSERT_EQ(world->BindFixture(*far, instance, 0.0f, 0.0f), 1) << LastError();
    CPhysicsObject& body = *instance->physicsObject;
    ClearErrors();
    EXPECT_TRUE(body.SetFixtureDensity(0, 0.0f));
    EXPECT_FALSE(body.SetFixtureDensity(1, 1.0f)) << "the far box alone, solid";
    EXPECT_NE(LastError().find("too small for their distance"), std::string::npos) << LastError();
    // Without rotation there is no inertia to lose, until rotation is let free.
    ClearErrors();
    EXPECT_TRUE(body.SetFixedRotation(true));
    EXPECT_TRUE(body.SetFixtureDensity(1, 1.0f)) << LastError();
    EXPECT_FALSE(body.SetFixedRotation(false));
    EXPECT_NE(LastError().find("too small for their distance"), std::string::npos) << LastError();
    world->Update(60, false);
}

// A data file's object whose polygon the library would abort on: the room starts, the instance has no body,
// and the game runs to its end.
TEST(PolygonGame, AnObjectPolygonTheLibraryWouldAbortOnIsRefusedAtRoomStart) {
    cltest::TempDir dir;
    std::string pixels;
    for (int i = 0; i < 64; ++i) pixels += "ffffffff";
    const std::vector<std::string> step = {"push.s \"still running\"", "conv.s.v", "call.i show_debug_message, 1",
                                           "popz.v",    "call.i game_end, 0", "popz.v"};
    gamedata::GameRecipe game;
    game.Header("room_order", "[0]")
        .Header("name", gamedata::Quote("polygongame"))
        .Set("sprites", R"([{"name": "s", "width": 8, "height": 8, "frames": [{"rgba": ")" + pixels + R"("}]}])")
        .Object("shape", {gamedata::EventSpec("step", 0, gamedata::AsmLines(step))},
                R"("sprite": 0, "physics": {"uses": true, "shape": 1, "density": 1, "points": )"
                R"([[-689.385681, 3227.52051], [171.23349, 2734.2168], [-1087.56152, 3455.75342], )"
                R"([-1043.99817, 3430.7832]]})")
        .Room("r0", {gamedata::InstanceSpec(0, 0, "shape")}, R"("physics": true, "pixels_to_metres": 1.0)");
    const std::string path = gamedata::Build(dir, game.Json(), "data.win");
    ASSERT_FALSE(path.empty());
    const cltest::GamePlay run = cltest::PlayGame(dir, path);
    const std::string& output = run.console;
    const std::string& shown = run.shown;
    EXPECT_EQ(output.find("Assertion"), std::string::npos) << output;
    EXPECT_NE((shown + output).find("wraps into more hull points"), std::string::npos) << shown << output;
    EXPECT_NE(shown.find("still running"), std::string::npos) << shown << output;
}

}  // namespace
