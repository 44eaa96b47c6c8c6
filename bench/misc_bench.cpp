// Named-constant lookups over the built-in table, a native call through the external-call layer, and
// a global read by name.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "script/builtins_variables.h"
#include "script/constants.h"
#include "script/globals.h"
#include "script/object.h"
#include "script/value.h"
#include "script/variable_names.h"
#include "services/external_call.h"
#include "platform/game_paths.h"

namespace {

// The first registered name: every lookup walks the whole table from its end.
void BM_ConstantLookupWorstCase(benchmark::State& state) {
    // The table is built and freed outside the loop, so only the lookups are timed.
    Code_Constant_Init();
    for (auto _ : state) benchmark::DoNotOptimize(Code_Constant_Lookup("SELF"));
    Code_Constant_FreeAll();
}
BENCHMARK(BM_ConstantLookupWorstCase);

void BM_ConstantFindWorstCase(benchmark::State& state) {
    Code_Constant_Init();
    RValue out;
    RValue_SetUndefined(&out);
    for (auto _ : state) benchmark::DoNotOptimize(Code_Constant_Find("self", &out));
    Code_Constant_FreeAll();
}
BENCHMARK(BM_ConstantFindWorstCase);

// fabs of the system's maths library, copied into a scratch game folder.
void BM_ExternalCallOneReal(benchmark::State& state) {
    // A writable array, because mkdtemp replaces the six X characters in place with the name it
    // picked.
    char folder[] = "/tmp/cl_misc_benchXXXXXX";
    if (!mkdtemp(folder)) {
        state.SkipWithError("no scratch folder");
        return;
    }
    std::string game = folder;
    {
        std::ifstream in("/lib/x86_64-linux-gnu/libm.so.6", std::ios::binary);
        std::ofstream out(game + "/libm.so", std::ios::binary);
        // The enclosing block closes both streams here, so the copy is fully written to disk
        // before the library is defined.
        out << in.rdbuf();
    }
    // Only the path is set and no data.win is created; the library's copy lies in the same folder.
    GamePaths_SetGameFile((game + "/data.win").c_str());
    int32_t kinds[1] = {EXTERNAL_REAL};
    int32_t id = External_Define("libm.so", "fabs", 0, 1, kinds, false);
    // A negative id is a failed definition; the run is skipped but still falls through to the
    // cleanup below.
    if (id < 0) {
        state.SkipWithError("libm could not be defined");
    } else {
        RValue argument;
        RValue_SetUndefined(&argument);
        // A negative argument gives fabs something to change: -2.5 comes back as 2.5.
        RValue_InitReal(&argument, -2.5);
        RValue result;
        RValue_SetUndefined(&result);
        for (auto _ : state) {
            External_Call(id, 1, &argument, &result);
            benchmark::DoNotOptimize(result.val.real);
        }
        External_Free("libm.so");
    }
    // rmdir removes only an empty folder, so the copied library has to go first.
    unlink((game + "/libm.so").c_str());
    rmdir(folder);
    GamePaths_Reset();
}
BENCHMARK(BM_ExternalCallOneReal);

// variable_global_get of a name of the newer layout's global table.
void BM_VariableGlobalGet(benchmark::State& state) {
    g_Script.variables.newLayout = true;
    Code_Variable_Init(64, 2, 0);
    // Registers global_0 to global_63 under the numbers 0 to 63, as many as the slots of the
    // global object allocated next; global_40 gets 40.
    for (int i = 0; i < 64; ++i) Code_Variable_Add(("global_" + std::to_string(i)).c_str(), -5, i);
    g_Script.globals.GlobalObject = KXObjectBase_Alloc(64, static_cast<int32_t>(VALUE_UNSET));
    RValue name;
    RValue_SetUndefined(&name);
    RValue_MakeString(&name, "global_40");
    RValue value;
    RValue_SetUndefined(&value);
    RValue_InitReal(&value, 7);
    // The same array serves both calls: the set is told of two arguments, name and value, the get
    // of the name alone.
    RValue args[2] = {name, value};
    RValue result;
    memset(&result, 0, sizeof result);
    // Stores 7 under global_40 once before timing, so the loop reads a global that has been set.
    F_VariableGlobalSet(result, nullptr, nullptr, 2, args);
    for (auto _ : state) {
        // Each read starts from a zeroed result, so nothing of the previous iteration's value
        // carries over; the clearing is part of the measured time.
        memset(&result, 0, sizeof result);
        F_VariableGlobalGet(result, nullptr, nullptr, 1, args);
        benchmark::DoNotOptimize(result.val.real);
    }
    RValue_Free(&name);
    KXObjectBase_Free(g_Script.globals.GlobalObject);
    // The pointer is shared script state, so it is cleared to keep later code from reaching the
    // freed object.
    g_Script.globals.GlobalObject = nullptr;
}
BENCHMARK(BM_VariableGlobalGet);

}  // namespace
