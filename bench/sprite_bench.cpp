// Sprites per frame: N instances each drawing one 16 x 16 sprite frame per frame through CSprite::Draw
// (frame choice, culling, the page-entry quad drawer and the batch), against a minimal hand-written
// OpenGL 3.3 batcher drawing the same quads, in the same run. sprites_at_60fps is how many such
// sprites fit in one 60 fps frame at the measured cost.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

#include "assets/sprite.h"
#include "assets/sprite_list.h"
#include "graphics/batch.h"
#include "graphics/device_state.h"
#include "graphics/frame.h"
#include "graphics/graphics_state.h"
#include "graphics/texture_table.h"
#include "graphics/tpage.h"
#include "port/window.h"

namespace {

constexpr int kSize = 512;
constexpr int kSprite = 16;

// The hand-written batcher's vertex, 24 bytes: position at 0, colour at 12, texture coordinates at
// 16. The attribute pointers in Baseline spell out these offsets, so a change here needs the same
// change there.
struct Vertex {
    float x, y, z;
    uint32_t colour;
    float u, v;
};

struct Placed {
    float x, y;
    int32_t frame;
};

// The seed is fixed, so every benchmark with the same count gets the same positions and frames and
// the times can be compared.
std::vector<Placed> MakeInstances(int count) {
    std::vector<Placed> out(static_cast<size_t>(count));
    uint32_t seed = 12345;
    for (Placed& p : out) {
        // Unsigned arithmetic wraps modulo 2^32, which the generator relies on.
        seed = seed * 1664525u + 1013904223u;
        // The remainder by 496 gives whole positions from 0 to 495.
        p.x = static_cast<float>(seed % (kSize - kSprite));
        seed = seed * 1664525u + 1013904223u;
        p.y = static_cast<float>(seed % (kSize - kSprite));
        // The top four bits give 0 to 15, more than the four frames there are; whoever draws has
        // to wrap the number.
        p.frame = static_cast<int32_t>(seed >> 28);
    }
    return out;
}

void Counters(benchmark::State& state) {
    const auto sprites = static_cast<double>(state.iterations() * state.range(0));
    state.SetItemsProcessed(state.iterations() * state.range(0));
    // Rate and invert together give elapsed seconds divided by sprites. 10,000 sprites in 1 ms
    // make 1e-7 s, which is 100 ns each.
    state.counters["ns_per_sprite"] = benchmark::Counter(sprites, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    // Sprites drawn per second of wall time (the software rasterizer works in threads of its own),
    // divided into 60 frames.
    state.counters["sprites_at_60fps"] = benchmark::Counter(sprites / 60.0, benchmark::Counter::kIsRate);
}

// The engine with two 4-frame sprites, opened once for the whole run: one as the data file gives
// them (frames are entries of one texture page) and one made at run time (a texture per frame).
struct Engine {
    PortWindow* window = nullptr;
    CSprite* sprite = nullptr;
    CSprite* runTime = nullptr;
    std::vector<TPageEntry> entries;
    Engine() {
        PortWindowDesc desc;
        desc.clientWidth = desc.clientHeight = kSize;
        window = PortWindow_Create(desc);
        if (!window || !Graphics_Init(window, kSize, kSize, 0)) abort();
        std::vector<uint32_t> strip(static_cast<size_t>(kSprite * 4 * kSprite));
        // A 64 x 16 strip of varied colours; the OR forces every texel to full alpha.
        for (size_t i = 0; i < strip.size(); ++i) strip[i] = 0xFF000000u | static_cast<uint32_t>(i * 2654435761u >> 8);
        runTime = Sprite_Get(Sprite_AddEmpty());
        if (!runTime->LoadFromPixels(reinterpret_cast<const uint8_t*>(strip.data()), kSprite * 4, kSprite, 4, false,
                                     false, false, kSprite / 2, kSprite / 2, true))
            abort();
        // The same strip as one texture, its handle narrowed to the 16 bits a page entry stores.
        const auto page = static_cast<int16_t>(Texture_CreateFromPixels(
            kSprite * 4, kSprite, reinterpret_cast<uint8_t*>(strip.data()), kSprite * 4 * kSprite * 4));
        // Frame i starts at x = i * 16 on the page: 0, 16, 32 and 48.
        for (int16_t i = 0; i < 4; ++i)
            entries.push_back({static_cast<int16_t>(i * kSprite), 0, kSprite, kSprite, 0, 0, kSprite, kSprite, kSprite,
                               kSprite, page});
        sprite = Sprite_Get(Sprite_AddEmpty());
        sprite->frameCount = 4;
        sprite->width = sprite->height = kSprite;
        sprite->originX = sprite->originY = kSprite / 2;
        sprite->framesFromFile = true;
        // The sprite keeps pointers into the vector, so they are taken only after the last
        // push_back. Growing entries later could move its storage and leave them dangling.
        for (TPageEntry& e : entries) sprite->frames.push_back(&e);
        // Has to follow the size and origin set above, since this sprite is filled in by hand and
        // not by LoadFromPixels.
        sprite->ComputeCullRadius();
        ViewBounds& b = g_Graphics.viewBounds;
        b.viewLeft = b.viewTop = 0;
        b.viewRight = b.viewBottom = kSize;
        b.outOfDate = true;
    }
};

Engine& TheEngine() {
    static Engine* engine = new Engine;
    return *engine;
}

void BM_SpriteDraw(benchmark::State& state) {
    Engine& engine = TheEngine();
    // BM_HandWrittenBatch makes a context of its own current, so each engine benchmark first
    // switches back to the engine's.
    GLDevice_MakeCurrent(g_Graphics.device.device);
    const std::vector<Placed> instances = MakeInstances(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        Graphics_StartFrame();
        for (const Placed& p : instances) engine.sprite->Draw(p.frame, p.x, p.y, 1, 1, 0, 0xFFFFFF, 1);
        Graphics_EndFrame(false);
        // Waits until the drawing is done, so its cost falls in this iteration; otherwise the loop
        // could time little more than queueing commands.
        glFinish();
    }
    Counters(state);
}

// Frames made at run time: each frame is its own texture, so the batch breaks at every change.
void BM_SpriteDrawRunTimeFrames(benchmark::State& state) {
    Engine& engine = TheEngine();
    GLDevice_MakeCurrent(g_Graphics.device.device);
    const std::vector<Placed> instances = MakeInstances(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        Graphics_StartFrame();
        for (const Placed& p : instances) engine.runTime->Draw(p.frame, p.x, p.y, 1, 1, 0, 0xFFFFFF, 1);
        Graphics_EndFrame(false);
        glFinish();
    }
    Counters(state);
}

// Scaled and rotated: the same count through the rotating path of the quad drawer.
void BM_SpriteDrawRotated(benchmark::State& state) {
    Engine& engine = TheEngine();
    GLDevice_MakeCurrent(g_Graphics.device.device);
    const std::vector<Placed> instances = MakeInstances(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        Graphics_StartFrame();
        for (const Placed& p : instances) {
            // The x position doubles as the angle, so the instances are turned by many different
            // amounts.
            engine.sprite->Draw(p.frame, p.x, p.y, 1.5f, 0.75f, p.x, 0xFFFFFF, 1);
        }
        Graphics_EndFrame(false);
        glFinish();
    }
    Counters(state);
}

// A minimal batcher as one would write it by hand: a client array, one upload and draw per 65,536
// vertices, a pass-through shader, one texture holding the four frames side by side.
struct Baseline {
    SDL_Window* window = nullptr;
    SDL_GLContext context = nullptr;
    GLuint program = 0, vao = 0, vbo = 0, texture = 0;
    std::vector<Vertex> vertices;
    // Sets all GL state once. The program, vertex array, buffer and texture stay bound in this
    // private context, so Flush needs only an upload and a draw.
    Baseline() {
        PortWindowDesc desc;
        desc.clientWidth = desc.clientHeight = kSize;
        window = PortWindow_Sdl(PortWindow_Create(desc));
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
        // The scale is 2 / 512. The vertex shader maps x = 0 to -1, 256 to 0 and 512 to 1, and
        // flips y so that 0 is the top edge.
        glUniform2f(glGetUniformLocation(program, "s"), 2.0f / kSize, 2.0f / kSize);
        glGenVertexArrays(1, &vao);
        glBindVertexArray(vao);
        glGenBuffers(1, &vbo);
        glBindBuffer(GL_ARRAY_BUFFER, vbo);
        // An attribute pointer records the buffer bound at the time of the call, so the vertex
        // buffer has to be bound before these three.
        glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(Vertex), nullptr);
        // On a little-endian machine a 0xAARRGGBB colour lies in memory as B, G, R, A. GL_BGRA
        // puts the channels back in order, and it is allowed only with normalized values.
        glVertexAttribPointer(1, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(Vertex), reinterpret_cast<void*>(12));
        glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<void*>(16));
        for (GLuint i = 0; i < 3; ++i) glEnableVertexAttribArray(i);
        glGenTextures(1, &texture);
        glBindTexture(GL_TEXTURE_2D, texture);
        std::vector<uint32_t> pixels(static_cast<size_t>(kSprite * 4 * kSprite), 0xFFFFFFFFu);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kSprite * 4, kSprite, 0, GL_BGRA, GL_UNSIGNED_BYTE, pixels.data());
        // The default minifying filter expects mipmaps. With only level 0 uploaded, the texture
        // would be incomplete and not sample as intended.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        vertices.reserve(65536);
    }
    // Uploads and draws what has gathered, then empties the list but keeps its capacity. Giving
    // the buffer new storage each time lets the driver avoid waiting for earlier draws that still
    // read the old one.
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
    const std::vector<Placed> instances = MakeInstances(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        glClear(GL_COLOR_BUFFER_BIT);
        for (const Placed& p : instances) {
            // 10,922 sprites fill 65,532 vertices, and one more would pass the limit. So 1,000 and
            // 10,000 sprites take a single draw, and 50,000 take four full ones and a fifth with
            // the remaining 6,312.
            if (baseline->vertices.size() + 6 > 65536) baseline->Flush();
            const size_t at = baseline->vertices.size();
            baseline->vertices.resize(at + 6);
            // Taken after the resize, since a vector that grows may move its data.
            Vertex* v = baseline->vertices.data() + at;
            // The position is the sprite's centre, as with the engine sprites' origin of 8: x =
            // 100 covers 92 to 108.
            const float x1 = p.x - kSprite / 2, y1 = p.y - kSprite / 2, x2 = x1 + kSprite, y2 = y1 + kSprite;
            // Frames above 3 give coordinates past 1, which the default repeat wrapping folds
            // back: frame 5 starts at 1.25 and samples the same texels as 0.25.
            const float u1 = p.frame * 0.25f, u2 = u1 + 0.25f;
            // Two triangles that share the diagonal from top left to bottom right.
            v[0] = {x1, y1, 0, 0xFFFFFFFFu, u1, 0};
            v[1] = {x2, y1, 0, 0xFFFFFFFFu, u2, 0};
            v[2] = {x2, y2, 0, 0xFFFFFFFFu, u2, 1};
            v[3] = {x2, y2, 0, 0xFFFFFFFFu, u2, 1};
            v[4] = {x1, y2, 0, 0xFFFFFFFFu, u1, 1};
            v[5] = {x1, y1, 0, 0xFFFFFFFFu, u1, 0};
        }
        // Draws the remainder; without it those sprites would slip into the next iteration.
        baseline->Flush();
        glFinish();
    }
    Counters(state);
}

}  // namespace

// Real time makes the rate counters divide by wall time. Processor time of the main thread would
// miss work done in the driver's threads.
BENCHMARK(BM_SpriteDraw)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_SpriteDrawRunTimeFrames)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_SpriteDrawRotated)->Arg(10000)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_HandWrittenBatch)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMicrosecond)->UseRealTime();
