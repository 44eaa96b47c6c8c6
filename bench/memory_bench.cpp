// Allocation speed of the memory manager against the C library's malloc/free in the same program.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <random>
#include <thread>
#include <vector>

#include "platform/memory.h"

namespace {

struct Manager {
    static void* Alloc(size_t size) { return MemoryManager::Alloc(size, __FILE__, __LINE__, false); }
    static void Free(void* block) { MemoryManager::Free(block); }
};

struct CLibrary {
    static void* Alloc(size_t size) { return malloc(size); }
    static void Free(void* block) { free(block); }
};

// As in the runtime, worker threads exist: once a process has had a second thread the C library stops
// taking its single-thread shortcuts (in malloc and in its mutexes).
void BecomeMultiThreaded() {
    static const bool done = [] {
        std::thread([] {}).join();
        return true;
    }();
    (void)done;
}

std::vector<uint32_t> RandomSizes(uint32_t low, uint32_t high) {
    std::mt19937 random(12345);
    std::uniform_int_distribution<uint32_t> pick(low, high);
    std::vector<uint32_t> sizes(1 << 16);
    for (uint32_t& size : sizes) size = pick(random);
    return sizes;
}

// A ring of live blocks of random sizes: each step frees the oldest block and allocates a new one, as
// long-lived game state churns (range 0: blocks alive at once).
template <typename Heap>
void Ring(benchmark::State& state, uint32_t low, uint32_t high) {
    BecomeMultiThreaded();
    const size_t ring = static_cast<size_t>(state.range(0));
    const std::vector<uint32_t> sizes = RandomSizes(low, high);
    const size_t mask = sizes.size() - 1;
    std::vector<void*> live(ring);
    for (size_t i = 0; i < ring; ++i) live[i] = Heap::Alloc(sizes[i & mask]);
    size_t oldest = 0;
    size_t next = ring;
    for (auto _ : state) {
        Heap::Free(live[oldest]);
        auto* block = static_cast<char*>(Heap::Alloc(sizes[next++ & mask]));
        block[0] = 1;
        benchmark::DoNotOptimize(block);
        live[oldest] = block;
        if (++oldest == ring) oldest = 0;
    }
    for (void* block : live) Heap::Free(block);
    state.SetItemsProcessed(state.iterations());
}

// One block allocated and freed at once, the temporary-buffer pattern (range 0: size).
template <typename Heap>
void Pair(benchmark::State& state) {
    BecomeMultiThreaded();
    const size_t size = static_cast<size_t>(state.range(0));
    for (auto _ : state) {
        auto* block = static_cast<char*>(Heap::Alloc(size));
        block[0] = 1;
        benchmark::DoNotOptimize(block);
        Heap::Free(block);
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_SmallRing_Manager(benchmark::State& state) { Ring<Manager>(state, 8, 128); }
void BM_SmallRing_Malloc(benchmark::State& state) { Ring<CLibrary>(state, 8, 128); }
void BM_LargeRing_Manager(benchmark::State& state) { Ring<Manager>(state, 129, 4096); }
void BM_LargeRing_Malloc(benchmark::State& state) { Ring<CLibrary>(state, 129, 4096); }
void BM_Pair_Manager(benchmark::State& state) { Pair<Manager>(state); }
void BM_Pair_Malloc(benchmark::State& state) { Pair<CLibrary>(state); }

}  // namespace

BENCHMARK(BM_SmallRing_Manager)->Arg(64)->Arg(4096)->Arg(65536);
BENCHMARK(BM_SmallRing_Malloc)->Arg(64)->Arg(4096)->Arg(65536);
BENCHMARK(BM_SmallRing_Manager)->Arg(4096)->Threads(4);
BENCHMARK(BM_SmallRing_Malloc)->Arg(4096)->Threads(4);
BENCHMARK(BM_LargeRing_Manager)->Arg(4096);
BENCHMARK(BM_LargeRing_Malloc)->Arg(4096);
BENCHMARK(BM_Pair_Manager)->Arg(32)->Arg(256)->Arg(1024);
BENCHMARK(BM_Pair_Malloc)->Arg(32)->Arg(256)->Arg(1024)->Arg(1040);
