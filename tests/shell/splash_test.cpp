// The start-up image on a real device: found beside the game, drawn letterboxed over the window, freed
// on request; a damaged image draws nothing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../graphics/graphics_fixture.h"
#include "graphics/image_png_writer.h"
#include "platform/memory.h"
#include "shell/shell_state.h"
#include "shell/splash.h"
#include "support/game_folders.h"
#include "support/test_support.h"

namespace {

TEST(SplashRect, KeepsTheImageAspectInsideTheWindow) {
    struct Case {
        int32_t windowW, windowH, imageW, imageH;
        float left, top, right, bottom;
    };
    const Case cases[] = {
        {200, 100, 100, 100, 50, 0, 150, 100},   // wider window: side margins
        {100, 200, 100, 100, 0, 50, 100, 150},   // taller window: top and bottom margins
        {64, 48, 32, 24, 0, 0, 64, 48},          // same aspect: the whole window
        {64, 48, 0, 24, 0, 0, 64, 48},           // no image size: the whole window, no division by zero
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.windowW) + "x" + std::to_string(c.windowH));
        float rect[4];
        Splash_Rect(c.windowW, c.windowH, c.imageW, c.imageH, rect);
        EXPECT_FLOAT_EQ(rect[0], c.left);
        EXPECT_FLOAT_EQ(rect[1], c.top);
        EXPECT_FLOAT_EQ(rect[2], c.right);
        EXPECT_FLOAT_EQ(rect[3], c.bottom);
    }
}

class SplashTest : public GraphicsTest {
protected:
    void SetUp() override {
        GraphicsTest::SetUp();
        m_folder = std::string(m_dir.path()) + "/";
        cltest::PointAtGame(m_folder, "SplashGame");
    }
    void TearDown() override {
        DrawSplash(-1);
        GamePaths_Reset();
        GraphicsTest::TearDown();
    }
    // A solid image of the size (pixel bytes red, green, blue, alpha) saved as the game's splash.
    void WriteSplash(int32_t width, int32_t height, uint32_t rgba) {
        std::vector<uint8_t> pixels(static_cast<size_t>(width * height) * 4);
        for (size_t i = 0; i < pixels.size(); i += 4) {
            pixels[i] = rgba >> 24;
            pixels[i + 1] = (rgba >> 16) & 0xFF;
            pixels[i + 2] = (rgba >> 8) & 0xFF;
            pixels[i + 3] = rgba & 0xFF;
        }
        EncodedPNG png{};
        ASSERT_TRUE(Image_EncodePNG(pixels.data(), width, height, kPNGFast, &png));
        cltest::WriteFile(m_folder + "splash.png", std::string(reinterpret_cast<char*>(png.data), static_cast<size_t>(png.size)));
        CL_FREE(png.data);
    }
    // One splash frame as start-up draws it, read back before it is presented.
    std::vector<uint32_t> DrawFrame() {
        Graphics_StartFrame();
        Graphics_Clear(0xFF000000u, 1.0f, 0, 1 | 2);
        DrawSplash(0);
        std::vector<uint32_t> pixels = ReadBack();
        Graphics_EndFrame(true);
        return pixels;
    }

    cltest::TempDir m_dir;
    std::string m_folder;
};

TEST_F(SplashTest, OnlyAGameWithASplashFileHasOne) {
    EXPECT_FALSE(IsSplashAvailable());
    WriteSplash(4, 4, 0xFF0000FF);
    EXPECT_TRUE(IsSplashAvailable());
}

TEST_F(SplashTest, ATallImageIsDrawnBetweenBlackSideMarginsAndFreedOnRequest) {
    WriteSplash(16, 48, 0xFF0000FF);  // red, a third of the window's width at its height
    std::vector<uint32_t> pixels = DrawFrame();
    EXPECT_EQ(At(pixels, 32, 24) & 0xFFFFFF, 0xFF0000u) << "the image in the middle";
    EXPECT_EQ(At(pixels, 4, 24) & 0xFFFFFF, 0u) << "black margin on the left";
    EXPECT_EQ(At(pixels, 60, 24) & 0xFFFFFF, 0u) << "black margin on the right";
    EXPECT_NE(g_Shell.window.splash.texture, nullptr) << "kept for the next frames";
    DrawSplash(-1);
    EXPECT_EQ(g_Shell.window.splash.texture, nullptr);
}

TEST_F(SplashTest, ADamagedImageDrawsNothing) {
    cltest::WriteFile(m_folder + "splash.png", std::string("\x89PNG\r\n\x1a\n broken", 16));
    ASSERT_TRUE(IsSplashAvailable());
    std::vector<uint32_t> pixels = DrawFrame();
    EXPECT_EQ(At(pixels, 32, 24) & 0xFFFFFF, 0u);
    EXPECT_EQ(g_Shell.window.splash.texture, nullptr);
}

}  // namespace
