// The cost of a native call through the external-call layer against a direct call of the same
// function: pow of the system's maths library, defined by its bare name as a game does.
//   build/bench/external_bench --benchmark_filter='Pow'
// The ratio is BM_ExternalCallPow / BM_DirectPow (and the built-in's row against the same base).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>

#include "script/value.h"
#include "services/builtins_external.h"
#include "services/external_call.h"
#include "services/services_state.h"

namespace {

// Through a pointer the compiler cannot see through, as the library's entry point is reached.
double (*volatile s_pow)(double, double) = &::pow;

void BM_DirectPow(benchmark::State& state) {
    double x = 2.0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(x);
        benchmark::DoNotOptimize(s_pow(x, 3.0));
    }
}
BENCHMARK(BM_DirectPow);

int32_t DefinePow() {
    int32_t kinds[2] = {EXTERNAL_REAL, EXTERNAL_REAL};
    return External_Define("libm.so.6", "pow", 0, 2, kinds, false);
}

RValue Real(double value) {
    RValue v;
    RValue_SetUndefined(&v);
    RValue_InitReal(&v, value);
    return v;
}

bool GivesEight(int32_t id) {
    RValue arguments[2] = {Real(2.0), Real(3.0)};
    RValue check = Real(0);
    External_Call(id, 2, arguments, &check);
    return RValue_Kind(&check) == VALUE_REAL && check.val.real == 8.0;
}

// External_Call as the extension tables and the interpreter's extension calls reach it.
void BM_ExternalCallPow(benchmark::State& state) {
    int32_t id = DefinePow();
    if (id < 0) {
        state.SkipWithError("pow could not be defined");
        return;
    }
    RValue arguments[2] = {Real(2.0), Real(3.0)};
    RValue result = Real(0);
    for (auto _ : state) {
        External_Call(id, 2, arguments, &result);
        benchmark::DoNotOptimize(result.val.real);
    }
    if (!GivesEight(id)) state.SkipWithError("pow(2, 3) did not give 8");
    Services_ResetState();
}
BENCHMARK(BM_ExternalCallPow);

// The external_call built-in a script calls: id, then the values.
void BM_ExternalCallBuiltinPow(benchmark::State& state) {
    int32_t id = DefinePow();
    if (id < 0) {
        state.SkipWithError("pow could not be defined");
        return;
    }
    RValue arguments[3] = {Real(id), Real(2.0), Real(3.0)};
    RValue result = Real(0);
    for (auto _ : state) {
        F_ExternalCall(result, nullptr, nullptr, 3, arguments);
        benchmark::DoNotOptimize(result.val.real);
    }
    if (!GivesEight(id)) state.SkipWithError("pow(2, 3) did not give 8");
    Services_ResetState();
}
BENCHMARK(BM_ExternalCallBuiltinPow);

}  // namespace
