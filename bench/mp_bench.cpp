// Motion-planning grid search: a path across a 200 x 200 grid with a fifth of its cells forbidden at
// random (a fixed seed, the corners kept free), with and without diagonal steps; and the worst case of a
// free grid searched corner to corner.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>

#include "shell/composition_root.h"
#include "world/motion_planning.h"
#include "world/path.h"

namespace {

constexpr int32_t kCells = 200;
constexpr int32_t kCellSize = 16;

void Started() {
    static bool started = false;
    if (started) return;
    started = true;
    CompositionRoot_Start();
}

CGrid* MakeGrid(int32_t forbiddenPercent) {
    const int32_t id = MPGrid_Create(0, 0, kCells, kCells, kCellSize, kCellSize);
    CGrid* grid = MPGrid_Get(id);
    std::mt19937 rng(17);
    for (int32_t h = 0; h < kCells; ++h)
        for (int32_t v = 0; v < kCells; ++v)
            if (static_cast<int32_t>(rng() % 100) < forbiddenPercent) grid->SetCell(h, v, kGridForbidden);
    grid->SetCell(0, 0, kGridFree);
    grid->SetCell(kCells - 1, kCells - 1, kGridFree);
    return grid;
}

void Search(benchmark::State& state, int32_t forbiddenPercent) {
    Started();
    CGrid* grid = MakeGrid(forbiddenPercent);
    const bool diagonal = state.range(0) != 0;
    CPath* path = Path_Get(Path_Add());
    const int32_t far = kCells * kCellSize - kCellSize / 2;
    int64_t found = 0;
    for (auto _ : state) {
        found += grid->FindPath(path, kCellSize / 2, kCellSize / 2, far, far, diagonal) ? 1 : 0;
        benchmark::DoNotOptimize(path->GetLength());
    }
    state.counters["found"] = static_cast<double>(found) / static_cast<double>(state.iterations());
    state.counters["points"] = path->GetCount();
    MPGrid_FreeAll();
    Path_FreeAll();
}

void BM_GridPathObstacles(benchmark::State& state) { Search(state, 20); }
void BM_GridPathFree(benchmark::State& state) { Search(state, 0); }

}  // namespace

BENCHMARK(BM_GridPathObstacles)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GridPathFree)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
