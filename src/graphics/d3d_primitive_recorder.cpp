// Recordings of 3-D primitives and their device draw.
#include "graphics/d3d_primitive_recorder.h"

#include <cstring>

#include "graphics/batch.h"
#include "graphics/device_state.h"
#include "graphics/graphics_state.h"
#include "graphics/matrices.h"
#include "graphics/render_state.h"
#include "graphics/shader.h"
#include "graphics/texture_device.h"
#include "platform/memory.h"
#include "port/gl_device.h"

namespace {

// Turns finished primitives into three vertex lists (triangles, lines and points) and draws them
// from device buffers. Recording appends to the lists through Reserve, which keeps the vertices
// and their draw-colour marks the same length. The first draw of a list trims it and copies it
// into a buffer that later draws reuse. The buffer is a snapshot, so a change to the vertices
// shows once the buffer is released, which is what a recolour does. The vertices stay in memory
// after the upload, so a released buffer can be made again.
constexpr uint32_t kFvfD3DVertex = 0x152;

// Room for n more vertices (capacity doubling from n); null when the list would pass its cap.
D3DVertex* Reserve(RecorderList& list, int32_t n) {
    // Written as a subtraction so that the sum cannot overflow. A request that does not fit is
    // refused whole, leaving the list unchanged.
    if (n <= 0 || list.count > kRecorderMaxVertices - n) return nullptr;
    int32_t need = list.count + n;
    if (list.capacity < need) {
        // Adding triangles one at a time grows the capacity 3, 6, 12, 24. It is 64-bit so doubling
        // cannot wrap, and the clamp below still covers need, which was checked against the cap
        // above.
        int64_t capacity = list.capacity == 0 ? n : list.capacity;
        while (capacity < need) capacity *= 2;
        if (capacity > kRecorderMaxVertices) capacity = kRecorderMaxVertices;
        auto* block = static_cast<D3DVertex*>(CL_ALLOC(static_cast<size_t>(capacity) * sizeof(D3DVertex)));
        if (list.count > 0) memcpy(block, list.vertices, static_cast<size_t>(list.count) * sizeof(D3DVertex));
        CL_FREE(list.vertices);
        list.vertices = block;
        list.capacity = static_cast<int32_t>(capacity);
    }
    D3DVertex* out = list.vertices + list.count;
    // The new vertices count from here on, so the caller has to fill all n of them and their
    // marks. The returned pointer holds until a later Reserve moves the block.
    list.count = need;
    list.tookDrawColour.resize(static_cast<size_t>(need));
    return out;
}

// Exactly count vertices before the list goes to the device.
void Trim(RecorderList& list) {
    if (list.count == list.capacity) return;
    D3DVertex* block = nullptr;
    if (list.count > 0) {
        block = static_cast<D3DVertex*>(CL_ALLOC(static_cast<size_t>(list.count) * sizeof(D3DVertex)));
        memcpy(block, list.vertices, static_cast<size_t>(list.count) * sizeof(D3DVertex));
    }
    CL_FREE(list.vertices);
    list.vertices = block;
    list.capacity = list.count;
    list.tookDrawColour.shrink_to_fit();
}

void ReleaseBuffer(RecorderList& list) {
    if (list.buffer) GLVertexBuffer_Release(list.buffer);
    list.buffer = nullptr;
}

void FreeList(RecorderList& list) {
    ReleaseBuffer(list);
    CL_FREE(list.vertices);
    // Back to an empty list with null pointers, so nothing refers to the freed block or buffer.
    list = RecorderList{};
}

void Append(RecorderList& list, const D3DVertex* vertices, const bool* took, int32_t n) {
    D3DVertex* out = Reserve(list, n);
    if (!out) return;
    memcpy(out, vertices, static_cast<size_t>(n) * sizeof(D3DVertex));
    // The offset of out is the index of the first new vertex. The mark pointer is taken after
    // Reserve, whose resize may move the marks.
    uint8_t* marks = list.tookDrawColour.data() + (out - list.vertices);
    for (int32_t i = 0; i < n; ++i) marks[i] = took[i] ? 1 : 0;
}

// Vertices i, j and k of a primitive as one triangle.
void AppendTriangle(RecorderList& list, const D3DVertex* v, const bool* took, int32_t i, int32_t j, int32_t k) {
    D3DVertex* out = Reserve(list, 3);
    if (!out) return;
    uint8_t* marks = list.tookDrawColour.data() + (out - list.vertices);
    const int32_t at[3] = {i, j, k};
    for (int32_t n = 0; n < 3; ++n) {
        out[n] = v[at[n]];
        marks[n] = took[at[n]] ? 1 : 0;
    }
}

void Recolour(RecorderList& list, uint32_t to) {
    for (int32_t i = 0; i < list.count; ++i)
        if (list.tookDrawColour[static_cast<size_t>(i)]) list.vertices[i].colour = to;
}

void DrawList(RecorderList& list, int32_t kind, uint32_t primitives) {
    // Two leftover vertices in the triangle list make 0 primitives, so no buffer is created for
    // them.
    if (list.count <= 0 || primitives == 0) return;
    GLDevice* device = g_Graphics.device.device;
    if (!list.buffer) {
        Trim(list);
        const auto bytes = static_cast<uint32_t>(list.count) * static_cast<uint32_t>(sizeof(D3DVertex));
        list.buffer = GLDevice_CreateVertexBuffer(device, bytes, gl_usage::kWriteOnly, kFvfD3DVertex);
        // The buffer pointer stays null on failure, so the next draw tries again.
        if (!list.buffer) return;
        void* out = GLVertexBuffer_Lock(list.buffer, 0, 0, 0);
        if (!out) {
            // Released so that an unfilled buffer is not taken for a finished one at the next
            // draw.
            ReleaseBuffer(list);
            return;
        }
        memcpy(out, list.vertices, bytes);
        GLVertexBuffer_Unlock(list.buffer);
    }
    GLDevice_SetFVF(device, kFvfD3DVertex);
    GLDevice_SetStreamSource(device, list.buffer, 0, sizeof(D3DVertex));
    GLDevice_DrawPrimitive(device, kind, 0, primitives);
}

}  // namespace

void GraphicsRecorder_Record(GraphicsRecorder* r, int32_t kind, int32_t n, const D3DVertex* v, const bool* took) {
    if (!r || n <= 0 || !v || !took) return;
    switch (kind) {
        case d3d_kind::kPointList: Append(r->points, v, took, n); break;
        case d3d_kind::kLineList: Append(r->lines, v, took, n); break;
        case d3d_kind::kLineStrip:
            // Each segment gets its own pair: 4 vertices become 0-1, 1-2, 2-3, six in the list. A
            // single vertex adds nothing.
            for (int32_t i = 0; i + 1 < n; ++i) Append(r->lines, v + i, took + i, 2);
            break;
        case d3d_kind::kTriangleList: Append(r->triangles, v, took, n); break;
        case d3d_kind::kTriangleStrip:
            // Odd triangles are turned round so every triangle keeps the strip's winding.
            for (int32_t k = 0; k + 2 < n; ++k) {
                // Five vertices give 0 1 2, then 3 2 1, then 2 3 4.
                if (k % 2 == 0) AppendTriangle(r->triangles, v, took, k, k + 1, k + 2);
                else AppendTriangle(r->triangles, v, took, k + 2, k + 1, k);
            }
            break;
        case d3d_kind::kTriangleFan:
            // Five vertices give 0 1 2, 0 2 3 and 0 3 4, sharing the first vertex as centre.
            for (int32_t k = 0; k + 2 < n; ++k) AppendTriangle(r->triangles, v, took, 0, k + 1, k + 2);
            break;
        default: break;
    }
}

void GraphicsRecorder_Recolour(GraphicsRecorder* r, uint32_t colour) {
    if (!r) return;
    uint32_t c = colour & ~1u;
    Recolour(r->triangles, c);
    Recolour(r->lines, c);
    Recolour(r->points, c);
    // The buffers still hold the old colours; with them gone, the next DrawList uploads the
    // changed vertices.
    GraphicsRecorder_ReleaseDevice(r);
    r->colour = static_cast<int32_t>(c);
}

void GraphicsRecorder_ReleaseDevice(GraphicsRecorder* r) {
    if (!r) return;
    ReleaseBuffer(r->triangles);
    ReleaseBuffer(r->lines);
    ReleaseBuffer(r->points);
}

void GraphicsRecorder_Destroy(GraphicsRecorder* r) {
    if (!r) return;
    FreeList(r->triangles);
    FreeList(r->lines);
    FreeList(r->points);
}

void GraphicsRecorder_Draw(GraphicsRecorder* r, float x, float y, float z) {
    if (!r || !g_Graphics.device.device) return;
    // Geometry batched earlier has to go out before the world matrix changes and before this
    // recording is drawn.
    Graphics_FlushBatch();
    Matrix4 saved = g_Graphics.matrices.m[kMatrixWorld];
    Matrix4 moved{};
    // The offset sits in the last row, elements 12 to 14, and the translation is multiplied in
    // ahead of the saved world matrix, so the offset is itself turned and scaled by that matrix.
    Matrix4 translation = {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, z, 1}};
    Matrix_Multiply(moved, translation, saved);
    Graphics_SetMatrix(kMatrixWorld, moved.m);
    Graphics_InvalidateViewBounds();
    bool repeat = Graphics_GetRepeat();
    Graphics_SetRepeat(1);
    // DrawList calls the device directly, so states are flushed here, after repeat is switched on.
    RenderState_Flush();
    int32_t stage = Shader_BaseTextureStage();
    if (GRTexture* texture = D3D_TextureOfHandle(r->texture)) {
        GRTexture_Bind(stage, texture);
    } else if (stage >= 0 && stage < 8) {
        // An applied shader samples the white texture where there is none.
        GLDevice_SetTexture(g_Graphics.device.device, static_cast<uint32_t>(stage),
                            Shader_IsApplied() ? Graphics_GetWhiteTexture() : nullptr);
    }
    // Whole-number division leaves out an unfinished tail: 7 vertices draw 2 triangles, and 5 line
    // vertices draw 2 segments.
    DrawList(r->triangles, gl_prim::kTriangleList, static_cast<uint32_t>(r->triangles.count / 3));
    DrawList(r->lines, gl_prim::kLineList, static_cast<uint32_t>(r->lines.count / 2));
    DrawList(r->points, gl_prim::kPointList, static_cast<uint32_t>(r->points.count));
    Graphics_CloseBatch();
    // Repeat and the world matrix go back to their values from before the draw, so later drawing
    // is not shifted by this model's position.
    Graphics_SetRepeat(repeat ? 1 : 0);
    Graphics_SetMatrix(kMatrixWorld, saved.m);
    Graphics_InvalidateViewBounds();
}
