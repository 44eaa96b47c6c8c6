// How place queries and instance creation grow with the number of live instances: 10^3, 10^4 and 10^5
// instances of 16x16 boxes at a fixed density (the room grows with the count), the collision tree on.
// Each query family runs one query per live instance; creation makes every instance of the room. After
// the table, the exponent of the total work against the instance count is printed for each family
// (1.0 means the cost of one query or one creation does not grow with the room).
//
// On a loaded machine times wander; GROWTH_BENCH_ITERATIONS=N runs every case exactly N iterations, so two
// runs under `valgrind --tool=cachegrind --cache-sim=yes` (N and 2N) differ by exactly N queries or N
// rooms made: instruction and cache-miss counts per operation that do not depend on the load.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "assets/sprite.h"
#include "assets/sprite_list.h"
#include "script/instance.h"
#include "script/instance_map.h"
#include "shell/composition_root.h"
#include "world/object_type.h"
#include "world/room.h"
#include "world/run_command.h"
#include "world/world_state.h"

#include "block_room.h"

namespace {

// Area per instance: a 16x16 box meets about one other on average.
constexpr double kAreaPerInstance = 32.0 * 32.0;

void StartedOnce() {
    static bool started = false;
    if (started) return;
    started = true;
    CompositionRoot_Start();
}

CRoom* MakeGrowthRoom(int32_t count) {
    StartedOnce();
    g_World.variables.collisionTreeOption = true;
    block_room::MakeObjects(true);
    return block_room::OpenRoom(static_cast<int32_t>(std::sqrt(kAreaPerInstance * count)));
}

std::vector<CInstance*> Populate(CRoom* room, int32_t count) {
    std::mt19937 rng(7);
    std::uniform_int_distribution<int32_t> position(0, room->width - 1);
    std::vector<CInstance*> made;
    made.reserve(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
        auto x = static_cast<float>(position(rng));
        auto y = static_cast<float>(position(rng));
        made.push_back(room->CreateInstance(x, y, i % 2));
    }
    return made;
}

void DropGrowthRoom(CRoom* room) {
    delete room;
    Run_SetCurrentRoom(nullptr);
    InstanceIdMap_DeleteAll();
    World_ResetState();
}

enum class Query { kMeeting, kFree, kPlace };

// range(0): the query; range(1): live instances. One iteration is one query.
void BM_PlaceQuery(benchmark::State& state) {
    const auto query = static_cast<Query>(state.range(0));
    const auto count = static_cast<int32_t>(state.range(1));
    CRoom* room = MakeGrowthRoom(count);
    std::vector<CInstance*> made = Populate(room, count);
    size_t next = 0;
    int64_t hits = 0;
    for (auto _ : state) {
        CInstance* self = made[next];
        if (++next == made.size()) next = 0;
        float x = self->i_x + 4.0f, y = self->i_y + 4.0f;
        switch (query) {
            case Query::kMeeting: hits += Command_PlaceMeeting(self, kSelectAll, x, y) ? 1 : 0; break;
            case Query::kFree: hits += Command_PlaceFree(self, x, y) ? 0 : 1; break;
            case Query::kPlace: hits += Command_InstancePlace(self, x, y, 1) != nullptr ? 1 : 0; break;
        }
    }
    state.counters["hit_ratio"] = static_cast<double>(hits) / static_cast<double>(state.iterations());
    state.SetLabel(query == Query::kMeeting ? "place_meeting" : query == Query::kFree ? "place_free" : "instance_place");
    DropGrowthRoom(room);
}


// range(0): instances made into an empty room per iteration (the room is emptied untimed).
void BM_CreateInstances(benchmark::State& state) {
    const auto count = static_cast<int32_t>(state.range(0));
    CRoom* room = MakeGrowthRoom(count);
    for (auto _ : state) {
        Populate(room, count);
        state.PauseTiming();
        room->DeleteAllActive();
        state.ResumeTiming();
    }
    state.counters["per_instance"] = benchmark::Counter(static_cast<double>(state.iterations()) * count,
                                                        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    DropGrowthRoom(room);
}
void RegisterGrowthBenchmarks() {
    const char* fixed = std::getenv("GROWTH_BENCH_ITERATIONS");
    const benchmark::IterationCount iterations = fixed ? std::atoll(fixed) : 0;
    auto* place = benchmark::RegisterBenchmark("BM_PlaceQuery", BM_PlaceQuery)
                      ->ArgsProduct({{0, 1, 2}, {1000, 10000, 100000}})
                      ->Unit(benchmark::kNanosecond);
    auto* create = benchmark::RegisterBenchmark("BM_CreateInstances", BM_CreateInstances)
                       ->Arg(1000)
                       ->Arg(10000)
                       ->Arg(100000)
                       ->Unit(benchmark::kMillisecond);
    if (iterations > 0) {
        place->Iterations(iterations);
        create->Iterations(iterations);
    }
}

// The console table, then for each family the least-squares slope of log(total work) over log(count).
class GrowthReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Iteration || run.error_occurred) continue;
            std::string name = run.benchmark_name();
            name = name.substr(0, name.find("/iterations:"));
            size_t slash = name.rfind('/');
            double count = std::stod(name.substr(slash + 1));
            double perItem = run.GetAdjustedCPUTime();
            // A query per live instance, or the time of making all of them.
            double total = name.rfind("BM_PlaceQuery", 0) == 0 ? perItem * count : perItem;
            m_points[name.substr(0, slash)].push_back({std::log(count), std::log(total)});
        }
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        std::printf("\nexponent of total work against live instances (target 1.0-1.1):\n");
        for (const auto& [family, points] : m_points) {
            if (points.size() < 2) continue;
            double mx = 0, my = 0;
            for (const auto& [x, y] : points) mx += x, my += y;
            mx /= static_cast<double>(points.size());
            my /= static_cast<double>(points.size());
            double sxy = 0, sxx = 0;
            for (const auto& [x, y] : points) sxy += (x - mx) * (y - my), sxx += (x - mx) * (x - mx);
            std::printf("  %-28s %.2f\n", family.c_str(), sxy / sxx);
        }
    }

private:
    std::map<std::string, std::vector<std::pair<double, double>>> m_points;
};

}  // namespace

int main(int argc, char** argv) {
    RegisterGrowthBenchmarks();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    GrowthReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
