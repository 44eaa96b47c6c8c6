// Script vertex buffers: the table, growth, freezing and submission, with the device side (static
// device buffers and their draw).
#include "graphics/vertex_buffer.h"

#include <cstring>

#include "graphics/graphics_state.h"
#include "graphics/render_state.h"
#include "graphics/shader.h"
#include "graphics/texture_device.h"
#include "graphics/vertex_format.h"
#include "platform/memory.h"
#include "port/gl_device.h"
#include "script/runtime_error.h"

namespace {

// Keeps vertex data in a table of records and draws it along one of two paths. An unfrozen record
// owns a block of system memory, which VertexBuffer_Submit copies into the batch in pieces; a
// frozen one has given that block up for a device buffer, which is drawn directly once the batch
// is flushed. VertexBuffer_Freeze moves a record from the first path to the second and needs a
// committed format and at least one vertex. Records point to formats they do not own, so
// VertexBuffer_ForgetFormat has to run before a format is freed. An index is a slot position and
// is handed out again after a delete.
std::vector<Buffer_Vertex*>& Table() { return g_Graphics.vertex.buffers; }

void DestroyRecord(Buffer_Vertex* record) {
    if (!record) return;
    CL_FREE(record->data);
    if (record->device) {
        // Release lets go of the device object and the delete frees the struct around it.
        // VertexBuffer_ReleaseDeviceBuffers may already have released this same struct, so release
        // has to accept one it has seen before.
        GRVertexBuffer_Release(record->device);
        delete record->device;
    }
    delete record;
}

// Primitives drawn from n vertices of a kind, as the batch counts them.
int32_t PrimitiveCount(int32_t kind, int32_t n) {
    // Seven vertices give 3 primitives of kind 2, 6 of kind 3, 2 of kind 4 and 5 of kinds 5 and 6.
    // Too few vertices can give zero or a negative count (one vertex of kind 5 gives -1), so
    // callers test for less than 1.
    switch (kind) {
        case 1: return n;
        case 2: return n / 2;
        case 3: return n - 1;
        case 4: return n / 3;
        case 5:
        case 6: return n - 2;
        default: return 0;
    }
}

// Vertices per primitive of the list kinds (strips take any count).
int32_t ListPrimitiveSize(int32_t kind) { return kind == 2 ? 2 : kind == 4 ? 3 : 1; }

// Vertices of one batch allocation: well inside the batch's 32-bit byte counts.
constexpr int64_t kSubmitChunkBytes = 64ll << 20;

}  // namespace

bool Buffer_Vertex::Reserve(uint32_t bytes, uint32_t stride) {
    // A frozen buffer has no block, so it cannot grow.
    if (!data) return false;
    // Added in 64 bits, so a length and a request near the 32-bit limit cannot wrap round and pass
    // the capacity test.
    uint64_t need = static_cast<uint64_t>(length) + bytes;
    if (need <= capacity) return true;
    if (need > kVertexBufferMaxBytes) return false;
    // With capacity 100 and stride 20 the block grows to 170 bytes; a request needing 200 gets
    // exactly 200. Growing by half keeps the number of reallocations low while vertices are added
    // one at a time.
    uint64_t grown = static_cast<uint64_t>(capacity) + capacity / 2 + stride;
    if (grown < need) grown = need;
    // The clamp cannot cut below the need, which was tested against the same limit above.
    if (grown > kVertexBufferMaxBytes) grown = kVertexBufferMaxBytes;
    // The result goes into its own variable because a failed reallocation leaves the old block
    // alive, and data must still point to it.
    auto* block = static_cast<uint8_t*>(CL_REALLOC(data, static_cast<size_t>(grown)));
    if (!block) return false;
    data = block;
    capacity = static_cast<uint32_t>(grown);
    return true;
}

// Passing the stride as both values means a record made with capacity 0 still grows to hold one
// whole vertex.
bool Buffer_Vertex::ReserveVertex(uint32_t stride) { return Reserve(stride, stride); }

Buffer_Vertex* VertexBuffer_Get(int32_t index) {
    const std::vector<Buffer_Vertex*>& t = Table();
    // The negative test comes first because the cast to size_t would turn a negative index into a
    // huge one. A slot that exists but is empty also gives null, so callers have one result to
    // check.
    if (index < 0 || static_cast<size_t>(index) >= t.size()) return nullptr;
    return t[static_cast<size_t>(index)];
}

int32_t VertexBuffer_CreateRecord(uint32_t capacity) {
    if (capacity > kVertexBufferMaxBytes) return -1;
    std::vector<Buffer_Vertex*>& t = Table();
    // Also runs after VertexBuffer_FreeAll has emptied the table. The doubling below relies on it,
    // as twice zero slots would still be none.
    if (t.empty()) t.resize(32, nullptr);
    size_t slot = 0;
    while (slot < t.size() && t[slot]) ++slot;
    // With 32 full slots the scan stops at 32 and the table grows to 64, so slot 32 is the first
    // of the new empty ones.
    if (slot == t.size()) t.resize(t.size() * 2, nullptr);
    auto* record = new Buffer_Vertex;
    // A block even for capacity 0, so that only a frozen buffer has none.
    record->data = static_cast<uint8_t*>(CL_CALLOC(capacity ? capacity : 1));
    record->capacity = capacity;
    t[slot] = record;
    return static_cast<int32_t>(slot);
}

bool VertexBuffer_Delete(int32_t index) {
    Buffer_Vertex* record = VertexBuffer_Get(index);
    if (!record) return false;
    // The slot is emptied before the record is destroyed, so the table does not hold a freed
    // pointer.
    Table()[static_cast<size_t>(index)] = nullptr;
    DestroyRecord(record);
    return true;
}

void VertexBuffer_ReleaseDeviceBuffers() {
    for (Buffer_Vertex* record : Table()) {
        // The device struct stays attached to its record; DestroyRecord deletes it later.
        if (record && record->device) GRVertexBuffer_Release(record->device);
    }
}

void VertexBuffer_FreeAll() {
    // The records are moved out first, so the shared table is already empty while they are being
    // destroyed.
    std::vector<Buffer_Vertex*> records = std::move(Table());
    Table().clear();
    for (Buffer_Vertex* record : records) DestroyRecord(record);
}

void VertexBuffer_ForgetFormat(const CVertexFormat* format) {
    for (Buffer_Vertex* record : Table()) {
        if (!record) continue;
        // The written bits describe elements of the layout being built, so they mean nothing once
        // it is gone.
        if (record->building == format) {
            record->building = nullptr;
            record->writtenBits = 0;
        }
        // Without a format, freezing and submitting both return early. The bytes and the vertex
        // count stay in the record.
        if (record->format == format) record->format = nullptr;
    }
}

void VertexBuffer_Freeze(Buffer_Vertex* record) {
    if (!record || record->frozen || !record->format || !record->data) return;
    // Nothing to move: a device buffer of no vertices cannot be made.
    if (record->vertexCount <= 0 || !g_Graphics.device.device) return;
    const CVertexFormat* format = record->format;
    const uint64_t bytes = static_cast<uint64_t>(record->vertexCount) * format->stride;
    // Ten vertices of stride 24 need 240 bytes; if only 200 were written, the upload would read
    // past the written data, so the buffer is left unfrozen.
    if (bytes == 0 || bytes > record->length || bytes > kVertexBufferMaxBytes) return;
    auto* device = new GRVertexBuffer;
    device->fvf = format->id;
    device->stride = static_cast<int32_t>(format->stride);
    device->capacity = record->vertexCount;
    device->buffer =
        GLDevice_CreateVertexBuffer(g_Graphics.device.device, static_cast<uint32_t>(bytes), gl_usage::kWriteOnly, 0);
    if (!device->buffer || GRVertexBuffer_Upload(device, record->data, static_cast<uint32_t>(bytes)) != 0) {
        // The buffer stays as it was: drawn through the batch and still editable.
        GRVertexBuffer_Release(device);
        delete device;
        return;
    }
    // The record changes only after the upload has succeeded. From here data is null, which makes
    // Reserve refuse and sends VertexBuffer_Submit to the device buffer.
    record->device = device;
    record->frozen = true;
    CL_FREE(record->data);
    record->data = nullptr;
}

void VertexBuffer_Submit(Buffer_Vertex* record, int32_t kind, GLTexture* texture) {
    if (!record || !record->format || record->vertexCount <= 0) return;
    if (kind < 1 || kind > 6 || !g_Graphics.device.device) return;
    if (record->frozen) {
        // A frozen record without a valid device buffer draws nothing, since it has no system
        // memory left to draw from.
        if (record->device && GRVertexBuffer_IsValid(record->device)) {
            Graphics_SubmitVertexBuffer(kind, record->vertexCount, texture, record->device);
        }
        return;
    }
    if (!record->data) return;
    const uint32_t stride = record->format->stride;
    if (stride == 0) return;
    // Whole vertices only, and never more than were written.
    int64_t total = record->vertexCount;
    // With stride 24, length 100 and a count of 5, the 120 bytes needed are not there, so 4
    // vertices are drawn.
    if (total * stride > record->length) total = record->length / stride;
    if (total <= 0) return;
    const int32_t id = record->format->id;
    int64_t chunk = kSubmitChunkBytes / stride;
    // Lists split between primitives; strips repeat the vertices the next piece starts from, and a
    // fan's later pieces start again from its centre, then its last edge.
    int64_t overlap = 0;
    if (kind == 3 || kind == 6) overlap = 1;
    if (kind == 5) overlap = 2;
    // Kind 5 pieces have an even length and overlap by two, so each later piece starts at an even
    // vertex. Triangle strips alternate their winding, and an odd start would turn the triangles
    // of that piece round.
    int64_t unit = kind == 5 ? 2 : ListPrimitiveSize(kind);
    chunk -= chunk % unit;
    int64_t first = 0;
    for (;;) {
        // The repeated centre takes one place in the piece. With a chunk of 5 and 8 fan vertices,
        // the pieces are 0 to 4, then 0 followed by 4 to 7: three triangles each, the same six as
        // an undivided fan.
        const int64_t centre = kind == 6 && first > 0 ? 1 : 0;
        int64_t n = total - first;
        if (n > chunk - centre) n = chunk - centre;
        if (PrimitiveCount(kind, static_cast<int32_t>(n + centre)) < 1) break;
        auto* out = static_cast<uint8_t*>(Graphics_AllocVerts(kind, texture, id, static_cast<int32_t>(n + centre)));
        if (!out) return;
        if (centre) memcpy(out, record->data, stride);
        memcpy(out + centre * stride, record->data + first * stride, static_cast<size_t>(n * stride));
        // A trailing part of a primitive is never extended by a later submit.
        if (n % ListPrimitiveSize(kind) != 0) g_Graphics.batch.closed = true;
        if (first + n >= total) break;
        // A kind 3 strip of 10 vertices with a chunk of 4 starts its pieces at 0, 3 and 6, so the
        // line across each split is kept.
        first += n - overlap;
    }
}

int32_t GRVertexBuffer_Upload(GRVertexBuffer* record, const void* data, uint32_t size) {
    // These cases copy nothing and still return 0; -1 is kept for a failed lock.
    if (!record || !data || !record->buffer || (record->flags & vb_flag::kLocked)) return 0;
    uint32_t length = GLVertexBuffer_Length(record->buffer);
    if (size > length) size = length;
    const bool dynamic = (record->flags & vb_flag::kDynamic) != 0;
    void* target = GLVertexBuffer_Lock(record->buffer, 0, size, dynamic ? gl_lock::kDiscard : 0);
    if (!target) {
        Code_RuntimeError("Error: Could not update vertex buffer", false);
        return -1;
    }
    memcpy(target, data, size);
    GLVertexBuffer_Unlock(record->buffer);
    return 0;
}

bool GRVertexBuffer_IsValid(const GRVertexBuffer* record) { return record && record->buffer; }

void Graphics_SubmitVertexBuffer(int32_t kind, int32_t count, GLTexture* texture, GRVertexBuffer* record) {
    if (!record || count <= 0 || !g_Graphics.device.device) return;
    // Vertices already waiting in the batch were submitted earlier, so they are drawn first to
    // keep the drawing order.
    Graphics_FlushBatch();
    GLDevice* device = g_Graphics.device.device;
    Texture_BindDevice(Shader_BaseTextureStage(), texture);
    int32_t primitives = PrimitiveCount(kind, count);
    if (primitives < 1) return;
    if (record->flags & vb_flag::kLocked) GRVertexBuffer_Unlock(record);
    // A value with this bit is a format id and needs a declaration; any other is passed on as a
    // fixed layout code.
    if (record->fvf & kVertexFormatBit) {
        GLDevice_SetFVF(device, 0);
        GLDevice_SetVertexDeclaration(device, VertexFormat_Declaration(record->fvf));
    } else {
        GLDevice_SetFVF(device, static_cast<uint32_t>(record->fvf));
    }
    // The stream starts at a byte offset: stride 24 and lockStart 10 begin at byte 240.
    GLDevice_SetStreamSource(device, record->buffer, static_cast<uint32_t>(record->stride * record->lockStart),
                             static_cast<uint32_t>(record->stride));
    GLDevice_DrawPrimitive(device, kind, 0, static_cast<uint32_t>(primitives));
    ++g_Graphics.batch.drawCalls;
    Graphics_CloseBatch();
}
