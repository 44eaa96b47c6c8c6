// The window layer: with no display it chooses the offscreen driver by itself and still gives an
// OpenGL 3.3 core device; the window answers its size and the displays their modes.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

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
