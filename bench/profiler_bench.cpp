// The profiler's cost. Off, a mark site costs one branch: a million built-in calls from a script take the
// same time as in a build without the profiler (compare BM_CallsProfilerOff with vm_bench's
// BM_BuiltinCall, the same workload, on a build of main). On, each profiled call adds a Begin and End pair;
// the counter ns_per_profiled_call gives that cost.
#include <benchmark/benchmark.h>

#include "services/profiler.h"
#include "script_game.h"

namespace {

using bench_script::CallScript;

constexpr int32_t kCalls = 1000000;

bool LoadBenchGame() { return bench_script::LoadGame("profiler_bench", {bench_script::kCalls}); }

// Best processor time of a million calls, in seconds.
double RunCalls(benchmark::State& state) {
    const double best = bench_script::BestCpuSeconds(state, [] { benchmark::DoNotOptimize(CallScript("calls", kCalls)); });
    state.counters["best_ms"] = best * 1000;
    return best;
}

double g_OffSeconds = 0;

void BM_CallsProfilerOff(benchmark::State& state) {
    if (!LoadBenchGame()) {
        state.SkipWithError("the bench game did not load");
        return;
    }
    Profiler_Free();
    g_OffSeconds = RunCalls(state);
}
BENCHMARK(BM_CallsProfilerOff)->Unit(benchmark::kMillisecond);

void BM_CallsProfilerOn(benchmark::State& state) {
    if (!LoadBenchGame()) {
        state.SkipWithError("the bench game did not load");
        return;
    }
    Profiler_Init(nullptr, 0, "bench.win");
    Profiler_SetEnabled(true);
    Profiler_FrameBegin();
    double on = RunCalls(state);
    Profiler_FrameEnd();
    Profiler_Free();
    if (g_OffSeconds > 0) state.counters["ns_per_profiled_call"] = (on - g_OffSeconds) * 1e9 / kCalls;
}
BENCHMARK(BM_CallsProfilerOn)->Unit(benchmark::kMillisecond);

// A Begin and End pair under a node that already exists.
void BM_BeginEndPair(benchmark::State& state) {
    Profiler_Init(nullptr, 0, "bench.win");
    Profiler_SetEnabled(true);
    Profiler_FrameBegin();
    for (auto _ : state) {
        Profiler_Begin(0, 7);
        Profiler_End();
    }
    Profiler_FrameEnd();
    Profiler_Free();
}
BENCHMARK(BM_BeginEndPair);

}  // namespace
