// Script vertex buffers: growable blocks of vertex data in system memory laid out by a vertex
// format, built element by element between vertex_begin and vertex_end, drawn through the batch or,
// once frozen, straight from a static device buffer. Indices are plain slot numbers.
//
// Writers never write past the block or follow a missing format. vertex_submit copies whole vertices and never
// lets a later submit extend a partial primitive. Freezing skips empty buffers, and a failed freeze leaves the
// buffer unfrozen.
#pragma once
#include <cstdint>
#include <vector>

#include "graphics/batch.h"
#include "graphics/vertex_format.h"

struct GLTexture;

struct Buffer_Vertex {
    uint8_t* data = nullptr;  // null once frozen
    uint32_t capacity = 0;
    uint32_t length = 0;
    uint32_t elementCounter = 0;
    uint32_t elementsPerVertex = 0;
    uint32_t writtenBits = 0;
    int32_t vertexCount = 0;
    bool frozen = false;
    CVertexFormat* building = nullptr;  // set while the builder is open
    CVertexFormat* format = nullptr;    // the committed format
    GRVertexBuffer* device = nullptr;   // a frozen buffer's static device buffer (owned)

    // Makes room for one more vertex; false when the block cannot grow that far.
    bool ReserveVertex(uint32_t stride);
    // Makes room for `bytes` more bytes, growing by half the capacity plus `stride`.
    bool Reserve(uint32_t bytes, uint32_t stride);
};

// The vertex-format table and the vertex-buffer table: g_Graphics.vertex.
struct VertexState {
    VertexFormatTable formats;
    std::vector<Buffer_Vertex*> buffers;  // 32 slots at first use, doubled when full; null: empty
};

// Vertex blocks never pass this (the buffers' own limit).
constexpr uint32_t kVertexBufferMaxBytes = 0x7FFFFFFFu - 1088u;
constexpr uint32_t kVertexBufferDefaultSize = 32768;

Buffer_Vertex* VertexBuffer_Get(int32_t index);
// A new record with a zero-filled block of `capacity` bytes; its index, or -1 when the size is
// above the limit.
int32_t VertexBuffer_CreateRecord(uint32_t capacity);
bool VertexBuffer_Delete(int32_t index);
// Graphics shut-down: every frozen buffer's device buffer goes (the records stay).
void VertexBuffer_ReleaseDeviceBuffers();
// Every record and the table.
void VertexBuffer_FreeAll();
// A format going away: no buffer keeps building with or committed to it.
void VertexBuffer_ForgetFormat(const CVertexFormat* format);

// Moves the vertices into a static device buffer. Nothing for a buffer without a committed format
// or without vertices; a device buffer that cannot be made leaves the buffer as it was.
void VertexBuffer_Freeze(Buffer_Vertex* record);
// Draws the complete vertices as primitive kind 1..6 (any other kind draws nothing): a frozen buffer
// from its device buffer, any other through the batch.
void VertexBuffer_Submit(Buffer_Vertex* record, int32_t kind, GLTexture* texture);

// Device side.
// Copies at most the device buffer's length; 0, or -1 when the lock failed (reported).
int32_t GRVertexBuffer_Upload(GRVertexBuffer* record, const void* data, uint32_t size);
bool GRVertexBuffer_IsValid(const GRVertexBuffer* record);
void Graphics_SubmitVertexBuffer(int32_t kind, int32_t count, GLTexture* texture, GRVertexBuffer* record);
