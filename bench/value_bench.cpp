// Costs of the value operations that run most often: number text, string copies, array growth.
#include <benchmark/benchmark.h>

#include <cstdio>

#include "platform/crt.h"
#include "script/array.h"
#include "script/value.h"
#include "script/value_convert.h"

// The value moves by 0.25 on each pass, so the texts differ: 1234.57, then 1234.82.
static void BM_CrtFormatTwoDecimals(benchmark::State& state) {
    char buffer[64];
    double v = 1234.5678;
    for (auto _ : state) {
        Crt_Snprintf(buffer, sizeof buffer, "%.2f", v);
        benchmark::DoNotOptimize(buffer);
        v += 0.25;
    }
}
BENCHMARK(BM_CrtFormatTwoDecimals);

// Uses the same start, step and format as the benchmark above, so the two times compare the
// formatters on equal texts.
static void BM_LibcFormatTwoDecimals(benchmark::State& state) {
    char buffer[64];
    double v = 1234.5678;
    for (auto _ : state) {
        snprintf(buffer, sizeof buffer, "%.2f", v);
        benchmark::DoNotOptimize(buffer);
        v += 0.25;
    }
}
BENCHMARK(BM_LibcFormatTwoDecimals);

static void BM_RealToString(benchmark::State& state) {
    TextBuffer buffer{};
    RValue v;
    RValue_SetUndefined(&v);
    // Adding 1.0 on each pass keeps the fraction, so argument 0 converts whole numbers only and
    // argument 1 only numbers ending in .5.
    double d = state.range(0) ? 0.5 : 1.0;
    for (auto _ : state) {
        RValue_InitReal(&v, d);
        // Rewinds to the start, so each text overwrites the last one instead of being appended to
        // it.
        buffer.cursor = buffer.base;
        RValue_ToString(&buffer, &v);
        d += 1.0;
    }
    TextBuffer_Free(&buffer);
}
BENCHMARK(BM_RealToString)->Arg(0)->Arg(1);

static void BM_StringCopy(benchmark::State& state) {
    RValue a, b;
    RValue_SetUndefined(&a);
    RValue_SetUndefined(&b);
    RValue_SetString(&a, "some text of a game");
    for (auto _ : state) {
        // From the second pass on, b already holds a string, so the time is that of copying over
        // an earlier copy.
        RValue_Copy(&b, &a);
        benchmark::DoNotOptimize(b);
    }
    RValue_Free(&a);
    RValue_Free(&b);
}
BENCHMARK(BM_StringCopy);

// Filling a row one element at a time, as script loops do.
static void BM_ArrayAppend(benchmark::State& state) {
    const int32_t count = static_cast<int32_t>(state.range(0));
    for (auto _ : state) {
        RValue a, v;
        RValue_SetUndefined(&a);
        RValue_SetUndefined(&v);
        for (int32_t i = 0; i < count; i++) {
            RValue_InitReal(&v, i);
            Array_SetElement(&a, &v, i);
        }
        // Freed within the timed loop, so each pass grows the array from an undefined value again
        // and the time includes its release.
        RValue_Free(&a);
    }
    // Counts elements, not passes, so the rates of the two row lengths can be compared directly.
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_ArrayAppend)->Arg(1000)->Arg(31999);
