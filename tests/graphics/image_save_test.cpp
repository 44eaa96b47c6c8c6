// PNG files the game saves: encoded by libpng, checked by pngcheck, read back by an independent
// reader, placed through the file sandbox into the save area; and the screen-saving paths over a
// read-back source that holds its pixels in memory.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "data/permitted_paths.h"
#include "graphics/image_png.h"
#include "graphics/image_png_writer.h"
#include "graphics/image_readback.h"
#include "graphics/image_reference.h"
#include "platform/console.h"
#include "platform/memory.h"
#include "shell/game_paths.h"
#include "support/test_support.h"

namespace fs = std::filesystem;
using cltest::RunCommand;
using cltest::ShellQuote;

namespace {

class CaptureConsole : public tagIConsole {
public:
    bool Slot1(int, int) override { return true; }
    void Output(const char* format, ...) override CL_PRINTF(2, 3) {
        char buffer[4096];
        va_list args;
        va_start(args, format);
        vsnprintf(buffer, sizeof buffer, format, args);
        va_end(args);
        text += buffer;
    }
    std::string text;
};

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

// A game folder and a save folder under $XDG_DATA_HOME, both in a temporary folder.
class SaveArea : public ::testing::Test {
protected:
    void SetUp() override {
        m_oldConsole = DebugConsole;
        DebugConsole = &log;
        m_oldCwd = fs::current_path();
        root = fs::canonical(tmp.path()).string();
        game = root + "/game/";
        save = root + "/xdg/Shots/";
        fs::create_directories(game);
        setenv("HOME", (root + "/home").c_str(), 1);
        setenv("XDG_DATA_HOME", (root + "/xdg").c_str(), 1);
        GamePaths_Reset();
        PermittedPaths_Reset();
        GamePaths_SetGameFile((game + "data.win").c_str());
        GamePaths_SetGameName("Shots", false);
        GamePaths_SetStartFolder(game.c_str());
        ASSERT_EQ(chdir(game.c_str()), 0);
        GetSavePrePend();
        log.text.clear();
    }
    void TearDown() override {
        Screen_SetReadback(nullptr);
        PNG_FreeDecoded();
        fs::current_path(m_oldCwd);
        GamePaths_Reset();
        PermittedPaths_Reset();
        DebugConsole = m_oldConsole;
    }

    // pngcheck's verdict and the independent reader's pixels (blue, green, red, alpha).
    imgref::Image Check(const std::string& path) {
        int status = -1;
        const std::string verdict = RunCommand("pngcheck -q " + ShellQuote(path), &status);
        EXPECT_EQ(status, 0) << verdict;
        const auto images = imgref::ReadPngs({path});
        return images.count(path) ? images.at(path) : imgref::Image{};
    }

    cltest::TempDir tmp;
    std::string root, game, save;
    CaptureConsole log;

private:
    fs::path m_oldCwd;
    tagIConsole* m_oldConsole = nullptr;
};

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

    // An existing file stays as it was when the new image cannot be encoded.
    ASSERT_TRUE(Image_SavePNG("keep.png", p, 2, 2));
    const std::string before = cltest::ReadFile(save + "keep.png");
    EXPECT_FALSE(Image_SavePNG("keep.png", p, 0, 0));
    EXPECT_EQ(cltest::ReadFile(save + "keep.png"), before);
}

namespace {

// A render target held in memory, as the device would read it back (blue, green, red, alpha).
class MemoryScreen : public IScreenReadback {
public:
    MemoryScreen(int32_t width, int32_t height) : width(width), height(height) {
        for (int32_t y = 0; y < height; y++)
            for (int32_t x = 0; x < width; x++)
                pixels +=
                    {static_cast<char>(x), static_cast<char>(y), static_cast<char>(200), static_cast<char>(x * 3)};
    }
    void GetClientSize(int32_t* w, int32_t* h) override {
        *w = width;
        *h = height;
    }
    uint8_t* ReadScreenPixels(int32_t limitWidth, int32_t limitHeight, int32_t x, int32_t y, int32_t* w,
                              int32_t* h) override {
        reads++;
        if (failing || x < 0 || y < 0 || x + *w > limitWidth || y + *h > limitHeight) return nullptr;
        auto* block = static_cast<uint8_t*>(CL_ALLOC(static_cast<size_t>(*w * *h * 4)));
        for (int32_t row = 0; row < *h; row++)
            memcpy(block + row * *w * 4, pixels.data() + ((y + row) * width + x) * 4, static_cast<size_t>(*w * 4));
        return block;
    }
    uint32_t ReadPixel(int32_t x, int32_t y) override {
        const auto* p = reinterpret_cast<const uint8_t*>(pixels.data()) + (y * width + x) * 4;
        return uint32_t{p[3]} << 24 | uint32_t{p[0]} << 16 | uint32_t{p[1]} << 8 | p[2];
    }

    int32_t width, height;
    std::string pixels;
    bool failing = false;
    int reads = 0;
};

// The columns [x, x + w) and rows [y, y + h) of the screen, opaque, as blue, green, red, alpha.
std::string Expected(const MemoryScreen& screen, int x, int y, int w, int h) {
    std::string out;
    for (int row = y; row < y + h; row++)
        for (int column = x; column < x + w; column++)
            out += screen.pixels.substr(static_cast<size_t>((row * screen.width + column) * 4), 3) + "\xFF";
    return out;
}

}  // namespace

TEST_F(SaveArea, ScreenSavesAreOpaqueAndClipped) {
    MemoryScreen screen(64, 48);
    EXPECT_FALSE(Screen_Save("none.png")) << "no device registered";
    Screen_SetReadback(&screen);

    ASSERT_TRUE(Screen_Save("screen.png"));
    imgref::Image back = Check(save + "screen.png");
    EXPECT_EQ(back.width, 64);
    EXPECT_EQ(back.height, 48);
    EXPECT_TRUE(back.pixels == Expected(screen, 0, 0, 64, 48)) << "opaque, colours in place";

    ASSERT_TRUE(Screen_SavePart("part.png", -10, 5, 50, 10));
    back = Check(save + "part.png");
    EXPECT_EQ(back.width, 40);
    EXPECT_EQ(back.height, 10);
    EXPECT_TRUE(back.pixels == Expected(screen, 0, 5, 40, 10));

    ASSERT_TRUE(Screen_SavePart("edge.png", 60, 40, 100, 100));
    EXPECT_EQ(Check(save + "edge.png").pixels, Expected(screen, 60, 40, 4, 8));

    const int before = screen.reads;
    EXPECT_FALSE(Screen_SavePart("outside.png", 64, 0, 10, 10));
    EXPECT_FALSE(Screen_SavePart("left.png", -20, 0, 20, 10));
    EXPECT_EQ(screen.reads, before) << "nothing is read when nothing is left";
    EXPECT_FALSE(fs::exists(save + "outside.png"));

    screen.failing = true;
    EXPECT_FALSE(Screen_Save("failed.png"));
    EXPECT_FALSE(fs::exists(save + "failed.png"));

    EXPECT_EQ(Screen_ReadPixel(3, 2), 0x090302C8u) << "alpha, blue, green, red";
    Screen_SetReadback(nullptr);
    EXPECT_EQ(Screen_ReadPixel(3, 2), 0u);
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
