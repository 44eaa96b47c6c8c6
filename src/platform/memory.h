// Memory manager: size-class pools for small blocks, headed standard-heap blocks for the rest.
//
// Blocks of 1..128 bytes come from five pools (slot sizes 8, 16, 32, 64, 128) whose chunks are never given
// back; larger blocks carry a 16-byte header (size, two guard words, zero word) so the caller's block stays
// 16-aligned. A large block asked for through ReAllocLarge lies in a mapping of its own, the last word of its
// header tagged. Every operation may be called from any thread: one lock guards the shared pools, and each
// thread keeps a few free slots per pool and its own share of the counters, so most allocations and frees
// take no lock. Within one thread the pools' order holds exactly (a freed slot is the next one handed out,
// a new chunk starts at its highest slot); a block may be freed on another thread than the one that made it.
// In the sanitizer build (CL_SANITIZE) every block is a headed standard-heap block, so the sanitizer sees
// every overrun.
//
// At start-up the manager fixes the C allocator's trim and mmap thresholds, so blocks freed and refilled every
// frame stay with the process instead of going back to the system and returning.
#pragma once
#include <cstddef>
#include <cstdint>

// Read access to the manager's counters (the debug overlay draws them). Pool blocks are not counted.
struct MemoryStats {
    int32_t liveBytes;    // sum of the sizes of all live header blocks (what DumpTotal prints)
    int32_t graphBytesA;  // two further tallies, updated by the same amounts as liveBytes
    int32_t graphBytesB;
    int32_t liveBlocks;   // number of live header blocks
};

class MemoryManager {
public:
    // size 0 gives null; exhaustion (or a request of 2 GiB or more) ends the process through OutOfMemory.
    // With clear set the first size bytes are zero; without it a fresh pool slot reads as 'x' bytes and a
    // reused one keeps what it last held.
    static void* Alloc(size_t size, const char* file, int line, bool clear = false);
    // Releases a block of any allocation operation here; null is ignored; any other pointer goes to free().
    static void Free(void* block);
    // Grows a block, keeping its bytes and zero-filling the growth; never shrinks: a size at or below the
    // block's size (0 included) returns the block unchanged. Null gives a new zero-filled block (null for 0).
    // A block that is not the manager's is reported on the DebugConsole and gives null, the block untouched.
    static void* ReAlloc(void* block, size_t size, const char* file, int line);
    // ReAlloc without the zero fill: the growth holds unspecified bytes, for callers that write it before
    // reading it (array rows clear only the elements they bring into use, not the slack).
    static void* ReAllocUncleared(void* block, size_t size, const char* file, int line);
    // ReAllocUncleared for a block that grows large and is filled from its start once (a download's
    // answer). From 4 MiB up the block gets a mapping of its own, of whole huge pages and advised onto them,
    // so that filling it takes few page faults; it keeps that mapping as it grows (ReAlloc and
    // ReAllocUncleared grow it too, moving its pages without a copy) and gives it back to the system when
    // freed. When no such mapping can be had, and always in the sanitizer build, it is an ordinary header
    // block. Either way it is a header block to IsHeapBlock and GetSize, freed by Free.
    static void* ReAllocLarge(void* block, size_t size, const char* file, int line);
    // A zero-filled block for a large table read at random places, freed by Free like any other. From a few
    // MiB up the system is asked to back it with huge pages, so that a random read rarely misses the address
    // cache and filling it takes few page faults.
    static void* AllocTable(size_t size, const char* file, int line);
    template <typename T>
    static T* Resize(T*& variable, size_t size, const char* file, int line) {
        variable = static_cast<T*>(ReAlloc(variable, size, file, line));
        return variable;
    }
    // An address aligned to alignment (a power of two; others are rounded up), or null for size 0; ReAlloc
    // keeps the alignment. Above 16 the block sits behind an alignment marker in a header block of
    // size + alignment bytes; alignments above 8192 get a plain aligned standard-heap block that Free hands
    // to free() and ReAlloc refuses as foreign.
    static void* AllocAligned(size_t size, size_t alignment, const char* file, int line, bool clear = false);
    // True for a header block (also behind an alignment marker); false for null, pool slots and foreign
    // pointers.
    static bool IsHeapBlock(const void* pointer);
    // True for every block of the manager: header blocks and pool slots.
    static bool IsManagerBlock(const void* pointer);
    // Size asked for a header block; the slot size for a pool slot; 0 for null and foreign pointers.
    static size_t GetSize(const void* block);

    // "Total memory used = ..." with the live-byte total, on the DebugConsole.
    static void DumpTotal();
    static void DumpStats(const char* title = nullptr);
    static void NextFrame();
    // The caller's stack as text, one "n: symbol - 0xADDRESS\r\n" line per frame; a standard-heap block
    // (free() it), null when no frame could be captured.
    static char* StackDump();
    // Walks every pool's free list (and the calling thread's cached slots); a node outside the pool's chunks
    // aborts the process.
    static void CheckPools(const char* text);
    // One large standard-heap block (64 MiB, halved on failure down to 1 MiB); null when even that fails.
    static void* ReserveArena();

    [[noreturn]] static void OutOfMemory(int64_t size);
    // Installs OutOfMemory as the handler of failed object creation. Called first thing by Globals_Init.
    static void StaticInit();

    static int32_t LiveBytes();
    static int32_t LiveBlocks();
    static MemoryStats Stats();
    // Used and free slot counts of the pool with that slot size (8, 16, 32, 64, 128); false for other sizes.
    // The calling thread's cached slots count as free, other threads' as used.
    static bool PoolCounts(uint32_t slotSize, int32_t* used, int32_t* free);

private:
    static void* Grow(void* block, size_t size, const char* file, int line, bool clear);
};

// Convenience forms naming the caller's file and line.
#define CL_ALLOC(size) MemoryManager::Alloc((size), __FILE__, __LINE__, false)
#define CL_CALLOC(size) MemoryManager::Alloc((size), __FILE__, __LINE__, true)
#define CL_ALLOC_TABLE(size) MemoryManager::AllocTable((size), __FILE__, __LINE__)
#define CL_REALLOC(block, size) MemoryManager::ReAlloc((block), (size), __FILE__, __LINE__)
#define CL_RESIZE(var, size) MemoryManager::Resize((var), (size), __FILE__, __LINE__)
#define CL_REALLOC_UNCLEARED(block, size) MemoryManager::ReAllocUncleared((block), (size), __FILE__, __LINE__)
#define CL_REALLOC_LARGE(block, size) MemoryManager::ReAllocLarge((block), (size), __FILE__, __LINE__)
#define CL_FREE(block) MemoryManager::Free(block)
