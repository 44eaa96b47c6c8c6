// What the interpreter and profiler benchmarks share: a game of scripts built by the project's data-file
// tool, the "calls" workload (a million built-in calls from a script), and best-of-runs processor time.
#pragma once
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <initializer_list>
#include <string>

#include "shell/datafile.h"
#include "platform/platform_state.h"
#include "script/builtin_variables.h"
#include "script/function_table.h"
#include "script/script.h"
#include "script/script_state.h"
#include "script/value.h"
#include "shell/composition_root.h"

namespace bench_script {

// A script of the bench game: its name and the rest of its code's recipe (arguments, locals, assembly).
struct Script {
    const char* name;
    const char* code;
};

// calls(n): s += bench_abs(-i) for i from 0 below n; returns s.
constexpr Script kCalls = {"calls", R"("args": 1, "locals": ["s", "i"], "asm": [
    "push.i 0", "conv.i.v", "pop.v.v local.s", "push.i 0", "conv.i.v", "pop.v.v local.i",
    "top:", "push.v local.i", "push.v self.argument0", "set.v.v lt", "bf done",
    "push.v local.s", "push.v local.i", "neg.v.v", "call.i bench_abs, 1", "add.v.v", "pop.v.v local.s",
    "push.v local.i", "push.i 1", "add.i.v", "pop.v.v local.i", "b top",
    "done:", "push.v local.s", "ret.v"])"};

// The bench folder of the source tree (__FILE__ may be relative to the build folder).
inline std::string BenchDir() {
#ifdef CL_BENCH_DIR
    return CL_BENCH_DIR;
#else
    std::string dir = __FILE__;
    return dir.substr(0, dir.rfind('/'));
#endif
}

// Processor time: on a busy machine wall time would count other work.
inline double CpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

// The best processor time of `work` over the benchmark's runs, in seconds (0 without a run).
template <typename Work>
double BestCpuSeconds(benchmark::State& state, Work work) {
    double best = 0;
    int64_t runs = 0;
    for (auto _ : state) {
        const double t0 = CpuSeconds();
        work();
        const double t = CpuSeconds() - t0;
        if (runs++ == 0 || t < best) best = t;
    }
    return best;
}

inline bool GV_Argument0(CInstance*, int32_t, RValue* out) {
    RValue_Copy(out, &g_Script.vm.VMArgs[0]);
    return true;
}
inline void F_BenchAbs(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    RValue_InitReal(&result, args[0].val.real < 0 ? -args[0].val.real : args[0].val.real);
}

// Builds a game of these scripts (its file named after `tag` in /tmp) and loads it, once per program;
// the scripts read their argument as argument0 and may call bench_abs.
inline bool LoadGame(const char* tag, std::initializer_list<Script> scripts) {
    static int loaded = -1;
    if (loaded >= 0) return loaded == 1;
    loaded = 0;
    g_Platform.switches.headless = true;
    // The script layer reads the loaded file through the slots the root fills.
    CompositionRoot_Install();
    Variable_BuiltIn_Add("argument0", GV_Argument0, nullptr);
    Code_Function_Add("bench_abs", F_BenchAbs, 1);
    std::string codes, names;
    for (const Script& s : scripts) {
        if (!codes.empty()) codes += ",\n", names += ", ";
        codes += std::string("{\"name\": \"csl_Script_") + s.name + "\", " + s.code + "}";
        names += std::string("{\"name\": \"") + s.name + "\", \"code\": \"csl_Script_" + s.name + "\"}";
    }
    const std::string recipe = std::string("/tmp/") + tag + "_game.json", game = std::string("/tmp/") + tag + "_game.win";
    FILE* f = fopen(recipe.c_str(), "w");
    if (!f) return false;
    fprintf(f, "{\"bytecode_version\": 16, \"builtin_vars\": [\"argument0\"], \"codes\": [%s],\n \"scripts\": [%s]}\n",
            codes.c_str(), names.c_str());
    fclose(f);
    const std::string command = "python3 " + BenchDir() + "/../tests/tools/datafile.py " + recipe + " " + game;
    if (system(command.c_str()) != 0) return false;
    uint32_t size = 0;
    uint8_t* image = GameFile_ReadImage(game.c_str(), &size);
    if (!image) return false;
    GameFile_SetImage(image, size);
    if (!GameFile_ReadHeaderChunks(image, size) || !GameFile_ProcessChunks(image, size) || !Script_Prepare()) return false;
    loaded = 1;
    return true;
}

inline RValue CallScript(const char* name, double argument) {
    RValue arg{}, result{};
    RValue_InitReal(&arg, argument);
    Script_Call(Script_Find(name), nullptr, nullptr, 1, &result, &arg);
    return result;
}

}  // namespace bench_script
