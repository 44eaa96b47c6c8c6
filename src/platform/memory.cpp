// Memory manager: size-class pools for small blocks, headed standard-heap blocks for the rest.
#include "platform/memory.h"

#include <cxxabi.h>
#include <dlfcn.h>
#include <execinfo.h>
#include <malloc.h>
#include <pthread.h>
#include <sched.h>
#include <sys/mman.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "platform/console.h"
#include "platform/platform_state.h"
#include "platform/slots.h"
#include "platform/switches.h"
#include "port/message_box.h"

#if defined(CL_SANITIZE)
#include <sanitizer/asan_interface.h>
#endif

namespace {

#if defined(CL_SANITIZE)
constexpr bool kUsePools = false;
#else
constexpr bool kUsePools = true;
#endif

constexpr uint32_t kGuard1 = 0xDEADC0DE;
constexpr uint32_t kGuard2 = 0xBAADB00B;
constexpr size_t kLargestRequest = 0x80000000u;  // sizes are int32 in the header: 2 GiB and up is refused
constexpr uint32_t kMarkerBit = 0x80000000u;
constexpr uint32_t kMaxMarkerDistance = 8192;
// The last header word of a block in a mapping of its own (zero in every other header).
constexpr uint32_t kMappedTag = 0x4D41500Au;
constexpr uintptr_t kHugePage = uintptr_t{2} << 20;
// Blocks asked for through ReAllocLarge get a mapping of their own from this size on.
constexpr size_t kMappedBlockMin = size_t{4} << 20;

struct Header {
    int32_t size;
    uint32_t guard1;
    uint32_t guard2;
    uint32_t zero;
};
static_assert(sizeof(Header) == 16);

// ---- the lock ------------------------------------------------------------------------------------------

// Test-and-test-and-set lock around the shared state: uncontended it costs one exchange, and it is held
// for a few pointer moves (a chunk's fill at most). Waiters yield after a short spin so a descheduled
// holder can finish.
class SpinLock {
public:
    void lock() noexcept {
        while (m_locked.exchange(true, std::memory_order_acquire)) {
            for (int spins = 0; m_locked.load(std::memory_order_relaxed); ++spins) {
                if (spins < 64) {
#if defined(__x86_64__) || defined(__i386__)
                    __builtin_ia32_pause();
#endif
                } else {
                    sched_yield();
                }
            }
        }
    }
    void unlock() noexcept { m_locked.store(false, std::memory_order_release); }

private:
    std::atomic<bool> m_locked{false};
};

constinit SpinLock g_lock;

class Guard {
public:
    Guard() { g_lock.lock(); }
    ~Guard() { g_lock.unlock(); }
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;
};

// ---- pools ---------------------------------------------------------------------------------------------

constexpr int kPoolCount = 5;
constexpr uint32_t kSlotSize[kPoolCount] = {8, 16, 32, 64, 128};
constexpr uint32_t kChunkBytes[kPoolCount] = {0x20000, 0x40000, 0x40000, 0x80000, 0x80000};
// Pool index by (size - 1) / 8 for sizes 1..128.
constexpr uint8_t kPoolBySize[16] = {0, 1, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 4, 4, 4, 4};

// A chunk is kChunkBytes of the standard heap aligned to a granule: a link word (the next older chunk of the
// pool) followed by bytes / slot - 1 slots, each at a multiple of the slot size. Free slots form a LIFO list
// through their first word. The never-used slots of the newest chunk are handed out from the top down
// before the pool grows again: the same order as pushing every slot of a new chunk onto the free list in
// ascending address order, without writing a link into each one.
struct MemoryPool {
    char* chunks;        // newest chunk
    void* freeList;      // slots given back, latest first
    char* fresh;         // highest never-used slot of the newest chunk
    int32_t freshCount;  // never-used slots left in the newest chunk
    int32_t used;        // slots out of the pool: with callers or in thread caches
    int32_t free;        // slots in the pool: the free list plus the never-used ones
};

// Which pool owns an address, without walking chunk lists: one byte per 64 KiB granule of the address space
// (below 2^48), in leaves of 4 GiB made on demand and never released. A byte holds the pool index + 1 in
// bits 0..2 and the granule's distance from its chunk's start, in granules, in bits 3..5. Written under the
// lock before any slot of the chunk is handed out, read without it.
constexpr unsigned kGranuleShift = 16;
constexpr uintptr_t kGranuleBytes = uintptr_t{1} << kGranuleShift;
constexpr unsigned kLeafShift = 32;
constexpr size_t kLeafEntries = size_t{1} << (kLeafShift - kGranuleShift);
constexpr unsigned kAddressBits = 48;
static_assert(kChunkBytes[4] / kGranuleBytes <= 8, "granule offset must fit in three bits");

struct ThreadCounts;

struct ManagerState {
    MemoryPool pools[kPoolCount];
    ThreadCounts* counts;  // every thread's live-byte and live-block figures, ever made
    int32_t frame;
    int32_t checkCounter;
    int32_t checkingClass;
    size_t arenaSize;
    bool initialised;
};

constinit ManagerState g_state{{}, nullptr, 0, 0, 0, 0x4000000, false};
constinit std::atomic<uint8_t*> g_chunkMap[size_t{1} << (kAddressBits - kLeafShift)] = {};

int PoolIndexFor(size_t size) { return kPoolBySize[(size - 1) >> 3]; }

// Pool index owning the address (inside a chunk past its link word), or -1.
[[gnu::always_inline]] inline int PoolOf(const void* pointer) {
    if (!kUsePools) return -1;
    const uintptr_t address = reinterpret_cast<uintptr_t>(pointer);
    if (address >> kAddressBits) return -1;
    uint8_t* leaf = g_chunkMap[address >> kLeafShift].load(std::memory_order_acquire);
    if (!leaf) return -1;
    const uint8_t entry =
        std::atomic_ref<uint8_t>(leaf[(address >> kGranuleShift) & (kLeafEntries - 1)]).load(std::memory_order_relaxed);
    if (!entry) return -1;
    const uintptr_t chunk = (address & ~(kGranuleBytes - 1)) - (uintptr_t{entry} >> 3 << kGranuleShift);
    if (address < chunk + sizeof(void*)) return -1;
    return (entry & 7) - 1;
}

// Marks (pool >= 0) or unmarks (pool < 0) the granules of a chunk. Lock held. False when an address lies
// beyond the map or a leaf cannot be had.
bool MapChunk(char* chunk, uint32_t bytes, int pool) {
    const uintptr_t start = reinterpret_cast<uintptr_t>(chunk);
    for (uintptr_t g = 0; g < (bytes >> kGranuleShift); ++g) {
        const uintptr_t address = start + (g << kGranuleShift);
        if (address >> kAddressBits) return false;
        std::atomic<uint8_t*>& root = g_chunkMap[address >> kLeafShift];
        uint8_t* leaf = root.load(std::memory_order_relaxed);
        if (!leaf) {
            if (pool < 0) continue;
            leaf = static_cast<uint8_t*>(calloc(kLeafEntries, 1));
            if (!leaf) return false;
            root.store(leaf, std::memory_order_release);
        }
        std::atomic_ref<uint8_t>(leaf[(address >> kGranuleShift) & (kLeafEntries - 1)])
            .store(pool < 0 ? 0 : static_cast<uint8_t>((pool + 1) | (g << 3)), std::memory_order_relaxed);
    }
    return true;
}

// Adds a chunk to the pool. Lock held. False when the standard heap has no room.
bool GrowPool(int index) {
    MemoryPool& pool = g_state.pools[index];
    const uint32_t slot = kSlotSize[index];
    const uint32_t bytes = kChunkBytes[index];
    char* chunk = static_cast<char*>(aligned_alloc(kGranuleBytes, bytes));
    if (!chunk) return false;
    if (!MapChunk(chunk, bytes, index)) {
        MapChunk(chunk, bytes, -1);  // the heap may hand these addresses out again
        free(chunk);
        return false;
    }
    // The slots are not filled here: each never-used slot is filled with 'x' as it is handed out, so a
    // new chunk costs no page touches until its slots are used.
    memcpy(chunk, &pool.chunks, sizeof(void*));
    pool.chunks = chunk;
    const int32_t slots = static_cast<int32_t>(bytes / slot - 1);
    pool.fresh = chunk + bytes - slot;  // the first slot sits at the first multiple of slot past the link word
    pool.freshCount = slots;
    pool.free += slots;
    return true;
}

// The pool's next slot; the pool must have a free one. Lock held.
void* PoolAlloc(int index) {
    MemoryPool& pool = g_state.pools[index];
    void* slot = pool.freeList;
    if (slot) {
        memcpy(&pool.freeList, slot, sizeof(void*));
    } else {
        slot = pool.fresh;
        memset(slot, 'x', kSlotSize[index]);
        pool.fresh -= kSlotSize[index];
        --pool.freshCount;
    }
    --pool.free;
    ++pool.used;
    return slot;
}

// Lock held.
void PoolFree(int index, void* slot) {
    MemoryPool& pool = g_state.pools[index];
    memcpy(slot, &pool.freeList, sizeof(void*));
    pool.freeList = slot;
    --pool.used;
    ++pool.free;
}

// ---- per-thread records --------------------------------------------------------------------------------

// Each thread keeps a few free slots per pool so that most small allocations and frees take no lock at
// all: even an uncontended lock costs more than the pool work itself. A cache is the front of its pool's
// LIFO order as the thread sees it: frees push onto it, allocations pop from it, an empty cache takes the
// pool's next slots in order and a full one gives its oldest half back to the front of the pool. A single
// thread therefore sees exactly the pool's order (a freed slot comes back next, a new chunk starts at its
// highest slot).
// The live-byte and live-block counts are kept the same way: each thread adds its own changes to a record
// of its own (a block freed by another thread than the one that made it counts on both sides), and a read
// sums every record under the lock. Records are never freed: when a thread ends, its slots go back to the
// pools and its record, figures and all, to the next thread that starts.
constexpr int32_t kCacheSlots = 64;
constexpr int32_t kCacheRefill = 16;

struct ThreadCounts {
    std::atomic<int64_t> bytes;  // written by the owning thread only, summed by the statistics
    std::atomic<int64_t> blocks;
    ThreadCounts* next;          // all records (lock)
    bool inUse;                  // (lock)
};

struct ThreadCache {
    void* slots[kPoolCount][kCacheSlots];  // [0] oldest, [count - 1] next to hand out
    int32_t count[kPoolCount];
    ThreadCounts* counts;
    bool registered;
};

constinit thread_local ThreadCache t_cache{};
pthread_key_t g_cacheKey;
pthread_once_t g_cacheKeyOnce = PTHREAD_ONCE_INIT;

// Lock held.
void FlushCache(ThreadCache& cache, int index, int32_t keep) {
    const int32_t give = cache.count[index] - keep;
    for (int32_t i = 0; i < give; ++i) PoolFree(index, cache.slots[index][i]);
    memmove(cache.slots[index], cache.slots[index] + give, sizeof(void*) * static_cast<size_t>(keep));
    cache.count[index] = keep;
}

void ReturnCacheAtThreadEnd(void* value) {
    auto* cache = static_cast<ThreadCache*>(value);
    Guard guard;
    for (int index = 0; index < kPoolCount; ++index) FlushCache(*cache, index, 0);
    cache->counts->inUse = false;
    cache->counts = nullptr;
    cache->registered = false;  // a later destructor that allocates or frees registers it once more
}

// Gives the calling thread a counts record and arranges for its cache's return when the thread ends.
[[gnu::noinline]] void RegisterCache() {
    pthread_once(&g_cacheKeyOnce, [] { pthread_key_create(&g_cacheKey, ReturnCacheAtThreadEnd); });
    pthread_setspecific(g_cacheKey, &t_cache);
    {
        Guard guard;
        ThreadCounts* record = g_state.counts;
        while (record && record->inUse) record = record->next;
        if (!record && (record = static_cast<ThreadCounts*>(calloc(1, sizeof(ThreadCounts)))) != nullptr) {
            record->next = g_state.counts;
            g_state.counts = record;
        }
        if (record) {
            record->inUse = true;
            t_cache.counts = record;
            t_cache.registered = true;
            return;
        }
    }
    MemoryManager::OutOfMemory(static_cast<int64_t>(sizeof(ThreadCounts)));
}

// Live bytes and blocks of every thread. Lock held.
void SumCounts(int64_t* bytes, int64_t* blocks) {
    *bytes = 0;
    *blocks = 0;
    for (const ThreadCounts* record = g_state.counts; record; record = record->next) {
        *bytes += record->bytes.load(std::memory_order_relaxed);
        *blocks += record->blocks.load(std::memory_order_relaxed);
    }
}

void CountBytes(int64_t bytes, int32_t blocks) {
    if (!t_cache.registered) RegisterCache();
    ThreadCounts& counts = *t_cache.counts;
    counts.bytes.store(counts.bytes.load(std::memory_order_relaxed) + bytes, std::memory_order_relaxed);
    counts.blocks.store(counts.blocks.load(std::memory_order_relaxed) + blocks, std::memory_order_relaxed);
}

// Fills the calling thread's empty cache with the pool's next slots, in the pool's order; false when the
// pool is empty and a new chunk could not be had.
[[gnu::noinline]] bool RefillCache(int index) {
    ThreadCache& cache = t_cache;
    if (!cache.registered) RegisterCache();
    void* taken[kCacheRefill];
    int32_t got;
    {
        Guard guard;
        if (g_state.pools[index].free == 0 && !GrowPool(index)) return false;  // grow only when empty
        got = std::min(kCacheRefill, g_state.pools[index].free);
        for (int32_t i = 0; i < got; ++i) taken[i] = PoolAlloc(index);
    }
    for (int32_t i = 0; i < got; ++i) cache.slots[index][i] = taken[got - 1 - i];
    cache.count[index] = got;
    return true;
}

[[gnu::noinline]] void SpillCache(int index) {
    Guard guard;
    FlushCache(t_cache, index, kCacheSlots / 2);
}

// A slot of the pool for the calling thread; null when a new chunk could not be had.
[[gnu::always_inline]] inline void* CacheAlloc(int index) {
    ThreadCache& cache = t_cache;
    if (cache.count[index] == 0 && !RefillCache(index)) return nullptr;
    return cache.slots[index][--cache.count[index]];
}

[[gnu::always_inline]] inline void CacheFree(int index, void* slot) {
    ThreadCache& cache = t_cache;
    if (cache.count[index] == kCacheSlots) SpillCache(index);
    if (!cache.registered) RegisterCache();
    cache.slots[index][cache.count[index]++] = slot;
}

// ---- header blocks -------------------------------------------------------------------------------------

// Whether the bytes may be read. Only the sanitizer build can tell; there, foreign pointers must not trip it.
bool Readable(const void* start, size_t bytes) {
#if defined(CL_SANITIZE)
    return __asan_region_is_poisoned(const_cast<void*>(start), bytes) == nullptr;
#else
    (void)start;
    (void)bytes;
    return true;
#endif
}

bool HasGuards(const char* block) {
    if (!Readable(block - sizeof(Header), sizeof(Header))) return false;
    Header header;
    memcpy(&header, block - sizeof(Header), sizeof(Header));
    return header.guard1 == kGuard1 && header.guard2 == kGuard2;
}

int32_t HeaderSize(const char* block) {
    int32_t size;
    memcpy(&size, block - sizeof(Header), sizeof(size));
    return size & 0x7FFFFFFF;
}

void WriteHeader(void* at, size_t size, uint32_t tag = 0) {
    const Header header{static_cast<int32_t>(size), kGuard1, kGuard2, tag};
    memcpy(at, &header, sizeof(header));
}

bool IsMapped(const char* block) {
    uint32_t tag;
    memcpy(&tag, block - sizeof(uint32_t), sizeof(tag));
    return tag == kMappedTag;
}

// The distance to the underlying block when a valid alignment marker sits in front of the block, else 0.
uint32_t MarkerDistance(const char* block) {
    if (!Readable(block - 4, 4)) return 0;
    uint32_t word;
    memcpy(&word, block - 4, 4);
    if (!(word & kMarkerBit)) return 0;
    const uint32_t distance = word & ~kMarkerBit;
    if (distance == 0 || distance >= kMaxMarkerDistance) return 0;
    return HasGuards(block - distance) ? distance : 0;
}

enum class Kind { Pool, Header, Mapped, Aligned, Foreign };

struct BlockInfo {
    Kind kind;
    int pool;           // Pool
    size_t size;        // Pool: slot size; Header, Mapped: asked size; Aligned: usable bytes from the block on
    uint32_t distance;  // Aligned
};

BlockInfo Classify(const void* pointer) {
    const char* block = static_cast<const char*>(pointer);
    const int pool = PoolOf(block);
    if (pool >= 0) {
        // An address inside a slot is no block of ours; the bytes before it are a caller's data.
        if (reinterpret_cast<uintptr_t>(block) & (kSlotSize[pool] - 1)) return {Kind::Foreign, -1, 0, 0};
        return {Kind::Pool, pool, kSlotSize[pool], 0};
    }
    if (HasGuards(block)) {
        return {IsMapped(block) ? Kind::Mapped : Kind::Header, -1, static_cast<size_t>(HeaderSize(block)), 0};
    }
    if (const uint32_t distance = MarkerDistance(block)) {
        const size_t whole = static_cast<size_t>(HeaderSize(block - distance));
        return {Kind::Aligned, -1, whole > distance ? whole - distance : 0, distance};
    }
    return {Kind::Foreign, -1, 0, 0};
}

// A headed standard-heap block; null when the heap is exhausted or the size cannot be recorded.
void* HeaderAlloc(size_t size, bool clear) {
    if (size >= kLargestRequest) return nullptr;
    void* raw = clear ? calloc(1, size + sizeof(Header)) : malloc(size + sizeof(Header));
    if (!raw) return nullptr;
    WriteHeader(raw, size);
    CountBytes(static_cast<int64_t>(size), 1);
    return static_cast<char*>(raw) + sizeof(Header);
}

// A pool slot when one fits, else a header block; null as for HeaderAlloc.
void* AllocBlock(size_t size, bool clear) {
    if (kUsePools && size <= kSlotSize[kPoolCount - 1]) {
        const int index = PoolIndexFor(size);
        void* slot = CacheAlloc(index);
        if (slot && clear) memset(slot, 0, kSlotSize[index]);
        return slot;
    }
    return HeaderAlloc(size, clear);
}

// Releases the standard-heap block behind a header. Clearing the guards turns a second Free of the same
// block into a plain free() that the heap can diagnose, instead of a second release of the counters.
void ReleaseHeaderBlock(char* block) {
    char* raw = block - sizeof(Header);
    CountBytes(-static_cast<int64_t>(HeaderSize(block)), -1);
    memset(raw, 0, sizeof(Header));
    free(raw);
}

// ---- mapped blocks -------------------------------------------------------------------------------------

// A large block filled once from its start (a download's answer) pays a page fault for every 4 KiB page it
// touches, which costs more than the filling itself. Such a block gets a mapping of its own aligned to a
// huge page and advised onto huge pages, so that the system backs it with 2 MiB pages: a five-hundredth of
// the faults. The header sits at the mapping's start, its last word tagged; the mapping grows with the
// block without a copy and goes back to the system when the block is freed.

// The bytes mapped for a block of that size: header and block rounded up to whole huge pages. A huge page
// backs only a range the mapping covers whole; a tail left on small pages would stay on them as the block
// grows and its mapping moves, a fault for each. Untouched pages of the tail cost nothing.
size_t MappedBytes(size_t size) { return (size + sizeof(Header) + kHugePage - 1) & ~(kHugePage - 1); }

// An anonymous read-write mapping of that many bytes starting at a huge-page boundary, or null.
char* MapAligned(size_t bytes) {
    const size_t reach = bytes + kHugePage;
    void* raw = mmap(nullptr, reach, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED) return nullptr;
    const uintptr_t start = reinterpret_cast<uintptr_t>(raw);
    const uintptr_t aligned = (start + kHugePage - 1) & ~(kHugePage - 1);
    // The reach beyond the aligned range goes back at once.
    if (aligned > start) munmap(raw, aligned - start);
    const uintptr_t end = start + reach;
    if (end > aligned + bytes) munmap(reinterpret_cast<void*>(aligned + bytes), end - (aligned + bytes));
    return reinterpret_cast<char*>(aligned);
}

void AdviseHugePages(char* region, size_t bytes) {
    // A hint: without huge pages the block works the same on small ones.
    madvise(region, bytes, MADV_HUGEPAGE);
}

// A block of its own mapping; null when no mapping can be had. Unused in the sanitizer build.
[[maybe_unused]] void* MappedAlloc(size_t size) {
    if (size >= kLargestRequest) return nullptr;
    const size_t bytes = MappedBytes(size);
    char* region = MapAligned(bytes);
    if (!region) return nullptr;
    AdviseHugePages(region, bytes);
    WriteHeader(region, size, kMappedTag);
    CountBytes(static_cast<int64_t>(size), 1);
    return region + sizeof(Header);
}

// The block grown to size (above its own) in a mapping that keeps its pages: in place when the addresses
// after it are free, else moved to a new huge-page boundary. Null, the block untouched, when the mapping
// cannot grow. Growth within the old mapping is zeroed when clear is set; pages beyond it are fresh and
// read as zero.
void* MappedGrow(char* block, size_t oldSize, size_t size, bool clear) {
    if (size >= kLargestRequest) return nullptr;
    char* region = block - sizeof(Header);
    const size_t oldBytes = MappedBytes(oldSize);
    const size_t bytes = MappedBytes(size);
    if (bytes > oldBytes) {
        void* grown = mremap(region, oldBytes, bytes, 0);
        if (grown == MAP_FAILED) {
            char* target = MapAligned(bytes);
            if (!target) return nullptr;
            grown = mremap(region, oldBytes, bytes, MREMAP_MAYMOVE | MREMAP_FIXED, target);
            if (grown == MAP_FAILED) {
                munmap(target, bytes);
                return nullptr;
            }
        }
        region = static_cast<char*>(grown);
        AdviseHugePages(region, bytes);
    }
    if (clear) memset(region + sizeof(Header) + oldSize, 0, std::min(size, oldBytes - sizeof(Header)) - oldSize);
    WriteHeader(region, size, kMappedTag);
    CountBytes(static_cast<int64_t>(size - oldSize), 0);
    return region + sizeof(Header);
}

void ReleaseMappedBlock(char* block) {
    const size_t size = static_cast<size_t>(HeaderSize(block));
    CountBytes(-static_cast<int64_t>(size), -1);
    munmap(block - sizeof(Header), MappedBytes(size));
}

void NewHandler() { MemoryManager::OutOfMemory(0); }

}  // namespace

// ---- allocation ----------------------------------------------------------------------------------------

void* MemoryManager::Alloc(size_t size, const char*, int, bool clear) {
    if (size == 0) return nullptr;
    void* block = AllocBlock(size, clear);
    if (!block) OutOfMemory(static_cast<int64_t>(size));
    return block;
}

void MemoryManager::Free(void* pointer) {
    if (!pointer) return;
    char* block = static_cast<char*>(pointer);
    const int pool = PoolOf(block);
    if (pool >= 0 && !(reinterpret_cast<uintptr_t>(block) & (kSlotSize[pool] - 1))) {
        CacheFree(pool, block);
        return;
    }
    const BlockInfo info = Classify(block);
    switch (info.kind) {
        case Kind::Pool: CacheFree(info.pool, block); break;
        case Kind::Header: ReleaseHeaderBlock(block); break;
        case Kind::Mapped: ReleaseMappedBlock(block); break;
        case Kind::Aligned: ReleaseHeaderBlock(block - info.distance); break;
        case Kind::Foreign: free(block); break;
    }
}

void* MemoryManager::ReAlloc(void* pointer, size_t size, const char* file, int line) {
    return Grow(pointer, size, file, line, true);
}

void* MemoryManager::ReAllocUncleared(void* pointer, size_t size, const char* file, int line) {
    return Grow(pointer, size, file, line, false);
}

void* MemoryManager::Grow(void* pointer, size_t size, const char* file, int line, bool clear) {
    if (!pointer) return size == 0 ? nullptr : Alloc(size, file, line, clear);
    char* block = static_cast<char*>(pointer);
    const BlockInfo info = Classify(block);
    if (info.kind == Kind::Foreign) {
        if (DebugConsole) DebugConsole->Output("Why are we reallocing a block that we didn't alloc?!\n");
        return nullptr;
    }
    if (info.size >= size) return block;

    if (info.kind == Kind::Mapped) {
        if (void* grown = MappedGrow(block, info.size, size, clear)) return grown;
        // No room to grow the mapping: a plain block with the bytes copied.
        void* moved = Alloc(size, file, line, false);
        memcpy(moved, block, info.size);
        if (clear) memset(static_cast<char*>(moved) + info.size, 0, size - info.size);
        ReleaseMappedBlock(block);
        return moved;
    }
    if (info.kind == Kind::Header) {
        // realloc may grow in place; the result is the same as a new block with the old bytes copied.
        if (size >= kLargestRequest) OutOfMemory(static_cast<int64_t>(size));
        void* raw = realloc(block - sizeof(Header), size + sizeof(Header));
        if (!raw) OutOfMemory(static_cast<int64_t>(size));
        char* grown = static_cast<char*>(raw) + sizeof(Header);
        if (clear) memset(grown + info.size, 0, size - info.size);
        WriteHeader(raw, size);
        CountBytes(static_cast<int64_t>(size - info.size), 0);
        return grown;
    }
    void* grown;
    if (info.kind == Kind::Aligned) {
        // Keep the block's alignment: the address's own power of two, as far as a marker can describe it.
        const uintptr_t address = reinterpret_cast<uintptr_t>(block);
        const size_t alignment = std::min<size_t>(address & (~address + 1), kMaxMarkerDistance);
        grown = AllocAligned(size, alignment, file, line, false);
    } else {
        grown = Alloc(size, file, line, false);
    }
    memcpy(grown, block, info.size);
    if (clear) memset(static_cast<char*>(grown) + info.size, 0, size - info.size);
    Free(block);
    return grown;
}

void* MemoryManager::ReAllocLarge(void* pointer, size_t size, const char* file, int line) {
#if !defined(CL_SANITIZE)
    if (size >= kMappedBlockMin) {
        const BlockInfo info = pointer ? Classify(pointer) : BlockInfo{Kind::Header, -1, 0, 0};
        if ((info.kind == Kind::Header || info.kind == Kind::Pool) && info.size < size) {
            if (void* mapped = MappedAlloc(size)) {
                if (pointer) {
                    memcpy(mapped, pointer, info.size);
                    Free(pointer);
                }
                return mapped;
            }
        }
    }
#endif
    return Grow(pointer, size, file, line, false);
}

void* MemoryManager::AllocTable(size_t size, const char* file, int line) {
#if defined(CL_SANITIZE)
    return Alloc(size, file, line, true);
#else
    char* block = static_cast<char*>(Alloc(size, file, line, true));
    // A large block is fresh memory the system hands over zeroed and maps on first touch, so the advice
    // still shapes its pages. Only whole huge pages inside the block; the advice is a hint, and the block
    // works without it.
    const uintptr_t first = (reinterpret_cast<uintptr_t>(block) + kHugePage - 1) & ~(kHugePage - 1);
    const uintptr_t last = (reinterpret_cast<uintptr_t>(block) + size) & ~(kHugePage - 1);
    if (size >= 2 * kHugePage && last > first) madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
    return block;
#endif
}

void* MemoryManager::AllocAligned(size_t size, size_t alignment, const char* file, int line, bool clear) {
    if (size == 0) return nullptr;
    alignment = std::bit_ceil(alignment == 0 ? size_t{1} : alignment);
    if (alignment <= 16) {
        // Header blocks are 16-aligned and pool slots aligned to their size; growth keeps both.
        return Alloc((size + alignment - 1) & ~(alignment - 1), file, line, clear);
    }
    if (alignment > kMaxMarkerDistance) {
        // A marker cannot reach this far; such a block is foreign to the manager and Free passes it to free().
        void* raw = nullptr;
        if (size >= kLargestRequest || posix_memalign(&raw, alignment, size) != 0 || !raw) {
            OutOfMemory(static_cast<int64_t>(size));
        }
        if (clear) memset(raw, 0, size);
        return raw;
    }
    // Always moved (by 16 up to alignment bytes), so the marker tells ReAlloc to keep the alignment.
    const size_t total = size + alignment;
    char* raw = static_cast<char*>(HeaderAlloc(total, false));
    if (!raw) OutOfMemory(static_cast<int64_t>(total));
    char* aligned = raw + (alignment - reinterpret_cast<uintptr_t>(raw) % alignment);
    const uint32_t marker = static_cast<uint32_t>(aligned - raw) | kMarkerBit;
    memset(aligned - sizeof(Header), 0, sizeof(Header) - 4);  // nothing there may pass for a header
    memcpy(aligned - 4, &marker, 4);
    if (clear) memset(aligned, 0, size);
    return aligned;
}

bool MemoryManager::IsHeapBlock(const void* pointer) {
    if (!pointer) return false;
    const Kind kind = Classify(pointer).kind;
    return kind == Kind::Header || kind == Kind::Mapped || kind == Kind::Aligned;
}

bool MemoryManager::IsManagerBlock(const void* pointer) {
    return pointer && Classify(pointer).kind != Kind::Foreign;
}

size_t MemoryManager::GetSize(const void* block) { return block ? Classify(block).size : 0; }

// ---- diagnostics ---------------------------------------------------------------------------------------

void MemoryManager::DumpTotal() {
    const int32_t live = LiveBytes();
    if (DebugConsole) {
        DebugConsole->Output("Total memory used = %d(0x%08x) bytes\n", live, static_cast<uint32_t>(live));
    }
}

void MemoryManager::DumpStats(const char*) {}

void MemoryManager::NextFrame() {
    Guard guard;
    ++g_state.frame;
}

char* MemoryManager::StackDump() {
    void* frames[100];
    const int count = backtrace(frames, 100);
    if (count <= 0) return nullptr;
    char** symbols = backtrace_symbols(frames, count);
    std::string text;
    char line[1024];
    for (int i = 1; i < count; ++i) {
        Dl_info info{};
        const char* name = nullptr;
        char* demangled = nullptr;
        uintptr_t address = reinterpret_cast<uintptr_t>(frames[i]);
        if (dladdr(frames[i], &info) && info.dli_sname) {
            int status = 0;
            demangled = abi::__cxa_demangle(info.dli_sname, nullptr, nullptr, &status);
            name = demangled ? demangled : info.dli_sname;
            address = reinterpret_cast<uintptr_t>(info.dli_saddr);
        } else if (symbols) {
            name = symbols[i];
        }
        snprintf(line, sizeof(line), "%i: %s - 0x%0X\r\n", count - i - 1, name ? name : "?",
                 static_cast<uint32_t>(address));
        text += line;
        free(demangled);
    }
    free(symbols);
    return strdup(text.c_str());
}

// The calling thread's cache counts with the free lists; other threads' caches are their own business.
void MemoryManager::CheckPools(const char* text) {
    int32_t previous;
    {
        Guard guard;
        previous = g_state.checkCounter;
    }
    if (DebugConsole) DebugConsole->Output("checkCounter was %d\n%s\n", previous, text ? text : "");

    Guard guard;
    g_state.checkCounter = 0;
    for (int index = 0; index < kPoolCount; ++index) {
        g_state.checkingClass = static_cast<int32_t>(kSlotSize[index]);
        const auto check = [index](void* node) {
            if (PoolOf(node) == index) return;
            fprintf(stderr, "Memory pool %d is corrupt: free node %p lies outside its chunks\n",
                    g_state.checkingClass, node);
            abort();
        };
        const MemoryPool& pool = g_state.pools[index];
        for (void* node = pool.freeList; node;) {
            check(node);
            ++g_state.checkCounter;
            memcpy(&node, node, sizeof(void*));
        }
        for (int32_t i = 0; i < t_cache.count[index]; ++i) check(t_cache.slots[index][i]);
        g_state.checkCounter += pool.freshCount + t_cache.count[index];
    }
}

void* MemoryManager::ReserveArena() {
    Guard guard;
    for (;;) {
        char* arena = static_cast<char*>(malloc(g_state.arenaSize));
        if (arena) {
            const int32_t words[4] = {0, 0, 0, static_cast<int32_t>(g_state.arenaSize - 16)};
            memcpy(arena, words, sizeof(words));
            return arena;
        }
        g_state.arenaSize /= 2;
        if (g_state.arenaSize < 0x100000) return nullptr;
    }
}

void MemoryManager::OutOfMemory(int64_t size) {
    if (!g_Platform.switches.headless) {
        g_PlatformSlots.leaveFullscreenForDialog();
        MessageBox_ShowOk("Fatal Memory Error", "Out of Memory!");
    }
    printf("Out of Memory allocating %" PRId64 " bytes\n", size);
    fflush(nullptr);  // standard output and any log file; no destructors run over half-made state
    _Exit(-1);
}

// glibc's malloc cannot be told to call the handler on failure (no new-mode); the manager tests every
// standard-heap result itself.
void MemoryManager::StaticInit() {
    std::set_new_handler(NewHandler);
    // Freed heap memory stays with the process instead of going back to the system: a game frees and
    // fills the same large blocks frame after frame (array rows, the software GL driver's per-frame
    // memory), and returning them made every frame fault the pages in again. Fixed thresholds also stop
    // the allocator from raising them only after the first large free, which made the cost depend on
    // what ran first.
    mallopt(M_TRIM_THRESHOLD, 256 << 20);
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    Guard guard;
    g_state.initialised = true;
}

// ---- statistics ----------------------------------------------------------------------------------------

int32_t MemoryManager::LiveBytes() { return Stats().liveBytes; }

int32_t MemoryManager::LiveBlocks() { return Stats().liveBlocks; }

// The two graph tallies change by the same amounts as the live-byte total, so they always equal it.
MemoryStats MemoryManager::Stats() {
    int64_t bytes, blocks;
    {
        Guard guard;
        SumCounts(&bytes, &blocks);
    }
    const auto live = static_cast<int32_t>(bytes);
    return {live, live, live, static_cast<int32_t>(blocks)};
}

bool MemoryManager::PoolCounts(uint32_t slotSize, int32_t* used, int32_t* free) {
    for (int index = 0; index < kPoolCount; ++index) {
        if (kSlotSize[index] != slotSize) continue;
        Guard guard;
        const int32_t cached = t_cache.count[index];
        if (used) *used = g_state.pools[index].used - cached;
        if (free) *free = g_state.pools[index].free + cached;
        return true;
    }
    return false;
}
