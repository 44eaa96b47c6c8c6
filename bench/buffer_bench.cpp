// Typed buffer access against the plain copy it stands for: 10^7 u32 (and f64) writes, then reads,
// through IBuffer, and the same values copied with memcpy into a byte vector and back.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "data/buffer.h"
#include "script/value.h"

namespace {

constexpr int32_t kValues = 10'000'000;

RValue Real(double d) {
    RValue v;
    RValue_SetUndefined(&v);
    RValue_InitReal(&v, d);
    return v;
}

template <int32_t Type, int32_t Bytes>
void TypedWritesAndReads(benchmark::State& state) {
    Buffer_Standard buffer(kValues * Bytes, buffer_fixed, Bytes);
    // Touch every page first, as the vector of the baseline is.
    memset(buffer.data, 0, size_t(buffer.size));
    RValue out = Real(0);
    for (auto _ : state) {
        buffer.Seek(0, 0);
        for (int32_t i = 0; i < kValues; ++i) {
            RValue v = Real(i);
            buffer.Write(Type, &v);
        }
        buffer.Seek(0, 0);
        double sum = 0;
        for (int32_t i = 0; i < kValues; ++i) {
            buffer.Read(Type, &out);
            sum += out.val.real;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kValues * 2);
}

template <typename T>
void MemcpyWritesAndReads(benchmark::State& state) {
    std::vector<uint8_t> bytes(size_t(kValues) * sizeof(T));
    for (auto _ : state) {
        size_t at = 0;
        for (int32_t i = 0; i < kValues; ++i) {
            T v = static_cast<T>(i);
            memcpy(bytes.data() + at, &v, sizeof v);
            at += sizeof v;
        }
        benchmark::ClobberMemory();
        at = 0;
        double sum = 0;
        for (int32_t i = 0; i < kValues; ++i) {
            T v;
            memcpy(&v, bytes.data() + at, sizeof v);
            at += sizeof v;
            sum += static_cast<double>(v);
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kValues * 2);
}

BENCHMARK(TypedWritesAndReads<buffer_u32, 4>)->Unit(benchmark::kMillisecond);
BENCHMARK(MemcpyWritesAndReads<uint32_t>)->Unit(benchmark::kMillisecond);
BENCHMARK(TypedWritesAndReads<buffer_f64, 8>)->Unit(benchmark::kMillisecond);
BENCHMARK(MemcpyWritesAndReads<double>)->Unit(benchmark::kMillisecond);

}  // namespace
