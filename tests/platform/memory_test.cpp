// Memory manager: pools and header blocks, reallocation, aligned blocks, statistics, diagnostics and the
// out-of-memory exit.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "platform/console.h"
#include "platform/memory.h"
#include "platform/platform_state.h"
#include "platform/switches.h"
#include "support/capture_console.h"
#include "support/sanitizer.h"

namespace {

// The sanitizer build's memory manager keeps no pools.
const bool kPools = !cltest::UnderAddressSanitizer();
// GTEST_SKIP returns from the enclosing function, so the macro has to stand directly in a test
// body. Inside a helper it would leave the helper and the test would carry on.
#define SKIP_WITHOUT_POOLS() \
    if (!kPools) GTEST_SKIP() << "the sanitizer build has no pools"

// __FILE__ and __LINE__ are expanded here, so blocks made through these three wrappers are
// recorded under the wrapper's line and not under the line of the calling test.
void* Alloc(size_t size, bool clear = false) { return MemoryManager::Alloc(size, __FILE__, __LINE__, clear); }
void* ReAlloc(void* block, size_t size) { return MemoryManager::ReAlloc(block, size, __FILE__, __LINE__); }
void* AllocAligned(size_t size, size_t alignment, bool clear = false) {
    return MemoryManager::AllocAligned(size, alignment, __FILE__, __LINE__, clear);
}

// A size of 0 gives true. Callers that check growth compare the sizes first, because an unsigned
// "new minus old" would wrap to a huge count when the old block was already big enough.
bool AllBytes(const void* block, size_t size, unsigned char value) {
    const auto* bytes = static_cast<const unsigned char*>(block);
    for (size_t i = 0; i < size; ++i) {
        if (bytes[i] != value) return false;
    }
    return true;
}

using CapturedConsole = cltest::DebugConsoleCapture;

struct ChildResult {
    // WEXITSTATUS yields 0 to 255, so -1 cannot be mistaken for a real exit code. It also stands
    // for a pipe that could not be made.
    int exitCode;  // -1 when the child did not exit normally
    std::string out;
};

// Runs body in a forked child (headless, standard output captured) and reports how it ended.
ChildResult RunInChild(const std::function<void()>& body) {
    int pipeFds[2];
    if (pipe(pipeFds) != 0) return {-1, "pipe failed"};
    // Text still buffered at the fork would exist in both processes, and the child would flush its
    // copy into the pipe, ahead of the output under test.
    fflush(stdout);
    const pid_t pid = fork();
    if (pid == 0) {
        close(pipeFds[0]);
        dup2(pipeFds[1], STDOUT_FILENO);
        // The child has its own copy of the global after the fork, so the parent's switches stay
        // as they were. A body may still set the flag back, as the message box test does.
        g_Platform.switches.headless = true;
        body();
        fflush(stdout);
        // _exit skips exit handlers and static destructors, which belong to the parent's test run.
        // It does not flush stdio either, hence the fflush just before it.
        _exit(0);
    }
    // While the parent holds a write end open, read never reports the end of the data and the loop
    // below would hang.
    close(pipeFds[1]);
    std::string out;
    char buffer[512];
    ssize_t got;
    while ((got = read(pipeFds[0], buffer, sizeof(buffer))) > 0) out.append(buffer, static_cast<size_t>(got));
    close(pipeFds[0]);
    int status = 0;
    // The wait comes after the pipe has been drained. The other way round, a child that filled the
    // pipe would block in write while the parent blocked here.
    waitpid(pid, &status, 0);
    // A child killed by a signal gives -1, which keeps a crash apart from the orderly exit with
    // 255 that the out-of-memory tests expect.
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

// The size is 64 bits wide so that requests of 2 GiB and more print as positive numbers.
std::string OomText(int64_t size) { return "Out of Memory allocating " + std::to_string(size) + " bytes\n"; }

}  // namespace

TEST(Memory, ZeroSizeGivesNullAndCountsNothing) {
    // Counters are compared with a snapshot, not with zero, since blocks from elsewhere in the
    // process may be live.
    const MemoryStats before = MemoryManager::Stats();
    EXPECT_EQ(Alloc(0), nullptr);
    EXPECT_EQ(Alloc(0, true), nullptr);
    EXPECT_EQ(ReAlloc(nullptr, 0), nullptr);
    EXPECT_EQ(AllocAligned(0, 64), nullptr);
    MemoryManager::Free(nullptr);
    EXPECT_EQ(MemoryManager::GetSize(nullptr), 0u);
    EXPECT_FALSE(MemoryManager::IsHeapBlock(nullptr));
    const MemoryStats after = MemoryManager::Stats();
    EXPECT_EQ(after.liveBytes, before.liveBytes);
    EXPECT_EQ(after.liveBlocks, before.liveBlocks);
}

// Which requests become pool slots and which header blocks, and what each counts.
TEST(Memory, SmallRequestsTakePoolSlotsLargerOnesHeaderBlocks) {
    struct Case {
        size_t request;
        uint32_t slot;  // 0: a header block
    };
    // The requests sit on both sides of each slot size: 8 still fits the 8-byte pool and 9 goes to
    // 16, up to 128 as the last pooled size and 129 as the first that needs a header block.
    const Case cases[] = {{1, 8},   {8, 8},    {9, 16},  {16, 16}, {17, 32},   {32, 32},
                          {33, 64}, {64, 64},  {65, 128}, {128, 128}, {129, 0}, {100000, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.request);
        const bool pooled = kPools && c.slot != 0;
        const MemoryStats before = MemoryManager::Stats();
        void* block = Alloc(c.request);
        ASSERT_NE(block, nullptr);
        memset(block, 0x5A, c.request);
        const MemoryStats during = MemoryManager::Stats();
        EXPECT_EQ(MemoryManager::IsHeapBlock(block), !pooled);
        EXPECT_TRUE(MemoryManager::IsManagerBlock(block));
        // A pool slot reports the size of its slot and a header block the size asked for: 33 bytes
        // read back as 64, while 129 read back as 129.
        EXPECT_EQ(MemoryManager::GetSize(block), pooled ? c.slot : c.request);
        // Slots are aligned to their own size, so the block for 65 bytes starts on a multiple of
        // 128. Header blocks promise 16.
        EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % (pooled ? c.slot : 16), 0u);
        // Pool slots leave the live and graph counters alone, so their expected change is 0. A
        // header block adds exactly the requested bytes, without its header.
        const int32_t counted = pooled ? 0 : static_cast<int32_t>(c.request);
        EXPECT_EQ(during.liveBytes - before.liveBytes, counted);
        EXPECT_EQ(during.graphBytesA - before.graphBytesA, counted);
        EXPECT_EQ(during.graphBytesB - before.graphBytesB, counted);
        EXPECT_EQ(during.liveBlocks - before.liveBlocks, pooled ? 0 : 1);
        MemoryManager::Free(block);
        const MemoryStats after = MemoryManager::Stats();
        EXPECT_EQ(after.liveBytes, before.liveBytes);
        EXPECT_EQ(after.graphBytesA, before.graphBytesA);
        EXPECT_EQ(after.liveBlocks, before.liveBlocks);
    }
}

TEST(Memory, ClearFlagZeroesReusedBlocks) {
    for (size_t size : {size_t{3}, size_t{16}, size_t{100}, size_t{128}, size_t{129}, size_t{4000}}) {
        SCOPED_TRACE(size);
        // Dirtying and freeing a block of the same size first makes it likely that the cleared
        // request gets used memory back. Fresh pages from the system would read as zero even if
        // the flag did nothing.
        void* dirty = Alloc(size);
        memset(dirty, 0xAB, size);
        MemoryManager::Free(dirty);
        void* block = Alloc(size, true);
        EXPECT_TRUE(AllBytes(block, size, 0));
        MemoryManager::Free(block);
    }
}

// Table blocks, small and large (the large ones advised onto huge pages), read as zero even where a freed
// block of the same size was dirtied, and count as header blocks until freed.
TEST(Memory, TableBlocksAreZeroedAndCounted) {
    for (size_t size : {size_t{48}, size_t{4000}, size_t{3} << 20, size_t{9} << 20}) {
        SCOPED_TRACE(size);
        void* dirty = MemoryManager::AllocTable(size, __FILE__, __LINE__);
        memset(dirty, 0xAB, size);
        MemoryManager::Free(dirty);
        const MemoryStats before = MemoryManager::Stats();
        void* block = MemoryManager::AllocTable(size, __FILE__, __LINE__);
        EXPECT_TRUE(AllBytes(block, size, 0));
        // With pools, the 48-byte table is left out of these checks: a pool slot reports its slot
        // size and adds nothing to the live bytes.
        if (size > 128 || !kPools) {
            EXPECT_EQ(MemoryManager::GetSize(block), size);
            EXPECT_EQ(MemoryManager::Stats().liveBytes - before.liveBytes, int32_t(size));
        }
        MemoryManager::Free(block);
        EXPECT_EQ(MemoryManager::Stats().liveBytes, before.liveBytes);
    }
}

namespace {
// A byte that differs from its neighbours and from the same offset in the next page.
unsigned char LargePattern(size_t i) { return static_cast<unsigned char>(i * 7 + (i >> 12) + 1); }

// The end of the system mapping that holds the address (from /proc/self/maps), or 0.
uintptr_t EndOfMappingAt(const void* address) {
    const auto at = reinterpret_cast<uintptr_t>(address);
    uintptr_t end = 0;
    if (FILE* maps = fopen("/proc/self/maps", "r")) {
        unsigned long from = 0, to = 0;
        char line[512];
        while (fgets(line, sizeof line, maps)) {
            // The range is half open: "from" belongs to the mapping and "to" is the first address
            // after it. Callers therefore pass the address of a block's last byte, since the
            // address one past it may already lie in the next mapping.
            if (sscanf(line, "%lx-%lx", &from, &to) == 2 && from <= at && at < to) end = to;
        }
        fclose(maps);
    }
    return end;
}
}  // namespace

// Large blocks (ReAllocLarge) from nothing, a pool slot and a header block, grown by each growing call:
// within the last page, in place, far beyond their size, and with the addresses after them taken so that
// the block must move. Every byte written survives, the growth of a clearing call reads as zero, the whole
// grown block can be written, and the counters see one header block of the asked size until it is freed.
TEST(Memory, LargeBlocksKeepTheirBytesAsTheyGrow) {
    constexpr size_t kMiB = size_t{1} << 20;
    enum class Growth { Clearing, Uncleared, Large };
    struct Case {
        size_t start;  // 0: none; at most 128: a pool slot; larger: a header block
        size_t large;  // asked of ReAllocLarge, written whole
        size_t grown;  // then asked of the growing call
        Growth growth;
        bool blocked = false;  // a page mapped right after the block before it grows
    };
    const Case cases[] = {
        {0, 5 * kMiB, 5 * kMiB + 1, Growth::Clearing},
        {100, 4 * kMiB, 9 * kMiB, Growth::Uncleared},
        {200000, 6 * kMiB, 70 * kMiB, Growth::Clearing},
        // Below the mapped size first: a header block that ReAllocLarge then moves.
        {200000, 3 * kMiB, 12 * kMiB, Growth::Large},
        {0, 8 * kMiB, 8 * kMiB + 3 * 4096 + 5, Growth::Clearing, true},
        {0, 8 * kMiB, 30 * kMiB, Growth::Large, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.start) + " -> " + std::to_string(c.large) + " -> " + std::to_string(c.grown));
        const MemoryStats before = MemoryManager::Stats();
        // A start of 0 passes null to ReAllocLarge, which then makes a new block. The loops over
        // c.start simply run zero times in that case.
        auto* start = static_cast<unsigned char*>(c.start ? Alloc(c.start) : nullptr);
        for (size_t i = 0; i < c.start; ++i) start[i] = LargePattern(i);
        // The start block belongs to the call from here on and may have moved, so its old pointer
        // is not used again.
        auto* block = static_cast<unsigned char*>(MemoryManager::ReAllocLarge(start, c.large, __FILE__, __LINE__));
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % 16, 0u);
        for (size_t i = 0; i < c.start; ++i) {
            ASSERT_EQ(block[i], LargePattern(i)) << i;
        }
        // Nothing is claimed about the contents of the part ReAllocLarge added, so the pattern is
        // completed here. After this the whole of c.large is known and can be compared once the
        // block has grown.
        for (size_t i = c.start; i < c.large; ++i) block[i] = LargePattern(i);
        EXPECT_TRUE(MemoryManager::IsHeapBlock(block));
        EXPECT_EQ(MemoryManager::GetSize(block), c.large);
        EXPECT_EQ(MemoryManager::Stats().liveBytes - before.liveBytes, static_cast<int32_t>(c.large));

        // MAP_FAILED doubles as "no blocker to remove", both for cases that ask for none and for
        // an mmap that failed.
        void* blocker = MAP_FAILED;
        if (c.blocked && kPools) {
            // Only outside the sanitizer build: its allocator places its own mappings at fixed addresses.
            const uintptr_t end = EndOfMappingAt(block + c.large - 1);
            ASSERT_NE(end, 0u);
            // MAP_FIXED_NOREPLACE fails when something is already mapped at the address instead of
            // replacing it, and then the address is taken anyway. PROT_NONE holds the page without
            // making it usable.
            blocker = mmap(reinterpret_cast<void*>(end), 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE,
                           -1, 0);
        }
        unsigned char* grown = nullptr;
        switch (c.growth) {
            case Growth::Clearing: grown = static_cast<unsigned char*>(ReAlloc(block, c.grown)); break;
            case Growth::Uncleared:
                grown = static_cast<unsigned char*>(MemoryManager::ReAllocUncleared(block, c.grown, __FILE__, __LINE__));
                break;
            case Growth::Large:
                grown = static_cast<unsigned char*>(MemoryManager::ReAllocLarge(block, c.grown, __FILE__, __LINE__));
                break;
        }
        // The page is released before the assertions below, because a failing ASSERT returns from
        // the test at once and would leave it mapped.
        if (blocker != MAP_FAILED) munmap(blocker, 4096);
        ASSERT_NE(grown, nullptr);
        for (size_t i = 0; i < c.large; ++i) {
            ASSERT_EQ(grown[i], LargePattern(i)) << i;
        }
        // Of the three growing calls, ReAlloc alone is held to a zeroed growth here. For the other
        // two the added bytes are left unchecked until they are written below.
        if (c.growth == Growth::Clearing) {
            EXPECT_TRUE(AllBytes(grown + c.large, c.grown - c.large, 0));
        }
        // Writing up to the very last byte shows that the growth is really backed by memory: for 8
        // MiB grown by 3 * 4096 + 5 bytes, that is 12293 bytes past the old end.
        memset(grown + c.large, 0x6B, c.grown - c.large);
        EXPECT_EQ(MemoryManager::GetSize(grown), c.grown);
        EXPECT_EQ(MemoryManager::Stats().liveBytes - before.liveBytes, static_cast<int32_t>(c.grown));
        // However often the block moved on the way, the old places must have been given up, so one
        // block remains on the counter.
        EXPECT_EQ(MemoryManager::Stats().liveBlocks - before.liveBlocks, 1);
        MemoryManager::Free(grown);
        EXPECT_EQ(MemoryManager::LiveBytes(), before.liveBytes);
        EXPECT_EQ(MemoryManager::LiveBlocks(), before.liveBlocks);
    }
}

TEST(Memory, FreedSlotIsHandedOutNext) {
    SKIP_WITHOUT_POOLS();
    // Both 40 and 50 round up to the 64-byte pool, so the two blocks compete for the same list of
    // free slots.
    void* a = Alloc(40);
    void* b = Alloc(50);
    int32_t usedBefore = 0;
    // PoolCounts takes null for a count the caller does not want. Its result tells whether a pool
    // of that slot size exists.
    ASSERT_TRUE(MemoryManager::PoolCounts(64, &usedBefore, nullptr));
    MemoryManager::Free(a);
    MemoryManager::Free(b);
    // Freed slots come back last in, first out: b was freed last and is returned first. 64 and 33
    // are the largest and smallest requests this pool serves, so the exact request plays no part
    // in the choice.
    EXPECT_EQ(Alloc(64), b);
    EXPECT_EQ(Alloc(33), a);
    int32_t usedAfter = 0;
    MemoryManager::PoolCounts(64, &usedAfter, nullptr);
    EXPECT_EQ(usedAfter, usedBefore);
    // Both pointers are live again through the two calls above, so these frees release the slots
    // for the second time without freeing anything twice.
    MemoryManager::Free(a);
    MemoryManager::Free(b);

    // Many frees in a row come back in reverse order.
    std::vector<void*> blocks;
    for (int i = 0; i < 300; ++i) blocks.push_back(Alloc(48));
    for (void* block : blocks) MemoryManager::Free(block);
    for (int i = 299; i >= 0; --i) ASSERT_EQ(Alloc(48), blocks[static_cast<size_t>(i)]) << i;
    for (void* block : blocks) MemoryManager::Free(block);
}

// A new chunk hands out its highest slot first, then every slot downwards, each reading as 'x'.
TEST(Memory, NewChunkStartsAtItsHighestSlotFilledWithX) {
    SKIP_WITHOUT_POOLS();
    int32_t used = 0, free = 0;
    ASSERT_TRUE(MemoryManager::PoolCounts(128, &used, &free));
    std::vector<void*> held;
    // Taking every free slot leaves the pool empty, so the next request has to bring in a new
    // chunk. Without this, leftovers from earlier tests would be handed out instead.
    for (int32_t i = 0; i < free; ++i) held.push_back(Alloc(128));  // the pool is now full
    MemoryManager::PoolCounts(128, nullptr, &free);
    ASSERT_EQ(free, 0);

    // 512 KiB / 128 = 4096 slots, and the link word costs one of them.
    constexpr int kSlotsPerChunk = 4095;  // 512 KiB, one slot short for the link word
    auto* first = static_cast<char*>(Alloc(100));
    MemoryManager::PoolCounts(128, nullptr, &free);
    // One slot is already in use, so 4094 of the 4095 remain.
    EXPECT_EQ(free, kSlotsPerChunk - 1);
    // The request was for 100 bytes, yet all 128 of the slot are checked: an uncleared Alloc
    // leaves the chunk's fill pattern as it is. The check has to come before anything writes to
    // the slot.
    EXPECT_TRUE(AllBytes(first, 128, 'x'));
    held.push_back(first);
    for (int i = 1; i < kSlotsPerChunk; ++i) {
        auto* next = static_cast<char*>(Alloc(128));
        // Slots run downwards without gaps: slot 1 lies 128 bytes below the first, and the last
        // one, i = 4094, lies 524032 bytes below it.
        ASSERT_EQ(next, first - 128 * i) << "slot " << i;
        ASSERT_TRUE(AllBytes(next, 128, 'x')) << "slot " << i;
        held.push_back(next);
    }
    // The chunk is used up: the next slot comes from yet another chunk.
    void* beyond = Alloc(128);
    EXPECT_NE(beyond, first - 128 * kSlotsPerChunk);
    held.push_back(beyond);
    for (void* block : held) MemoryManager::Free(block);
}

TEST(Memory, ReAllocGrowsKeepsBytesAndZeroesGrowth) {
    struct Case {
        size_t from, to;
    };
    // The pairs cover staying inside a slot (5 to 7 in a slot of 8), moving between pools (10 to
    // 17), leaving the pools (100 to 129), and growing a header block by one byte and by a lot.
    const Case cases[] = {{5, 7}, {10, 17}, {20, 128}, {100, 129}, {129, 130}, {200, 5000}, {5000, 300000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.from) + " -> " + std::to_string(c.to));
        const MemoryStats before = MemoryManager::Stats();
        auto* block = static_cast<unsigned char*>(Alloc(c.from));
        for (size_t i = 0; i < c.from; ++i) block[i] = static_cast<unsigned char>(i * 7 + 1);
        // Zeroing starts at the old usable size, not at the old request. For 10 to 17 the slot of
        // 16 is carried over whole, so bytes 10 to 15 hold whatever was there and byte 16 alone
        // has to be zero.
        const size_t usable = MemoryManager::GetSize(block);  // a pool slot's whole size is kept
        auto* grown = static_cast<unsigned char*>(ReAlloc(block, c.to));
        ASSERT_NE(grown, nullptr);
        for (size_t i = 0; i < c.from; ++i) ASSERT_EQ(grown[i], static_cast<unsigned char>(i * 7 + 1)) << i;
        // For 5 to 7 the usable size of 8 already exceeds the target, and the unsigned difference
        // would wrap.
        if (usable < c.to) { EXPECT_TRUE(AllBytes(grown + usable, c.to - usable, 0)); }
        EXPECT_GE(MemoryManager::GetSize(grown), c.to);
        const MemoryStats during = MemoryManager::Stats();
        if (c.to > 128 || !kPools) {
            EXPECT_EQ(during.liveBytes - before.liveBytes, static_cast<int32_t>(c.to));
            EXPECT_EQ(during.liveBlocks - before.liveBlocks, 1);
        }
        MemoryManager::Free(grown);
        EXPECT_EQ(MemoryManager::LiveBytes(), before.liveBytes);
        EXPECT_EQ(MemoryManager::LiveBlocks(), before.liveBlocks);
    }
}

TEST(Memory, ReAllocNeverShrinks) {
    // One size from a pool and one with a header, since the two kinds keep their size in different
    // ways.
    for (size_t size : {size_t{10}, size_t{300}}) {
        SCOPED_TRACE(size);
        auto* block = static_cast<char*>(Alloc(size));
        memset(block, 'q', size);
        const int32_t live = MemoryManager::LiveBytes();
        EXPECT_EQ(ReAlloc(block, size / 2), block);
        EXPECT_EQ(ReAlloc(block, size), block);
        // A size of 0 does not free an existing block. The caller still owns it and has to call
        // Free.
        EXPECT_EQ(ReAlloc(block, 0), block);
        EXPECT_TRUE(AllBytes(block, size, 'q'));
        EXPECT_EQ(MemoryManager::LiveBytes(), live);
        MemoryManager::Free(block);
    }
}

TEST(Memory, ReAllocOfNullGivesZeroFilledBlock) {
    // No clear flag is passed: growing from nothing counts as growth over the whole block, so all
    // of it reads as zero.
    void* block = ReAlloc(nullptr, 20);
    ASSERT_NE(block, nullptr);
    EXPECT_TRUE(AllBytes(block, 20, 0));
    MemoryManager::Free(block);
}

TEST(Memory, ReAllocOfPoolSlotUsesTheWholeSlot) {
    SKIP_WITHOUT_POOLS();
    auto* block = static_cast<unsigned char*>(Alloc(10));
    // Writing 16 bytes into a block asked for with 10 is within bounds because the request was
    // rounded up to a slot of 16.
    for (int i = 0; i < 16; ++i) block[i] = static_cast<unsigned char>(0xC0 + i);
    EXPECT_EQ(ReAlloc(block, 16), block);
    auto* grown = static_cast<unsigned char*>(ReAlloc(block, 17));
    ASSERT_NE(grown, block);
    // The six bytes beyond the original request survive the move as well, so the copy covers the
    // whole slot.
    for (int i = 0; i < 16; ++i) EXPECT_EQ(grown[i], 0xC0 + i);
    EXPECT_EQ(grown[16], 0);
    MemoryManager::Free(grown);
}

// Blocks the manager did not make: ReAlloc reports them and leaves them alone; Free hands them to free().
TEST(Memory, ForeignBlocks) {
    alignas(16) char stackBlock[64] = {};
    // The pointer is 16-byte aligned like a real header block, so alignment does not give it away,
    // and 32 zero bytes of the same array lie in front of it.
    char* inStack = stackBlock + 32;
    memcpy(inStack, "keep", 5);
    char* fromLibc = strdup("libc text");
    for (char* foreign : {inStack, fromLibc}) {
        const std::string before = foreign;
        CapturedConsole console;
        // Null here does not mean that the old block is gone. It keeps its contents and its owner,
        // which is why the text can be compared below and the strdup block freed later.
        EXPECT_EQ(ReAlloc(foreign, 1000), nullptr);
        EXPECT_EQ(console.text, "Why are we reallocing a block that we didn't alloc?!\n");
        EXPECT_EQ(before, foreign);
        EXPECT_FALSE(MemoryManager::IsHeapBlock(foreign));
        EXPECT_FALSE(MemoryManager::IsManagerBlock(foreign));
        EXPECT_EQ(MemoryManager::GetSize(foreign), 0u);
    }
    // The strdup block was never counted, so freeing it must not lower the counters. The stack
    // block is not passed to Free, because that would end in free() on stack memory.
    const MemoryStats before = MemoryManager::Stats();
    MemoryManager::Free(fromLibc);
    EXPECT_EQ(MemoryManager::LiveBytes(), before.liveBytes);
    EXPECT_EQ(MemoryManager::LiveBlocks(), before.liveBlocks);
}

TEST(Memory, PointerInsideAPoolSlotIsNotABlock) {
    SKIP_WITHOUT_POOLS();
    auto* block = static_cast<char*>(Alloc(64, true));
    // The address lies inside the pool's memory but not at the start of a slot, so belonging to a
    // pool's range is not enough to be taken for a block.
    EXPECT_FALSE(MemoryManager::IsManagerBlock(block + 8));
    EXPECT_EQ(MemoryManager::GetSize(block + 8), 0u);
    MemoryManager::Free(block);
}

TEST(Memory, AlignedBlocks) {
    const MemoryStats before = MemoryManager::Stats();
    for (size_t alignment : {size_t{1}, size_t{8}, size_t{16}, size_t{32}, size_t{64}, size_t{256}, size_t{4096},
                             size_t{8192}, size_t{16384}}) {
        for (size_t size : {size_t{1}, size_t{100}, size_t{5000}}) {
            SCOPED_TRACE(std::to_string(alignment) + " / " + std::to_string(size));
            auto* block = static_cast<unsigned char*>(AllocAligned(size, alignment, true));
            ASSERT_NE(block, nullptr);
            EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % alignment, 0u);
            EXPECT_TRUE(AllBytes(block, size, 0));
            memset(block, 0x3C, size);
            // Above 8192 the block is not one the manager recognises, so no size is expected of
            // it.
            if (alignment <= 8192) { EXPECT_GE(MemoryManager::GetSize(block), size); }

            const size_t usable = MemoryManager::GetSize(block);
            // Captures the complaint ReAlloc prints about the blocks aligned beyond 8192.
            CapturedConsole console;
            auto* grown = static_cast<unsigned char*>(ReAlloc(block, size * 3));
            if (alignment > 8192) {  // a plain aligned standard-heap block: foreign to the manager
                EXPECT_EQ(grown, nullptr);
                // The failed ReAlloc left the block alone, so it is released through the old
                // pointer. Freeing "grown", which is null, would leak it.
                MemoryManager::Free(block);
                continue;
            }
            ASSERT_NE(grown, nullptr);
            // ReAlloc is not given the alignment, yet the grown block must keep it even when it
            // moves.
            EXPECT_EQ(reinterpret_cast<uintptr_t>(grown) % alignment, 0u);
            EXPECT_TRUE(AllBytes(grown, size, 0x3C));
            if (usable < size * 3) { EXPECT_TRUE(AllBytes(grown + usable, size * 3 - usable, 0)); }
            MemoryManager::Free(grown);
        }
    }
    const MemoryStats after = MemoryManager::Stats();
    EXPECT_EQ(after.liveBytes, before.liveBytes);
    EXPECT_EQ(after.liveBlocks, before.liveBlocks);
}

TEST(Memory, AlignedBlocksAboveSixteenAreHeapBlocks) {
    // A plain request for 1 byte would get a pool slot. With an alignment of 64 it becomes a heap
    // block whatever its size.
    for (size_t size : {size_t{1}, size_t{300}}) {
        void* block = AllocAligned(size, 64);
        EXPECT_TRUE(MemoryManager::IsHeapBlock(block));
        EXPECT_TRUE(MemoryManager::IsManagerBlock(block));
        EXPECT_GE(MemoryManager::GetSize(block), size);
        MemoryManager::Free(block);
    }
}

TEST(Memory, DumpTotalPrintsLiveBytes) {
    void* block = Alloc(4321);
    // Read after the allocation, so the expected total includes this block. If it were the only
    // one live, the line would say 4321(0x000010e1).
    const int32_t live = MemoryManager::LiveBytes();
    CapturedConsole console;
    MemoryManager::DumpTotal();
    char expected[128];
    snprintf(expected, sizeof(expected), "Total memory used = %d(0x%08x) bytes\n", live,
             static_cast<uint32_t>(live));
    EXPECT_EQ(console.text, expected);
    MemoryManager::Free(block);
}

TEST(Memory, CheckPoolsReportsThePreviousCount) {
    // One freed slot in the 8-byte pool and one in the 128-byte pool make sure that there is
    // something to count where pools exist.
    MemoryManager::Free(Alloc(5));
    MemoryManager::Free(Alloc(100));
    // The first call stores the count that the second one prints. Pool slots must not be taken or
    // freed between it and the sum below, or the two figures would differ.
    MemoryManager::CheckPools("first");
    int32_t expected = 0;
    for (uint32_t slot : {8u, 16u, 32u, 64u, 128u}) {
        int32_t free = 0;
        ASSERT_TRUE(MemoryManager::PoolCounts(slot, nullptr, &free));
        expected += free;
    }
    // 24 lies between two slot sizes. The lookup wants an exact slot size and does not round up as
    // Alloc does.
    EXPECT_FALSE(MemoryManager::PoolCounts(24, nullptr, nullptr));
    CapturedConsole console;
    MemoryManager::CheckPools("second");
    EXPECT_EQ(console.text, "checkCounter was " + std::to_string(expected) + "\nsecond\n");
    if (kPools) { EXPECT_GT(expected, 0); }
}

TEST(MemoryDeathTest, CheckPoolsStopsOnACorruptFreeList) {
    SKIP_WITHOUT_POOLS();
    // In this style the child starts the test binary afresh and runs this test from its beginning,
    // instead of carrying on from a fork of a process that may have other threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // A freed slot keeps its link in its first word, which the memcpy overwrites with an address
    // outside the pools. The death test passes if the process dies and its standard error contains
    // the name given to CheckPools.
    EXPECT_DEATH(
        {
            // Enough frees that some slots go back to the pool's free list, then every freed slot's link
            // word pointing into the stack.
            std::vector<void*> blocks;
            for (int i = 0; i < 1000; ++i) blocks.push_back(Alloc(24));
            for (void* block : blocks) MemoryManager::Free(block);
            void* outside = &blocks;
            for (void* block : blocks) memcpy(block, &outside, sizeof(outside));
            MemoryManager::CheckPools("corrupt");
        },
        "corrupt");
}

TEST(Memory, StackDumpListsFramesCountingDown) {
    char* text = MemoryManager::StackDump();
    ASSERT_NE(text, nullptr);
    const std::string dump = text;
    // The text comes from the C heap and belongs to the caller, so it is released with free and
    // not with MemoryManager::Free.
    free(text);
    // A matching line looks like "2: main - 0x4A10" followed by a carriage return. The line feed
    // is cut off before the match, and the hex digits have to be upper case.
    const std::regex lineForm(R"((\d+): (.+) - 0x[0-9A-F]+\r)");
    std::vector<int> numbers;
    size_t start = 0;
    while (start < dump.size()) {
        const size_t end = dump.find('\n', start);
        ASSERT_NE(end, std::string::npos) << "unterminated line";
        const std::string line = dump.substr(start, end - start);
        std::smatch match;
        ASSERT_TRUE(std::regex_match(line, match, lineForm)) << line;
        numbers.push_back(std::stoi(match[1]));
        start = end + 1;
    }
    ASSERT_GE(numbers.size(), 2u);
    // The numbers count down to 0 at the last line: three frames read 2, 1, 0.
    for (size_t i = 0; i < numbers.size(); ++i) EXPECT_EQ(numbers[i], static_cast<int>(numbers.size() - 1 - i));
}

TEST(Memory, ReserveArenaWritesItsHeader) {
    auto* arena = static_cast<char*>(MemoryManager::ReserveArena());
    ASSERT_NE(arena, nullptr);
    int32_t words[4];
    memcpy(words, arena, sizeof(words));
    EXPECT_EQ(words[0], 0);
    EXPECT_EQ(words[1], 0);
    EXPECT_EQ(words[2], 0);
    // The last word is the space left after the four header words: 67108864 - 16 = 67108848 bytes.
    EXPECT_EQ(words[3], 0x4000000 - 16);
    free(arena);
}

// Requests the header cannot record end the process like exhaustion does, with the size asked for.
TEST(Memory, HugeRequestsEndTheProcess) {
    struct Case {
        const char* name;
        std::function<void()> request;
        int64_t reported;
    };
    // 0x80000000 is the first size that no longer fits a signed 32-bit count. In the aligned case
    // the request itself would fit, but with the alignment added it comes to 2147483696, and that
    // sum is what gets reported.
    const Case cases[] = {
        {"Alloc 2 GiB", [] { Alloc(0x80000000u); }, 0x80000000LL},
        {"Alloc 3 GiB cleared", [] { Alloc(0xC0000000u, true); }, 0xC0000000LL},
        {"ReAlloc to 2 GiB", [] { ReAlloc(Alloc(300), 0x80000000u); }, 0x80000000LL},
        {"ReAlloc slot to 2 GiB", [] { ReAlloc(Alloc(30), 0x80000000u); }, 0x80000000LL},
        {"AllocAligned past 2 GiB", [] { AllocAligned(0x7FFFFFF0u, 64); }, 0x7FFFFFF0LL + 64},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each request ends its process, so each needs a child of its own. A request that returned
        // instead would show up as exit code 0.
        const ChildResult result = RunInChild(c.request);
        EXPECT_EQ(result.exitCode, 255);
        EXPECT_EQ(result.out, OomText(c.reported));
    }
}

// Outside -headless the player is told in a box of its own caption before the process ends; with no display
// the box's caption and text go to standard error.
TEST(Memory, OutOfMemoryShowsItsBoxUnlessHeadless) {
    // The pipe has to exist before the fork so that the child inherits it. RunInChild captures
    // standard output alone.
    int errFds[2];
    ASSERT_EQ(pipe(errFds), 0);
    const ChildResult result = RunInChild([&] {
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
        dup2(errFds[1], STDERR_FILENO);
        // Undoes the headless setting that RunInChild makes before it calls the body.
        g_Platform.switches.headless = false;
        MemoryManager::OutOfMemory(1234);
    });
    // The child is gone by now, so this is the last write end. Closing it lets the loop below
    // reach the end of the data.
    close(errFds[1]);
    std::string err;
    char buffer[512];
    ssize_t got;
    while ((got = read(errFds[0], buffer, sizeof(buffer))) > 0) err.append(buffer, static_cast<size_t>(got));
    close(errFds[0]);
    EXPECT_EQ(result.exitCode, 255);
    // The line on standard output appears in both modes, and the box comes on top of it.
    EXPECT_EQ(result.out, OomText(1234));
    EXPECT_EQ(err, "Fatal Memory Error\nOut of Memory!\n");
}

// Exhaustion of the standard heap itself, forced with an address-space limit (the sanitizer's own
// allocator would report it instead).
TEST(Memory, ExhaustedHeapEndsTheProcess) {
    if (cltest::UnderAddressSanitizer()) GTEST_SKIP() << "the sanitizer's allocator reports it";
    const auto limitAddressSpace = [] {
        long pages = 0;
        if (FILE* statm = fopen("/proc/self/statm", "r")) {
            // The first field of statm is the size of the whole address space in pages.
            if (fscanf(statm, "%ld", &pages) != 1) pages = 0;
            fclose(statm);
        }
        // The process may grow by 64 MiB beyond what it has now, enough for small allocations but
        // far too little for the 1 GiB requested below.
        const rlim_t limit = static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) + (64u << 20);
        // The hard limit is lowered too, and an ordinary process cannot raise that again, so this
        // must run in the child.
        const rlimit rl{limit, limit};
        setrlimit(RLIMIT_AS, &rl);
    };
    ChildResult result = RunInChild([&] {
        limitAddressSpace();
        // 1 GiB still fits the header's signed 32-bit size, so the request gets past the size
        // check and fails in the heap itself.
        Alloc(1u << 30);
    });
    EXPECT_EQ(result.exitCode, 255);
    EXPECT_EQ(result.out, OomText(1 << 30));

    result = RunInChild([&] {
        // Run before the limit is set, so that a failing operator new ends in the manager's
        // out-of-memory exit and not in an uncaught exception.
        MemoryManager::StaticInit();
        limitAddressSpace();
        // The volatile pointer and the write through it keep the compiler from dropping an
        // allocation whose result is otherwise unused.
        char* volatile big = new char[size_t{1} << 30];
        big[0] = 1;
    });
    EXPECT_EQ(result.exitCode, 255);
    EXPECT_EQ(result.out, OomText(0));  // the object-creation handler is not told the size
}

// A large block whose mapping of its own cannot be had (the address space has room for the block but not
// for the reach that aligns it) is an ordinary header block instead: the request does not end the process.
TEST(Memory, ALargeBlockWithoutItsMappingIsAPlainBlock) {
    if (cltest::UnderAddressSanitizer()) GTEST_SKIP() << "the sanitizer build makes no mappings of its own";
    constexpr size_t kSize = size_t{64} << 20;
    const ChildResult result = RunInChild([] {
        long pages = 0;
        if (FILE* statm = fopen("/proc/self/statm", "r")) {
            if (fscanf(statm, "%ld", &pages) != 1) pages = 0;
            fclose(statm);
        }
        // Room for the 64 MiB block plus 1 MiB, which is too little for the extra reach needed to
        // align a mapping.
        const rlim_t limit = static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) + kSize + (1u << 20);
        const rlimit rl{limit, limit};
        setrlimit(RLIMIT_AS, &rl);
        auto* block = static_cast<unsigned char*>(MemoryManager::ReAllocLarge(nullptr, kSize, __FILE__, __LINE__));
        for (size_t i = 0; i < kSize; ++i) block[i] = LargePattern(i);
        // With less than 1 MiB left, a second 64 MiB block cannot exist beside the first, so this
        // growth has to succeed without holding both at once.
        block = static_cast<unsigned char*>(MemoryManager::ReAllocLarge(block, kSize + 100, __FILE__, __LINE__));
        block[kSize + 99] = 1;
        bool kept = MemoryManager::GetSize(block) == kSize + 100;
        for (size_t i = 0; i < kSize; ++i) kept = kept && block[i] == LargePattern(i);
        MemoryManager::Free(block);
        // The verdict travels as text because the body runs in another process, where a failed
        // expectation would not reach the parent's test result.
        printf("%s\n", kept ? "kept" : "lost");
    });
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.out, "kept\n");
}

// Worker threads allocate and free alongside each other; every block keeps its bytes and the counters
// come back to where they were.
TEST(Memory, ThreadsShareTheManager) {
    const MemoryStats before = MemoryManager::Stats();
    int32_t usedBefore[5];
    const uint32_t slots[5] = {8, 16, 32, 64, 128};
    for (int i = 0; i < 5; ++i) MemoryManager::PoolCounts(slots[i], &usedBefore[i], nullptr);

    std::vector<std::thread> threads;
    // One element per thread, so the workers never write to the same object. With vector<bool>,
    // neighbouring flags would share a word and the writes would race.
    std::vector<int> failures(4, 0);
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t, &failures] {
            // Fixed seeds give each thread the same sequence of requests in every run. The
            // interleaving between threads still varies.
            std::mt19937 random(static_cast<uint32_t>(t + 1));
            std::vector<std::pair<unsigned char*, size_t>> live;
            for (int step = 0; step < 20000; ++step) {
                // An empty list forces an allocation and a list of 64 forces a free. In between,
                // about two steps in three allocate, so the lists tend to stay well filled.
                if (live.size() < 64 && (live.empty() || random() % 3 != 0)) {
                    const size_t size = 1 + random() % 300;
                    auto* block = static_cast<unsigned char*>(Alloc(size));
                    // The fill names the thread in its upper half and the size in its lower half:
                    // thread 2 with 35 bytes writes 2 * 16 + 3 = 35. Bytes from another thread's
                    // block therefore stand out.
                    memset(block, t * 16 + static_cast<int>(size % 16), size);
                    if (random() % 4 == 0) {
                        block = static_cast<unsigned char*>(ReAlloc(block, size + 50));
                    }
                    // The original size is recorded even after a ReAlloc, because the pattern
                    // covers those bytes and not the 50 added ones.
                    live.emplace_back(block, size);
                } else {
                    const size_t pick = random() % live.size();
                    auto [block, size] = live[pick];
                    if (!AllBytes(block, size, static_cast<unsigned char>(t * 16 + static_cast<int>(size % 16)))) {
                        ++failures[static_cast<size_t>(t)];
                    }
                    MemoryManager::Free(block);
                    // The last entry fills the gap, which avoids shifting the list. The block and
                    // size above are copies, so overwriting the entry does not affect them.
                    live[pick] = live.back();
                    live.pop_back();
                }
            }
            for (auto& [block, size] : live) MemoryManager::Free(block);
        });
    }
    // The joins must come before the failures and counters are read, since until then the workers
    // may still be changing them.
    for (std::thread& thread : threads) thread.join();
    for (int t = 0; t < 4; ++t) EXPECT_EQ(failures[static_cast<size_t>(t)], 0) << "thread " << t;
    const MemoryStats after = MemoryManager::Stats();
    EXPECT_EQ(after.liveBytes, before.liveBytes);
    EXPECT_EQ(after.graphBytesB, before.graphBytesB);
    EXPECT_EQ(after.liveBlocks, before.liveBlocks);
    for (int i = 0; i < 5; ++i) {
        int32_t used = 0;
        MemoryManager::PoolCounts(slots[i], &used, nullptr);
        EXPECT_EQ(used, usedBefore[i]) << "pool " << slots[i];
    }
}

// Blocks made on one thread and freed on another, both ways.
TEST(Memory, BlocksMayBeFreedOnAnotherThread) {
    const MemoryStats before = MemoryManager::Stats();
    int32_t usedBefore = 0;
    MemoryManager::PoolCounts(32, &usedBefore, nullptr);
    const auto makeBlocks = [] {
        std::vector<void*> blocks;
        // Odd turns take a slot of 32 and even turns a header block, so a batch of 500 holds 250
        // of each.
        for (int i = 0; i < 500; ++i) blocks.push_back(Alloc(i % 2 ? 20 : 2000));
        return blocks;
    };
    std::vector<void*> madeHere = makeBlocks();
    std::vector<void*> madeThere;
    // The thread is joined in the same statement, so the two threads take turns and the vectors
    // captured by reference need no lock.
    std::thread([&] {
        for (void* block : madeHere) MemoryManager::Free(block);
        madeThere = makeBlocks();
    }).join();
    // The first batch is gone and the second still live. With pools, its 250 header blocks alone
    // are counted; without them all 500 are.
    EXPECT_EQ(MemoryManager::LiveBlocks() - before.liveBlocks, kPools ? 250 : 500);
    for (void* block : madeThere) MemoryManager::Free(block);
    const MemoryStats after = MemoryManager::Stats();
    EXPECT_EQ(after.liveBytes, before.liveBytes);
    EXPECT_EQ(after.liveBlocks, before.liveBlocks);
    int32_t used = 0;
    MemoryManager::PoolCounts(32, &used, nullptr);
    // Requests of 20 bytes come from the 32-byte pool. Its count must balance although every slot
    // was freed on a different thread from the one that took it.
    EXPECT_EQ(used, usedBefore);
}
