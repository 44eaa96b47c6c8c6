// The physics step of a room against the bare library, stepped by the runtime's update (the library step,
// transforms written back to the instances, contacts recorded and dispatched as events) and by bare
// b2World::Step on the same scene: columns of stacked boxes on a ground, which settle and fall asleep, and
// the moving world of moving_world.h, which never does. Both sides run the same fixed number of steps from
// the same start. Also a room start binding 2,000 instances. The whole game of the moving world, events run
// by the interpreter and a frame drawn, is bench/physics_game.py.
#include <benchmark/benchmark.h>
#include <box2d/box2d.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "moving_world.h"
#include "physics/physics_fixture.h"
#include "physics/physics_listener.h"
#include "physics/physics_object.h"
#include "physics/physics_world.h"
#include "script/instance.h"
#include "script/instance_map.h"
#include "shell/composition_root.h"

namespace {

constexpr int32_t kColumnHeight = 20;
constexpr float kColumnGap = 2.5f;
constexpr int32_t kSteps = 300;
int64_t g_events = 0;

void Started() {
    static bool started = false;
    if (started) return;
    started = true;
    CompositionRoot_Start();
    // Boxes (object 2) touch the ground (object 1) and each other; events are counted; instances are
    // placed directly.
    g_PhysicsListener.pairCount = [] { return int32_t{2}; };
    g_PhysicsListener.pairAt = [](int32_t i, int32_t* a, int32_t* b) {
        *a = i == 0 ? 1 : 2;
        *b = 2;
    };
    g_PhysicsListener.collision = [](CInstance*, CInstance*) { ++g_events; };
    g_PhysicsListener.placed = PhysicsListener_PlaceDirectly;
}

// Where box i stands: columns of kColumnHeight boxes of 1 m, the ground's top at y = 0 (y down).
b2Vec2 BoxPlace(int32_t i) {
    const int32_t column = i / kColumnHeight, level = i % kColumnHeight;
    return b2Vec2(static_cast<float>(column) * kColumnGap, -0.5f - static_cast<float>(level) * 1.0f);
}
float GroundHalfWidth(int32_t count) { return static_cast<float>(count / kColumnHeight + 1) * kColumnGap; }

struct RoomScene {
    std::unique_ptr<CPhysicsWorld> world;
    std::vector<CInstance*> instances;
    ~RoomScene() {
        for (CInstance* instance : instances) {
            InstanceIdMap_Remove(instance);
            delete instance;
        }
    }
};

// Binds a fresh template to each instance as an object's physics properties do at room start.
void BindBox(CPhysicsWorld* world, CInstance* instance, float hw, float hh, float density) {
    CPhysicsFixture* fixture = PhysicsFixture_Create();
    fixture->SetBoxShape(hw, hh);
    fixture->density = density;
    fixture->friction = 0.6f;
    world->BindFixture(*fixture, instance, 0.0f, 0.0f);
    PhysicsFixture_Delete(fixture->id);
}

void BuildRoom(RoomScene& scene, int32_t count) {
    scene.world = std::make_unique<CPhysicsWorld>(1.0f, 60);
    int32_t id = 100001;
    const float half = GroundHalfWidth(count);
    auto* ground = new CInstance(half - kColumnGap, 5.0f, id++, 1, false);
    InstanceIdMap_Add(ground);
    scene.instances.push_back(ground);
    BindBox(scene.world.get(), ground, half, 5.0f, 0.0f);
    for (int32_t i = 0; i < count; ++i) {
        const b2Vec2 p = BoxPlace(i);
        auto* box = new CInstance(p.x, p.y, id++, 2, false);
        InstanceIdMap_Add(box);
        scene.instances.push_back(box);
        BindBox(scene.world.get(), box, 0.5f, 0.5f, 1.0f);
    }
}

void BuildBare(b2World& world, int32_t count) {
    const float half = GroundHalfWidth(count);
    b2BodyDef groundDef;
    groundDef.position.Set(half - kColumnGap, 5.0f);
    b2PolygonShape groundShape;
    groundShape.SetAsBox(half, 5.0f);
    b2FixtureDef groundFixture;
    groundFixture.shape = &groundShape;
    groundFixture.friction = 0.6f;
    world.CreateBody(&groundDef)->CreateFixture(&groundFixture);
    b2PolygonShape box;
    box.SetAsBox(0.5f, 0.5f);
    b2FixtureDef boxFixture;
    boxFixture.shape = &box;
    boxFixture.density = 1.0f;
    boxFixture.friction = 0.6f;
    for (int32_t i = 0; i < count; ++i) {
        b2BodyDef def;
        def.type = b2_dynamicBody;
        def.position = BoxPlace(i);
        world.CreateBody(&def)->CreateFixture(&boxFixture);
    }
}

void BM_RoomPhysicsStep(benchmark::State& state) {
    Started();
    RoomScene scene;
    BuildRoom(scene, static_cast<int32_t>(state.range(0)));
    g_events = 0;
    for (auto _ : state) scene.world->Update(60, false);
    state.counters["events_per_step"] = static_cast<double>(g_events) / kSteps;
}
BENCHMARK(BM_RoomPhysicsStep)->Arg(500)->Arg(2000)->Iterations(kSteps)->Unit(benchmark::kMicrosecond);

void BM_BareLibraryStep(benchmark::State& state) {
    Started();
    b2World world(b2Vec2(0.0f, 10.0f));
    BuildBare(world, static_cast<int32_t>(state.range(0)));
    for (auto _ : state) {
        world.Step(1.0f / 60.0f, 10, 10);
        world.ClearForces();
    }
}
BENCHMARK(BM_BareLibraryStep)->Arg(500)->Arg(2000)->Iterations(kSteps)->Unit(benchmark::kMicrosecond);

// ---- the moving world

CInstance* BindMoving(RoomScene& scene, int32_t& id, int32_t object, const moving_world::Box& box, bool dynamic) {
    auto* instance = new CInstance(box.x, box.y, id++, object, false);
    InstanceIdMap_Add(instance);
    scene.instances.push_back(instance);
    CPhysicsFixture* fixture = PhysicsFixture_Create();
    fixture->SetBoxShape(box.halfWidth, box.halfHeight);
    fixture->density = dynamic ? 1.0f : 0.0f;
    fixture->friction = 0.0f;
    fixture->restitution = 1.0f;
    scene.world->BindFixture(*fixture, instance, 0.0f, 0.0f);
    PhysicsFixture_Delete(fixture->id);
    return instance;
}

void BuildMovingRoom(RoomScene& scene, int32_t count) {
    using namespace moving_world;
    scene.world = std::make_unique<CPhysicsWorld>(1.0f, kStepsPerSecond);
    scene.world->iterations = kIterations;
    scene.world->SetGravity(0.0f, 0.0f);
    int32_t id = 100001;
    for (const moving_world::Box& wall : moving_world::Walls()) BindMoving(scene, id, 1, wall, false);
    for (int32_t i = 0; i < count; ++i) {
        CInstance* box = BindMoving(scene, id, 2, {StartX(i), StartY(i), 0.5f, 0.5f}, true);
        box->physicsObject->SetLinearVelocity(StartVX(i), StartVY(i));
    }
}

// Bodies awake after the run: all of them, or the world was not the moving one.
int32_t AwakeBodies(b2Body* list) {
    int32_t awake = 0;
    for (b2Body* body = list; body; body = body->GetNext())
        if (body->GetType() == b2_dynamicBody && body->IsAwake()) ++awake;
    return awake;
}

void BM_MovingRoomStep(benchmark::State& state) {
    Started();
    RoomScene scene;
    BuildMovingRoom(scene, static_cast<int32_t>(state.range(0)));
    g_events = 0;
    for (auto _ : state) scene.world->Update(moving_world::kStepsPerSecond, false);
    state.counters["events_per_step"] = static_cast<double>(g_events) / kSteps;
    state.counters["awake"] = AwakeBodies(scene.world->Library()->GetBodyList());
}
BENCHMARK(BM_MovingRoomStep)->Arg(500)->Arg(2000)->Iterations(kSteps)->Unit(benchmark::kMicrosecond);

void BM_MovingBareStep(benchmark::State& state) {
    using namespace moving_world;
    b2World world(b2Vec2(0.0f, 0.0f));
    moving_world::BuildBare(world, static_cast<int32_t>(state.range(0)));
    for (auto _ : state) {
        world.Step(1.0f / kStepsPerSecond, kIterations, kIterations);
        world.ClearForces();
    }
    state.counters["awake"] = AwakeBodies(world.GetBodyList());
}
BENCHMARK(BM_MovingBareStep)->Arg(500)->Arg(2000)->Iterations(kSteps)->Unit(benchmark::kMicrosecond);

// A room start: 2,000 instances each bound to a new box body.
void BM_RoomStartBinding(benchmark::State& state) {
    Started();
    for (auto _ : state) {
        auto scene = std::make_unique<RoomScene>();
        BuildRoom(*scene, static_cast<int32_t>(state.range(0)));
        benchmark::DoNotOptimize(scene->world->BodyCount());
        state.PauseTiming();
        scene.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_RoomStartBinding)->Arg(2000)->Unit(benchmark::kMillisecond);

}  // namespace
