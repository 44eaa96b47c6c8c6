// The profiler's cost. Off, a mark site costs one branch: a million built-in calls from a script take the
// same time as in a build without the profiler (compare BM_CallsProfilerOff with vm_bench's
// BM_BuiltinCall, the same workload, on a build of main). On, each profiled call adds a Begin and End pair;
// the counter ns_per_profiled_call gives that cost.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

#include "data/game_file.h"
#include "net/profiler.h"
#include "platform/platform_state.h"
#include "script/builtin_variables.h"
#include "script/function_table.h"
#include "script/script.h"
#include "script/script_state.h"
#include "script/value.h"
#include "shell/composition_root.h"
#include "shell/datafile.h"

namespace {

constexpr int32_t kCalls = 1000000;

const char* kGameRecipe = R"({"bytecode_version": 16, "builtin_vars": ["argument0"], "codes": [
  {"name": "csl_Script_calls", "args": 1, "locals": ["s", "i"], "asm": [
    "push.i 0", "conv.i.v", "pop.v.v local.s", "push.i 0", "conv.i.v", "pop.v.v local.i",
    "top:", "push.v local.i", "push.v self.argument0", "set.v.v lt", "bf done",
    "push.v local.s", "push.v local.i", "neg.v.v", "call.i bench_abs, 1", "add.v.v", "pop.v.v local.s",
    "push.v local.i", "push.i 1", "add.i.v", "pop.v.v local.i", "b top",
    "done:", "push.v local.s", "ret.v"]}],
  "scripts": [{"name": "calls", "code": "csl_Script_calls"}]})";

bool GV_Argument0(CInstance*, int32_t, RValue* out) {
    RValue_Copy(out, &g_Script.vm.VMArgs[0]);
    return true;
}
void F_BenchAbs(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    RValue_InitReal(&result, args[0].val.real < 0 ? -args[0].val.real : args[0].val.real);
}

std::string BenchDir() {
#ifdef CL_BENCH_DIR
    return CL_BENCH_DIR;
#else
    std::string dir = __FILE__;
    return dir.substr(0, dir.rfind('/'));
#endif
}

bool LoadBenchGame() {
    static int loaded = -1;
    if (loaded >= 0) return loaded == 1;
    loaded = 0;
    g_Platform.switches.headless = true;
    CompositionRoot_Install();
    Variable_BuiltIn_Add("argument0", GV_Argument0, nullptr);
    Code_Function_Add("bench_abs", F_BenchAbs, 1);
    std::string recipe = "/tmp/profiler_bench_game.json", game = "/tmp/profiler_bench_game.win";
    FILE* f = fopen(recipe.c_str(), "w");
    if (!f) return false;
    fputs(kGameRecipe, f);
    fclose(f);
    std::string command = "python3 " + BenchDir() + "/../tests/tools/datafile.py " + recipe + " " + game;
    if (system(command.c_str()) != 0) return false;
    uint32_t size = 0;
    uint8_t* image = GameFile_ReadImage(game.c_str(), &size);
    if (!image) return false;
    GameFile_SetImage(image, size);
    if (!GameFile_ReadHeaderChunks(image, size) || !GameFile_ProcessChunks(image, size) || !Script_Prepare()) return false;
    loaded = 1;
    return true;
}

double CpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

// Best processor time of a million calls, in seconds.
double RunCalls(benchmark::State& state) {
    double best = 0;
    int64_t runs = 0;
    for (auto _ : state) {
        RValue arg{}, result{};
        RValue_InitReal(&arg, kCalls);
        double t0 = CpuSeconds();
        Script_Call(Script_Find("calls"), nullptr, nullptr, 1, &result, &arg);
        double t = CpuSeconds() - t0;
        benchmark::DoNotOptimize(result);
        if (runs++ == 0 || t < best) best = t;
    }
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
