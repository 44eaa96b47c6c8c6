// The growable code writer.
#include "script/vm_buffer.h"

#include <cstring>

#include "platform/memory.h"
#include "script/bytecode.h"
#include "script/vm_prepare.h"

uint32_t g_VMStepsEpoch = 1;  // caches start at 0: never current

VMBuffer::~VMBuffer() { VM_FreePrepared(prepared); }

VMWriteBuffer::VMWriteBuffer(int32_t byteSize) {
    // The minimum also keeps growth working, since EnsureFree doubles the size and could never get
    // away from zero.
    if (byteSize < 4) byteSize = 4;
    size = byteSize;
    data = static_cast<uint8_t*>(CL_ALLOC(static_cast<size_t>(byteSize)));
    cursor = data;
}

VMWriteBuffer::~VMWriteBuffer() { CL_FREE(data); }

void VMWriteBuffer::EnsureFree(int32_t n) {
    while (Free() < n) {
        int32_t used = Used();
        int32_t grown = size * 2;
        uint8_t* block = static_cast<uint8_t*>(CL_ALLOC(static_cast<size_t>(grown)));
        memcpy(block, data, static_cast<size_t>(used));
        CL_FREE(data);
        data = block;
        cursor = block + used;
        size = grown;
        // The code has moved, so pointers into the old block are dead; a new epoch stops caches
        // built on it from counting as current.
        VM_NewStepsEpoch();
    }
}

void VMWriteBuffer::Write(uint32_t word) {
    EnsureFree(4);
    VM_WriteU32(cursor, word);
    cursor += 4;
}

void VMWriteBuffer::Write(uint32_t first, uint32_t second) {
    Write(first);
    Write(second);
}

void VMWriteBuffer::Write(double value) {
    uint64_t bits;
    memcpy(&bits, &value, sizeof bits);
    // The low half goes first, so 1.0 is written as 0x00000000 and then 0x3FF00000.
    Write(static_cast<uint32_t>(bits), static_cast<uint32_t>(bits >> 32));
}

// A bool takes a whole 4-byte word.
void VMWriteBuffer::WriteBool(bool value) { Write(value ? 1u : 0u); }
