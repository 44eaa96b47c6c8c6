// Particles per frame: a system kept at N live particles (a stream replacing those that die), updated
// once and drawn once per frame as shape quads through the batch. Update alone is measured too.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "assets/assets_state.h"
#include "assets/particle.h"
#include "graphics/device_state.h"
#include "graphics/frame.h"
#include "graphics/graphics_state.h"
#include "graphics/texture_device.h"
#include "gl_baseline.h"
#include "port/window.h"

namespace {

constexpr int kSize = 512;
// Also the number of warm-up steps in MakeSystem, so the two stay in step if this changes.
constexpr int32_t kLife = 60;

struct Engine {
    PortWindow* window = nullptr;
    Engine() {
        PortWindowDesc desc;
        desc.clientWidth = desc.clientHeight = kSize;
        window = PortWindow_Create(desc);
        if (!window || !Graphics_Init(window, kSize, kSize, 0)) abort();
        // Four bytes for each of 2 x 2 pixels, every channel at 255. All the shape slots below
        // share this one texture, so no shape costs more to sample than another.
        static const uint8_t white[16] = {255, 255, 255, 255, 255, 255, 255, 255,
                                          255, 255, 255, 255, 255, 255, 255, 255};
        STextureLoadInfo info;
        GRTexture* texture = GRTexture_CreateFromPixels(white, 2, 2, &info, tex_format::kA8R8G8B8);
        if (!texture) abort();
        for (GRTexture*& t : g_Assets.particles.shapeTextures) t = texture;
    }
};

Engine& TheEngine() {
    // Built on the first call and never deleted, so the window and the graphics state outlive
    // every run that draws.
    static Engine* engine = new Engine;
    return *engine;
}

// A system of about n particles living kLife steps: the stream makes n / kLife every step.
int32_t MakeSystem(int64_t n) {
    // The library may call a benchmark function several times, and nothing else here releases the
    // system an earlier call made.
    Particles_Reset();
    const int32_t type = ParticleType_Create();
    // Equal bounds give every particle the same life, which keeps the live count level once births
    // and deaths balance.
    ParticleType_SetLife(type, kLife, kLife);
    ParticleType_SetSpeed(type, 0.5f, 2, 0, 0.2f);
    ParticleType_SetDirection(type, 0, 360, 1, 0);
    ParticleType_SetColour2(type, 0xFFFFFF, 0x0000FF);
    ParticleType_SetAlpha2(type, 1, 0);
    ParticleType_SetSize(type, 0.1f, 0.3f, 0, 0.05f);
    const int32_t system = ParticleSystem_Create();
    const int32_t emitter = ParticleEmitter_Create(system);
    ParticleEmitter_SetRegion(system, emitter, 0, kSize, 0, kSize, kEmitterEllipse, kDistrGaussian);
    // The division drops the remainder: 1000 / 60 makes 16 a step, about 960 live, and an n below
    // 60 would make none.
    ParticleEmitter_SetStream(system, emitter, type, static_cast<int32_t>(n / kLife));
    // One whole life of updates fills the system before timing starts.
    for (int32_t i = 0; i < kLife; ++i) ParticleSystem_Update(system);
    return system;
}

void Counters(benchmark::State& state, int32_t system) {
    // The count is read once, after the loop, and stands for every iteration because the
    // population is steady.
    state.SetItemsProcessed(state.iterations() * ParticleSystem_ParticleCount(system));
    state.counters["live"] = ParticleSystem_ParticleCount(system);
}

void BM_ParticleUpdate(benchmark::State& state) {
    const int32_t system = MakeSystem(state.range(0));
    for (auto _ : state) ParticleSystem_Update(system);
    Counters(state, system);
}

void BM_ParticleUpdateAndDraw(benchmark::State& state) {
    TheEngine();
    GLDevice_MakeCurrent(g_Graphics.device.device);
    const int32_t system = MakeSystem(state.range(0));
    for (auto _ : state) {
        Graphics_StartFrame();
        ParticleSystem_Update(system);
        ParticleSystem_Draw(system);
        Graphics_EndFrame(false);
        // Waits for the GL commands to complete, so the time covers the drawing and not just its
        // queueing.
        glFinish();
    }
    Counters(state, system);
}

}  // namespace

BENCHMARK(BM_ParticleUpdate)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);
// Wall-clock time, since processor time would miss what is spent blocked in glFinish.
BENCHMARK(BM_ParticleUpdateAndDraw)->Arg(10000)->Unit(benchmark::kMicrosecond)->UseRealTime();
