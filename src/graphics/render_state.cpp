// The render-state and sampler-state cache and the engine-level state setters.
#include "graphics/render_state.h"

#include <cstring>

#include "data/buffer.h"
#include "graphics/batch.h"
#include "graphics/device_state.h"
#include "graphics/graphics_state.h"
#include "graphics/matrices.h"
#include "graphics/slots.h"
#include "port/gl_codes.h"

namespace {

// Caches render and sampler states so that setters cost no device call until a flush. Each state
// has a wanted and an applied value, and a dirty bit marks those to send. The engine-level setters
// write through RenderState_Set and SamplerState_Set, several also recording the request in
// renderFlags; RenderState_Flush then translates the dirty values into device codes and marks them
// applied. Save and restore work on the wanted values alone.
constexpr int kSamplerCount = kSamplerStageCount * kSamplerStatesPerStage;

// The cache holds int32_t only, so float states travel as their raw bits: 1.0f is stored as
// 0x3F800000, not as 1. The memcpy avoids reading a float through an integer pointer.
int32_t FloatBits(float value) {
    int32_t bits;
    memcpy(&bits, &value, 4);
    return bits;
}

// Indexed by state id and copied as a block, so the order matters and the unused ids need their
// placeholders. Values are in the engine's numbering, which Graphics_SetDeviceRenderState
// translates.
const int32_t kRenderDefaults[kRenderStateCount] = {
    0,  // 0 unused
    0, 3, 2, 1, 0, 5, 6, 0, 4, 0, 5, 1, 0,
    0,  // 14 unused
    0, 1, FloatBits(0.0f), FloatBits(1.0f),
    0,  // 19 unused
    0, 0,
    0,  // 22 unused
    3, 15, 0, 1, 1, 1, 8, 0, -1, -1};

// Must run after each change to either mask. Render bit 3 and sampler bit 3 land on the same bit
// here, so the result only tells whether something is pending, not what.
void RefreshCombined() { g_Graphics.renderStates.combined = g_Graphics.renderStates.renderDirty | g_Graphics.renderStates.samplerDirty; }

// 1 to 7 pass unchanged; 8, 0 and anything else become "always".
uint32_t CompareOrAlways(int32_t v) { return v >= 1 && v <= 7 ? static_cast<uint32_t>(v) : gl_cmp::kAlways; }
uint32_t StencilOpOrKeep(int32_t v) { return v >= 2 && v <= 8 ? static_cast<uint32_t>(v) : gl_stencilop::kKeep; }
// 3 and every value not listed mean linear; Graphics_SetFogDeviceColour relies on this by passing
// 3.
uint32_t FogMode(int32_t v) {
    return v == 0 ? gl_fog::kNone : v == 1 ? gl_fog::kExp : v == 2 ? gl_fog::kExp2 : gl_fog::kLinear;
}

}  // namespace

// Sends one state straight to the device without touching the cache, so a direct call leaves the
// wanted and applied values as they were. Out-of-range enumerations are replaced by a fallback
// rather than refused.
void Graphics_SetDeviceRenderState(int id, int32_t value) {
    GLDevice* device = g_Graphics.device.device;
    if (!device || id < 0 || id >= kRenderStateCount) return;
    auto u = static_cast<uint32_t>(value);
    uint32_t state = 0;
    switch (id) {
        case rs_id::kZEnable: state = gl_rs::kZEnable; break;
        case rs_id::kFillMode:
            state = gl_rs::kFillMode;
            u = value == 1 ? gl_fill::kPoint : value == 2 ? gl_fill::kWireframe : gl_fill::kSolid;
            break;
        case rs_id::kShadeMode:
            state = gl_rs::kShadeMode;
            u = value == 1 ? gl_shade::kFlat : gl_shade::kGouraud;
            break;
        case rs_id::kZWriteEnable: state = gl_rs::kZWriteEnable; break;
        case rs_id::kAlphaTestEnable: state = gl_rs::kAlphaTestEnable; break;
        case rs_id::kSrcBlend:
        case rs_id::kDestBlend:
            state = id == rs_id::kSrcBlend ? gl_rs::kSrcBlend : gl_rs::kDestBlend;
            // Values outside 2 to 17 go out as the zero factor. Graphics_SetBlendMode(3) depends
            // on it: its source factor 1 arrives here and becomes kZero.
            u = value >= 2 && value <= 17 ? u : gl_blend::kZero;
            break;
        case rs_id::kCullMode:
            state = gl_rs::kCullMode;
            u = value == 1 ? gl_cull::kCW : value == 2 ? gl_cull::kCCW : gl_cull::kNone;
            break;
        case rs_id::kZFunc: state = gl_rs::kZFunc; u = CompareOrAlways(value); break;
        case rs_id::kAlphaRef: state = gl_rs::kAlphaRef; break;
        case rs_id::kAlphaFunc: state = gl_rs::kAlphaFunc; u = CompareOrAlways(value); break;
        case rs_id::kAlphaBlendEnable: state = gl_rs::kAlphaBlendEnable; break;
        case rs_id::kFogEnable: state = gl_rs::kFogEnable; break;
        case rs_id::kFogColour: state = gl_rs::kFogColor; break;
        case rs_id::kFogTableMode: state = gl_rs::kFogTableMode; u = FogMode(value); break;
        // The fog start and end are already float bits from FloatBits and must pass through
        // without conversion.
        case rs_id::kFogStart: state = gl_rs::kFogStart; break;
        case rs_id::kFogEnd: state = gl_rs::kFogEnd; break;
        case rs_id::kRangeFogEnable: state = gl_rs::kRangeFogEnable; break;
        case rs_id::kLighting: state = gl_rs::kLighting; break;
        case rs_id::kFogVertexMode: state = gl_rs::kFogVertexMode; u = FogMode(value); break;
        // Only the four channel bits are kept; 15 writes all of them.
        case rs_id::kColourWriteEnable: state = gl_rs::kColorWriteEnable; u &= 0xF; break;
        case rs_id::kStencilEnable: state = gl_rs::kStencilEnable; break;
        case rs_id::kStencilFail: state = gl_rs::kStencilFail; u = StencilOpOrKeep(value); break;
        case rs_id::kStencilZFail: state = gl_rs::kStencilZFail; u = StencilOpOrKeep(value); break;
        case rs_id::kStencilPass: state = gl_rs::kStencilPass; u = StencilOpOrKeep(value); break;
        case rs_id::kStencilFunc: state = gl_rs::kStencilFunc; u = CompareOrAlways(value); break;
        case rs_id::kStencilRef: state = gl_rs::kStencilRef; break;
        case rs_id::kStencilMask: state = gl_rs::kStencilMask; break;
        case rs_id::kStencilWriteMask: state = gl_rs::kStencilWriteMask; break;
        default: return;  // 0, 14, 19, 22: kept, never applied
    }
    GLDevice_SetRenderState(device, state, u);
}

// For both filters and both address modes, 0 picks the first choice (linear, wrap) and any other
// value the second (point, clamp). Other state numbers are ignored.
void Graphics_SetDeviceSamplerState(int stage, int state, int32_t value) {
    GLDevice* device = g_Graphics.device.device;
    if (!device || stage < 0 || stage >= kSamplerStageCount) return;
    switch (state) {
        case ss_id::kMagFilter:
        case ss_id::kMinFilter:
            GLDevice_SetSamplerState(device, static_cast<uint32_t>(stage),
                                     state == ss_id::kMagFilter ? gl_samp::kMagFilter : gl_samp::kMinFilter,
                                     value == 0 ? gl_filter::kLinear : gl_filter::kPoint);
            break;
        case ss_id::kAddressU:
        case ss_id::kAddressV:
            GLDevice_SetSamplerState(device, static_cast<uint32_t>(stage),
                                     state == ss_id::kAddressU ? gl_samp::kAddressU : gl_samp::kAddressV,
                                     value == 0 ? gl_address::kWrap : gl_address::kClamp);
            break;
        default: break;
    }
}

// Wanted and applied values start out equal, yet every dirty bit is set, so a flush straight after
// this sends the full set to the device.
void RenderState_InitDefaults() {
    for (int s = 0; s < kSamplerStageCount; ++s) {
        g_Graphics.renderFlags.interpolation[s] = 1;
        g_Graphics.renderFlags.repeat[s] = 0;
    }
    g_Graphics.renderFlags.perspective = 1;
    g_Graphics.renderFlags.hidden = 1;
    g_Graphics.renderFlags.fogEnable = 0;
    g_Graphics.renderFlags.fogColour = 0;
    g_Graphics.renderFlags.fogStart = 0.0f;
    g_Graphics.renderFlags.fogEnd = 1.0f;
    RenderStateCache& c = g_Graphics.renderStates;
    memcpy(c.appliedRender, kRenderDefaults, sizeof(kRenderDefaults));
    memcpy(c.wantedRender, kRenderDefaults, sizeof(kRenderDefaults));
    // State ids reach 32, so the mask needs more than 32 bits and has to be built from 1ull.
    c.renderDirty = (1ull << kRenderStateCount) - 1;
    memset(c.appliedSampler, 0, sizeof(c.appliedSampler));
    memset(c.wantedSampler, 0, sizeof(c.wantedSampler));
    // The sampler values were just rewritten without reaching the device: every one must be applied.
    c.samplerDirty = (1ull << kSamplerCount) - 1;
    RefreshCombined();
}

void RenderState_Set(int id, int32_t value) {
    if (id < 0 || id >= kRenderStateCount) return;
    RenderStateCache& c = g_Graphics.renderStates;
    if (c.wantedRender[id] == value) return;
    uint64_t bit = 1ull << id;
    // The comparison is with the applied value, not the previous wanted one. If the device has 2,
    // setting 3 marks the state dirty and setting 2 again clears the mark, so that round trip
    // costs no device call.
    if (c.appliedRender[id] != value) c.renderDirty |= bit;
    else c.renderDirty &= ~bit;
    c.wantedRender[id] = value;
    RefreshCombined();
}

void SamplerState_Set(int stage, int state, int32_t value) {
    if (stage < 0 || stage >= kSamplerStageCount || state < 0 || state >= kSamplerStatesPerStage) return;
    RenderStateCache& c = g_Graphics.renderStates;
    // Stages lie one after another: with four states per stage, stage 2 state 1 is index 9. The
    // same index is the bit number in samplerDirty, so the total has to stay below 64.
    int index = stage * kSamplerStatesPerStage + state;
    if (c.wantedSampler[index] == value) return;
    uint64_t bit = 1ull << index;
    if (c.appliedSampler[index] != value) c.samplerDirty |= bit;
    else c.samplerDirty &= ~bit;
    c.wantedSampler[index] = value;
    RefreshCombined();
}

// Answers the value last asked for, which the device may not have yet; an id out of range gives 0.
int32_t RenderState_Get(int id) {
    return id >= 0 && id < kRenderStateCount ? g_Graphics.renderStates.wantedRender[id] : 0;
}

int32_t SamplerState_Get(int stage, int state) {
    if (stage < 0 || stage >= kSamplerStageCount || state < 0 || state >= kSamplerStatesPerStage) return 0;
    return g_Graphics.renderStates.wantedSampler[stage * kSamplerStatesPerStage + state];
}

// There is a single save slot, so a second save overwrites the first and pairs cannot nest. The
// renderFlags copies are not part of it.
void RenderState_Save() {
    memcpy(g_Graphics.renderStates.savedRender, g_Graphics.renderStates.wantedRender, sizeof(g_Graphics.renderStates.savedRender));
    memcpy(g_Graphics.renderStates.savedSampler, g_Graphics.renderStates.wantedSampler, sizeof(g_Graphics.renderStates.savedSampler));
}

// Going through the setters keeps the dirty bits right: only states that differ from the device
// are marked, and nothing reaches it before the next flush.
void RenderState_Restore() {
    for (int id = 0; id < kRenderStateCount; ++id) {
        if (g_Graphics.renderStates.savedRender[id] != g_Graphics.renderStates.wantedRender[id]) {
            RenderState_Set(id, g_Graphics.renderStates.savedRender[id]);
        }
    }
    for (int s = 0; s < kSamplerStageCount; ++s) {
        for (int t = 0; t < kSamplerStatesPerStage; ++t) {
            SamplerState_Set(s, t, g_Graphics.renderStates.savedSampler[s * kSamplerStatesPerStage + t]);
        }
    }
}

// Applied values are brought up to date together with each send, since the setters later judge by
// them whether a state is dirty.
void RenderState_Flush() {
    RenderStateCache& c = g_Graphics.renderStates;
    if (c.renderDirty) {
        for (int id = 0; id < kRenderStateCount; ++id) {
            if (c.renderDirty & (1ull << id)) {
                Graphics_SetDeviceRenderState(id, c.wantedRender[id]);
                c.appliedRender[id] = c.wantedRender[id];
            }
        }
        c.renderDirty = 0;
    }
    if (c.samplerDirty) {
        for (int index = 0; index < kSamplerCount; ++index) {
            if (c.samplerDirty & (1ull << index)) {
                // Undoes the index made in SamplerState_Set: 9 gives stage 2, state 1. The 4 here
                // has to equal kSamplerStatesPerStage.
                Graphics_SetDeviceSamplerState(index / 4, index % 4, c.wantedSampler[index]);
                c.appliedSampler[index] = c.wantedSampler[index];
            }
        }
        c.samplerDirty = 0;
    }
    c.combined = 0;
}

// Resends everything, even states whose applied value already matches, for when the device no
// longer holds what the cache believes. It flushes at once instead of waiting for the next draw.
void RenderState_InvalidateAll() {
    g_Graphics.renderStates.renderDirty = (1ull << kRenderStateCount) - 1;
    g_Graphics.renderStates.samplerDirty = (1ull << kSamplerCount) - 1;
    RenderState_Flush();
}

// Writes the wanted values of ids 1 to 32 as 128 bytes, lowest byte first whatever the host's
// order: 15 becomes 0F 00 00 00. Id 0 is left out. The answer is 32 even when the buffer is null
// and nothing is written.
int RenderState_WriteToBuffer(IBuffer* buffer) {
    uint8_t out[128];
    for (int id = 1; id <= 32; ++id) {
        auto v = static_cast<uint32_t>(g_Graphics.renderStates.wantedRender[id]);
        uint8_t* p = out + (id - 1) * 4;
        p[0] = static_cast<uint8_t>(v);
        p[1] = static_cast<uint8_t>(v >> 8);
        p[2] = static_cast<uint8_t>(v >> 16);
        p[3] = static_cast<uint8_t>(v >> 24);
    }
    if (buffer) buffer->WriteBytes(out, 4, 32);
    return 32;
}

// Modes other than 1, 2 and 3 fall back to the pair 5, 6. Modes 1 and 2 change only the
// destination and keep source 5.
void Graphics_SetBlendMode(int32_t mode) {
    int32_t source = 5, destination = 6;
    if (mode == 1) destination = 2;
    else if (mode == 2) destination = 4;
    else if (mode == 3) source = 1, destination = 4;
    RenderState_Set(rs_id::kSrcBlend, source);
    RenderState_Set(rs_id::kDestBlend, destination);
}

void Graphics_SetBlendModeExt(int32_t source, int32_t destination) {
    RenderState_Set(rs_id::kSrcBlend, source);
    RenderState_Set(rs_id::kDestBlend, destination);
}

void Graphics_SetColourWriteEnable(bool red, bool green, bool blue, bool alpha) {
    // One bit per channel: red and blue alone give 1 + 4 = 5.
    RenderState_Set(rs_id::kColourWriteEnable, (red ? 1 : 0) + (green ? 2 : 0) + (blue ? 4 : 0) + (alpha ? 8 : 0));
}

void Graphics_SetAlphaTest(int32_t flag) {
    // Only the low byte of the flag counts, here and in the setters below, so 256 means off.
    // Without a device the request is dropped, not cached.
    if (g_Graphics.device.device) RenderState_Set(rs_id::kAlphaTestEnable, flag & 0xFF);
}

bool Graphics_GetAlphaTest() { return RenderState_Get(rs_id::kAlphaTestEnable) != 0; }
void Graphics_SetAlphaTestRef(int32_t value) { RenderState_Set(rs_id::kAlphaRef, value); }
int32_t Graphics_GetAlphaTestRef() { return RenderState_Get(rs_id::kAlphaRef); }
void Graphics_SetCulling(int32_t flag) { RenderState_Set(rs_id::kCullMode, (flag & 0xFF) ? 2 : 0); }

void Graphics_SetZTest(int32_t flag) {
    // The request is remembered even outside 3D mode, where the z test itself is held at 0.
    g_Graphics.renderFlags.hidden = static_cast<uint8_t>(flag & 0xFF);
    RenderState_Set(rs_id::kZEnable, g_Graphics.view3D.mode3D && (flag & 0xFF) ? 1 : 0);
}

void Graphics_SetZWrite(int32_t flag) { RenderState_Set(rs_id::kZWriteEnable, flag & 0xFF); }
void Graphics_SetLighting(int32_t flag) { RenderState_Set(rs_id::kLighting, flag & 0xFF); }
void Graphics_SetShading(int32_t flag) { RenderState_Set(rs_id::kShadeMode, (flag & 0xFF) ? 2 : 1); }
void Graphics_SetPerspective(int32_t flag) { g_Graphics.renderFlags.perspective = static_cast<uint8_t>(flag & 0xFF); }

// Table fog wins when the device offers both kinds; 0 means it has neither.
int Graphics_GetFogMode() {
    if (g_Graphics.device.caps.fogTable) return 1;
    if (g_Graphics.device.caps.fogVertex) return 2;
    return 0;
}

void Graphics_SetFog(int32_t enable, uint32_t colour, int32_t start, int32_t end) {
    // Engine colours carry red in the low byte; the device word has it in bits 16..23.
    uint32_t argb = 0xFF000000u | ((colour & 0xFF) << 16) | (colour & 0xFF00) | ((colour >> 16) & 0xFF);
    // An engine colour of 0x332211 has red 0x11 and goes on as 0xFF112233.
    Graphics_SetFogDeviceColour(enable, argb, start, end);
}

void Graphics_SetFogDeviceColour(int32_t enable, uint32_t argb, int32_t start, int32_t end) {
    g_Graphics.renderFlags.fogEnable = static_cast<uint8_t>(enable != 0);
    g_Graphics.renderFlags.fogColour = argb;
    // The distances are cut to 16 signed bits before conversion, so 40000 becomes -25536. Colour
    // and range are stored before the early returns, so they are kept even when fog is switched
    // off.
    g_Graphics.renderFlags.fogStart = static_cast<float>(static_cast<int16_t>(start));
    g_Graphics.renderFlags.fogEnd = static_cast<float>(static_cast<int16_t>(end));
    if (!enable) {
        RenderState_Set(rs_id::kFogEnable, 0);
        return;
    }
    int kind = Graphics_GetFogMode();
    if (kind == 0) {
        // The flag is cleared again so that renderFlags does not report fog the device cannot
        // draw.
        g_Graphics.renderFlags.fogEnable = 0;
        RenderState_Set(rs_id::kFogEnable, 0);
        return;
    }
    RenderState_Set(rs_id::kFogEnable, 1);
    // Both branches choose linear fog, but range-based distance is switched on only for vertex
    // fog.
    if (kind == 1) {
        RenderState_Set(rs_id::kFogTableMode, 3);
    } else {
        RenderState_Set(rs_id::kFogVertexMode, 3);
        RenderState_Set(rs_id::kRangeFogEnable, 1);
    }
    RenderState_Set(rs_id::kFogColour, static_cast<int32_t>(g_Graphics.renderFlags.fogColour));
    Graphics_ApplyFogRange();
}

// Works from the distances kept in renderFlags and leaves them unscaled, so it can be run again
// after the projection changes.
void Graphics_ApplyFogRange() {
    float start = g_Graphics.renderFlags.fogStart, end = g_Graphics.renderFlags.fogEnd;
    if (g_Graphics.projection.orthographic) {
        // An orthographic projection needs the distances as fractions of the depth range: with
        // near 100 and far 1100, a start of 350 becomes 250 / 1000 = 0.25. Near and far must
        // differ.
        double range = static_cast<double>(g_Graphics.projection.farZ) - static_cast<double>(g_Graphics.projection.nearZ);
        start = static_cast<float>((static_cast<double>(start) - g_Graphics.projection.nearZ) / range);
        end = static_cast<float>((static_cast<double>(end) - g_Graphics.projection.nearZ) / range);
    }
    RenderState_Set(rs_id::kFogStart, FloatBits(start));
    RenderState_Set(rs_id::kFogEnd, FloatBits(end));
}

void Graphics_SetInterpolation(int32_t flag) {
    for (int s = 0; s < kSamplerStageCount; ++s) Graphics_SetInterpolationExt(s, flag);
}

void Graphics_SetInterpolationExt(int stage, int32_t flag) {
    if (stage < 0 || stage >= kSamplerStageCount) return;
    uint8_t on = static_cast<uint8_t>(flag & 0xFF);
    g_Graphics.renderFlags.interpolation[stage] = on;
    // The cached value is the reverse of the flag: on stores 0, which is sent as linear, and off
    // stores 1, sent as point. Both filters change together.
    SamplerState_Set(stage, ss_id::kMagFilter, on ? 0 : 1);
    SamplerState_Set(stage, ss_id::kMinFilter, on ? 0 : 1);
}

void Graphics_SetRepeat(int32_t flag) {
    for (int s = 0; s < kSamplerStageCount; ++s) Graphics_SetRepeatExt(s, flag);
}

void Graphics_SetRepeatExt(int stage, int32_t flag) {
    if (stage < 0 || stage >= kSamplerStageCount) return;
    uint8_t on = static_cast<uint8_t>(flag & 0xFF);
    g_Graphics.renderFlags.repeat[stage] = on;
    // Reversed in the same way: repeat on stores 0 for wrap, off stores 1 for clamp.
    SamplerState_Set(stage, ss_id::kAddressU, on ? 0 : 1);
    SamplerState_Set(stage, ss_id::kAddressV, on ? 0 : 1);
}

// Stage 0 answers for all stages, so a setting made for another stage through the Ext call does
// not show here.
bool Graphics_GetInterpolation() { return g_Graphics.renderFlags.interpolation[0] != 0; }
bool Graphics_GetRepeat() { return g_Graphics.renderFlags.repeat[0] != 0; }

void Graphics_SetTextureBlending(int32_t flag) {
    // The blending setting goes directly to the device, outside the cache, so vertices already
    // queued must be drawn first or they would take on the new setting.
    Graphics_FlushBatch();
    if (g_Graphics.device.device) GLDevice_SetStageModulate(g_Graphics.device.device, (flag & 0xFF) != 0);
}
