// The particle solver's physics, checked as properties rather than numbers: water settles flat at the
// height its volume gives, walls stay put, rigid groups keep their shape, elastic and spring groups return
// to it, powder has no tension, colours mix, and particles come and go only when told to.
#include <box2d/box2d.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "physics/particle_world.h"
#include "physics_test_base.h"

namespace {

using cltest::PhysicsTest;
namespace pf = particle_flag;

// Sets up small particle scenes in a physics world and checks what they look like after a run of
// steps. SetUp makes the world and keeps borrowed pointers to it and its particle system, which
// the base fixture's world list owns. StaticBox, Container and Group fill the scene, Run advances
// bodies and particles together, and the tests read results back by particle index. Lengths are in
// metres and y grows downward, so a smaller y is higher up. Indices can shift when a step removes
// particles or when groups are joined, so tests take them afresh after that.
class ParticleSolver : public PhysicsTest {
protected:
    void SetUp() override {
        PhysicsTest::SetUp();
        world = World(0.1f, 60);
        particles = world->Particles();
        system = &particles->System();
        system->SetRadius(0.1f);
    }
    // A static box (metres, centre and half sizes).
    b2Body* StaticBox(float x, float y, float hw, float hh) {
        // A default body definition is static, and Box2D clones the shape into the fixture, so
        // both locals may go out of scope here.
        b2BodyDef def;
        def.position.Set(x, y);
        b2Body* body = world->Library()->CreateBody(&def);
        b2PolygonShape shape;
        shape.SetAsBox(hw, hh);
        body->CreateFixture(&shape, 0.0f);
        return body;
    }
    // An open container: floor top at y = floor, inner walls at x = 0 and x = width.
    void Container(float width, float floor) {
        // The floor reaches 1 m past each inner wall, so it closes the corners under the walls.
        // With width 4 and floor 10 it spans x from -1 to 5 and y from 10 to 11, while the walls
        // span y from 0 to 10.
        StaticBox(width / 2, floor + 0.5f, width / 2 + 1.0f, 0.5f);
        StaticBox(-0.5f, floor - 5.0f, 0.5f, 5.0f);
        StaticBox(width + 0.5f, floor - 5.0f, 0.5f, 5.0f);
    }
    // Fills a box of half sizes hw and hh with particles. The corners are given about the origin,
    // and the definition's position and angle place them in the world.
    ParticleGroup* Group(uint32_t flags, uint32_t groupFlags, float x, float y, float hw, float hh, float angle = 0.0f) {
        ParticleGroupDef def;
        def.flags = flags;
        def.groupFlags = groupFlags;
        def.x = x, def.y = y, def.angle = angle;
        ParticleShape shape;
        shape.kind = ParticleShape::kPolygon;
        shape.count = 4;
        shape.vertices[0] = {-hw, -hh};
        shape.vertices[1] = {hw, -hh};
        shape.vertices[2] = {hw, hh};
        shape.vertices[3] = {-hw, hh};
        shape.Prepare();
        return system->CreateGroup(def, shape);
    }
    // Steps the Box2D world and the particle system by hand, bodies first, without going through
    // the world's own Update. Sixty steps are one simulated second, so Run(600) is ten.
    void Run(int32_t steps) {
        for (int32_t i = 0; i < steps; ++i) {
            world->Library()->Step(1.0f / 60.0f, 8, 3);
            system->Step(1.0f / 60.0f);
        }
    }
    float Distance(int32_t a, int32_t b) const {
        const ParticleVec* p = system->Positions();
        return std::hypot(p[a].x - p[b].x, p[a].y - p[b].y);
    }

    CPhysicsWorld* world = nullptr;
    PhysicsParticles* particles = nullptr;
    ParticleSystem* system = nullptr;
};

TEST_F(ParticleSolver, WaterPouredIntoABoxSettlesFlatAtTheHeightItsVolumeGives) {
    const float width = 4.0f, floor = 10.0f;
    Container(width, floor);
    // A 2 x 2 m block of water released above the container's left half.
    Group(pf::kWater, 0, 1.0f, 6.0f, 1.0f, 1.0f);
    const int32_t count = system->Count();
    ASSERT_GT(count, 100);
    Run(600);
    ASSERT_EQ(system->Count(), count);
    const float stride = system->Stride();
    // Each particle stands for a square of one stride a side, so count * stride * stride is the
    // water's area. The 2 x 2 m block has about 4 square metres, which gives a depth near 1 m
    // across a box 4 m wide.
    const float expectedDepth = static_cast<float>(count) * stride * stride / width;
    // The top particle of each of eight columns across the box.
    std::vector<float> tops(8, floor);
    const ParticleVec* p = system->Positions();
    for (int32_t i = 0; i < count; ++i) {
        ASSERT_GT(p[i].x, 0.0f);
        ASSERT_LT(p[i].x, width);
        ASSERT_LT(p[i].y, floor);
        // Maps x to one of eight half-metre columns: x = 1.3 gives 1.3 / 4 * 8 = 2.6, so column 2.
        // The clamp keeps an x that rounds up to the full width out of index 8.
        const auto column = std::clamp(static_cast<int32_t>(p[i].x / width * 8), 0, 7);
        // The smallest y is the highest particle. A column that holds no water keeps the floor's
        // y, counts as depth 0 and so fails the flatness check.
        tops[static_cast<size_t>(column)] = std::min(tops[static_cast<size_t>(column)], p[i].y);
    }
    // The names follow the y values: lowest points at the column whose surface stands highest in
    // the box.
    const auto [lowest, highest] = std::minmax_element(tops.begin(), tops.end());
    EXPECT_LT(*highest - *lowest, 3.0f * stride) << "surface is not flat";
    float mean = 0.0f;
    for (float t : tops) mean += floor - t;
    mean /= 8.0f;
    // The top particles' centres sit half a spacing below the water's surface.
    EXPECT_NEAR(mean + stride / 2, expectedDepth, 0.15f * expectedDepth);
    // And it has come to rest.
    float fastest = 0.0f;
    for (int32_t i = 0; i < count; ++i) {
        fastest = std::max(fastest, std::hypot(system->Velocities()[i].x, system->Velocities()[i].y));
    }
    EXPECT_LT(fastest, 0.5f);
}

TEST_F(ParticleSolver, WallParticlesNeverMoveAndHoldWaterUp) {
    // A line of walls long enough that the water spreads out on it without running off its ends.
    std::vector<int32_t> walls;
    // The walls take indices 0 to 59, from x = -2 to x = 6.85. Their spacing of 0.15 is less than
    // a particle's diameter of 0.2, so the line has no gaps.
    for (int32_t i = 0; i < 60; ++i) walls.push_back(system->CreateParticle(pf::kWall, i * 0.15f - 2.0f, 5.0f, 0, 0, {}, 0));
    // A copy is needed because later steps change the system's own position array.
    std::vector<ParticleVec> before(system->Positions(), system->Positions() + system->Count());
    Group(pf::kWater, 0, 2.2f, 4.0f, 0.5f, 0.5f);
    Run(300);
    for (int32_t w : walls) {
        // The comparison is exact on purpose: a wall may not drift by even a rounding error,
        // although gravity and the water's weight act for 300 steps.
        EXPECT_EQ(system->Positions()[w].x, before[static_cast<size_t>(w)].x);
        EXPECT_EQ(system->Positions()[w].y, before[static_cast<size_t>(w)].y);
    }
    int32_t held = 0;
    // The walls were made first and nothing is destroyed, so every index from 60 on is water. More
    // than nine tenths of it must still be above the line at y = 5.
    for (int32_t i = 60; i < system->Count(); ++i) held += system->Positions()[i].y < 5.0f ? 1 : 0;
    EXPECT_GT(held, (system->Count() - 60) * 9 / 10);
}

TEST_F(ParticleSolver, RigidGroupKeepsEveryPairwiseDistanceThroughACollision) {
    // The body is turned by 0.3 radians after it is made, so the group lands on a slope and has a
    // reason to rotate.
    StaticBox(3.0f, 8.0f, 4.0f, 0.5f)->SetTransform(b2Vec2(3.0f, 8.0f), 0.3f);
    ParticleGroup* group = Group(pf::kWater, particle_group_flag::kRigid, 2.0f, 5.0f, 0.6f, 0.3f, 0.2f);
    // This group is the first thing in the system, so its particles are indices 0 to n - 1 and the
    // pair loops can start at 0.
    const int32_t n = group->Count();
    ASSERT_GT(n, 10);
    std::vector<float> rest;
    for (int32_t a = 0; a < n; ++a)
        for (int32_t b = a + 1; b < n; ++b) rest.push_back(Distance(a, b));
    const float startAngle = group->angle;
    const ParticleVec start = system->Positions()[0];
    Run(240);
    // k walks through the stored distances, so this loop must visit the pairs in the same order as
    // the one that filled them.
    size_t k = 0;
    float worst = 0.0f;
    for (int32_t a = 0; a < n; ++a)
        for (int32_t b = a + 1; b < n; ++b) worst = std::max(worst, std::fabs(Distance(a, b) - rest[k++]));
    EXPECT_LT(worst, 1e-3f);
    // It fell, landed on the slope and turned with it.
    EXPECT_GT(system->Positions()[0].y - start.y, 1.0f);
    EXPECT_GT(std::fabs(group->angle - startAngle), 0.05f);
}

TEST_F(ParticleSolver, ElasticAndSpringGroupsReturnToTheirShape) {
    // Without gravity or anything to hit, only the group's own restoring forces can change its
    // shape.
    world->SetGravity(0.0f, 0.0f);
    struct Case {
        uint32_t flags;
    };
    for (const Case c : {Case{pf::kElastic}, Case{pf::kSpring}}) {
        SCOPED_TRACE(c.flags);
        ParticleGroup* group = Group(c.flags, 0, 5.0f, 5.0f, 0.5f, 0.3f);
        const int32_t first = group->first, n = group->Count();
        std::vector<std::pair<int32_t, int32_t>> near;
        std::vector<float> rest;
        // The limit of 1.1 strides takes in neighbours one stride apart, with some slack for
        // rounding. The pairs are recorded before the squash, so rest holds the undisturbed
        // distances.
        for (int32_t a = first; a < first + n; ++a)
            for (int32_t b = a + 1; b < first + n; ++b)
                if (Distance(a, b) < 1.1f * system->Stride()) near.emplace_back(a, b), rest.push_back(Distance(a, b));
        // Gives the mean absolute change in neighbour distance, so the result does not depend on
        // how many pairs there are.
        auto error = [&] {
            float sum = 0.0f;
            for (size_t k = 0; k < near.size(); ++k) sum += std::fabs(Distance(near[k].first, near[k].second) - rest[k]);
            return sum / static_cast<float>(near.size());
        };
        // Squash it to 80 % of its width; the lattice neighbours are what springs and triangles hold.
        for (int32_t i = first; i < first + n; ++i) {
            const ParticleVec p = system->Positions()[i];
            // Only x is scaled, about the group's centre at 5: a particle at 5.4 moves to 5.32.
            // Pairs along x shorten while those along y keep their length.
            system->SetPosition(i, 5.0f + (p.x - 5.0f) * 0.8f, p.y);
        }
        const float squashed = error();
        // Makes sure the squash really disturbed the shape, since the recovery check below is
        // relative to this error.
        ASSERT_GT(squashed, 0.01f);
        Run(180);
        EXPECT_LT(error(), squashed * 0.1f);
        // The particles go in the following step, which leaves the system empty for the next case.
        // The group pointer must not be used after that.
        system->DestroyGroupParticles(group, true);
        Run(1);
    }
}

TEST_F(ParticleSolver, OnlyTensileParticlesPullTheirNeighboursIn) {
    world->SetGravity(0.0f, 0.0f);
    struct Case {
        uint32_t flags;
        bool pulled;
    };
    const Case cases[] = {{pf::kWater, false}, {pf::kPowder, false}, {pf::kViscous, false}, {pf::kTensile, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        // Two particles just inside each other's reach.
        const int32_t a = system->CreateParticle(c.flags, 1.0f, 1.0f, 0, 0, {}, 0);
        // The centres are 0.18 apart, a little under the diameter of 0.2, so the pair already
        // touches.
        const int32_t b = system->CreateParticle(c.flags, 1.18f, 1.0f, 0, 0, {}, 0);
        const float start = Distance(a, b);
        float closest = start;
        for (int32_t i = 0; i < 30; ++i) {
            // Steps one at a time and keeps the smallest distance, because a pair that was drawn
            // together may have moved apart again by the last step.
            Run(1);
            closest = std::min(closest, Distance(a, b));
        }
        if (c.pulled) {
            EXPECT_LT(closest, start - 0.01f);
        } else {
            EXPECT_GE(closest, start - 1e-5f);
        }
        system->DestroyParticle(a, true);
        system->DestroyParticle(b, true);
        Run(1);
        // Leftover particles would act on the next pair, so each case has to start from an empty
        // system.
        ASSERT_EQ(system->Count(), 0);
    }
}

TEST_F(ParticleSolver, PowderPilesStayLooseWhereTensileDropsPullTogether) {
    world->SetGravity(0.0f, 0.0f);
    // A loose square lattice one diameter apart: tension gathers it, powder leaves it be.
    for (uint32_t flags : {pf::kPowder, pf::kTensile}) {
        SCOPED_TRACE(flags);
        for (int32_t y = 0; y < 6; ++y)
            for (int32_t x = 0; x < 6; ++x) system->CreateParticle(flags, x * 0.19f, y * 0.19f, 0, 0, {}, 0);
        auto spread = [&] {
            float sum = 0;
            // The six columns and rows run from 0 to 5 * 0.19 = 0.95, so 0.475 is the lattice's
            // centre on both axes. The result is the mean distance from it.
            for (int32_t i = 0; i < system->Count(); ++i) sum += std::hypot(system->Positions()[i].x - 0.475f, system->Positions()[i].y - 0.475f);
            return sum / static_cast<float>(system->Count());
        };
        const float before = spread();
        Run(60);
        // Powder may drift outward but not gather, apart from rounding, while tension must shrink
        // the mean distance by more than 5 %.
        if (flags == pf::kPowder) {
            EXPECT_GE(spread(), before - 1e-4f);
        } else {
            EXPECT_LT(spread(), before * 0.95f);
        }
        // Destroying only marks a particle until the next step, so Count() stays put and the loop
        // reaches every index.
        for (int32_t i = 0; i < system->Count(); ++i) system->DestroyParticle(i, true);
        Run(1);
    }
}

TEST_F(ParticleSolver, ColourMixingMovesTouchingColoursTowardEachOther) {
    world->SetGravity(0.0f, 0.0f);
    const ParticleColour red{200, 0, 0, 255}, blue{0, 0, 200, 55};
    const int32_t a = system->CreateParticle(pf::kColourMixing, 1.0f, 1.0f, 0, 0, red, 0);
    const int32_t b = system->CreateParticle(pf::kColourMixing, 1.1f, 1.0f, 0, 0, blue, 0);
    // A mixing particle next to one that does not mix keeps its colour.
    const int32_t c = system->CreateParticle(pf::kColourMixing, 3.0f, 1.0f, 0, 0, red, 0);
    // Both particles must have the mixing flag for colour to pass between them. This pair sits 2 m
    // from the first, so the two tests do not touch.
    const int32_t d = system->CreateParticle(pf::kWater, 3.1f, 1.0f, 0, 0, blue, 0);
    Run(1);
    const ParticleColour* colours = system->Colours();
    EXPECT_LT(colours[a].r, 200);
    EXPECT_GT(colours[b].r, 0);
    EXPECT_GT(colours[a].b, 0);
    EXPECT_LT(colours[b].b, 200);
    // What one particle gains the other loses, so sums are kept: red stays at 200 + 0 and alpha at
    // 255 + 55 = 310.
    EXPECT_EQ(colours[a].r + colours[b].r, 200);
    EXPECT_EQ(colours[a].a + colours[b].a, 310);
    Run(20);
    EXPECT_NEAR(colours[a].r, colours[b].r, 2);
    EXPECT_EQ(colours[c].r, 200);
    EXPECT_EQ(colours[d].b, 200);
}

TEST_F(ParticleSolver, ParticlesGoOnlyWhenDestroyedAndTheListenerHearsOnlyLoudRemovals) {
    Container(4.0f, 10.0f);
    Group(pf::kWater, 0, 2.0f, 8.0f, 1.0f, 1.0f);
    const int32_t count = system->Count();
    std::vector<int32_t> heard;
    system->context = &heard;
    // The callback captures nothing and reaches the vector through context, so context must point
    // to the type it casts to.
    system->particleDestroyed = [](void* context, int32_t index) {
        static_cast<std::vector<int32_t>*>(context)->push_back(index);
    };
    Run(120);
    EXPECT_EQ(system->Count(), count);
    // Removal waits for the next step, so indices hold until then.
    system->DestroyParticle(0, true);
    system->SetFlags(1, pf::kZombie | pf::kDestructionListener);
    system->SetFlags(2, pf::kZombie);
    // Indices just outside the range are ignored: of the five calls here, only three remove a
    // particle.
    system->DestroyParticle(-1, true);
    system->DestroyParticle(count, true);
    EXPECT_EQ(system->Count(), count);
    Run(1);
    EXPECT_EQ(system->Count(), count - 3);
    // Only particle 1 has the listener flag, so it alone is heard, under the index it had before
    // the removal. Particles 0 and 2 go silently.
    EXPECT_EQ(heard, std::vector<int32_t>{1});
    ParticleShape circle;
    circle.kind = ParticleShape::kCircle;
    circle.radius = 0.5f;
    // The circle sits just above the floor at y = 10, inside the water. The call returns how many
    // particles it marked, which must match the later drop in count exactly.
    const int32_t marked = system->DestroyParticlesInShape(circle, 2.0f, 9.5f, 0.0f, true);
    EXPECT_GT(marked, 0);
    Run(60);
    EXPECT_EQ(system->Count(), count - 3 - marked);
    EXPECT_EQ(heard.size(), 1u);
}

TEST_F(ParticleSolver, JoinedGroupsBecomeOneRunAndEmptiedGroupsGo) {
    world->SetGravity(0.0f, 0.0f);
    ParticleGroup* a = Group(pf::kWater, 0, 0.0f, 0.0f, 0.3f, 0.3f);
    // Made between the two groups, so it lies between their runs and the join has to move it out
    // of the way.
    const int32_t single = system->CreateParticle(pf::kWater, 5.0f, 5.0f, 0, 0, {}, 7);
    ParticleGroup* b = Group(pf::kWater, particle_group_flag::kSolid, 2.0f, 0.0f, 0.3f, 0.3f);
    const int32_t na = a->Count(), nb = b->Count();
    ASSERT_EQ(single, na);
    std::vector<ParticleGroup*> gone;
    system->context = &gone;
    // Set before the join, so the final check also shows that the group absorbed by a is not
    // reported. The stored pointers are compared but not followed.
    system->groupDestroyed = [](void* context, ParticleGroup* g) {
        static_cast<std::vector<ParticleGroup*>*>(context)->push_back(g);
    };
    system->JoinGroups(a, b);
    EXPECT_EQ(a->first, 0);
    EXPECT_EQ(a->Count(), na + nb);
    EXPECT_EQ(a->groupFlags, particle_group_flag::kSolid);
    // The single particle moved behind the joined run and kept its data.
    EXPECT_EQ(system->UserData()[na + nb], 7);
    EXPECT_EQ(system->Groups()[na + nb], nullptr);
    for (int32_t i = 0; i < na + nb; ++i) EXPECT_EQ(system->Groups()[i], a);
    system->DestroyGroupParticles(a, true);
    Run(1);
    EXPECT_EQ(system->Count(), 1);
    EXPECT_EQ(gone, std::vector<ParticleGroup*>{a});
}

TEST_F(ParticleSolver, WaterPushesADynamicBodyItLandsOn) {
    world->SetGravity(0.0f, 0.0f);
    b2BodyDef def;
    def.type = b2_dynamicBody;
    def.position.Set(2.0f, 5.0f);
    b2Body* body = world->Library()->CreateBody(&def);
    b2PolygonShape shape;
    shape.SetAsBox(0.5f, 0.5f);
    body->CreateFixture(&shape, 1.0f);
    // A jet of water moving right into the box's left face.
    for (int32_t i = 0; i < 40; ++i) system->CreateParticle(pf::kWater, 0.5f, 4.7f + (i % 4) * 0.15f, 6.0f, 0, {}, 0);
    Run(60);
    EXPECT_GT(body->GetLinearVelocity().x, 0.05f);
    for (int32_t i = 0; i < system->Count(); ++i) {
        const b2Vec2 p(system->Positions()[i].x, system->Positions()[i].y);
        EXPECT_FALSE(body->GetFixtureList()->TestPoint(p)) << i;
    }
}

TEST_F(ParticleSolver, ParticlesStepWithEachSubStepOfTheWorldAndNotWhilePaused) {
    struct Case {
        int32_t updateSpeed, roomSpeed;
        bool paused;
        float fallSpeed;  // metres per second after one frame under gravity 10
    };
    // At update speed 60 and room speed 30 a frame lasts 1/30 s, or two sub-steps of 1/60 s, and
    // gains 10 / 30 = 0.333. Particles stepped only once would reach 0.167.
    const Case cases[] = {{60, 30, false, 10.0f / 30}, {30, 60, false, 10.0f / 60}, {45, 30, false, 10.0f / 30},
                          {60, 60, true, 0.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.updateSpeed * 100 + c.roomSpeed);
        CPhysicsWorld* w = World(0.1f, c.updateSpeed);
        w->paused = c.paused;
        ParticleSystem& s = w->Particles()->System();
        s.CreateParticle(pf::kWater, 0, 0, 0, 0, {}, 0);
        // Goes through the world's own frame update, unlike Run, because the sub-steps and the
        // pause are what is tested.
        w->Update(c.roomSpeed, false);
        EXPECT_NEAR(s.Velocities()[0].y, c.fallSpeed, 1e-5f);
    }
}

TEST_F(ParticleSolver, SettingsThatWouldBreakTheSolverAreRefused) {
    EXPECT_FALSE(system->SetRadius(0.0f));
    EXPECT_FALSE(system->SetRadius(-1.0f));
    EXPECT_FALSE(system->SetRadius(NAN));
    EXPECT_FALSE(system->SetDensity(0.0f));
    EXPECT_FALSE(system->SetDamping(INFINITY));
    EXPECT_FALSE(system->SetMaxCount(-1));
    // A refused value leaves the earlier radius in place.
    EXPECT_EQ(system->radius(), 0.1f);
    EXPECT_EQ(system->CreateParticle(0, NAN, 0, 0, 0, {}, 0), -1);
    ASSERT_TRUE(system->SetMaxCount(2));
    // The refused NaN particle used no slot, so the first accepted one gets index 0. With a
    // maximum of 2 the third gets -1.
    EXPECT_EQ(system->CreateParticle(0, 0, 0, 0, 0, {}, 0), 0);
    EXPECT_EQ(system->CreateParticle(0, 1, 0, 0, 0, {}, 0), 1);
    EXPECT_EQ(system->CreateParticle(0, 2, 0, 0, 0, {}, 0), -1);
    // A group stops filling at the maximum.
    EXPECT_EQ(Group(0, 0, 5.0f, 5.0f, 1.0f, 1.0f)->Count(), 0);
}

}  // namespace
