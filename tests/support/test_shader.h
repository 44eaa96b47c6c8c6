// A game shader for tests that draw under one: position through the built-in matrices, the base texture
// on stage 0 times the vertex colour, so it draws the pixels the fixed pipeline would.
#pragma once
#include <gtest/gtest.h>

#include "graphics/shader.h"
#include "support/shader_texts.h"

namespace cltest {

// Compiles the pass-through pair on the open device and applies it.
inline void ApplyPassThroughShader() {
    static const char* const kFragment = R"(
sampler2D cl_BaseTexture : register(s0);
float4 main(float4 col : COLOR0, float2 uv : TEXCOORD0) : COLOR0 { return tex2D(cl_BaseTexture, uv) * col; }
)";
    // Kind 2, the data file's kind for this language: kind 1 takes its matrices transposed, which would
    // put every vertex off the target.
    CShader* shader = Shader_Add("pass_through", 2, kTexturedVertexShader, kFragment);
    ASSERT_TRUE(Shader_Compile(shader)) << shader->errorText;
    Shader_SetRequested(shader);
    Shader_Apply();
    ASSERT_TRUE(Shader_IsApplied());
}

// Back to the fixed pipeline (the shader stays in the table until the device goes).
inline void RemoveShader() {
    Shader_SetRequested(nullptr);
    Shader_Apply();
}

}  // namespace cltest
