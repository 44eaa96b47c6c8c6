// The render-state and sampler-state cache: engine states by engine id, applied to the device at the
// next batch flush, each changed state once; and the engine-level setters built on it.
#pragma once
#include <cstdint>

constexpr int kRenderStateCount = 33;
constexpr int kSamplerStageCount = 8;
constexpr int kSamplerStatesPerStage = 4;

// Engine render-state ids.
namespace rs_id {
constexpr int kZEnable = 1, kFillMode = 2, kShadeMode = 3, kZWriteEnable = 4, kAlphaTestEnable = 5, kSrcBlend = 6,
              kDestBlend = 7, kCullMode = 8, kZFunc = 9, kAlphaRef = 10, kAlphaFunc = 11, kAlphaBlendEnable = 12,
              kFogEnable = 13, kFogColour = 15, kFogTableMode = 16, kFogStart = 17, kFogEnd = 18,
              kRangeFogEnable = 20, kLighting = 21, kFogVertexMode = 23, kColourWriteEnable = 24,
              kStencilEnable = 25, kStencilFail = 26, kStencilZFail = 27, kStencilPass = 28, kStencilFunc = 29,
              kStencilRef = 30, kStencilMask = 31, kStencilWriteMask = 32;
}
// Engine sampler-state ids (per stage).
namespace ss_id {
constexpr int kMagFilter = 0, kMinFilter = 1, kAddressU = 2, kAddressV = 3;
}

struct RenderStateCache {
    uint64_t renderDirty = 0;
    int32_t appliedRender[kRenderStateCount] = {};
    int32_t wantedRender[kRenderStateCount] = {};
    uint64_t samplerDirty = 0;
    int32_t appliedSampler[kSamplerStageCount * kSamplerStatesPerStage] = {};
    int32_t wantedSampler[kSamplerStageCount * kSamplerStatesPerStage] = {};
    uint64_t combined = 0;
    int32_t savedRender[kRenderStateCount] = {};
    int32_t savedSampler[kSamplerStageCount * kSamplerStatesPerStage] = {};
};

// Engine-level flags kept beside the cache.
struct RenderStateFlags {
    uint8_t interpolation[kSamplerStageCount];
    uint8_t repeat[kSamplerStageCount];
    uint8_t perspective;
    uint8_t hidden;
    uint8_t fogEnable;
    uint32_t fogColour;  // ARGB
    float fogStart;
    float fogEnd;
};

void RenderState_InitDefaults();
void RenderState_Set(int id, int32_t value);
void SamplerState_Set(int stage, int state, int32_t value);
int32_t RenderState_Get(int id);
int32_t SamplerState_Get(int stage, int state);
void RenderState_Save();
void RenderState_Restore();
void RenderState_Flush();
void RenderState_InvalidateAll();
// Writes the wanted values of ids 1..32 as 32 little-endian four-byte values (128 bytes) at the
// buffer's position, for the debugger's graphics view; answers 32.
class IBuffer;
int RenderState_WriteToBuffer(IBuffer* buffer);

void Graphics_SetDeviceRenderState(int id, int32_t value);
void Graphics_SetDeviceSamplerState(int stage, int state, int32_t value);

// Engine-level setters.
void Graphics_SetBlendMode(int32_t mode);
void Graphics_SetBlendModeExt(int32_t source, int32_t destination);
void Graphics_SetColourWriteEnable(bool red, bool green, bool blue, bool alpha);
void Graphics_SetAlphaTest(int32_t flag);
bool Graphics_GetAlphaTest();
void Graphics_SetAlphaTestRef(int32_t value);
int32_t Graphics_GetAlphaTestRef();
void Graphics_SetCulling(int32_t flag);
void Graphics_SetZTest(int32_t flag);
void Graphics_SetZWrite(int32_t flag);
void Graphics_SetLighting(int32_t flag);
void Graphics_SetShading(int32_t flag);
void Graphics_SetPerspective(int32_t flag);
// start and end are taken as signed 16-bit values.
void Graphics_SetFog(int32_t enable, uint32_t colour, int32_t start, int32_t end);
// The same with the colour already as a device (ARGB) word; the device reset puts fog back with it.
void Graphics_SetFogDeviceColour(int32_t enable, uint32_t argb, int32_t start, int32_t end);
void Graphics_ApplyFogRange();
int Graphics_GetFogMode();
void Graphics_SetInterpolation(int32_t flag);
void Graphics_SetInterpolationExt(int stage, int32_t flag);
void Graphics_SetRepeat(int32_t flag);
void Graphics_SetRepeatExt(int stage, int32_t flag);
bool Graphics_GetInterpolation();
bool Graphics_GetRepeat();
void Graphics_SetTextureBlending(int32_t flag);
