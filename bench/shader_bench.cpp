// Time to compile one shader pair as loading does: HLSL to GLSL for both stages alone, and the whole
// compile with the driver's link on a real device.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>

#include "graphics/device_state.h"
#include "graphics/graphics_state.h"
#include "graphics/shader.h"
#include "port/shader_compile.h"
#include "port/window.h"
#include "../tests/support/shader_texts.h"

namespace {

const char* kVertex = cltest::kTexturedVertexShader;

const char* kFragment = R"(
uniform float4 u_tint;
sampler2D cl_BaseTexture : register(s0);
float4 main(float4 col : COLOR0, float2 uv : TEXCOORD0) : COLOR0 {
    return tex2D(cl_BaseTexture, uv) * col * u_tint;
}
)";

// Each pass builds new stage objects, so their set-up is part of the time. A vertex stage that
// fails stops the pair before the fragment stage is tried.
void BM_TranslatePair(benchmark::State& state) {
    for (auto _ : state) {
        ShaderStageCompile vertex, fragment;
        bool ok = ShaderCompile_Stage(kVertex, strlen(kVertex), false, vertex) &&
                  ShaderCompile_Stage(kFragment, strlen(kFragment), true, fragment);
        if (!ok) state.SkipWithError("the pair does not compile");
        // Using both results keeps the compiler from dropping the work that made them.
        benchmark::DoNotOptimize(vertex.glsl.data());
        benchmark::DoNotOptimize(fragment.glsl.data());
    }
}
BENCHMARK(BM_TranslatePair)->Unit(benchmark::kMillisecond);

// The window and device are opened once, before the timed loop, so each iteration times only
// adding and compiling the pair.
void BM_CompilePairOnDevice(benchmark::State& state) {
    PortWindowDesc desc;
    desc.clientWidth = desc.clientHeight = 64;
    PortWindow* window = PortWindow_Create(desc);
    if (!window || !Graphics_Init(window, 64, 64, 0)) abort();
    for (auto _ : state) {
        CShader* shader = Shader_Add("bench", 2, kVertex, kFragment);
        if (!Shader_Compile(shader)) state.SkipWithError("the pair does not compile");
        // Freeing happens with the clock stopped. Without it every iteration would leave one more
        // shader behind, and later ones would run with a growing number of them.
        state.PauseTiming();
        Shader_FreeAll();
        state.ResumeTiming();
    }
    Graphics_Shutdown();
    PortWindow_Destroy(window);
}
BENCHMARK(BM_CompilePairOnDevice)->Unit(benchmark::kMillisecond);

}  // namespace
