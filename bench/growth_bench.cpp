// How place queries and instance creation grow with the number of live instances: 10^3, 10^4, 3x10^4 and
// 10^5 instances of 16x16 boxes at a fixed density (the room grows with the count), the collision tree on.
// Each query family runs one query per live instance (place_meeting split into misses and hits,
// place_free, place_empty, instance_place); creation makes every instance of the room; the first query
// times the first place_meeting in a room just filled. After the table, each family's time at each count
// (least and median over the repetitions) and the exponent of the total work against the instance count
// fitted over 10^4..10^5 (1.0 means the cost of one query or one creation does not grow with the room):
//
//     taskset -c 4 build/bench/growth_bench --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true
//
// Random interleaving alternates the cases, so a burst of load on the shared machine spreads over all of them.
// On a loaded machine times wander; GROWTH_BENCH_ITERATIONS=N runs every case exactly N iterations, so two
// runs under `valgrind --tool=cachegrind --cache-sim=yes` (N and 2N) differ by exactly N queries or N
// rooms made: instruction and cache-miss counts per operation that do not depend on the load.
#include <benchmark/benchmark.h>

#include <algorithm>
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

// The families. A meeting that misses and one that hits are told apart before timing: each instance's trial
// spot (its position plus 4, 4) is asked once untimed, and the instance joins the list of its answer.
enum class Query { kMeetingMiss, kMeetingHit, kFree, kPlace, kEmpty };

const char* QueryName(Query query) {
    switch (query) {
        case Query::kMeetingMiss: return "place_meeting miss";
        case Query::kMeetingHit: return "place_meeting hit";
        case Query::kFree: return "place_free";
        case Query::kPlace: return "instance_place";
        case Query::kEmpty: return "place_empty";
    }
    return "";
}

bool Ask(Query query, CInstance* self, float x, float y) {
    switch (query) {
        case Query::kMeetingMiss:
        case Query::kMeetingHit: return Command_PlaceMeeting(self, kSelectAll, x, y);
        case Query::kFree: return !Command_PlaceFree(self, x, y);
        case Query::kPlace: return Command_InstancePlace(self, x, y, 1) != nullptr;
        case Query::kEmpty: return !Command_PlaceEmpty(self, x, y);
    }
    return false;
}

// range(0): the query; range(1): live instances. One iteration is one query.
void BM_PlaceQuery(benchmark::State& state) {
    const auto query = static_cast<Query>(state.range(0));
    const auto count = static_cast<int32_t>(state.range(1));
    CRoom* room = MakeGrowthRoom(count);
    std::vector<CInstance*> made = Populate(room, count);
    if (query == Query::kMeetingMiss || query == Query::kMeetingHit) {
        std::vector<CInstance*> asked;
        for (CInstance* self : made) {
            if (Command_PlaceMeeting(self, kSelectAll, self->i_x + 4.0f, self->i_y + 4.0f) == (query == Query::kMeetingHit))
                asked.push_back(self);
        }
        made.swap(asked);
    }
    size_t next = 0;
    int64_t hits = 0;
    for (auto _ : state) {
        CInstance* self = made[next];
        if (++next == made.size()) next = 0;
        hits += Ask(query, self, self->i_x + 4.0f, self->i_y + 4.0f) ? 1 : 0;
    }
    state.counters["hit_ratio"] = static_cast<double>(hits) / static_cast<double>(state.iterations());
    state.SetLabel(QueryName(query));
    DropGrowthRoom(room);
}

// range(0): live instances. One iteration is the first place query in a room just started (untimed): as a
// room's start does, the instances are made before the room becomes the current one, so the first query
// finds the tree made for no room and files every instance of the room anew.
void BM_FirstQuery(benchmark::State& state) {
    const auto count = static_cast<int32_t>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        CRoom* room = MakeGrowthRoom(count);
        Run_SetCurrentRoom(nullptr);
        std::vector<CInstance*> made = Populate(room, count);
        Run_SetCurrentRoom(room);
        state.ResumeTiming();
        benchmark::DoNotOptimize(Command_PlaceMeeting(made[0], kSelectAll, made[0]->i_x, made[0]->i_y));
        state.PauseTiming();
        DropGrowthRoom(room);
        state.ResumeTiming();
    }
    state.SetLabel("first place_meeting");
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

const std::vector<int64_t> kCounts = {1000, 10000, 30000, 100000};

void RegisterGrowthBenchmarks() {
    const char* fixed = std::getenv("GROWTH_BENCH_ITERATIONS");
    const benchmark::IterationCount iterations = fixed ? std::atoll(fixed) : 0;
    auto* place = benchmark::RegisterBenchmark("BM_PlaceQuery", BM_PlaceQuery)
                      ->ArgsProduct({{0, 1, 2, 3, 4}, kCounts})
                      ->Unit(benchmark::kNanosecond);
    auto* first = benchmark::RegisterBenchmark("BM_FirstQuery", BM_FirstQuery)->Unit(benchmark::kMillisecond);
    auto* create = benchmark::RegisterBenchmark("BM_CreateInstances", BM_CreateInstances)->Unit(benchmark::kMillisecond);
    for (int64_t count : kCounts) {
        first->Arg(count);
        create->Arg(count);
    }
    // Each first query needs a room filled untimed: a few are enough.
    first->Iterations(iterations > 0 ? iterations : 3);
    if (iterations > 0) {
        place->Iterations(iterations);
        create->Iterations(iterations);
    }
}

// The console table, then for each family the time per query (or per room made, or per first query) at each
// count, the least and the median over the repetitions, and the least-squares slope of log(total work) over
// log(count) fitted from 10^4 up, from the medians and from the least times. The reference is the ideal
// slope 1.0: a query whose cost does not grow with the room.
class GrowthReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Iteration || run.error_occurred) continue;
            std::string name = run.benchmark_name();
            name = name.substr(0, name.find("/iterations:"));
            name = name.substr(0, name.find("/repeats:"));
            size_t slash = name.rfind('/');
            auto count = std::stoll(name.substr(slash + 1));
            // Nanoseconds per query, or per room made or first query.
            double ns = run.GetAdjustedCPUTime() * (run.time_unit == benchmark::kMillisecond ? 1e6 : 1.0);
            std::string family = name.substr(0, slash);
            if (!run.report_label.empty()) family += " (" + run.report_label + ")";
            m_times[family][count].push_back(ns);
        }
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        std::printf("\nns per operation, least / median over the repetitions; exponent of total work against live\n"
                    "instances fitted over 10^4..10^5 (ideal 1.0; the place queries' goal at most 1.15):\n");
        if (m_times.empty()) return;
        std::printf("%-44s", "");
        for (const auto& [count, times] : m_times.begin()->second) std::printf("%22lld", static_cast<long long>(count));
        std::printf("   exp(least) exp(median)\n");
        for (auto& [family, byCount] : m_times) {
            std::vector<std::pair<double, double>> least, median;
            std::printf("%-44s", family.c_str());
            for (auto& [count, times] : byCount) {
                std::sort(times.begin(), times.end());
                double low = times.front(), mid = times[times.size() / 2];
                if (times.size() % 2 == 0) mid = (mid + times[times.size() / 2 - 1]) / 2;
                std::printf("%10.0f /%10.0f", low, mid);
                // A query per live instance; a room made or a first query is the total itself.
                double perTotal = family.rfind("BM_PlaceQuery", 0) == 0 ? static_cast<double>(count) : 1.0;
                if (count >= 10000) {
                    least.push_back({std::log(static_cast<double>(count)), std::log(low * perTotal)});
                    median.push_back({std::log(static_cast<double>(count)), std::log(mid * perTotal)});
                }
            }
            std::printf("   %10.3f %11.3f\n", Slope(least), Slope(median));
        }
    }

private:
    static double Slope(const std::vector<std::pair<double, double>>& points) {
        if (points.size() < 2) return 0.0;
        double mx = 0, my = 0;
        for (const auto& [x, y] : points) mx += x, my += y;
        mx /= static_cast<double>(points.size());
        my /= static_cast<double>(points.size());
        double sxy = 0, sxx = 0;
        for (const auto& [x, y] : points) sxy += (x - mx) * (y - my), sxx += (x - mx) * (x - mx);
        return sxy / sxx;
    }
    std::map<std::string, std::map<long long, std::vector<double>>> m_times;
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
