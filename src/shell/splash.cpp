// The start-up image drawn while the game starts.
#include "shell/splash.h"

#include "graphics/batch.h"
#include "graphics/device_state.h"
#include "graphics/draw_textures.h"
#include "graphics/graphics_state.h"
#include "graphics/image_png.h"
#include "graphics/matrices.h"
#include "graphics/texture_device.h"
#include "platform/memory.h"
#include "platform/sandbox.h"
#include "shell/shell_state.h"

namespace {

constexpr const char* kSplashName = "splash.png";

ShellSplashState& Splash() { return g_Shell.window.splash; }

// Clearing the whole record also clears loadFailed, so a later draw tries the file again.
void FreeSplash() {
    if (Splash().texture) GRTexture_Free(Splash().texture);
    Splash() = ShellSplashState{};
}

bool LoadSplash() {
    if (Splash().texture) return true;
    if (Splash().loadFailed) return false;
    // Set before the first attempt so that each early return below leaves the failure recorded;
    // only a finished texture clears it.
    Splash().loadFailed = true;
    int size = 0;
    void* data = LoadSave_ReadFileFromBundle(kSplashName, &size);
    if (!data) return false;
    // The decoder holds one image at a time: drop whatever it held so this one is decoded.
    PNG_FreeDecoded();
    int32_t width = 0, height = 0;
    uint8_t* pixels = PNG_DecodeFromMemory(data, size, &width, &height, false);
    if (pixels && width > 0 && height > 0) {
        STextureLoadInfo info;
        Splash().texture = GRTexture_CreateFromPixels(pixels, width, height, &info, 0);
        Splash().width = width;
        Splash().height = height;
    }
    // The decoder owns the pixels, so they are released through it, and only after the texture was
    // made from them.
    PNG_FreeDecoded();
    MemoryManager::Free(data);
    if (!Splash().texture) return false;
    Splash().loadFailed = false;
    return true;
}

}  // namespace

// Looks at the file's presence alone: an empty or broken image still counts as available and fails
// later in LoadSplash.
bool IsSplashAvailable() { return LoadSave_BundleFileSize(kSplashName) >= 0; }

void Splash_Rect(int32_t windowWidth, int32_t windowHeight, int32_t imageWidth, int32_t imageHeight, float out[4]) {
    float w = static_cast<float>(windowWidth), h = static_cast<float>(windowHeight);
    out[0] = 0.0f;
    out[1] = 0.0f;
    out[2] = w;
    out[3] = h;
    // Without positive sizes the aspect ratios could divide by zero, so the whole window is
    // returned.
    if (windowWidth <= 0 || windowHeight <= 0 || imageWidth <= 0 || imageHeight <= 0) return;
    float windowAspect = w / h;
    float imageAspect = static_cast<float>(imageWidth) / static_cast<float>(imageHeight);
    if (windowAspect > imageAspect) {
        // Window wider than the image: 800x600 in 1600x900 gives (1 - 1.333/1.778) * 0.5 * 1600 =
        // 200, so the image spans x 200 to 1400.
        float margin = (1.0f - imageAspect / windowAspect) * 0.5f * w;
        out[0] = margin;
        out[2] = w - margin;
    } else if (windowAspect < imageAspect) {
        // Window narrower: 800x400 in 800x600 leaves 100 above and below. Equal aspects reach
        // neither branch and fill the window.
        float margin = (1.0f - windowAspect / imageAspect) * 0.5f * h;
        out[1] = margin;
        out[3] = h - margin;
    }
}

void DrawSplash(int32_t frame) {
    // Handled before the device check, so freeing works without a device and never triggers a
    // load.
    if (frame < 0) {
        FreeSplash();
        return;
    }
    if (!g_Graphics.device.device || !LoadSplash()) return;
    int32_t width = g_Graphics.device.clientWidth > 0 ? g_Graphics.device.clientWidth : g_Graphics.device.backBufferWidth;
    int32_t height = g_Graphics.device.clientHeight > 0 ? g_Graphics.device.clientHeight : g_Graphics.device.backBufferHeight;
    Graphics_SetViewProjection(0.0f, 0.0f, static_cast<float>(width), static_cast<float>(height), 0.0f);
    float rect[4];
    Splash_Rect(width, height, Splash().width, Splash().height, rect);
    // The image sits in the top-left corner of a texture rounded up in size.
    GRTexture* texture = Splash().texture;
    // Texture coordinates stop at the image's edge: 640 pixels in a 1024 wide texture give u =
    // 0.625, which keeps the padding out.
    float u = static_cast<float>(Splash().width) / static_cast<float>(GRTexture_Width(texture));
    float v = static_cast<float>(Splash().height) / static_cast<float>(GRTexture_Height(texture));
    constexpr uint32_t kWhite = 0xFFFFFFFFu;
    Texture_EmitQuad(texture, rect[0], rect[1], rect[2], rect[1], rect[2], rect[3], rect[0], rect[3], 0.0f, 0.0f, u, v, kWhite,
                     kWhite, kWhite, kWhite);
    Graphics_FlushBatch();
}
