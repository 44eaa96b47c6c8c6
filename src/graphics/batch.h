// Primitive batching: every producer writes its vertices straight into memory handed out by
// Graphics_AllocVerts; allocations with the same key share one draw call. The memory is a system
// array, one shared dynamic vertex buffer used as a ring, or a pool of dynamic vertex buffers
// reused after four frames.
#pragma once
#include <cstdint>

#include "port/gl_device.h"

// Built-in layout keys (bytes per vertex); any key with this bit is a vertex-format id.
constexpr int32_t kLayoutColour = 16, kLayoutTextured = 24, kLayoutNormal = 36;
constexpr int32_t kVertexFormatBit = 0x1000000;
constexpr int32_t kMaxBatchVerts = 65536;

// The device vertex-buffer record (pool records, the shared record and script vertex buffers).
struct GRVertexBuffer {
    GRVertexBuffer* prev = nullptr;
    GRVertexBuffer* next = nullptr;
    uint32_t flags = 0;  // bit 0 locked, 1 dynamic, 2 locked this frame, 3 positions in bytes
    GLVertexBuffer* buffer = nullptr;
    int32_t fvf = 0;
    int32_t stride = 0;
    int32_t lockStart = 0;
    int32_t writePosition = 0;
    int32_t capacity = 0;
    uint8_t* locked = nullptr;
    uint64_t lastUseFrame = 0;
};
namespace vb_flag {
constexpr uint32_t kLocked = 1, kDynamic = 2, kLockedThisFrame = 4, kBytes = 8;
}

struct PrimitiveBatch {
    int32_t kind = -1;
    GLTexture* texture = nullptr;
    bool textureValid = false;  // false after a flush: matches no texture
    int32_t layout = 0;
    int32_t stride = 0;
    bool closed = true;
    uint8_t* base = nullptr;
    GRVertexBuffer* current = nullptr;
    uint8_t* systemArray = nullptr;
    int32_t systemCapacity = 294912;
    int32_t fillCount = 0;
    GRVertexBuffer* shared = nullptr;
    int32_t sharedCapacity = 294912;
    GRVertexBuffer* poolHead = nullptr;
    GRVertexBuffer* poolTail = nullptr;
    int32_t minPoolVerts = 16384;
    uint64_t frameCounter = 10;
    int32_t bufferCount = 0;
    int64_t totalBytes = 0;
    int32_t drawCalls = 0;
};

// The vertex-buffer method: one shared buffer (default), a pool, or no buffers.

void* Graphics_AllocVerts(int32_t kind, GLTexture* texture, int32_t layout, int32_t count);
void Graphics_UnallocVerts(int32_t count);
int32_t Graphics_GetMaxBatchVerts();
void Graphics_FlushBatch();
// Marks the batch closed with no kind: the next allocation starts a new batch. Every draw that
// bypasses the batch (vertex-buffer submits, recordings) calls it.
void Graphics_CloseBatch();
void Graphics_DrawBatch(int32_t kind, int32_t count, const void* data, int32_t layout);
void Graphics_EndFrameBatches();
int32_t Graphics_VertexSize(int32_t fvf);
int32_t Graphics_LayoutToFVF(int32_t layout);

int32_t GRVertexBuffer_Create(GRVertexBuffer* record, int32_t fvf, int32_t size, uint32_t flags);
void GRVertexBuffer_Reset(GRVertexBuffer* record);
void GRVertexBuffer_Release(GRVertexBuffer* record);
void GRVertexBuffer_LockRest(GRVertexBuffer* record);
void GRVertexBuffer_Unlock(GRVertexBuffer* record);
void VertexBuffer_FreePool();
// Drops the pool's buffers laid out by a layout key (a vertex format going away: its id may come back
// with another stride). The batch must have been flushed.
void VertexBuffer_ReleasePoolLayout(int32_t layout);
