// Memory manager (provisional: headed standard-heap blocks only, no pools yet).
#include "platform/memory.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {
constexpr uint32_t kGuard1 = 0xDEADC0DE;
constexpr uint32_t kGuard2 = 0xBAADB00B;
struct Header { int32_t size; uint32_t guard1, guard2, zero; };
}

void* MemoryManager::Alloc(size_t size, const char*, int, bool clear) {
    if (size == 0) return nullptr;
    if (size >= 0x80000000u) OutOfMemory(static_cast<int64_t>(size));
    auto* h = static_cast<Header*>(clear ? calloc(1, size + sizeof(Header)) : malloc(size + sizeof(Header)));
    if (!h) OutOfMemory(static_cast<int64_t>(size));
    *h = {static_cast<int32_t>(size), kGuard1, kGuard2, 0};
    return h + 1;
}

void MemoryManager::Free(void* block) {
    if (!block) return;
    free(static_cast<Header*>(block) - 1);
}

void* MemoryManager::ReAlloc(void* block, size_t size, const char* file, int line) {
    if (!block) return Alloc(size, file, line, true);
    size_t old = GetSize(block);
    if (old >= size) return block;
    void* n = Alloc(size, file, line, true);
    memcpy(n, block, old);
    Free(block);
    return n;
}

void* MemoryManager::AllocAligned(size_t, size_t, const char*, int, bool) { return nullptr; }
bool MemoryManager::IsHeapBlock(const void* p) { return p != nullptr; }
size_t MemoryManager::GetSize(const void* b) { return b ? static_cast<const Header*>(b)[-1].size : 0; }
void MemoryManager::DumpTotal() {}
void MemoryManager::DumpStats(const char*) {}
void MemoryManager::NextFrame() {}
char* MemoryManager::StackDump() { return nullptr; }
void MemoryManager::CheckPools(const char*) {}
void* MemoryManager::ReserveArena() { return nullptr; }
void MemoryManager::OutOfMemory(int64_t size) {
    printf("Out of Memory allocating %lld bytes\n", static_cast<long long>(size));
    fflush(stdout);
    _Exit(-1);
}
void MemoryManager::StaticInit() {}
int32_t MemoryManager::LiveBytes() { return 0; }
int32_t MemoryManager::LiveBlocks() { return 0; }
