// Ds containers against the standard library: map add / find / delete with string and real keys
// (std::unordered_map), list add and indexed reads (std::vector), grid cell get and set (a raw array).
// The goal: within 2x at 10^4 and 10^6 entries. The map's fixed 4096 buckets only order its entries;
// finds go through its growing table. bench/map_growth.py follows the maps over sizes.
#include <benchmark/benchmark.h>

#include <string>
#include <unordered_map>
#include <vector>

#include "data/ds_grid.h"
#include "data/ds_list.h"
#include "data/ds_map.h"
#include "data/ds_pool.h"
#include "data/ds_value.h"

namespace {

// Keys as the map sees them (values) and as the standard map sees them.
struct Keys {
    // The values are always filled; of the other two, only the one for the chosen kind is, and it
    // holds the same keys in the same order.
    std::vector<RValue> values;
    std::vector<std::string> strings;
    std::vector<double> reals;
    explicit Keys(int64_t n, bool text) {
        values.resize(size_t(n));
        for (int64_t i = 0; i < n; i++) {
            RValue_SetUndefined(&values[size_t(i)]);
            if (text) {
                // The multiplier spreads the numbers out but keeps every key different: key_0,
                // key_7919, key_15838. The add and delete rounds rely on that to end with an empty
                // map.
                strings.push_back("key_" + std::to_string(i * 7919));
                RValue_MakeString(&values[size_t(i)], strings.back().c_str());
            } else {
                // The keys are 0.25, 1.75, 3.25 and so on: all different, none whole, and exact in
                // a double.
                reals.push_back(double(i) * 1.5 + 0.25);
                RValue_InitReal(&values[size_t(i)], reals.back());
            }
        }
    }
    ~Keys() {
        for (RValue& v : values) DsValue_Release(&v);
    }
};

RValue Real(double d) {
    RValue v;
    RValue_SetUndefined(&v);
    RValue_InitReal(&v, d);
    return v;
}

// Add every key, then delete every key: one round trip per item.
void BM_DsMap_AddDelete(benchmark::State& state, bool text) {
    Keys keys(state.range(0), text);
    RValue one = Real(1);
    // The map lives across the rounds, and each round leaves it empty. The standard version does
    // the same, so neither one pays for building a new map every time.
    CDS_Map map;
    for (auto _ : state) {
        for (const RValue& k : keys.values) map.Add(&k, &one);
        for (const RValue& k : keys.values) map.Delete(&k);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
}

void BM_DsMap_Find(benchmark::State& state, bool text) {
    Keys keys(state.range(0), text);
    RValue one = Real(1);
    CDS_Map map;
    for (const RValue& k : keys.values) map.Add(&k, &one);
    for (auto _ : state) {
        // Every key looked up is present, so this is the cost of a hit; misses are not measured.
        for (const RValue& k : keys.values) benchmark::DoNotOptimize(map.Find(&k));
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
}

// The baseline of BM_DsMap_AddDelete, with the same order of adds and erases. An unordered_map
// keeps its buckets after an erase, so it grows in the first round only.
template <typename Key>
void StdAddDelete(benchmark::State& state, const std::vector<Key>& keys) {
    std::unordered_map<Key, double> map;
    for (auto _ : state) {
        for (const Key& k : keys) map.emplace(k, 1.0);
        for (const Key& k : keys) map.erase(k);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
}

// The baseline of BM_DsMap_Find. The map is filled before the timing starts, and again every
// lookup is a hit.
template <typename Key>
void StdFind(benchmark::State& state, const std::vector<Key>& keys) {
    std::unordered_map<Key, double> map;
    for (const Key& k : keys) map.emplace(k, 1.0);
    for (auto _ : state) {
        for (const Key& k : keys) benchmark::DoNotOptimize(map.find(k));
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
}

// A script's walk over a map: find first, then find next from each key in turn.
void BM_DsMap_FindNextWalk(benchmark::State& state) {
    Keys keys(state.range(0), true);
    RValue one = Real(1);
    CDS_Map map;
    for (const RValue& k : keys.values) map.Add(&k, &one);
    for (auto _ : state) {
        int64_t visited = 0;
        // Each step starts again from a key, not from a position, which the standard walk below
        // does not have to do: it just moves an iterator. The map doesn't change during the walk.
        for (SDsMapEntry* e = map.FindFirst(); e; e = map.FindNext(&e->key)) visited++;
        benchmark::DoNotOptimize(visited);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
}

void BM_StdMap_Walk(benchmark::State& state) {
    std::unordered_map<std::string, double> map;
    // The loop's range is bound to a member of the temporary, which keeps the whole Keys object
    // alive until the loop ends. Reached through a function that returns a reference, the strings
    // could be gone too early.
    for (const std::string& k : Keys(state.range(0), true).strings) map.emplace(k, 1.0);
    for (auto _ : state) {
        int64_t visited = 0;
        // Every value is 1.0, so the test counts each entry, and it makes the loop read the entry
        // instead of merely stepping past it.
        for (const auto& entry : map) visited += entry.second > 0;
        benchmark::DoNotOptimize(visited);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
}

// BENCHMARK takes functions of the state alone, so these wrappers fix the kind of key and give
// each combination its own name in the results.
void BM_DsMap_AddDelete_String(benchmark::State& state) { BM_DsMap_AddDelete(state, true); }
void BM_DsMap_AddDelete_Real(benchmark::State& state) { BM_DsMap_AddDelete(state, false); }
void BM_DsMap_Find_String(benchmark::State& state) { BM_DsMap_Find(state, true); }
void BM_DsMap_Find_Real(benchmark::State& state) { BM_DsMap_Find(state, false); }
// The temporary Keys lives until the call returns, so the reference passed on stays valid, and
// building the keys happens outside the timed loop.
void BM_StdMap_AddDelete_String(benchmark::State& state) { StdAddDelete(state, Keys(state.range(0), true).strings); }
void BM_StdMap_AddDelete_Real(benchmark::State& state) { StdAddDelete(state, Keys(state.range(0), false).reals); }
void BM_StdMap_Find_String(benchmark::State& state) { StdFind(state, Keys(state.range(0), true).strings); }
void BM_StdMap_Find_Real(benchmark::State& state) { StdFind(state, Keys(state.range(0), false).reals); }

// Each container's line is registered next to its standard counterpart with the same sizes, so the
// two can be read off as a pair.
BENCHMARK(BM_DsMap_AddDelete_String)->Arg(10000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StdMap_AddDelete_String)->Arg(10000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DsMap_AddDelete_Real)->Arg(10000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StdMap_AddDelete_Real)->Arg(10000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DsMap_Find_String)->Arg(10000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StdMap_Find_String)->Arg(10000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DsMap_Find_Real)->Arg(10000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StdMap_Find_Real)->Arg(10000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DsMap_FindNextWalk)->Arg(10000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StdMap_Walk)->Arg(10000)->Arg(1000000)->Unit(benchmark::kMillisecond);

// ---- list ----

void BM_DsList_Add(benchmark::State& state) {
    RValue v = Real(2);
    for (auto _ : state) {
        // The list is made and destroyed inside the round, so growth from empty and the final
        // release are both timed, as they are for the vector below.
        CDS_List list;
        for (int64_t i = 0; i < state.range(0); i++) list.Add(&v);
        benchmark::DoNotOptimize(list.Size());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
}

void BM_StdVector_Add(benchmark::State& state) {
    RValue v = Real(2);
    for (auto _ : state) {
        std::vector<RValue> list;
        for (int64_t i = 0; i < state.range(0); i++) list.push_back(v);
        benchmark::DoNotOptimize(list.size());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
}

// ds_list_find_value: a read by position.
void BM_DsList_FindValue(benchmark::State& state) {
    CDS_List list;
    for (int64_t i = 0; i < state.range(0); i++) {
        RValue v = Real(double(i));
        list.Add(&v);
    }
    const int32_t n = list.Size();
    for (auto _ : state) {
        double sum = 0;
        // All items are reals, so the number is read straight from the value without a check of
        // its kind. The sum keeps the reads from being optimised away.
        for (int32_t i = 0; i < n; i++) sum += list.GetItem(i)->val.real;
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
}

void BM_StdVector_Index(benchmark::State& state) {
    std::vector<RValue> list;
    for (int64_t i = 0; i < state.range(0); i++) list.push_back(Real(double(i)));
    for (auto _ : state) {
        double sum = 0;
        // at() checks the index on each read, which operator[] would not do.
        for (size_t i = 0; i < list.size(); i++) sum += list.at(i).val.real;
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
}

BENCHMARK(BM_DsList_Add)->Arg(10000)->Arg(1000000);
BENCHMARK(BM_StdVector_Add)->Arg(10000)->Arg(1000000);
BENCHMARK(BM_DsList_FindValue)->Arg(10000)->Arg(1000000);
BENCHMARK(BM_StdVector_Index)->Arg(10000)->Arg(1000000);

// ---- pools ----

// Create n lists, destroy every other one, create n / 2 again (they take the freed ids, lowest
// first), then destroy all: the id rule's cost against a plain vector of pointers.
void BM_DsPool_CreateDestroy(benchmark::State& state) {
    const int32_t n = int32_t(state.range(0));
    for (auto _ : state) {
        // The returned ids are ignored, and the loops below assume they are 0 to n - 1, so no
        // other lists may exist when a round starts. With n = 4, ids 0 and 2 are destroyed, the
        // next two lists take them again, and the last loop finds all four.
        for (int32_t i = 0; i < n; i++) DsList_NewSlot(new CDS_List);
        for (int32_t i = 0; i < n; i += 2) Ds_Destroy(DS_TYPE_LIST, i);
        for (int32_t i = 0; i < n; i += 2) DsList_NewSlot(new CDS_List);
        for (int32_t i = 0; i < n; i++) Ds_Destroy(DS_TYPE_LIST, i);
        // Emptying the pools between rounds is kept out of the measured time.
        state.PauseTiming();
        Ds_FreeAll();
        state.ResumeTiming();
    }
    // Items are counted as n, though a round makes one and a half times n lists and destroys as
    // many. The vector version counts the same way, so the two rates compare directly.
    state.SetItemsProcessed(int64_t(state.iterations()) * n);
}

void BM_StdVector_CreateDestroy(benchmark::State& state) {
    const int32_t n = int32_t(state.range(0));
    for (auto _ : state) {
        std::vector<CDS_List*> slots;
        for (int32_t i = 0; i < n; i++) slots.push_back(new CDS_List);
        for (int32_t i = 0; i < n; i += 2) {
            delete slots[size_t(i)];
            slots[size_t(i)] = nullptr;
        }
        // The baseline already knows which slots are empty and refills them directly, so the
        // pool's extra time is what finding a free id and keeping the slots costs. After this loop
        // no slot is null.
        for (int32_t i = 0; i < n; i += 2) slots[size_t(i)] = new CDS_List;
        for (CDS_List* list : slots) delete list;
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * n);
}

BENCHMARK(BM_DsPool_CreateDestroy)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StdVector_CreateDestroy)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// ---- grid ----

// Cells in a scattered order (as script accesses come, one at a time), the same order for both.
std::vector<std::pair<int32_t, int32_t>> CellOrder(int32_t side) {
    std::vector<std::pair<int32_t, int32_t>> order;
    uint32_t state = 12345;
    for (int32_t i = 0; i < side * side; i++) {
        // The product wraps at 32 bits by design. The column and the row come from different
        // higher bits, because the lowest bits of such a generator repeat after a short cycle.
        // Cells may come up twice or not at all, but both benchmarks see the same sequence.
        state = state * 1664525u + 1013904223u;
        // The remainder keeps both numbers below side. The row has only 12 bits to draw from, 0 to
        // 4095, so a side above 4096 would leave rows that are never visited.
        order.push_back({int32_t((state >> 8) % uint32_t(side)), int32_t((state >> 20) % uint32_t(side))});
    }
    return order;
}

// Set then get cells through the bounds-checked class.
void BM_DsGrid_SetGet(benchmark::State& state) {
    const int32_t side = int32_t(state.range(0));
    CDS_Grid grid(side, side);
    const auto order = CellOrder(side);
    for (auto _ : state) {
        double sum = 0;
        for (const auto& [x, y] : order) {
            RValue v = Real(double(x + y));
            // The range is checked before the set and again before the read, as two separate
            // accesses would each do. The order holds only cells inside the grid, so both checks
            // pass every time.
            if (grid.InRange(x, y)) grid.SetCell(x, y, &v);
            if (grid.InRange(x, y)) sum += grid.Cell(x, y)->val.real;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * side * side);
}

void BM_RawArray_SetGet(benchmark::State& state) {
    const int32_t side = int32_t(state.range(0));
    std::vector<RValue> cells(size_t(side) * size_t(side), Real(0));
    const auto order = CellOrder(side);
    for (auto _ : state) {
        double sum = 0;
        for (const auto& [x, y] : order) {
            // Cells lie row by row: with a side of 100, x = 3 and y = 2 is cell 203. Nothing is
            // checked here, so the difference from the grid includes its two range checks.
            cells[size_t(x) + size_t(y) * size_t(side)] = Real(double(x + y));
            sum += cells[size_t(x) + size_t(y) * size_t(side)].val.real;
        }
        benchmark::DoNotOptimize(sum);
    }
    // One item is a set and a read of the same cell, in both grid benchmarks.
    state.SetItemsProcessed(int64_t(state.iterations()) * side * side);
}

BENCHMARK(BM_DsGrid_SetGet)->Arg(100)->Arg(1000);
BENCHMARK(BM_RawArray_SetGet)->Arg(100)->Arg(1000);

}  // namespace
