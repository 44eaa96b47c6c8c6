/*
 * Keeps buffers in one growing array of pointers within g_Data and hands out array positions as
 * their indices. A creation builds the buffer first, then asks for an empty slot and stores the
 * pointer there; from then on the registry owns it, and deleting the index destroys it. Finding a
 * slot does not reserve it, so the store has to follow at once.
 */
#include "data/buffer_registry.h"

#include "data/buffer.h"
#include "data/data_state.h"
#include "platform/memory.h"
#include "script/runtime_error.h"

IBuffer* Buffer_Get(int32_t index) {
    const BufferRegistry& r = g_Data.buffers;
    if (index < 0 || index >= r.capacity) return nullptr;
    return r.slots[index];
}

int32_t Buffer_AllocSlot() {
    BufferRegistry& r = g_Data.buffers;
    for (int32_t i = 0; i < r.capacity; ++i) {
        if (!r.slots[i]) return i;
    }
    // With 32 full slots this returns 32 and the capacity becomes 64.
    const int32_t first = r.capacity;
    const int32_t grown = r.capacity == 0 ? 32 : r.capacity * 2;
    // The slots grow zero-filled: the new ones are empty.
    MemoryManager::Resize(r.slots, static_cast<size_t>(grown) * sizeof(IBuffer*), __FILE__, __LINE__);
    r.capacity = grown;
    return first;
}

void Buffer_Store(int32_t index, IBuffer* buffer) {
    BufferRegistry& r = g_Data.buffers;
    if (index < 0 || index >= r.capacity || r.slots[index]) return;
    // Deletion never lowers nextTag, so a buffer that takes a reused index still gets a new tag.
    buffer->registryTag = r.nextTag++;
    r.slots[index] = buffer;
}

int32_t Buffer_Create(int32_t size, int32_t type, int32_t alignment) {
    IBuffer* buffer = nullptr;
    switch (type) {
    case buffer_fast: buffer = new Buffer_Fast(size, alignment); break;
    case buffer_fixed:
    case buffer_grow:
    case buffer_wrap:
    case buffer_vbuffer: buffer = new Buffer_Standard(size, type, alignment); break;
    default:
        KXError("Unknown buffer type, should be one of buffer_fixed, buffer_grow, buffer_wrap, buffer_fast, "
                "buffer_vbuffer");
        return -1;
    }
    const int32_t index = Buffer_AllocSlot();
    Buffer_Store(index, buffer);
    return index;
}

int32_t Buffer_CreateFromMemory(uint8_t* memory, int32_t size, bool owns) {
    IBuffer* buffer = new Buffer_Standard(memory, size, buffer_fixed, 1, owns);
    const int32_t index = Buffer_AllocSlot();
    Buffer_Store(index, buffer);
    return index;
}

void Buffer_Delete(int32_t index) {
    BufferRegistry& r = g_Data.buffers;
    if (index < 0 || index >= r.capacity) return;
    // Deleting null does nothing, so an empty slot needs no test.
    delete r.slots[index];
    r.slots[index] = nullptr;
}

void Buffer_FreeAll() {
    BufferRegistry& r = g_Data.buffers;
    for (int32_t i = 0; i < r.capacity; ++i) delete r.slots[i];
    CL_FREE(r.slots);
    // Capacity 0 makes the next creation start again at 32 slots.
    r = BufferRegistry{};
}
