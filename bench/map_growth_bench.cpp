// The two hash maps as they grow: the ds map with real and string keys and the instance id map, each
// timed per find, per insert and per delete at 10^3 .. 10^6 entries. A flat time per operation is the
// goal; bench/map_growth.py runs this, fits the exponent of the total work and sets the ds map's finds
// beside a Lua table's (bench/lua/map_find.lua).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "data/ds_map.h"
#include "data/ds_value.h"
#include "script/instance.h"
#include "script/instance_map.h"
#include "shell/composition_root.h"

namespace {

// The keys as a game hands them over: reals that are not whole numbers, or strings.
struct MapKeys {
    std::vector<RValue> values;
    MapKeys(int64_t n, bool text) : values(size_t(n)) {
        for (int64_t i = 0; i < n; i++) {
            RValue& v = values[size_t(i)];
            RValue_SetUndefined(&v);
            if (text) {
                RValue_MakeString(&v, ("key_" + std::to_string(i * 7919)).c_str());
            } else {
                RValue_InitReal(&v, double(i) * 1.5 + 0.25);
            }
        }
    }
    ~MapKeys() {
        for (RValue& v : values) DsValue_Release(&v);
    }
};

RValue RealOne() {
    RValue v;
    RValue_SetUndefined(&v);
    RValue_InitReal(&v, 1.0);
    return v;
}

void PerOperation(benchmark::State& state) {
    state.counters["ns_per_op"] = benchmark::Counter(double(state.range(0)) * 1e-9,
                                                     benchmark::Counter::kIsIterationInvariantRate |
                                                         benchmark::Counter::kInvert);
}

// Finds in the order the keys were added, or shuffled as a game's references come. The order matters to
// a table whose hash keeps neighbouring numbers in neighbouring places: in order its finds read memory
// almost in sequence.
void DsMapFind(benchmark::State& state, bool text, bool shuffled) {
    MapKeys keys(state.range(0), text);
    const RValue one = RealOne();
    CDS_Map map;
    for (const RValue& k : keys.values) map.Add(&k, &one);
    std::vector<const RValue*> order;
    for (const RValue& k : keys.values) order.push_back(&k);
    if (shuffled) std::shuffle(order.begin(), order.end(), std::mt19937(7));
    for (auto _ : state) {
        for (const RValue* k : order) benchmark::DoNotOptimize(map.Find(k));
    }
    PerOperation(state);
}

void DsMapInsert(benchmark::State& state, bool text) {
    MapKeys keys(state.range(0), text);
    const RValue one = RealOne();
    for (auto _ : state) {
        auto* map = new CDS_Map;
        for (const RValue& k : keys.values) map->Add(&k, &one);
        state.PauseTiming();
        delete map;
        state.ResumeTiming();
    }
    PerOperation(state);
}

void DsMapDelete(benchmark::State& state, bool text) {
    MapKeys keys(state.range(0), text);
    const RValue one = RealOne();
    CDS_Map map;
    for (auto _ : state) {
        state.PauseTiming();
        for (const RValue& k : keys.values) map.Add(&k, &one);
        state.ResumeTiming();
        for (const RValue& k : keys.values) map.Delete(&k);
    }
    PerOperation(state);
}

void BM_DsMapFind_Real(benchmark::State& state) { DsMapFind(state, false, false); }
void BM_DsMapFind_String(benchmark::State& state) { DsMapFind(state, true, false); }
void BM_DsMapFindShuffled_Real(benchmark::State& state) { DsMapFind(state, false, true); }
void BM_DsMapFindShuffled_String(benchmark::State& state) { DsMapFind(state, true, true); }
void BM_DsMapInsert_Real(benchmark::State& state) { DsMapInsert(state, false); }
void BM_DsMapInsert_String(benchmark::State& state) { DsMapInsert(state, true); }
void BM_DsMapDelete_Real(benchmark::State& state) { DsMapDelete(state, false); }
void BM_DsMapDelete_String(benchmark::State& state) { DsMapDelete(state, true); }

// ---- the instance id map ----

// Instances made once for every size, ids counting up from the first a room gives.
std::vector<CInstance*>& Instances(int64_t n) {
    static std::vector<CInstance*> made;
    static bool started = false;
    if (!started) {
        started = true;
        CompositionRoot_Start();
    }
    while (int64_t(made.size()) < n) made.push_back(new CInstance(0, 0, 100001 + int32_t(made.size()), 0, false));
    return made;
}

// Finds in a shuffled order, as a game's references come.
std::vector<int32_t> ShuffledIds(int64_t n) {
    std::vector<int32_t> ids;
    for (int64_t i = 0; i < n; i++) ids.push_back(100001 + int32_t(i));
    std::shuffle(ids.begin(), ids.end(), std::mt19937(7));
    return ids;
}

void BM_IdMapFind(benchmark::State& state) {
    const int64_t n = state.range(0);
    const std::vector<CInstance*>& instances = Instances(n);
    for (int64_t i = 0; i < n; i++) InstanceIdMap_Add(instances[size_t(i)]);
    const std::vector<int32_t> ids = ShuffledIds(n);
    for (auto _ : state) {
        for (int32_t id : ids) benchmark::DoNotOptimize(InstanceIdMap_Find(id));
    }
    for (int64_t i = 0; i < n; i++) InstanceIdMap_Remove(instances[size_t(i)]);
    PerOperation(state);
}

void BM_IdMapInsert(benchmark::State& state) {
    const int64_t n = state.range(0);
    const std::vector<CInstance*>& instances = Instances(n);
    for (auto _ : state) {
        for (int64_t i = 0; i < n; i++) InstanceIdMap_Add(instances[size_t(i)]);
        state.PauseTiming();
        for (int64_t i = 0; i < n; i++) InstanceIdMap_Remove(instances[size_t(i)]);
        state.ResumeTiming();
    }
    PerOperation(state);
}

// Removes in a shuffled order, as instances die in a game.
void BM_IdMapDelete(benchmark::State& state) {
    const int64_t n = state.range(0);
    const std::vector<CInstance*>& instances = Instances(n);
    std::vector<CInstance*> order(instances.begin(), instances.begin() + n);
    std::shuffle(order.begin(), order.end(), std::mt19937(11));
    for (auto _ : state) {
        state.PauseTiming();
        for (int64_t i = 0; i < n; i++) InstanceIdMap_Add(instances[size_t(i)]);
        state.ResumeTiming();
        for (CInstance* instance : order) InstanceIdMap_Remove(instance);
    }
    PerOperation(state);
}

#define MAP_SIZES ->RangeMultiplier(10)->Range(1000, 1000000)->Unit(benchmark::kMicrosecond)
BENCHMARK(BM_DsMapFind_Real) MAP_SIZES;
BENCHMARK(BM_DsMapFind_String) MAP_SIZES;
BENCHMARK(BM_DsMapFindShuffled_Real) MAP_SIZES;
BENCHMARK(BM_DsMapFindShuffled_String) MAP_SIZES;
BENCHMARK(BM_DsMapInsert_Real) MAP_SIZES;
BENCHMARK(BM_DsMapInsert_String) MAP_SIZES;
BENCHMARK(BM_DsMapDelete_Real) MAP_SIZES;
BENCHMARK(BM_DsMapDelete_String) MAP_SIZES;
BENCHMARK(BM_IdMapFind) MAP_SIZES;
BENCHMARK(BM_IdMapInsert) MAP_SIZES;
BENCHMARK(BM_IdMapDelete) MAP_SIZES;

}  // namespace
