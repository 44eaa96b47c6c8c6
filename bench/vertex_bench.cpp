// A vertex buffer of 100,000 triangles submitted once per frame: frozen (drawn straight from its static
// device buffer) and unfrozen (copied through the batch), against a hand-written OpenGL draw of the
// same bytes from one static buffer. All three clear a 256 x 256 target, then draw the triangles
// textured by a white 4 x 4 texture with alpha blending, so they draw the same pixels with the same
// state.
//
// The allocator is pinned first. The software rasteriser allocates its per-frame memory afresh from
// the heap and frees it at the end of the frame; with the C library's default trimming the heap is
// handed back to the system at every frame end and faulted in again in the next. A large block
// freed on the way raises the trim threshold and may end that, so without the pin a case's figure
// depends on what ran before it (the unfrozen submit frees one: its stream buffer is orphaned every
// frame). With the default thresholds the frozen case took some 6,000 page faults a frame when run
// first and none when run after the unfrozen case.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <cstring>
#include <vector>

#include "gl_baseline.h"
#include "graphics/batch.h"
#include "graphics/device_state.h"
#include "graphics/frame.h"
#include "graphics/graphics_state.h"
#include "graphics/vertex_buffer.h"
#include "graphics/vertex_format.h"
#include "port/window.h"
#include "shell/composition_root.h"

namespace {

constexpr int kSize = 256;
constexpr int kTriangles = 100000;

// Small triangles scattered over the target, in the baseline's 24-byte layout.
std::vector<BaselineVertex> MakeTriangles() {
    std::vector<BaselineVertex> out(static_cast<size_t>(kTriangles) * 3);
    uint32_t seed = 12345;
    for (size_t t = 0; t < static_cast<size_t>(kTriangles); ++t) {
        seed = seed * 1664525u + 1013904223u;
        float x = static_cast<float>(seed % (kSize - 4));
        seed = seed * 1664525u + 1013904223u;
        float y = static_cast<float>(seed % (kSize - 4));
        uint32_t colour = 0xFF000000u | (seed >> 8);
        out[t * 3 + 0] = {x, y, 0, colour, 0, 0};
        out[t * 3 + 1] = {x + 4, y, 0, colour, 1, 0};
        out[t * 3 + 2] = {x, y + 4, 0, colour, 0, 1};
    }
    return out;
}

// Keeps freed heap memory in the process and large blocks on the heap, whichever case runs first.
void PinAllocator() {
    mallopt(M_TRIM_THRESHOLD, 256 << 20);
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
}

struct Engine {
    PortWindow* window = nullptr;
    GLTexture* texture = nullptr;
    Buffer_Vertex* frozen = nullptr;
    Buffer_Vertex* unfrozen = nullptr;
    Engine() {
        PinAllocator();
        CompositionRoot_Install();
        PortWindowDesc desc;
        desc.clientWidth = desc.clientHeight = kSize;
        window = PortWindow_Create(desc);
        if (!window || !Graphics_Init(window, kSize, kSize, 0)) abort();
        texture = GLDevice_CreateTexture(g_Graphics.device.device, 4, 4, false);
        std::vector<uint32_t> white(16, 0xFFFFFFFFu);
        if (!texture || !GLTexture_Write(texture, 0, 0, 4, 4, white.data(), 16)) abort();
        auto* format = new CVertexFormat;
        format->AddElement(vertex_type::kFloat3, vertex_usage::kPosition, 1);
        format->AddElement(vertex_type::kColour, vertex_usage::kColour, 2);
        format->AddElement(vertex_type::kFloat2, vertex_usage::kTexCoord, 4);
        VertexFormat_Register(format);
        VertexFormat_CreateDeclaration(format);
        const std::vector<BaselineVertex> triangles = MakeTriangles();
        const uint32_t bytes = static_cast<uint32_t>(triangles.size() * sizeof(BaselineVertex));
        frozen = Fill(format, triangles, bytes);
        unfrozen = Fill(format, triangles, bytes);
        VertexBuffer_Freeze(frozen);
        if (!frozen->frozen) abort();
    }
    static Buffer_Vertex* Fill(CVertexFormat* format, const std::vector<BaselineVertex>& triangles, uint32_t bytes) {
        Buffer_Vertex* record = VertexBuffer_Get(VertexBuffer_CreateRecord(bytes));
        memcpy(record->data, triangles.data(), bytes);
        record->length = bytes;
        record->vertexCount = static_cast<int32_t>(triangles.size());
        record->format = format;
        return record;
    }
};

Engine& TheEngine() {
    static Engine* engine = new Engine;
    return *engine;
}

void Submit(benchmark::State& state, bool frozen) {
    Engine& engine = TheEngine();
    GLDevice_MakeCurrent(g_Graphics.device.device);
    Buffer_Vertex* record = frozen ? engine.frozen : engine.unfrozen;
    for (auto _ : state) {
        Graphics_StartFrame();
        GLDevice_Clear(g_Graphics.device.device, gl_clear::kTarget, 0, 1.0f, 0);
        VertexBuffer_Submit(record, 4, engine.texture);
        Graphics_EndFrame(false);
        glFinish();
    }
    state.SetItemsProcessed(state.iterations() * kTriangles);
}

void BM_FrozenSubmit(benchmark::State& state) { Submit(state, true); }
void BM_UnfrozenSubmit(benchmark::State& state) { Submit(state, false); }

// The same bytes in one static buffer, drawn with one call, as one would write it by hand.
void BM_HandWrittenStaticDraw(benchmark::State& state) {
    TheEngine();
    static Baseline* baseline = new Baseline(kSize, 4, 4);
    SDL_GL_MakeCurrent(baseline->window, baseline->context);
    static bool uploaded = false;
    const std::vector<BaselineVertex> triangles = MakeTriangles();
    if (!uploaded) {
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(triangles.size() * sizeof(BaselineVertex)),
                     triangles.data(), GL_STATIC_DRAW);
        uploaded = true;
    }
    for (auto _ : state) {
        glClear(GL_COLOR_BUFFER_BIT);
        glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(triangles.size()));
        glFinish();
    }
    state.SetItemsProcessed(state.iterations() * kTriangles);
}

}  // namespace

BENCHMARK(BM_FrozenSubmit)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UnfrozenSubmit)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HandWrittenStaticDraw)->Unit(benchmark::kMillisecond);
