// A text scanned character by character with the built-ins that read it by position, called through their
// table entries as the interpreter calls them: string_char_at, string_ord_at and string_copy of one character
// at every position from the first to the last, and string_pos finding a needle that lies at the text's end.
// Texts of 1,000, 10,000 and 100,000 characters, plain ASCII and mixed (one-, two- and three-byte characters
// in turn). per_char is the time for each character of the text: it stays the same as the text grows when a
// position costs the same wherever it lies, and grows with the text when each call walks from the start.
//
//   build/bench/text_scan_bench --benchmark_counters_tabular=true
#include <benchmark/benchmark.h>

#include <string>

#include "builtin_entry.h"

namespace {

// n characters: letters, or a letter, an e acute and a euro sign in turn.
std::string MakeText(int64_t n, bool mixed) {
    static const char* const kMixed[] = {"a", "\xC3\xA9", "\xE2\x82\xAC"};
    std::string text;
    for (int64_t i = 0; i < n; i++) text += mixed ? kMixed[i % 3] : std::string(1, static_cast<char>('a' + i % 26));
    return text;
}

void Report(benchmark::State& state, int64_t characters) {
    const double scanned = static_cast<double>(characters) * static_cast<double>(state.iterations());
    state.counters["per_char"] = benchmark::Counter(scanned, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.SetLabel(state.range(1) ? "mixed" : "ascii");
}

// name(text, i) or name(text, i, 1) for every position i of the text, first to last.
void Scan(benchmark::State& state, const char* name, bool withCount) {
    const int64_t n = state.range(0);
    BuiltinFunction* entry = BenchBuiltin(name);
    RValue args[3] = {BenchText(MakeText(n, state.range(1) != 0)), BenchReal(0), BenchReal(1)};
    const int32_t argc = withCount ? 3 : 2;
    for (auto _ : state) {
        for (int64_t i = 1; i <= n; i++) {
            args[1].val.real = static_cast<double>(i);
            RValue result = BenchReal(0);
            entry->routine(result, nullptr, nullptr, argc, args);
            benchmark::DoNotOptimize(result);
            RValue_Free(&result);
        }
    }
    RValue_Free(&args[0]);
    Report(state, n);
}

void BM_StringCharAt(benchmark::State& state) { Scan(state, "string_char_at", false); }
void BM_StringOrdAt(benchmark::State& state) { Scan(state, "string_ord_at", false); }
void BM_StringCopy(benchmark::State& state) { Scan(state, "string_copy", true); }

// string_pos(needle, text) with the needle's only match at the text's end.
void BM_StringPos(benchmark::State& state) {
    const int64_t n = state.range(0);
    BuiltinFunction* entry = BenchBuiltin("string_pos");
    const bool mixed = state.range(1) != 0;
    const std::string needle = mixed ? "\xE2\x82\xAC!" : "!";
    RValue args[2] = {BenchText(needle), BenchText(MakeText(n - (mixed ? 2 : 1), mixed) + needle)};
    for (auto _ : state) {
        RValue result = BenchReal(0);
        entry->routine(result, nullptr, nullptr, 2, args);
        benchmark::DoNotOptimize(result);
        RValue_Free(&result);
    }
    RValue_Free(&args[0]);
    RValue_Free(&args[1]);
    Report(state, n);
}

void Sizes(benchmark::internal::Benchmark* b) {
    for (int64_t mixed : {0, 1})
        for (int64_t n : {1000, 10000, 100000}) b->Args({n, mixed});
    b->ArgNames({"chars", "mixed"});
}

}  // namespace

BENCHMARK(BM_StringCharAt)->Apply(Sizes);
BENCHMARK(BM_StringOrdAt)->Apply(Sizes);
BENCHMARK(BM_StringCopy)->Apply(Sizes);
BENCHMARK(BM_StringPos)->Apply(Sizes);
