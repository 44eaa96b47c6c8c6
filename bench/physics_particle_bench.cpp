// Water particles in a box stepped at 60 Hz: processor time per step, with the shares of the neighbour
// search (grid, particle pairs, fixture contacts) and of the solver, for 1,000 to 50,000 particles to show
// how the step grows with the count.
#include <benchmark/benchmark.h>

#include <box2d/box2d.h>

#include <cmath>
#include <memory>

#include "physics/particle_system.h"

namespace {

void StaticBox(b2World& world, float x, float y, float hw, float hh) {
    b2BodyDef def;
    def.position.Set(x, y);
    b2PolygonShape shape;
    shape.SetAsBox(hw, hh);
    world.CreateBody(&def)->CreateFixture(&shape, 0.0f);
}

void WaterInABox(benchmark::State& state) {
    const auto count = static_cast<int32_t>(state.range(0));
    b2World world(b2Vec2(0.0f, 10.0f));
    ParticleSystem system(&world);
    system.SetRadius(0.05f);
    // A block of water as wide as the box, twice as tall as wide, filled on the lattice spacing.
    const float stride = system.Stride();
    const auto columns = static_cast<int32_t>(std::sqrt(count / 2.0f));
    const float width = columns * stride;
    const auto rows = (count + columns - 1) / columns;
    const float floor = rows * stride + 1.0f;
    StaticBox(world, width / 2, floor + 0.5f, width / 2 + 1.0f, 0.5f);
    StaticBox(world, -0.5f, floor / 2, 0.5f, floor);
    StaticBox(world, width + 0.5f, floor / 2, 0.5f, floor);
    for (int32_t i = 0; i < count; ++i) {
        system.CreateParticle(0, (i % columns + 0.5f) * stride, floor - (i / columns + 0.5f) * stride, 0, 0, {}, 0);
    }
    // Let it settle first: the timed steps are of water at rest in the box.
    for (int32_t i = 0; i < 60; ++i) {
        world.Step(1.0f / 60.0f, 8, 3);
        system.Step(1.0f / 60.0f);
    }
    double neighbours = 0, solver = 0;
    for (auto _ : state) {
        world.Step(1.0f / 60.0f, 8, 3);
        system.Step(1.0f / 60.0f);
        neighbours += system.LastStepTimes().neighbours;
        solver += system.LastStepTimes().solver;
    }
    const double total = neighbours + solver;
    state.counters["neighbours_%"] = total > 0 ? 100.0 * neighbours / total : 0.0;
    state.counters["solver_%"] = total > 0 ? 100.0 * solver / total : 0.0;
    state.counters["time_per_particle"] =
        benchmark::Counter(static_cast<double>(count) * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * count);
}
BENCHMARK(WaterInABox)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

}  // namespace
