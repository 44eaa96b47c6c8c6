// Costs of the plain built-ins games call in their inner loops, called through their table entries as the
// interpreter does: geometry in single precision, random numbers, and string search and editing.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "builtin_entry.h"

namespace {

// Calls one built-in over and over with the same arguments.
void Run(benchmark::State& state, const char* name, std::vector<RValue> args) {
    // The entry is looked up once, before the loop, so the timing covers calls through the routine
    // pointer and no search by name.
    BuiltinFunction* entry = BenchBuiltin(name);
    for (auto _ : state) {
        // Each round starts from a fresh real and frees whatever the call left in it. String
        // results therefore don't pile up over the rounds, but setting up and freeing the result
        // are part of the measured time.
        RValue result = BenchReal(0);
        entry->routine(result, nullptr, nullptr, static_cast<int32_t>(args.size()), args.data());
        benchmark::DoNotOptimize(result);
        RValue_Free(&result);
    }
    // The callers build their arguments inline and keep no hold on them, so they are freed here,
    // once, after the last call has used them.
    for (RValue& arg : args) RValue_Free(&arg);
}

}  // namespace

static void BM_PointDirection(benchmark::State& state) {
    Run(state, "point_direction", {BenchReal(10), BenchReal(20), BenchReal(310.5), BenchReal(-40.25)});
}
BENCHMARK(BM_PointDirection);

static void BM_LengthDirX(benchmark::State& state) { Run(state, "lengthdir_x", {BenchReal(64), BenchReal(33.3)}); }
BENCHMARK(BM_LengthDirX);

static void BM_IRandomRange(benchmark::State& state) { Run(state, "irandom_range", {BenchReal(-50), BenchReal(50)}); }
BENCHMARK(BM_IRandomRange);

static void BM_StringPos(benchmark::State& state) {
    std::string text(static_cast<size_t>(state.range(0)), 'a');
    // The text ends with the only match, so the search has to cross the whole run of 'a'. The
    // literal is split because b is a hex digit and would otherwise be read as part of the escape
    // before it.
    text += "\xE2\x82\xAC" "b";
    Run(state, "string_pos", {BenchText("\xE2\x82\xAC" "b"), BenchText(text)});
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_StringPos)->Arg(64)->Arg(4096);

static void BM_StringReplaceAll(benchmark::State& state) {
    std::string text;
    // One copy is nine bytes, since the accented letter takes two. An argument of 64 gives 8
    // copies and 72 bytes, which is why the byte rate below uses the real size of the text.
    for (int i = 0; i < state.range(0) / 8; i++) text += "abc\xC3\xA9 xy ";
    Run(state, "string_replace_all", {BenchText(text), BenchText("xy"), BenchText("zzz")});
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_StringReplaceAll)->Arg(64)->Arg(4096);

static void BM_StringCharAt(benchmark::State& state) {
    Run(state, "string_char_at", {BenchText("a sentence of some length with \xC3\xA9 in it"), BenchReal(20)});
}
BENCHMARK(BM_StringCharAt);

static void BM_StringUpper(benchmark::State& state) {
    Run(state, "string_upper", {BenchText("Mixed Case Text with \xC3\xA9 and \xCE\xB1")});
}
BENCHMARK(BM_StringUpper);
