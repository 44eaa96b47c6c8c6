// CRC32_Buffer against zlib's crc32 (the goal: within 1.2x), with the byte-wise table walk for scale.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdint>
#include <random>
#include <vector>

#include "platform/digest.h"

namespace {

std::vector<uint8_t> Data(size_t n) {
    // The seed is fixed, so all three benchmarks read the same bytes for a given size.
    std::mt19937 gen(1);
    std::vector<uint8_t> out(n);
    for (auto& b : out) b = static_cast<uint8_t>(gen());
    return out;
}

void BM_CRC32_Buffer(benchmark::State& state) {
    auto data = Data(static_cast<size_t>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(CRC32_Buffer(data.data(), data.size()));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

void BM_zlib_crc32(benchmark::State& state) {
    auto data = Data(static_cast<size_t>(state.range(0)));
    // crc32_z takes its length as a size_t, and 0 is the value a new zlib checksum starts from.
    for (auto _ : state) benchmark::DoNotOptimize(crc32_z(0, data.data(), data.size()));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

void BM_TableWalk(benchmark::State& state) {
    auto data = Data(static_cast<size_t>(state.range(0)));
    uint32_t table[256];
    for (uint32_t i = 0; i < 256; i++) {
        uint32_t v = i;
        // Eight shifts, with the polynomial mixed in whenever a 1 falls out. For 128, seven shifts
        // bring the 1 down to the lowest bit and the eighth leaves 0xEDB88320.
        for (int k = 0; k < 8; k++) v = (v & 1) ? (v >> 1) ^ 0xEDB88320u : v >> 1;
        table[i] = v;
    }
    for (auto _ : state) {
        uint32_t crc = 0xFFFFFFFFu;
        // Each byte needs the checksum of the one before, so the steps can't overlap; that makes
        // this the slow end of the scale.
        for (uint8_t b : data) crc = (crc >> 8) ^ table[(crc ^ b) & 0xFF];
        // The closing inversion is left out, so this is the complement of zlib's result. Only the
        // time matters here.
        benchmark::DoNotOptimize(crc);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

}  // namespace

BENCHMARK(BM_CRC32_Buffer)->Arg(1024)->Arg(1 << 20);
BENCHMARK(BM_zlib_crc32)->Arg(1024)->Arg(1 << 20);
BENCHMARK(BM_TableWalk)->Arg(1024)->Arg(1 << 20);
