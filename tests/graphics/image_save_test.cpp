// PNG files the game saves: encoded by libpng, checked by pngcheck, read back by an independent
// reader, placed through the file sandbox into the save area; and screen saving from a real device
// on a hidden window.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/permitted_paths.h"
#include "graphics/image_png.h"
#include "graphics/image_png_writer.h"
#include "graphics/image_readback.h"
#include "graphics_fixture.h"
#include "save_folders.h"
#include "graphics/image_reference.h"
#include "platform/console.h"
#include "platform/memory.h"
#include "platform/game_paths.h"
#include "support/test_support.h"

namespace fs = std::filesystem;

namespace {

// Pixels in PNG row order (red, green, blue, alpha), with every byte value in play.
std::string RGBA(int width, int height, uint32_t seed) {
    const std::vector<uint8_t> bytes = cltest::RandomBytes(static_cast<size_t>(width * height * 4), seed);
    return std::string(bytes.begin(), bytes.end());
}

// The same pixels as bytes blue, green, red, alpha.
std::string ToBGRA(std::string pixels) {
    for (size_t i = 0; i + 3 < pixels.size(); i += 4) std::swap(pixels[i], pixels[i + 2]);
    return pixels;
}

class SaveArea : public ::testing::Test, public SaveFolders {};

}  // namespace

TEST_F(SaveArea, SavedPngsPassPngcheckAndReadBackEqual) {
    struct Case {
        const char* name;
        int width, height;
    } cases[] = {{"one.png", 1, 1}, {"odd.png", 37, 3}, {"tall.png", 2, 300}, {"wide.png", 1000, 2}};
    uint32_t seed = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string pixels = RGBA(c.width, c.height, seed++);
        ASSERT_TRUE(Image_SavePNG(c.name, reinterpret_cast<const uint8_t*>(pixels.data()), c.width, c.height));
        const imgref::Image back = Check(save + c.name);
        EXPECT_EQ(back.width, c.width);
        EXPECT_EQ(back.height, c.height);
        EXPECT_TRUE(back.pixels == ToBGRA(pixels));

        // Our own reader agrees.
        const std::string file = cltest::ReadFile(save + c.name);
        int32_t w = 0, h = 0;
        const uint8_t* ours = PNG_DecodeFromMemory(file.data(), static_cast<int32_t>(file.size()), &w, &h, false);
        ASSERT_NE(ours, nullptr);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(ours), pixels.size()), ToBGRA(pixels));
        PNG_FreeDecoded();
    }
    EXPECT_FALSE(fs::exists(game + "one.png")) << "saves never land in the game folder";
}

TEST_F(SaveArea, FoldersAreMadeAndFilesReplacedWhole) {
    const std::string first = RGBA(4, 4, 5), second = RGBA(2, 3, 6);
    ASSERT_TRUE(Image_SavePNG("shots\\2024/a.png", reinterpret_cast<const uint8_t*>(first.data()), 4, 4));
    ASSERT_TRUE(Image_SavePNG("shots/2024/a.png", reinterpret_cast<const uint8_t*>(second.data()), 2, 3));
    const imgref::Image back = Check(save + "shots/2024/a.png");
    EXPECT_EQ(back.width, 2);
    EXPECT_TRUE(back.pixels == ToBGRA(second));
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(save + "shots/2024")) names.push_back(entry.path().filename());
    EXPECT_EQ(names, std::vector<std::string>{"a.png"}) << "no temporary files left behind";
}

TEST_F(SaveArea, RefusedNamesAndBadPixelsWriteNothing) {
    const std::string pixels = RGBA(2, 2, 9);
    const auto* p = reinterpret_cast<const uint8_t*>(pixels.data());
    const std::string outside = root + "/outside.png";
    EXPECT_FALSE(Image_SavePNG(outside.c_str(), p, 2, 2));
    EXPECT_NE(log.text.find("Error! not allowing save"), std::string::npos);
    EXPECT_FALSE(Image_SavePNG("../../escape.png", p, 2, 2));
    EXPECT_FALSE(Image_SavePNG("", p, 2, 2));
    EXPECT_FALSE(Image_SavePNG("null.png", nullptr, 2, 2));
    EXPECT_FALSE(Image_SavePNG("zero.png", p, 0, 2));
    EXPECT_FALSE(Image_SavePNG("negative.png", p, 2, -1));
    EXPECT_FALSE(fs::exists(outside));
    EXPECT_FALSE(fs::exists(root + "/escape.png"));
    EXPECT_FALSE(fs::exists(save + "null.png"));
    EXPECT_FALSE(fs::exists(save + "zero.png"));

    // Without a device there is nothing to read: no file, no message.
    log.text.clear();
    EXPECT_FALSE(Screen_Save("screen.png"));
    EXPECT_FALSE(Screen_SavePart("part.png", 0, 0, 4, 4));
    EXPECT_EQ(Screen_ReadPixel(0, 0), 0u);
    EXPECT_FALSE(fs::exists(save + "screen.png"));
    EXPECT_EQ(log.text, "");

    // An existing file stays as it was when the new image cannot be encoded.
    ASSERT_TRUE(Image_SavePNG("keep.png", p, 2, 2));
    const std::string before = cltest::ReadFile(save + "keep.png");
    EXPECT_FALSE(Image_SavePNG("keep.png", p, 0, 0));
    EXPECT_EQ(cltest::ReadFile(save + "keep.png"), before);
}

// A real device on a hidden 64 x 48 window, with the save folders.
class ScreenSave : public GraphicsTest {
protected:
    SaveFolders folders;
};

TEST_F(ScreenSave, SavesAreOpaqueAndClippedToTheClientArea) {
    ASSERT_TRUE(Graphics_StartFrame());
    // A translucent background and three rectangles: the file must show their colours, opaque.
    Graphics_Clear(0x40204060u, 1.0f, 0, 1);
    Rect(0, 0, 10, 48, 0xFFFF0000u);
    Rect(10, 0, 64, 5, 0x8000FF00u);
    Rect(60, 40, 64, 48, 0xFF0000FFu);
    const std::vector<uint32_t> screen = ReadBack();
    // The expected file pixels (blue, green, red, alpha) of a rectangle of the screen, opaque.
    auto expected = [&](int x, int y, int w, int h) {
        std::string out;
        for (int row = y; row < y + h; row++)
            for (int column = x; column < x + w; column++) {
                const uint32_t argb = At(screen, column, row);
                out += {static_cast<char>(argb), static_cast<char>(argb >> 8), static_cast<char>(argb >> 16), '\xFF'};
            }
        return out;
    };
    ASSERT_NE(At(screen, 30, 30) >> 24, 0xFFu) << "the back buffer keeps alpha, so opacity is the saver's work";

    ASSERT_TRUE(Screen_Save("screen.png"));
    imgref::Image back = folders.Check(folders.save + "screen.png");
    EXPECT_EQ(back.width, kW);
    EXPECT_EQ(back.height, kH);
    EXPECT_TRUE(back.pixels == expected(0, 0, kW, kH));

    ASSERT_TRUE(Screen_SavePart("shots/part.png", -10, 3, 50, 10));
    back = folders.Check(folders.save + "shots/part.png");
    EXPECT_EQ(back.width, 40) << "x -10 with width 50 keeps the 40 columns from 0";
    EXPECT_EQ(back.height, 10);
    EXPECT_TRUE(back.pixels == expected(0, 3, 40, 10));

    ASSERT_TRUE(Screen_SavePart("edge.png", 58, 40, 100, 100));
    EXPECT_TRUE(folders.Check(folders.save + "edge.png").pixels == expected(58, 40, 6, 8));

    EXPECT_FALSE(Screen_SavePart("outside.png", kW, 0, 10, 10));
    EXPECT_FALSE(Screen_SavePart("left.png", -20, 0, 20, 10));
    EXPECT_FALSE(fs::exists(folders.save + "outside.png"));
    EXPECT_FALSE(fs::exists(folders.save + "left.png"));

    // One pixel in the engine's colour order: red in the low byte.
    EXPECT_EQ(Screen_ReadPixel(2, 20), 0xFF0000FFu);
    EXPECT_EQ(Screen_ReadPixel(62, 45), 0xFFFF0000u);
    Graphics_EndFrame(false);
}

TEST(ScreenClip, ClipsToTheClientArea) {
    struct Case {
        int32_t x, y, w, h;
        bool left;
        int32_t cx, cy, cw, ch;
    } cases[] = {
        {-10, 0, 50, 20, true, 0, 0, 40, 20},
        {0, -5, 10, 10, true, 0, 0, 10, 5},
        {90, 70, 50, 50, true, 90, 70, 10, 10},
        {100, 0, 10, 10, false, 0, 0, 0, 0},
        {-10, 0, 10, 10, false, 0, 0, 0, 0},
        {0, 0, 0, 5, false, 0, 0, 0, 0},
        {INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX, false, 0, 0, 0, 0},
        {5, 5, INT32_MAX, INT32_MAX, true, 5, 5, 95, 75},
    };
    for (const Case& c : cases) {
        int32_t x = c.x, y = c.y, w = c.w, h = c.h;
        SCOPED_TRACE(std::to_string(x) + "," + std::to_string(y) + " " + std::to_string(w) + "x" + std::to_string(h));
        ASSERT_EQ(Screen_ClipToClient(100, 80, &x, &y, &w, &h), c.left);
        if (!c.left) continue;
        EXPECT_EQ(x, c.cx);
        EXPECT_EQ(y, c.cy);
        EXPECT_EQ(w, c.cw);
        EXPECT_EQ(h, c.ch);
    }
}
