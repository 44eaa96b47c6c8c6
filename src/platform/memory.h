// Memory manager: size-class pools for small blocks, headed standard-heap blocks for the rest.
#pragma once
#include <cstddef>
#include <cstdint>

class MemoryManager {
public:
    // size 0 gives null; exhaustion (or a request of 2 GiB or more) ends the process.
    static void* Alloc(size_t size, const char* file, int line, bool clear = false);
    static void Free(void* block);
    static void* ReAlloc(void* block, size_t size, const char* file, int line);
    template <typename T>
    static T* Resize(T*& variable, size_t size, const char* file, int line) {
        variable = static_cast<T*>(ReAlloc(variable, size, file, line));
        return variable;
    }
    static void* AllocAligned(size_t size, size_t alignment, const char* file, int line, bool clear = false);
    static bool IsHeapBlock(const void* pointer);
    static size_t GetSize(const void* block);

    static void DumpTotal();
    static void DumpStats(const char* title = nullptr);
    static void NextFrame();
    static char* StackDump();
    static void CheckPools(const char* text);
    static void* ReserveArena();

    [[noreturn]] static void OutOfMemory(int64_t size);
    static void StaticInit();

    // Statistics (live bytes of header blocks; pool blocks are not counted).
    static int32_t LiveBytes();
    static int32_t LiveBlocks();
};

// Convenience forms naming the caller's file and line.
#define CL_ALLOC(size) MemoryManager::Alloc((size), __FILE__, __LINE__, false)
#define CL_CALLOC(size) MemoryManager::Alloc((size), __FILE__, __LINE__, true)
#define CL_REALLOC(block, size) MemoryManager::ReAlloc((block), (size), __FILE__, __LINE__)
#define CL_RESIZE(var, size) MemoryManager::Resize((var), (size), __FILE__, __LINE__)
#define CL_FREE(block) MemoryManager::Free(block)
