// Clears, pixel transfers and lights.
#include "graphics/device_ops.h"

#include <algorithm>
#include <cstring>

#include "graphics/batch.h"
#include "graphics/device_state.h"
#include "graphics/graphics_state.h"
#include "graphics/image_limits.h"
#include "graphics/matrices.h"
#include "graphics/overlay.h"
#include "graphics/render_state.h"
#include "graphics/shader.h"
#include "platform/memory.h"

namespace {

// Carries out clears, pixel reads and writes, surface copies and light settings on the device.
// Functions that touch pixels flush the batch first, so drawing already queued lands before them.
// Rectangles are clipped to the surfaces, and an empty result makes the call fail. Callers'
// colours have red in the low byte and packed device colours have it in the third, so this swap is
// used in both directions: 0xFF0000FF becomes 0xFFFF0000 and back.
uint32_t SwapRedBlue(uint32_t colour) {
    return (colour & 0xFF00FF00u) | ((colour & 0xFF) << 16) | ((colour >> 16) & 0xFF);
}

// Written straight into batch memory, so its fields must match kLayoutColour in order and size.
struct VertexColour {
    float x, y, z;
    uint32_t colour;
};

void SetMatrixDirect(int32_t kind, const Matrix4& m) {
    Graphics_SetMatrix(kind, m.m);
    Graphics_InvalidateViewBounds();
}

// Clears by drawing a quad over each bound target with the write masks set from flags. Shader,
// render states, matrices, targets and viewport are all changed on the way, so each must be put
// back before returning.
void ManualClear(uint32_t deviceColour, float depth, uint32_t flags) {
    GLDevice* device = g_Graphics.device.device;
    GLTexture* targets[4] = {};
    int32_t taken = 0;
    bool backBuffer = GLDevice_GetRenderTarget(device, 0) == nullptr;
    for (int32_t i = 0; i < g_Graphics.device.maxRenderTargets; ++i) {
        GLTexture* t = GLDevice_GetRenderTarget(device, static_cast<uint32_t>(i));
        // Slot 0 is taken even when null, because null there means the back buffer. In the other
        // slots null means nothing is bound.
        if (i == 0 || t) targets[taken++] = t;
    }
    Matrix4 saved[3] = {g_Graphics.matrices.m[0], g_Graphics.matrices.m[1], g_Graphics.matrices.m[2]};
    RenderState_Save();
    Shader_Suspend();
    RenderState_Set(rs_id::kZEnable, 1);
    RenderState_Set(rs_id::kZFunc, 8);
    RenderState_Set(rs_id::kAlphaBlendEnable, 0);
    RenderState_Set(rs_id::kAlphaTestEnable, 0);
    RenderState_Set(rs_id::kLighting, 0);
    RenderState_Set(rs_id::kCullMode, 0);
    // The quad is drawn in either case, and these masks decide what it changes: flags = 1 writes
    // colour only, flags = 2 depth only.
    RenderState_Set(rs_id::kColourWriteEnable, (flags & 1) ? 15 : 0);
    RenderState_Set(rs_id::kZWriteEnable, (flags & 2) ? 1 : 0);
    // Must be off before the identity projection is set, or the half-pixel offset would shift the
    // quad away from the target's edges.
    g_Graphics.halfPixel = false;
    Matrix4 identity{};
    identity.m[0] = identity.m[5] = identity.m[10] = identity.m[15] = 1.0f;
    SetMatrixDirect(kMatrixWorld, identity);
    SetMatrixDirect(kMatrixView, identity);
    SetMatrixDirect(kMatrixProjection, identity);
    // Taken before any target changes, and set again after each change so that all quads cover the
    // same area.
    GLViewport viewport = GLDevice_GetViewport(device);
    for (int32_t i = 0; i < taken; ++i) {
        // A single target is already bound as target 0, so nothing needs rebinding then or
        // afterwards.
        if (taken > 1) {
            // One target at a time as target 0; the depth-stencil goes with the first only.
            GLDevice_SetRenderTarget(device, 0, targets[i]);
            for (int32_t j = 1; j < 4; ++j) GLDevice_SetRenderTarget(device, static_cast<uint32_t>(j), nullptr);
            GLDevice_SetDepthStencilEnabled(device, i == 0);
            GLDevice_SetViewport(device, viewport);
        }
        auto* v = static_cast<VertexColour*>(Graphics_AllocVerts(5, nullptr, kLayoutColour, 4));
        // With identity matrices these corners are clip coordinates, so -1 to 1 covers the whole
        // viewport and depth is written as given.
        v[0] = {-1, -1, depth, deviceColour};
        v[1] = {-1, 1, depth, deviceColour};
        v[2] = {1, -1, depth, deviceColour};
        v[3] = {1, 1, depth, deviceColour};
        // Must happen inside the loop: the quad has to reach this target before the next pass
        // binds another.
        Graphics_FlushBatch();
    }
    if (taken > 1) {
        GLDevice_SetRenderTarget(device, 0, backBuffer ? nullptr : targets[0]);
        for (int32_t j = 1; j < taken; ++j) GLDevice_SetRenderTarget(device, static_cast<uint32_t>(j), targets[j]);
        GLDevice_SetDepthStencilEnabled(device, true);
        GLDevice_SetViewport(device, viewport);
    }
    RenderState_Restore();
    g_Graphics.halfPixel = false;  // the saved projection already holds its offset
    // The saved copies follow the order of g_Graphics.matrices.m: 0 is the view, 1 the projection
    // and 2 the world.
    SetMatrixDirect(kMatrixWorld, saved[2]);
    SetMatrixDirect(kMatrixView, saved[0]);
    SetMatrixDirect(kMatrixProjection, saved[1]);
    Shader_Resume();
    // Switched on again only after the projection is back, so the next projection that is set gets
    // its offset.
    g_Graphics.halfPixel = true;
}

}  // namespace

void Graphics_Clear(uint32_t colour, float depth, uint32_t stencil, uint32_t flags) {
    (void)stencil;
    // A clear takes effect only at scene depth 1. At any other depth, or with no flags, it is
    // dropped without flushing.
    if (!g_Graphics.device.device || flags == 0 || g_Graphics.device.sceneDepth != 1) return;
    Graphics_FlushBatch();
    uint32_t deviceColour = SwapRedBlue(colour);
    if (g_Graphics.device.manualClears) {
        ManualClear(deviceColour, depth, flags);
        return;
    }
    GLDevice_Clear(g_Graphics.device.device, flags & 7, deviceColour, 1.0f, 0);
}

// Width and height are in-out: they come back clipped, and the block holds exactly that many
// 4-byte pixels in tightly packed rows. The caller frees it with MemoryManager::Free. They may
// have been reduced even when the result is null.
uint8_t* Graphics_ReadScreenPixels(int32_t limitWidth, int32_t limitHeight, int32_t x, int32_t y, int32_t& width,
                                   int32_t& height) {
    if (!g_Graphics.device.device) return nullptr;
    Graphics_FlushBatch();
    x = std::max(x, 0);
    y = std::max(y, 0);
    // With a limit of 640 and x = 600, a width of 100 becomes 40. A negative x was moved to 0
    // above without shortening the width.
    width = std::min(width, limitWidth - x);
    height = std::min(height, limitHeight - y);
    if (width <= 0 || height <= 0) return nullptr;
    // A null target 0 stands for the back buffer, whose size comes from the device record.
    GLTexture* source = GLDevice_GetRenderTarget(g_Graphics.device.device, 0);
    int32_t sw = source ? GLTexture_Width(source) : g_Graphics.device.backBufferWidth;
    int32_t sh = source ? GLTexture_Height(source) : g_Graphics.device.backBufferHeight;
    width = std::min(width, sw - x);
    height = std::min(height, sh - y);
    if (width <= 0 || height <= 0) return nullptr;
    auto* block = static_cast<uint8_t*>(CL_ALLOC(static_cast<size_t>(width) * static_cast<size_t>(height) * 4));
    if (!GLDevice_ReadPixels(g_Graphics.device.device, source, x, y, width, height, block)) {
        MemoryManager::Free(block);
        return nullptr;
    }
    return block;
}

uint8_t* Graphics_ReadTexturePixels(GLTexture* texture, int32_t x, int32_t y, int32_t width, int32_t height) {
    if (!g_Graphics.device.device || !texture) return nullptr;
    Graphics_FlushBatch();
    x = std::max(x, 0);
    y = std::max(y, 0);
    if (width <= 0 || height <= 0) return nullptr;
    // The block has the size asked for, not the clipped one. Up to the texture's own size that is always
    // held; a larger request only within the image limits, so a stray rectangle fails the read instead of
    // exhausting memory.
    const int32_t textureWidth = GLTexture_Width(texture), textureHeight = GLTexture_Height(texture);
    if ((width > textureWidth || height > textureHeight) && !Image_SizeAllowed(width, height)) return nullptr;
    int32_t cw = std::min(width, textureWidth - x);
    int32_t ch = std::min(height, textureHeight - y);
    if (cw <= 0 || ch <= 0) return nullptr;
    // Rows are as wide as the request, not the clipped part. For a 64-wide texture read at x = 48
    // with width 32, cw is 16: each 128-byte row gets 64 bytes of pixels and the rest stays zero.
    size_t rowBytes = static_cast<size_t>(width) * 4;
    auto* block = static_cast<uint8_t*>(CL_CALLOC(rowBytes * static_cast<size_t>(height)));
    // The device read fills packed rows of cw pixels, so it needs its own buffer before the rows
    // are spread out to the wider stride.
    auto* part = static_cast<uint8_t*>(CL_ALLOC(static_cast<size_t>(cw) * static_cast<size_t>(ch) * 4));
    bool ok = GLDevice_ReadPixels(g_Graphics.device.device, texture, x, y, cw, ch, part);
    if (ok) {
        for (int32_t row = 0; row < ch; ++row) {
            memcpy(block + row * rowBytes, part + static_cast<size_t>(row) * static_cast<size_t>(cw) * 4,
                   static_cast<size_t>(cw) * 4);
        }
    }
    // Freed whether the read worked or not. Only the full block passes to the caller, who must
    // free it.
    MemoryManager::Free(part);
    if (!ok) {
        MemoryManager::Free(block);
        return nullptr;
    }
    return block;
}

uint8_t* Graphics_GetTexturePixels(GLTexture* texture, int32_t x, int32_t y, int32_t width, int32_t height) {
    return Graphics_ReadTexturePixels(texture, x, y, width, height);
}

bool Graphics_WriteTexturePixels(const uint8_t* pixels, GLTexture* texture, int32_t x, int32_t y, int32_t width,
                                 int32_t height) {
    if (!g_Graphics.device.device || !texture || !pixels) return false;
    Graphics_FlushBatch();
    y = std::max(y, 0);
    if (width < 1 || height < 1) return false;
    x = std::max(x, 0);
    int32_t cw = std::min(width, GLTexture_Width(texture) - x);
    int32_t ch = std::min(height, GLTexture_Height(texture) - y);
    if (cw <= 0 || ch <= 0) return false;
    // The row stride stays that of the caller's full width, so a rectangle cut at the right edge
    // still finds the start of each row.
    return GLTexture_Write(texture, x, y, cw, ch, pixels, width * 4);
}

bool Graphics_CopySurfaceRect(GLTexture* destination, int32_t dx, int32_t dy, GLTexture* source, int32_t sx,
                              int32_t sy, int32_t w, int32_t h) {
    if (!g_Graphics.device.device || !destination || !source) return false;
    Graphics_FlushBatch();
    // Clipped in 64 bits: any script coordinates, however far out, clip without overflowing.
    int64_t x0 = sx, y0 = sy, x1 = dx, y1 = dy, cw = w, ch = h;
    // Cutting one side's left edge must move the other side equally to keep the pixels paired:
    // with dx = -5 and w = 20, the third line below leaves 15 columns, starts the source 5 further
    // right and sets the destination to 0. The commas matter, as each coordinate is used before it
    // is zeroed.
    if (x0 < 0) cw += x0, x1 -= x0, x0 = 0;
    if (y0 < 0) ch += y0, y1 -= y0, y0 = 0;
    if (x1 < 0) cw += x1, x0 -= x1, x1 = 0;
    if (y1 < 0) ch += y1, y0 -= y1, y1 = 0;
    cw = std::min<int64_t>(cw, GLTexture_Width(destination) - x1);
    ch = std::min<int64_t>(ch, GLTexture_Height(destination) - y1);
    cw = std::min<int64_t>(cw, GLTexture_Width(source) - x0);
    ch = std::min<int64_t>(ch, GLTexture_Height(source) - y0);
    if (cw <= 0 || ch <= 0) return false;
    // Now inside both textures, so every edge fits in 32 bits.
    const int32_t from[4] = {static_cast<int32_t>(x0), static_cast<int32_t>(y0), static_cast<int32_t>(x0 + cw),
                             static_cast<int32_t>(y0 + ch)};
    const int32_t to[4] = {static_cast<int32_t>(x1), static_cast<int32_t>(y1), static_cast<int32_t>(x1 + cw),
                           static_cast<int32_t>(y1 + ch)};
    // Both rectangles have the same size after clipping, so the stretch copies without scaling.
    return GLDevice_StretchRect(g_Graphics.device.device, source, from, destination, to, true);
}

uint32_t Graphics_ReadPixel(int32_t x, int32_t y) {
    int32_t w = 1, h = 1;
    uint8_t* block = Graphics_ReadScreenPixels(g_Graphics.device.drawingWidth, g_Graphics.device.drawingHeight, x, y, w, h);
    // A failed read answers 0, which a pixel with all bytes zero gives too.
    if (!block) return 0;
    uint32_t pixel;
    memcpy(&pixel, block, 4);
    MemoryManager::Free(block);
    return SwapRedBlue(pixel);
}

void Graphics_SetAmbientLight(uint32_t colour) {
    if (!g_Graphics.device.device) return;
    GLMaterial material;
    // White reflects each light's colour unchanged, so the result depends on the lights and not on
    // the material.
    material.diffuse = material.ambient = material.specular = {1, 1, 1, 1};
    material.emissive = {0, 0, 0, 0};
    material.power = 1.0f;
    GLDevice_SetMaterial(g_Graphics.device.device, material);
    GLDevice_SetRenderState(g_Graphics.device.device, gl_rs::kAmbient, SwapRedBlue(colour));
}

namespace {

// Splits the colour into floats by name, so red and blue need no swap here. Alpha is 0.
GLColourValue DiffuseOf(uint32_t colour) {
    return {static_cast<float>(colour & 0xFF) / 255.0f, static_cast<float>((colour >> 8) & 0xFF) / 255.0f,
            static_cast<float>((colour >> 16) & 0xFF) / 255.0f, 0.0f};
}

}  // namespace

void Graphics_SetDirectionalLight(int32_t index, float dx, float dy, float dz, uint32_t colour) {
    // The remainder keeps the sign of the index: 9 uses slot 1, while -1 stays -1 and is refused.
    // The Lighting_ functions pass only 0 to 7.
    if (!g_Graphics.device.device || index % 8 < 0) return;
    GLLight light;
    light.type = gl_light::kDirectional;
    light.diffuse = DiffuseOf(colour);
    light.direction = {dx, dy, dz};
    GLDevice_SetLight(g_Graphics.device.device, static_cast<uint32_t>(index % 8), light);
}

void Graphics_SetPointLight(int32_t index, float x, float y, float z, float range, uint32_t colour) {
    if (!g_Graphics.device.device || index % 8 < 0) return;
    GLLight light;
    light.type = gl_light::kPoint;
    light.diffuse = DiffuseOf(colour);
    light.position = {x, y, z};
    light.range = range;
    light.attenuation0 = 1.0f;
    // Brightness falls as 1 / (1 + distance / range), so at the full range half is left. A range
    // of 0 or less gives no falloff and avoids the division by zero.
    light.attenuation1 = range > 0.0f ? 1.0f / range : 0.0f;
    light.attenuation2 = 0.0f;
    GLDevice_SetLight(g_Graphics.device.device, static_cast<uint32_t>(index % 8), light);
}

void Graphics_EnableLight(int32_t index, int32_t flag) {
    if (!g_Graphics.device.device || index % 8 < 0) return;
    // Only the low byte of flag counts, so 256 switches the light off.
    GLDevice_LightEnable(g_Graphics.device.device, static_cast<uint32_t>(index % 8), (flag & 0xFF) != 0);
}

void Graphics_InitOverlayFrame() {
    // At depth 0 Graphics_Clear does nothing until the scene depth becomes 1.
    g_Graphics.device.sceneDepth = 0;
    Overlay_Init();
}
