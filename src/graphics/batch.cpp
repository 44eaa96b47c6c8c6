// Primitive batching and the vertex-buffer pool.
#include "graphics/batch.h"

#include <cstdio>

#include "graphics/device_state.h"
#include "graphics/graphics_state.h"
#include "graphics/shader.h"
#include "graphics/slots.h"
#include "graphics/render_state.h"
#include "graphics/texture_device.h"
#include "graphics/vertex_format.h"
#include "platform/console.h"
#include "platform/memory.h"


namespace {

// Gathers vertices from successive requests until the batch key changes, then draws them in one
// call. Graphics_AllocVerts either extends the open batch or flushes it and picks new memory, and
// Graphics_FlushBatch hands the batch to Graphics_DrawBatch, which unlocks the buffer before
// drawing. A buffered batch lies between lockStart and writePosition of the current record,
// counted in bytes for the shared ring and in vertices for pool buffers. All of this state sits in
// g_Graphics.batch, and Graphics_EndFrameBatches ends the batch without drawing it, so a flush has
// to come first.
bool ByteMode(const GRVertexBuffer* record) { return (record->flags & vb_flag::kBytes) != 0; }

// Vertices held by the open batch.
int32_t OpenVertexCount() {
    const PrimitiveBatch& b = g_Graphics.batch;
    if (g_Graphics.vbNone) return b.fillCount;
    if (!b.current) return 0;
    int32_t used = b.current->writePosition - b.current->lockStart;
    // The shared ring's own stride is 0 because it is created with fvf 0, so the vertex size has
    // to come from the batch.
    return ByteMode(b.current) ? (b.stride ? used / b.stride : 0) : used;
}

// Vertices per primitive for the list kinds; strips and fans are never appended to.
int32_t PrimitiveSize(int32_t kind) {
    return kind == 2 ? 2 : kind == 4 ? 3 : 1;
}

// Does not return, so code after a failed creation may rely on a non-null buffer.
[[noreturn]] void VertexBufferFatal(int32_t bytes) {
    char text[256];
    snprintf(text, sizeof(text),
             "Fatal Error: Can not create vertex buffer of size %d bytes\n%d vertex buffers allocated with total size of "
             "%d KB\n",
             bytes, g_Graphics.batch.bufferCount, static_cast<int32_t>(g_Graphics.batch.totalBytes / 1024));
    Graphics_Fatal(text);
}

// Appends at the tail, so VertexBuffer_FindFree, which scans from the head, tries the oldest
// buffers first.
void LinkToPool(GRVertexBuffer* record) {
    record->prev = g_Graphics.batch.poolTail;
    record->next = nullptr;
    if (g_Graphics.batch.poolTail) g_Graphics.batch.poolTail->next = record;
    else g_Graphics.batch.poolHead = record;
    g_Graphics.batch.poolTail = record;
}

// The head and tail are moved only when they point at this record, so unlinking a record that is
// in no list leaves the pool as it was.
void UnlinkFromPool(GRVertexBuffer* record) {
    if (record->prev) record->prev->next = record->next;
    else if (g_Graphics.batch.poolHead == record) g_Graphics.batch.poolHead = record->next;
    if (record->next) record->next->prev = record->prev;
    else if (g_Graphics.batch.poolTail == record) g_Graphics.batch.poolTail = record->prev;
    record->prev = record->next = nullptr;
}

GRVertexBuffer* VertexBuffer_Create(int32_t fvf, int32_t count) {
    auto* record = new GRVertexBuffer;
    record->fvf = fvf;
    record->stride = Graphics_VertexSize(fvf);
    // Small requests are rounded up so that later batches of the frame can share the buffer:
    // asking for 100 vertices gives 16384 with the initial minimum.
    record->capacity = count > g_Graphics.batch.minPoolVerts ? count : g_Graphics.batch.minPoolVerts;
    // A vertex-format id is not an FVF code, so the device is given 0 and the layout is set
    // through a declaration when drawing.
    uint32_t deviceFvf = (fvf & kVertexFormatBit) ? 0u : static_cast<uint32_t>(fvf);
    uint32_t length = static_cast<uint32_t>(record->capacity) * static_cast<uint32_t>(record->stride);
    record->buffer = GLDevice_CreateVertexBuffer(g_Graphics.device.device, length, gl_usage::kDynamic, deviceFvf);
    if (!record->buffer) {
        record->buffer = GLDevice_CreateVertexBuffer(g_Graphics.device.device, length, gl_usage::kWriteOnly, deviceFvf);
        if (!record->buffer) VertexBufferFatal(static_cast<int32_t>(length));
    } else {
        record->flags |= vb_flag::kDynamic;
    }
    ++g_Graphics.batch.bufferCount;
    g_Graphics.batch.totalBytes += length;
    // Backdated so that the new buffer already passes the age test in VertexBuffer_FindFree: at
    // frame 10 it is stamped 3, and 3 + 4 < 10.
    record->lastUseFrame = g_Graphics.batch.frameCounter - 7;
    LinkToPool(record);
    return record;
}

GRVertexBuffer* VertexBuffer_FindFree(int32_t count, int32_t fvf) {
    for (GRVertexBuffer* r = g_Graphics.batch.poolHead; r; r = r->next) {
        // The frame stamp is written only at the end of a frame, so a buffer can take several
        // batches within one frame and then rests. One stamped 10 is refused up to frame 14 and
        // accepted again from frame 15.
        if (r->fvf == fvf && r->capacity - r->writePosition >= count && r->lastUseFrame + 4 < g_Graphics.batch.frameCounter) {
            return r;
        }
    }
    return VertexBuffer_Create(fvf, count);
}

// Takes a layout key, a vertex-format id or a plain FVF code; the last passes through
// Graphics_LayoutToFVF unchanged.
void ApplyLayout(int32_t layout) {
    if (layout & kVertexFormatBit) {
        GLDevice_SetFVF(g_Graphics.device.device, 0);
        GLVertexDecl* decl = VertexFormat_Declaration(layout);
        GLDevice_SetVertexDeclaration(g_Graphics.device.device, decl);
    } else {
        GLDevice_SetFVF(g_Graphics.device.device, static_cast<uint32_t>(Graphics_LayoutToFVF(layout)));
    }
}

void BindBatchTexture(GLTexture* texture) { Texture_BindDevice(Shader_BaseTextureStage(), texture); }

}  // namespace

// Adds up the parts the code names: position, colour and one texture coordinate give 12 + 4 + 8 =
// 24 bytes, which is also the value of kLayoutTextured.
int32_t Graphics_VertexSize(int32_t fvf) {
    if (fvf & kVertexFormatBit) return VertexFormat_Stride(fvf);
    int32_t size = 0;
    if (fvf & gl_fvf::kXYZ) size += 12;
    if (fvf & gl_fvf::kXYZRHW) size += 16;
    if (fvf & gl_fvf::kNormal) size += 12;
    if (fvf & gl_fvf::kDiffuse) size += 4;
    if (fvf & gl_fvf::kTex1) size += 8;
    return size;
}

int32_t Graphics_LayoutToFVF(int32_t layout) {
    switch (layout) {
        case kLayoutColour: return 0x42;
        case kLayoutTextured: return 0x142;
        case kLayoutNormal: return 0x152;
        default: return layout;
    }
}

int32_t Graphics_GetMaxBatchVerts() { return kMaxBatchVerts; }

// Returns room for count vertices, which the caller must fill before the batch is flushed. The
// write position advances at once, so the space counts as used whether or not it is written;
// Graphics_UnallocVerts gives back a surplus.
void* Graphics_AllocVerts(int32_t kind, GLTexture* texture, int32_t layout, int32_t count) {
    PrimitiveBatch& b = g_Graphics.batch;
    // A null texture is a valid key, so textureValid tells "no texture" apart from "no batch".
    bool append = !b.closed && b.textureValid && b.texture == texture && b.kind == kind && b.layout == layout &&
                  g_Graphics.renderStates.combined == 0;
    if (append) {
        if (g_Graphics.vbNone) {
            append = static_cast<int64_t>(b.fillCount + count) * b.stride <= b.systemCapacity;
        } else {
            GRVertexBuffer* r = b.current;
            append = r && r->writePosition + count <= r->capacity &&
                     (!ByteMode(r) || r->writePosition + count * b.stride <= r->capacity);
        }
        // Never extend a batch that ends in part of a primitive (a submit of an odd vertex count).
        if (append && OpenVertexCount() % PrimitiveSize(kind) != 0) append = false;
    }
    if (!append) {
        // Must come before the key is overwritten, because the pending vertices are drawn with the
        // old kind, texture and layout.
        Graphics_FlushBatch();
        b.kind = kind;
        b.texture = texture;
        b.textureValid = true;
        b.layout = layout;
        int32_t fvf = Graphics_LayoutToFVF(layout);
        b.stride = Graphics_VertexSize(fvf);
        int32_t bytes = count * b.stride;
        if (g_Graphics.vbNone) {
            // The old contents need no copying, since the flush above has ended the batch that
            // used them. Capacity doubles until the request fits: 20000 vertices of 24 bytes need
            // 480000 bytes, so 294912 becomes 589824.
            if (b.systemCapacity < bytes) {
                MemoryManager::Free(b.systemArray);
                b.systemArray = nullptr;
                while (b.systemCapacity < bytes) b.systemCapacity *= 2;
            }
            if (!b.systemArray) b.systemArray = static_cast<uint8_t*>(CL_ALLOC(static_cast<size_t>(b.systemCapacity)));
            b.base = b.systemArray;
        } else {
            if (g_Graphics.vbSingle) {
                if (b.sharedCapacity < bytes) {
                    if (b.shared) {
                        // The record is in the pool list, so it has to leave it before it is
                        // deleted.
                        UnlinkFromPool(b.shared);
                        GRVertexBuffer_Release(b.shared);
                        delete b.shared;
                        b.shared = nullptr;
                    }
                    while (b.sharedCapacity < bytes) b.sharedCapacity *= 2;
                }
                if (!b.shared) {
                    b.shared = new GRVertexBuffer;
                    GRVertexBuffer_Create(b.shared, 0, b.sharedCapacity, vb_flag::kDynamic | vb_flag::kBytes);
                    // Being in the list lets the end-of-frame pass unlock the ring and
                    // VertexBuffer_FreePool free it.
                    LinkToPool(b.shared);
                    b.shared->lastUseFrame = b.frameCounter - 7;
                }
                b.current = b.shared;
                // A batch has to be contiguous, so one that does not fit in the tail starts again
                // at the front: at position 294000 of 294912, a batch of 1200 bytes wraps to 0.
                // Unlocking comes first because it works out the written size from writePosition.
                if (b.current->writePosition + bytes > b.current->capacity) {
                    GRVertexBuffer_Unlock(b.current);
                    b.current->writePosition = 0;
                }
            } else {
                b.current = VertexBuffer_FindFree(count, fvf);
            }
            // Sets lockStart to the current writePosition, so base is the address of the batch's
            // first vertex and later offsets are taken relative to lockStart.
            GRVertexBuffer_LockRest(b.current);
            b.base = b.current->locked;
        }
        // Strips and fans link each vertex to the ones before it, so appending a second one would
        // draw primitives joining the two.
        b.closed = kind == 3 || kind == 5 || kind == 6;
    }
    if (g_Graphics.vbNone) {
        uint8_t* out = b.base + static_cast<size_t>(b.stride) * static_cast<size_t>(b.fillCount);
        b.fillCount += count;
        return out;
    }
    GRVertexBuffer* r = b.current;
    if (ByteMode(r)) {
        uint8_t* out = b.base + (r->writePosition - r->lockStart);
        r->writePosition += count * b.stride;
        return out;
    }
    uint8_t* out = b.base + static_cast<size_t>(b.stride) * static_cast<size_t>(r->writePosition - r->lockStart);
    r->writePosition += count;
    return out;
}

// Moves the write position back over the last count vertices. It is valid only for the tail of the
// latest allocation and does not check that so many were handed out.
void Graphics_UnallocVerts(int32_t count) {
    PrimitiveBatch& b = g_Graphics.batch;
    if (g_Graphics.vbNone) {
        b.fillCount -= count;
    } else if (b.current) {
        b.current->writePosition -= ByteMode(b.current) ? count * b.stride : count;
    }
}

// Draws the open batch, if there is one, and clears the key so that the next allocation starts
// afresh. RenderState_Flush runs after the draw, so the pending vertices go out before it.
void Graphics_FlushBatch() {
    PrimitiveBatch& b = g_Graphics.batch;
    g_GraphicsSlots.profilerBegin(6, 14);
    if (b.kind >= 0 && g_Graphics.device.device) {
        BindBatchTexture(b.texture);
        if (g_Graphics.vbNone) {
            Graphics_DrawBatch(b.kind, b.fillCount, b.systemArray, b.layout);
            b.fillCount = 0;
        } else if (b.current) {
            GRVertexBuffer* r = b.current;
            int32_t n = ByteMode(r) ? (b.stride ? (r->writePosition - r->lockStart) / b.stride : 0)
                                    : r->writePosition - r->lockStart;
            Graphics_DrawBatch(b.kind, n, nullptr, b.layout);
            // Marks the buffer full, so VertexBuffer_FindFree passes over it for the rest of the
            // frame; the end-of-frame pass rewinds it.
            if (!ByteMode(r) && g_Graphics.device.intelWorkaround) r->writePosition = r->capacity;
        }
    }
    b.kind = -1;
    b.closed = true;
    b.textureValid = false;
    b.texture = nullptr;
    b.layout = 0;
    RenderState_Flush();
    g_GraphicsSlots.profilerEnd();
}

// Does not draw: a later flush sees kind -1 and skips the batch, so a caller with vertices pending
// must flush first.
void Graphics_CloseBatch() {
    g_Graphics.batch.kind = -1;
    g_Graphics.batch.closed = true;
}

// Turns n vertices into a primitive count and draws from the current memory. Leftover vertices are
// ignored: 7 vertices make 2 primitives of kind 4, or 5 of kind 5. The data pointer is used only
// when no vertex buffers are in use.
void Graphics_DrawBatch(int32_t kind, int32_t n, const void* data, int32_t layout) {
    PrimitiveBatch& b = g_Graphics.batch;
    int32_t count;
    switch (kind) {
        case 2: count = n / 2; break;
        case 3: count = n - 1; break;
        case 4: count = n / 3; break;
        case 5:
        case 6: count = n - 2; break;
        default: count = n; kind = 1; break;
    }
    // Also catches the zero and negative counts that the strip and fan formulas give for too few
    // vertices.
    if (count < 1 || !g_Graphics.device.device) return;
    GLDevice* device = g_Graphics.device.device;
    if (g_Graphics.vbNone) {
        ApplyLayout(layout);
        GLDevice_DrawPrimitiveUP(device, kind, static_cast<uint32_t>(count), data ? data : b.systemArray,
                                 static_cast<uint32_t>(Graphics_VertexSize(Graphics_LayoutToFVF(layout))));
    } else {
        GRVertexBuffer* r = b.current;
        if (!r) return;
        GRVertexBuffer_Unlock(r);
        if (g_Graphics.vbSingle) {
            ApplyLayout(layout);
            // In the ring lockStart is already in bytes. It need not be a multiple of the stride,
            // since layouts mix: three 16-byte vertices end at 48, which is no whole number of
            // 36-byte ones. The batch is therefore placed by stream offset and drawn from vertex
            // 0.
            GLDevice_SetStreamSource(device, r->buffer, static_cast<uint32_t>(r->lockStart),
                                     static_cast<uint32_t>(Graphics_VertexSize(Graphics_LayoutToFVF(layout))));
        } else {
            ApplyLayout(r->fvf);
            GLDevice_SetStreamSource(device, r->buffer, static_cast<uint32_t>(r->stride * r->lockStart),
                                     static_cast<uint32_t>(r->stride));
        }
        GLDevice_DrawPrimitive(device, kind, 0, static_cast<uint32_t>(count));
    }
    ++b.drawCalls;
}

// Unlocking precedes the rewind, because GRVertexBuffer_Unlock needs the old writePosition.
// Byte-mode records keep their position, so the ring carries on into the next frame.
void Graphics_EndFrameBatches() {
    PrimitiveBatch& b = g_Graphics.batch;
    for (GRVertexBuffer* r = b.poolHead; r; r = r->next) {
        if (r->locked && (r->flags & vb_flag::kLocked)) GRVertexBuffer_Unlock(r);
        if (r->flags & vb_flag::kLockedThisFrame) {
            if (!ByteMode(r)) r->writePosition = 0;
            r->lastUseFrame = b.frameCounter;
            r->flags &= ~vb_flag::kLockedThisFrame;
        }
    }
    // Raised after the loop, so buffers are stamped with the frame that used them.
    ++b.frameCounter;
    b.current = nullptr;
    b.kind = -1;
    b.closed = true;
    if (g_Graphics.device.intelWorkaround) b.minPoolVerts = 4096;
}

// Size is in bytes with kBytes and in vertices otherwise. The record is neither linked into the
// pool nor given a new writePosition. Returns 1 or ends in the fatal error, which a size of zero
// also reaches.
int32_t GRVertexBuffer_Create(GRVertexBuffer* record, int32_t fvf, int32_t size, uint32_t flags) {
    record->fvf = fvf;
    record->stride = Graphics_VertexSize(fvf);
    record->capacity = size;
    record->lastUseFrame = 0;
    record->flags = (record->flags & ~vb_flag::kBytes) | (flags & vb_flag::kBytes);
    uint32_t deviceFvf = (fvf & kVertexFormatBit) ? 0u : static_cast<uint32_t>(fvf);
    // Worked out in 64 bits so that a large count times the stride cannot wrap before the range
    // check.
    int64_t length = (flags & vb_flag::kBytes) ? size : static_cast<int64_t>(size) * record->stride;
    uint32_t usage = (flags & vb_flag::kDynamic) ? gl_usage::kDynamic : gl_usage::kWriteOnly;
    record->buffer = length > 0 && length <= 0x7FFFFFFF
                         ? GLDevice_CreateVertexBuffer(g_Graphics.device.device, static_cast<uint32_t>(length), usage, deviceFvf)
                         : nullptr;
    if (record->buffer) {
        if (flags & vb_flag::kDynamic) record->flags |= vb_flag::kDynamic;
    } else {
        // The fallback buffer is not dynamic, and the flag must say so, because
        // GRVertexBuffer_LockRest chooses its lock mode by it.
        record->flags &= ~vb_flag::kDynamic;
        if (length > 0 && length <= 0x7FFFFFFF) {
            record->buffer = GLDevice_CreateVertexBuffer(g_Graphics.device.device, static_cast<uint32_t>(length),
                                                         gl_usage::kWriteOnly, deviceFvf);
        }
        if (!record->buffer) VertexBufferFatal(record->stride * record->capacity);
    }
    ++g_Graphics.batch.bufferCount;
    g_Graphics.batch.totalBytes += length;
    return 1;
}

// Forgets the device buffer and the pool links without releasing either, so both must be dealt
// with beforehand.
void GRVertexBuffer_Reset(GRVertexBuffer* record) { *record = GRVertexBuffer{}; }

// Frees only the device buffer. The record itself, its pool links and the batch totals are left to
// the caller.
void GRVertexBuffer_Release(GRVertexBuffer* record) {
    if (!record || !record->buffer) return;
    GLVertexBuffer_Release(record->buffer);
    record->buffer = nullptr;
    record->locked = nullptr;
    record->flags &= ~vb_flag::kLocked;
}

// Locks from writePosition to the end of the buffer. A record that is already locked keeps its
// lock and its lockStart.
void GRVertexBuffer_LockRest(GRVertexBuffer* record) {
    if (!record->buffer || (record->flags & vb_flag::kLocked)) return;
    bool bytes = ByteMode(record);
    int32_t offset = bytes ? record->writePosition : record->writePosition * record->stride;
    int32_t size = bytes ? record->capacity - record->writePosition
                         : (record->capacity - record->writePosition) * record->stride;
    record->lockStart = record->writePosition;
    bool dynamic = (record->flags & vb_flag::kDynamic) != 0;
    uint32_t lockFlags;
    // The first lock of a frame discards a dynamic pool buffer's old contents. Later locks promise
    // not to touch what is already written, since earlier draws may still be reading it. The ring
    // discards only when it starts again at offset 0.
    if (!bytes && !(record->flags & vb_flag::kLockedThisFrame)) {
        record->flags |= vb_flag::kLockedThisFrame;
        lockFlags = dynamic ? gl_lock::kDiscard : 0;
    } else if (dynamic) {
        lockFlags = offset == 0 ? gl_lock::kDiscard : gl_lock::kNoOverwrite;
    } else {
        lockFlags = 0;
    }
    record->locked = static_cast<uint8_t*>(
        GLVertexBuffer_Lock(record->buffer, static_cast<uint32_t>(offset), static_cast<uint32_t>(size), lockFlags));
    record->flags |= vb_flag::kLocked;
}

void GRVertexBuffer_Unlock(GRVertexBuffer* record) {
    if (!(record->flags & vb_flag::kLocked)) return;
    // Only the part written since the lock is reported to the device, converted to bytes for
    // vertex-counted records.
    int32_t written = record->writePosition - record->lockStart;
    if (!ByteMode(record)) written *= record->stride;
    if (record->buffer) GLVertexBuffer_UnlockWritten(record->buffer, written > 0 ? static_cast<uint32_t>(written) : 0);
    record->flags &= ~vb_flag::kLocked;
    record->locked = nullptr;
}

void VertexBuffer_ReleasePoolLayout(int32_t layout) {
    PrimitiveBatch& b = g_Graphics.batch;
    GRVertexBuffer* r = b.poolHead;
    while (r) {
        GRVertexBuffer* next = r->next;
        // The ring is spared because it is not tied to one layout. Pool records store ids
        // unchanged, so an id compares directly with fvf.
        if (r != b.shared && r->fvf == layout) {
            if (b.current == r) b.current = nullptr;
            UnlinkFromPool(r);
            b.totalBytes -= static_cast<int64_t>(r->capacity) * r->stride;
            GRVertexBuffer_Release(r);
            delete r;
            --b.bufferCount;
        }
        r = next;
    }
}

void VertexBuffer_FreePool() {
    PrimitiveBatch& b = g_Graphics.batch;
    GRVertexBuffer* r = b.poolHead;
    while (r) {
        // Read before the delete, as the record holds the link.
        GRVertexBuffer* next = r->next;
        GRVertexBuffer_Release(r);
        delete r;
        r = next;
    }
    b.poolHead = b.poolTail = nullptr;
    // The ring was in the list and has been deleted by the loop, so only the pointer is cleared.
    b.shared = nullptr;
    b.current = nullptr;
    MemoryManager::Free(b.systemArray);
    b.systemArray = nullptr;
    b.kind = -1;
    b.closed = true;
    b.fillCount = 0;
}
