// CPU time per quad through the primitive batch (reserve, fill, flush) against a minimal
// hand-written OpenGL 3.3 batcher drawing the same textured quads, in the same run.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "graphics/batch.h"
#include "graphics/device_state.h"
#include "graphics/frame.h"
#include "graphics/graphics_state.h"
#include "port/window.h"

namespace {

constexpr int kSize = 256;

struct Vertex {
    float x, y, z;
    uint32_t colour;
    float u, v;
};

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
struct Baseline {
    SDL_Window* window = nullptr;
    SDL_GLContext context = nullptr;
    GLuint program = 0, vao = 0, vbo = 0, texture = 0;
    std::vector<Vertex> vertices;
    Baseline() {
        PortWindowDesc desc;
        desc.clientWidth = desc.clientHeight = kSize;
        PortWindow* w = PortWindow_Create(desc);
        window = PortWindow_Sdl(w);
        context = SDL_GL_CreateContext(window);
        SDL_GL_MakeCurrent(window, context);
        const char* vs =
            "#version 330 core\nlayout(location=0) in vec3 p; layout(location=1) in vec4 c; layout(location=2) in vec2 t;"
            "uniform vec2 s; out vec4 vc; out vec2 vt;"
            "void main(){ gl_Position = vec4(p.x*s.x-1.0, 1.0-p.y*s.y, 0.0, 1.0); vc=c; vt=t; }";
        const char* fs =
            "#version 330 core\nin vec4 vc; in vec2 vt; uniform sampler2D tex; out vec4 o;"
            "void main(){ o = vc * texture(tex, vt); }";
        GLuint v = glCreateShader(GL_VERTEX_SHADER), f = glCreateShader(GL_FRAGMENT_SHADER);
        glShaderSource(v, 1, &vs, nullptr);
        glShaderSource(f, 1, &fs, nullptr);
        glCompileShader(v);
        glCompileShader(f);
        program = glCreateProgram();
        glAttachShader(program, v);
        glAttachShader(program, f);
        glLinkProgram(program);
        glUseProgram(program);
        glUniform2f(glGetUniformLocation(program, "s"), 2.0f / kSize, 2.0f / kSize);
        glGenVertexArrays(1, &vao);
        glBindVertexArray(vao);
        glGenBuffers(1, &vbo);
        glBindBuffer(GL_ARRAY_BUFFER, vbo);
        glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(Vertex), nullptr);
        glVertexAttribPointer(1, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(Vertex), reinterpret_cast<void*>(12));
        glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<void*>(16));
        for (GLuint i = 0; i < 3; ++i) glEnableVertexAttribArray(i);
        glGenTextures(1, &texture);
        glBindTexture(GL_TEXTURE_2D, texture);
        std::vector<uint32_t> white(16, 0xFFFFFFFFu);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 4, 4, 0, GL_BGRA, GL_UNSIGNED_BYTE, white.data());
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        vertices.reserve(65536);
    }
    void Flush() {
        if (vertices.empty()) return;
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices.size() * sizeof(Vertex)), vertices.data(),
                     GL_STREAM_DRAW);
        glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(vertices.size()));
        vertices.clear();
    }
};

void BM_HandWrittenBatch(benchmark::State& state) {
    TheEngine();
    static Baseline* baseline = new Baseline;
    SDL_GL_MakeCurrent(baseline->window, baseline->context);
    std::vector<Quad> quads = MakeQuads(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        glClear(GL_COLOR_BUFFER_BIT);
        for (const Quad& q : quads) {
            if (baseline->vertices.size() + 6 > 65536) baseline->Flush();
            size_t at = baseline->vertices.size();
            baseline->vertices.resize(at + 6);
            WriteQuad(baseline->vertices.data() + at, q);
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
