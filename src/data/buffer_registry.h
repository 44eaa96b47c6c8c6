// The buffer registry: buffers addressed by slot index, shared by scripts and the engine. An index
// never changes while its buffer lives; the lowest empty slot is always taken next.
#pragma once
#include <cstdint>

class IBuffer;

// The slots (null when empty) and their count; made with 32 slots on the first creation and doubled
// whenever none is empty.
struct BufferRegistry {
    IBuffer** slots = nullptr;
    int32_t capacity = 0;
    uint64_t nextTag = 1;  // registry tags handed to buffers as they take a slot
};

// Null for an index outside the registry or an empty slot.
IBuffer* Buffer_Get(int32_t index);
// The lowest empty slot, growing the registry when none is empty.
int32_t Buffer_AllocSlot();
// Puts a buffer into an empty slot that Buffer_AllocSlot gave.
void Buffer_Store(int32_t index, IBuffer* buffer);
// Types 0, 1, 2 and 4 make a standard buffer, 3 a fast one; any other type is a fatal error and -1.
int32_t Buffer_Create(int32_t size, int32_t type, int32_t alignment);
// A fixed buffer of alignment 1 over a block; owns tells whether deleting it frees the block.
int32_t Buffer_CreateFromMemory(uint8_t* memory, int32_t size, bool owns);
// Destroys the buffer of a slot and empties it; an index outside the registry does nothing.
void Buffer_Delete(int32_t index);
// Destroys every buffer and frees the slots (a fresh registry, for tests and the final shut-down).
void Buffer_FreeAll();
