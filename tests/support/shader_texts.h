// Vertex shader texts in the game's shader language that tests and benches draw through: the position
// taken through the built-in matrices (world-view-projection, slot 4), the rest passed on unchanged.
#pragma once

namespace cltest {

// Position and colour.
inline constexpr const char* kColourVertexShader = R"(
struct VS_OUT { float4 pos : POSITION; float4 col : COLOR0; };
uniform float4x4 cl_Matrices[5];
VS_OUT main(float4 pos : POSITION, float4 col : COLOR0) {
    VS_OUT o;
    o.pos = mul(cl_Matrices[4], float4(pos.xyz, 1.0));
    o.col = col;
    return o;
}
)";

// Position, colour and texture coordinate.
inline constexpr const char* kTexturedVertexShader = R"(
struct VS_IN { float4 pos : POSITION; float4 col : COLOR0; float2 uv : TEXCOORD0; };
struct VS_OUT { float4 pos : POSITION; float4 col : COLOR0; float2 uv : TEXCOORD0; };
uniform float4x4 cl_Matrices[5];
VS_OUT main(VS_IN i) {
    VS_OUT o;
    o.pos = mul(cl_Matrices[4], float4(i.pos.xyz, 1.0));
    o.col = i.col;
    o.uv = i.uv;
    return o;
}
)";

}  // namespace cltest
