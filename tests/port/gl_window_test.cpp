// The window layer: with no display it chooses the offscreen driver by itself and still gives an
// OpenGL 3.3 core device; the window answers its size and the displays their modes.
#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "port/gl_device.h"
#include "port/window.h"

namespace {

TEST(PortWindow, WithoutADisplayTheOffscreenDriverGivesARealContext) {
    if (SDL_WasInit(SDL_INIT_VIDEO)) GTEST_SKIP() << "video already started in this process";
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    unsetenv("SDL_VIDEODRIVER");
    ASSERT_TRUE(PortVideo_Start());
    EXPECT_TRUE(PortVideo_Headless());
    PortWindowDesc desc;
    desc.clientWidth = 40;
    desc.clientHeight = 30;
    PortWindow* window = PortWindow_Create(desc);
    ASSERT_NE(window, nullptr);
    GLDeviceParams params;
    params.backBufferWidth = 40;
    params.backBufferHeight = 30;
    GLDevice* device = GLDevice_Create(window, params);
    ASSERT_NE(device, nullptr);
    EXPECT_GE(GLDevice_GetCaps(device).maxTextureWidth, 2048);
    EXPECT_GE(GLDevice_GetCaps(device).numSimultaneousRTs, 1);
    EXPECT_NE(strlen(GLDevice_RendererName(device)), 0u);
    EXPECT_TRUE(GLDevice_Present(device));
    GLDevice_Release(device);
    PortWindow_Destroy(window);
}

TEST(PortWindow, ClientSizeCaptionAndDisplays) {
    PortWindowDesc desc;
    desc.clientWidth = 120;
    desc.clientHeight = 90;
    PortWindow* window = PortWindow_Create(desc);
    ASSERT_NE(window, nullptr);
    int32_t w = 0, h = 0;
    ASSERT_TRUE(PortWindow_GetClientSize(window, w, h));
    EXPECT_EQ(w, 120);
    EXPECT_EQ(h, 90);
    PortWindow_SetClientSize(window, 200, 150);
    PortWindow_SetClientSize(window, 0, 150);  // ignored
    ASSERT_TRUE(PortWindow_GetClientSize(window, w, h));
    EXPECT_EQ(w, 200);
    EXPECT_EQ(h, 150);
    PortWindow_SetCaption(window, "Caption \xE2\x9C\x93");
    EXPECT_STREQ(SDL_GetWindowTitle(PortWindow_Sdl(window)), "Caption \xE2\x9C\x93");
    PortRect outer = PortWindow_GetOuterRect(window);
    EXPECT_GE(outer.width, 200);

    ASSERT_GE(PortDisplay_Count(), 1);
    PortDisplayMode desktop;
    ASSERT_TRUE(PortDisplay_GetDesktopMode(0, desktop));
    EXPECT_GT(desktop.width, 0);
    EXPECT_TRUE(desktop.bitsPerPixel == 16 || desktop.bitsPerPixel == 24 || desktop.bitsPerPixel == 32);
    EXPECT_FALSE(PortDisplay_GetDesktopMode(PortDisplay_Count(), desktop));
    // The desktop's own mode is always there to test; a mode no display has is refused.
    EXPECT_TRUE(PortDisplay_SetMode(window, PortDisplayMode{0, 0, 0, 0}, true));
    EXPECT_FALSE(PortDisplay_SetMode(window, PortDisplayMode{12345, 77, 32, 0}, true));
    PortWindow_Destroy(window);
}

}  // namespace

namespace {

// A window made without its OpenGL surface and a device made on demand on it: the window keeps its
// title, place, size and limits when it gains the surface; the device keeps the states and the size
// given before its context existed, and its back buffer starts black with depth 1.
TEST(PortWindow, AnOnDemandDeviceMakesItsContextAndTheWindowsSurfaceOnFirstNeed) {
    ASSERT_TRUE(PortVideo_Start());
    if (!PortVideo_Headless()) GTEST_SKIP() << "the surface comes on demand on the offscreen driver only";
    PortWindowDesc desc;
    desc.clientWidth = 40;
    desc.clientHeight = 30;
    desc.sizeable = true;
    desc.openGlOnDemand = true;
    PortWindow* window = PortWindow_Create(desc);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(SDL_GetWindowFlags(PortWindow_Sdl(window)) & SDL_WINDOW_OPENGL, 0u);
    PortWindow_SetCaption(window, "Before");
    PortWindow_SetClientPosition(window, 17, 23);
    PortWindow_SetSizeLimits(window, 10, 12, 300, 200);
    PortWindow_SetClientSize(window, 48, 36);

    GLDeviceParams params;
    params.backBufferWidth = 40;
    params.backBufferHeight = 30;
    GLDevice* device = GLDevice_CreateOnDemand(window, params);
    ASSERT_NE(device, nullptr);
    static int made = 0;
    made = 0;
    GLDevice_SetWakeListener(device, [](GLDevice*, bool ok) { made += ok ? 1 : 100; });
    // States, a resize, a clear of the new back buffer to what it holds and a present of that (a frame that
    // drew nothing) need no context.
    GLDevice_SetRenderState(device, gl_rs::kZEnable, 0);
    params.backBufferWidth = 24;
    params.backBufferHeight = 16;
    ASSERT_TRUE(GLDevice_Reset(device, params));
    GLDevice_Clear(device, gl_clear::kTarget | gl_clear::kZBuffer | gl_clear::kStencil, 0, 1.0f, 0);
    EXPECT_TRUE(GLDevice_Present(device));
    EXPECT_FALSE(GLDevice_IsAwake(device));
    EXPECT_EQ(made, 0);

    // A read-back is a need: the pixels of the new back buffer, at the size given before.
    std::vector<uint8_t> pixels(24 * 16 * 4, 0xAB);
    ASSERT_TRUE(GLDevice_ReadPixels(device, nullptr, 0, 0, 24, 16, pixels.data()));
    EXPECT_TRUE(GLDevice_IsAwake(device));
    EXPECT_EQ(made, 1);
    EXPECT_EQ(std::count(pixels.begin(), pixels.end(), 0), static_cast<long>(pixels.size())) << "the back buffer starts black";
    EXPECT_FALSE(GLDevice_ReadPixels(device, nullptr, 0, 0, 40, 30, pixels.data())) << "the old size is gone";
    EXPECT_EQ(GLDevice_GetRenderState(device, gl_rs::kZEnable), 0u);

    SDL_Window* sdl = PortWindow_Sdl(window);
    EXPECT_NE(SDL_GetWindowFlags(sdl) & SDL_WINDOW_OPENGL, 0u);
    EXPECT_NE(SDL_GetWindowFlags(sdl) & SDL_WINDOW_RESIZABLE, 0u);
    EXPECT_STREQ(SDL_GetWindowTitle(sdl), "Before");
    int32_t x = 0, y = 0, w = 0, h = 0;
    PortWindow_GetClientPosition(window, x, y);
    EXPECT_EQ(x, 17);
    EXPECT_EQ(y, 23);
    ASSERT_TRUE(PortWindow_GetClientSize(window, w, h));
    EXPECT_EQ(w, 48);
    EXPECT_EQ(h, 36);
    int minW = 0, minH = 0, maxW = 0, maxH = 0;
    SDL_GetWindowMinimumSize(sdl, &minW, &minH);
    SDL_GetWindowMaximumSize(sdl, &maxW, &maxH);
    EXPECT_EQ(minW, 10);
    EXPECT_EQ(minH, 12);
    EXPECT_EQ(maxW, 300);
    EXPECT_EQ(maxH, 200);
    EXPECT_TRUE(GLDevice_Present(device));
    EXPECT_EQ(made, 1) << "made once";
    GLDevice_Release(device);
    PortWindow_Destroy(window);
}

}  // namespace
