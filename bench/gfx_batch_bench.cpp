// CPU time per quad through the primitive batch (reserve, fill, flush) against a minimal
// hand-written OpenGL 3.3 batcher drawing the same textured quads, in the same run.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "graphics/batch.h"
#include "graphics/device_state.h"
#include "graphics/frame.h"
#include "graphics/graphics_state.h"
#include "gl_baseline.h"
#include "port/window.h"

namespace {

constexpr int kSize = 256;

using Vertex = BaselineVertex;

struct Quad {
    float x, y;
    uint32_t colour;
};

std::vector<Quad> MakeQuads(int count) {
    std::vector<Quad> quads(static_cast<size_t>(count));
    uint32_t seed = 12345;
    for (Quad& q : quads) {
        seed = seed * 1664525u + 1013904223u;
        q.x = static_cast<float>(seed % (kSize - 4));
        seed = seed * 1664525u + 1013904223u;
        q.y = static_cast<float>(seed % (kSize - 4));
        q.colour = 0xFF000000u | (seed >> 8);
    }
    return quads;
}

inline void WriteQuad(Vertex* v, const Quad& q) {
    float x2 = q.x + 4, y2 = q.y + 4;
    v[0] = {q.x, q.y, 0, q.colour, 0, 0};
    v[1] = {x2, q.y, 0, q.colour, 1, 0};
    v[2] = {q.x, y2, 0, q.colour, 0, 1};
    v[3] = {x2, q.y, 0, q.colour, 1, 0};
    v[4] = {x2, y2, 0, q.colour, 1, 1};
    v[5] = {q.x, y2, 0, q.colour, 0, 1};
}

// The engine, opened once for the whole run.
struct Engine {
    PortWindow* window = nullptr;
    GLTexture* texture = nullptr;
    Engine() {
        PortWindowDesc desc;
        desc.clientWidth = desc.clientHeight = kSize;
        window = PortWindow_Create(desc);
        if (!window || !Graphics_Init(window, kSize, kSize, 0)) abort();
        texture = GLDevice_CreateTexture(g_Graphics.device.device, 4, 4, false);
        std::vector<uint32_t> white(16, 0xFFFFFFFFu);
        GLTexture_Write(texture, 0, 0, 4, 4, white.data(), 16);
    }
};

Engine& TheEngine() {
    static Engine* engine = new Engine;
    return *engine;
}

void BM_EngineBatch(benchmark::State& state) {
    Engine& engine = TheEngine();
    GLDevice_MakeCurrent(g_Graphics.device.device);
    std::vector<Quad> quads = MakeQuads(static_cast<int>(state.range(0)));
    const int perAlloc = Graphics_GetMaxBatchVerts() / 6;
    for (auto _ : state) {
        Graphics_StartFrame();
        // Sprites reserve one quad at a time; the batch appends them to one draw.
        for (size_t i = 0; i < quads.size(); ++i) {
            auto* v = static_cast<Vertex*>(Graphics_AllocVerts(4, engine.texture, kLayoutTextured, 6));
            WriteQuad(v, quads[i]);
        }
        Graphics_EndFrame(false);
        glFinish();
    }
    (void)perAlloc;
    state.SetItemsProcessed(state.iterations() * state.range(0));
    state.counters["ns_per_quad"] = benchmark::Counter(static_cast<double>(state.iterations() * state.range(0)),
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// A minimal batcher as one would write it by hand: a client array, one orphaned upload and draw
// per 65,536 vertices, a pass-through shader.
void BM_HandWrittenBatch(benchmark::State& state) {
    TheEngine();
    static Baseline* baseline = new Baseline(kSize, 4, 4);
    SDL_GL_MakeCurrent(baseline->window, baseline->context);
    std::vector<Quad> quads = MakeQuads(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        glClear(GL_COLOR_BUFFER_BIT);
        for (const Quad& q : quads) {
            WriteQuad(baseline->AddQuad(), q);
        }
        baseline->Flush();
        glFinish();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    state.counters["ns_per_quad"] = benchmark::Counter(static_cast<double>(state.iterations() * state.range(0)),
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

}  // namespace

BENCHMARK(BM_EngineBatch)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HandWrittenBatch)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);
