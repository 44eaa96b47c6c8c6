// Debug drawing on the real device: the world's shapes and joints through the library's drawer in its colours,
// the flags that draw nothing, and one instance's outline and joints in the current drawing colour.
#include <box2d/box2d.h>

#include <string>
#include <vector>

#include "graphics/draw_fixture.h"
#include "physics/physics_debug_draw.h"
#include "physics/physics_fixture.h"
#include "physics/physics_joint.h"
#include "physics/physics_listener.h"
#include "physics/physics_object.h"
#include "physics/physics_world.h"
#include "script/instance.h"
#include "script/instance_map.h"
#include "script/object.h"
#include "support/builtin_family.h"

namespace {

using cltest::CallReal;

// The currentWorld callback returns this pointer, so setting it to null makes the built-ins see a
// room without a physics world. The fixture's own world member still owns the object.
CPhysicsWorld* g_debugWorld = nullptr;
constexpr uint32_t kBlack = 0xFF000000u;
constexpr uint32_t kStaticShape = 0xFF80E680u;  // the library's (0.5, 0.9, 0.5)
// Pixels read back hold red in the high colour byte, while a drawing colour holds it in the low
// one. The joint colour is therefore 0x80CCCC here and 0xCCCC80 from Draw_GetColor; the shape
// colour reads the same both ways.
constexpr uint32_t kJoint = 0xFF80CCCCu;        // the library's (0.5, 0.8, 0.8)

class PhysicsDebugDrawTest : public DrawTest {
protected:
    void SetUp() override {
        DrawTest::SetUp();
        // A fatal failure in the base set-up does not stop this function by itself, so it leaves
        // before it touches a device that may not be there.
        if (HasFatalFailure()) return;
        listener = g_PhysicsListener;
        cltest::RegisterBuiltinFamily(BuiltinFamily::kPhysics);
        world = new CPhysicsWorld(0.1f, 60);
        g_debugWorld = world;
        g_PhysicsListener.currentWorld = [] { return g_debugWorld; };
        Draw_Clear(0xFF000000u);
    }
    void TearDown() override {
        for (CInstance* instance : instances) {
            // The instance leaves the id map while its pointer is still valid, so the map never
            // holds a deleted one.
            InstanceIdMap_Remove(instance);
            delete instance;
        }
        delete world;
        ObjectTable_Free();  // the instances' table, which a full start-up would free at shut-down
        g_debugWorld = nullptr;
        g_PhysicsListener = listener;
        DrawTest::TearDown();
    }
    // A box of the half sizes (pixels) centred at (x, y): static at density 0, else moved by the world.
    CInstance* Box(float x, float y, float halfWidth, float halfHeight, float density, int16_t group) {
        // The id grows with the list, so each instance of a test has its own. A caller that makes
        // an instance by hand must add it to the list as well, both for the next id and for the
        // clean-up.
        auto* instance = new CInstance(x, y, 100001 + static_cast<int32_t>(instances.size()), 0, false);
        InstanceIdMap_Add(instance);
        instances.push_back(instance);
        CPhysicsFixture* fixture = PhysicsFixture_Create();
        // Shapes are given in metres, so the half sizes in pixels are multiplied by the world's
        // scale: 20 pixels become 2 m.
        fixture->SetBoxShape(halfWidth * 0.1f, halfHeight * 0.1f);
        fixture->density = density;
        fixture->group = group;
        EXPECT_EQ(world->BindFixture(*fixture, instance, 0.0f, 0.0f), 0);
        // The fixture serves as a template for the bind and can go once the body has its own copy
        // of the shape.
        PhysicsFixture_Delete(fixture->id);
        return instance;
    }
    CInstance* StaticBox(float x, float y, float halfWidth, float halfHeight) {
        return Box(x, y, halfWidth, halfHeight, 0.0f, 0);
    }
    // Whether any pixel within one of (x, y) has the colour: lines may land a pixel either side.
    static bool Near(const Picture& p, int32_t x, int32_t y, uint32_t argb) {
        for (int32_t dy = -1; dy <= 1; ++dy)
            for (int32_t dx = -1; dx <= 1; ++dx)
                if (p.at(x + dx, y + dy) == argb) return true;
        return false;
    }

    CPhysicsWorld* world = nullptr;
    std::vector<CInstance*> instances;
    PhysicsListener listener;
};

TEST_F(PhysicsDebugDrawTest, LibraryColoursBecomeColourValues) {
    // Each part is multiplied by 256 and cut to a whole number: 0.5 gives 128 and 0.9 gives 230.
    // 1.0 gives 256, which does not fit in a byte and leaves 0.
    EXPECT_EQ(Physics_ColourFromLibrary(b2Color(0.5f, 0.9f, 0.5f)), 128u | 230u << 8 | 128u << 16);
    EXPECT_EQ(Physics_ColourFromLibrary(b2Color(1.0f, 0.0f, 0.25f)), 0u | 0u << 8 | 64u << 16) << "1.0 wraps to 0";
    EXPECT_EQ(Physics_DebugDrawBits(64 | 1), b2Draw::e_pairBit | b2Draw::e_shapeBit);
    EXPECT_EQ(Physics_DebugDrawBits(4 | 8), b2Draw::e_centerOfMassBit | b2Draw::e_aabbBit);
    EXPECT_EQ(Physics_DebugDrawBits(16 | 32), 0u);
}

TEST_F(PhysicsDebugDrawTest, TheWorldDrawsItsShapesFilledInTheLibrarysColours) {
    StaticBox(64.0f, 64.0f, 20.0f, 10.0f);
    // The flags that draw nothing are tried first, while the target is still black, so any drawing
    // would show.
    CallReal("physics_world_draw_debug", {16 | 32});
    Picture p = ReadBack();
    EXPECT_EQ(p.at(64, 64), kBlack) << "these flags draw nothing";

    CallReal("physics_world_draw_debug", {1});
    p = ReadBack();
    // The box covers x 44 to 84 and y 54 to 74, so the two filled samples lie inside it, and the
    // black ones are 14 pixels above and 6 pixels to the right.
    EXPECT_EQ(p.at(64, 64), kStaticShape);
    EXPECT_EQ(p.at(46, 56), kStaticShape) << "a corner inside the 40 x 20 box";
    EXPECT_EQ(p.at(64, 40), kBlack) << "above it";
    EXPECT_EQ(p.at(90, 64), kBlack) << "beside it";
    EXPECT_EQ(Draw_GetColor() & 0xFFFFFFu, 0x80E680u) << "the last primitive's colour stays";
    EXPECT_EQ(LastError(), "");
}

TEST_F(PhysicsDebugDrawTest, TheWorldDrawsJointsAsSegmentsBetweenTheirBodies) {
    CInstance* a = StaticBox(20.0f, 100.0f, 4.0f, 4.0f);
    CInstance* b = StaticBox(100.0f, 100.0f, 4.0f, 4.0f);
    ASSERT_GT(world->CreateFrictionJoint(a->physicsObject, b->physicsObject, 60.0f, 100.0f, 1.0f, 1.0f, false), 0);
    CallReal("physics_world_draw_debug", {2});
    const Picture p = ReadBack();
    // The joint's anchor at x 60 lies between the bodies at 20 and 100, so the samples cover the
    // segments on both sides of it.
    for (int32_t x : {30, 50, 70, 90}) EXPECT_TRUE(Near(p, x, 100, kJoint)) << x;
    EXPECT_FALSE(Near(p, 60, 60, kJoint));
    EXPECT_FALSE(Near(p, 20, 100, kStaticShape)) << "shapes were not asked for";
}

// Every kind draws the same plain segments: a revolute joint from each body to its anchor, a distance joint
// between its anchors; nothing marks the anchors or the ends of an edge.
TEST_F(PhysicsDebugDrawTest, JointsAndEdgesDrawOnlyTheirSegments) {
    world->SetGravity(0.0f, 0.0f);
    CInstance* a = Box(20.0f, 40.0f, 2.0f, 2.0f, 1.0f, 0);
    CInstance* b = Box(100.0f, 40.0f, 2.0f, 2.0f, 1.0f, 0);
    ASSERT_GT(world->CreateRevoluteJoint(a->physicsObject, b->physicsObject, 60.0f, 40.0f, 0.0f, 0.0f, false, 0.0f,
                                         0.0f, false, false),
              0);
    CInstance* c = Box(20.0f, 80.0f, 2.0f, 2.0f, 1.0f, 0);
    CInstance* d = Box(100.0f, 80.0f, 2.0f, 2.0f, 1.0f, 0);
    ASSERT_GT(world->CreateDistanceJoint(c->physicsObject, d->physicsObject, 40.0f, 80.0f, 80.0f, 80.0f, false), 0);
    CallReal("physics_world_draw_debug", {2});
    Picture p = ReadBack();
    for (int32_t x : {30, 50, 70, 90}) EXPECT_TRUE(Near(p, x, 40, kJoint)) << "revolute at " << x;
    for (int32_t x : {50, 70}) EXPECT_TRUE(Near(p, x, 80, kJoint)) << "distance at " << x;
    // The body is at x 20 and its anchor at 40, so a segment joining them would pass through x 30.
    EXPECT_FALSE(Near(p, 30, 80, kJoint)) << "a distance joint draws nothing from its body to its anchor";
    for (int32_t y : {34, 36, 44, 46}) EXPECT_EQ(p.at(60, y), kBlack) << "no mark around the anchor, row " << y;
    // The joint colour again, with red in the low byte.
    EXPECT_EQ(Draw_GetColor() & 0xFFFFFFu, 0xCCCC80u);

    Draw_Clear(kBlack);
    auto* edge = new CInstance(0.0f, 0.0f, 100001 + static_cast<int32_t>(instances.size()), 0, false);
    InstanceIdMap_Add(edge);
    instances.push_back(edge);
    CPhysicsFixture* fixture = PhysicsFixture_Create();
    // The edge is in metres from an instance at the origin, so on screen it runs from (20, 120) to
    // (100, 120). The samples below sit two pixels above and below each end, where a dot would
    // show but the line does not.
    fixture->SetEdgeShape(2.0f, 12.0f, 10.0f, 12.0f);
    ASSERT_EQ(world->BindFixture(*fixture, edge, 0.0f, 0.0f), 0);
    PhysicsFixture_Delete(fixture->id);
    CallReal("physics_world_draw_debug", {1});
    p = ReadBack();
    EXPECT_TRUE(Near(p, 60, 120, kStaticShape)) << "the edge itself";
    for (auto [x, y] : {std::pair{20, 118}, {20, 122}, {100, 118}, {100, 122}}) {
        EXPECT_EQ(p.at(x, y), kBlack) << "no mark at the edge's end (" << x << ", " << y << ")";
    }
}

TEST_F(PhysicsDebugDrawTest, BroadPhasePairsDrawALineBetweenTheirBoxesAfterTheShapes) {
    // A moving box overlapping a static one of its collision group, far from a lone static box: one pair,
    // after a step.
    constexpr uint32_t kPair = 0xFF4CE6E6u;  // the library's (0.3, 0.9, 0.9)
    world->SetGravity(0.0f, 0.0f);
    // Both boxes are in group 1, and a positive group that matches lets them pair without any
    // entry in the object-pair table.
    Box(30.0f, 60.0f, 10.0f, 10.0f, 0.0f, 1);
    Box(50.0f, 60.0f, 12.0f, 12.0f, 1.0f, 1);
    StaticBox(110.0f, 110.0f, 5.0f, 5.0f);
    world->Update(60, false);
    CallReal("physics_world_draw_debug", {64});
    Picture p = ReadBack();
    // The boxes are centred at x 30 and 50, so the line between them passes x 40.
    EXPECT_TRUE(Near(p, 40, 60, kPair)) << "halfway between the two box centres";
    EXPECT_EQ(p.at(30, 50), kBlack) << "no shapes were asked for";
    EXPECT_FALSE(Near(p, 80, 85, kPair)) << "the lone box has no pair";

    Draw_Clear(kBlack);
    CallReal("physics_world_draw_debug", {64 | 1});
    p = ReadBack();
    EXPECT_TRUE(Near(p, 40, 60, kPair)) << "the pair line lies over the shapes";
    EXPECT_EQ(p.at(110, 110), kStaticShape);
    // The drawing colour keeps that of the last primitive, so it reveals the order: the pair
    // colour when shapes are also asked for, and the bounding box colour when those are.
    EXPECT_EQ(Draw_GetColor() & 0xFFFFFFu, 0xE6E64Cu) << "the pairs come after the shapes";
    CallReal("physics_world_draw_debug", {64 | 8});
    EXPECT_EQ(Draw_GetColor() & 0xFFFFFFu, 0xE64CE6u) << "and before the bounding boxes, (0.9, 0.3, 0.9)";
    EXPECT_EQ(LastError(), "");
}

TEST_F(PhysicsDebugDrawTest, AnInstanceDrawsItsOutlineAndJointsInTheDrawingColour) {
    CInstance* a = StaticBox(40.0f, 40.0f, 10.0f, 10.0f);
    CInstance* b = StaticBox(100.0f, 100.0f, 4.0f, 4.0f);
    ASSERT_GT(world->CreateDistanceJoint(a->physicsObject, b->physicsObject, 40.0f, 40.0f, 100.0f, 100.0f, false), 0);
    // Red sits in the low byte of a drawing colour but in the high colour byte of a pixel, so
    // 0x0000FF is read back as kRed.
    Draw_SetColor(0x0000FFu);  // red
    constexpr uint32_t kRed = 0xFFFF0000u;
    CallReal("physics_draw_debug", {}, a);
    const Picture p = ReadBack();
    EXPECT_TRUE(Near(p, 30, 40, kRed)) << "the left edge";
    EXPECT_TRUE(Near(p, 40, 50, kRed)) << "the bottom edge";
    // The joint starts at the box's centre (40, 40) and runs down to the right, so (36, 36) is
    // clear of both the line and the outline.
    EXPECT_EQ(p.at(36, 36), kBlack) << "an outline, not filled";
    EXPECT_TRUE(Near(p, 70, 70, kRed)) << "the distance joint's line";
    // The right edge of the other box would be at x 104, past the end of the joint line at (100,
    // 100).
    EXPECT_EQ(p.at(104, 100), kBlack) << "the other body is not drawn";

    ClearError();
    g_debugWorld = nullptr;
    CallReal("physics_draw_debug", {}, a);
    EXPECT_NE(LastError().find("The current room does not have a physics world representation"), std::string::npos);
}

}  // namespace
