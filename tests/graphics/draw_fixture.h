// A real device (offscreen driver when there is no display) with the texture table, surfaces and the
// draw colour state installed, a 128 x 128 back buffer, and helpers that compare what was drawn with
// an expected picture pixel for pixel.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "graphics/batch.h"
#include "graphics/device_state.h"
#include "graphics/draw_colour.h"
#include "graphics/draw_shapes.h"
#include "graphics/draw_textures.h"
#include "graphics/frame.h"
#include "graphics/graphics_state.h"
#include "graphics/matrices.h"
#include "graphics/slots.h"
#include "graphics/primitive_builder.h"
#include "graphics/render_state.h"
#include "graphics/surface.h"
#include "graphics/texture_device.h"
#include "graphics/texture_table.h"
#include "graphics/tpage.h"
#include "graphics/window_mapping.h"
#include "graphics_fixture.h"
#include "platform/memory.h"
#include "platform/platform_state.h"
#include "port/window.h"
#include "script/runtime_error.h"
#include "script/value.h"
#include "shell/composition_root.h"
#include "platform/switches.h"
#include "support/test_support.h"

// A picture as ARGB words, row 0 at the top.
struct Picture {
    int32_t width = 0, height = 0;
    std::vector<uint32_t> pixels;
    Picture() = default;
    Picture(int32_t w, int32_t h, uint32_t fill = 0) : width(w), height(h), pixels(static_cast<size_t>(w * h), fill) {}
    uint32_t& at(int32_t x, int32_t y) { return pixels[static_cast<size_t>(y * width + x)]; }
    uint32_t at(int32_t x, int32_t y) const { return pixels[static_cast<size_t>(y * width + x)]; }
    void Fill(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t argb) {
        for (int32_t y = std::max(y1, 0); y < std::min(y2, height); ++y)
            for (int32_t x = std::max(x1, 0); x < std::min(x2, width); ++x) at(x, y) = argb;
    }
};

// A test picture whose every pixel differs: red from x, green from y, opaque.
inline Picture Gradient(int32_t w, int32_t h) {
    Picture p(w, h);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            p.at(x, y) = 0xFF000000u | static_cast<uint32_t>((x * 7 + 10) & 0xFF) << 16 | static_cast<uint32_t>((y * 9 + 5) & 0xFF) << 8 |
                         static_cast<uint32_t>((x + y) & 0xFF);
    return p;
}

// Empty when equal; otherwise the first differences and a map ('X' differs, '.' same) of every
// `step`-th pixel of every `step`-th row.
inline std::string PictureDiff(const Picture& expected, const Picture& actual, int32_t step) {
    if (expected.width != actual.width || expected.height != actual.height) return "sizes differ";
    std::string first, map;
    int32_t count = 0;
    for (int32_t y = 0; y < expected.height; ++y) {
        for (int32_t x = 0; x < expected.width; ++x) {
            bool same = expected.at(x, y) == actual.at(x, y);
            if (!same && ++count <= 5) {
                char line[96];
                snprintf(line, sizeof line, "(%d,%d) expected %08X got %08X\n", x, y, expected.at(x, y),
                         actual.at(x, y));
                first += line;
            }
            if (x % step == 0 && y % step == 0) map += same ? '.' : 'X';
        }
        if (y % step == 0) map += '\n';
    }
    return count == 0 ? "" : std::to_string(count) + " pixels differ\n" + first + map;
}

class DrawTest : public ::testing::Test {
protected:
    static constexpr int kW = 128, kH = 128;

    void SetUp() override { Open(); }
    void TearDown() override { Close(); }

    void Open() {
        m_switches = g_Platform.switches;
        g_Platform.switches.headless = true;
        CompositionRoot_Install();
        // Batches in the system array: tests can read the vertices of the open batch.
        g_Graphics.vbNone = true;
        OpenTestDevice(window, kW, kH, 0);
        if (HasFatalFailure()) return;
        Draw_ResetColourState();
        // Point sampling: every pixel shows exactly one texel.
        Graphics_SetInterpolation(0);
        ASSERT_TRUE(Graphics_StartFrame());
        ClearError();
    }
    void Close() {
        if (g_Graphics.device.sceneDepth) Graphics_EndFrame(false);
        Graphics_Shutdown();
        Texture_FreeAll();
        Texture_ResetDeviceLayer();
        TPage_Clear();
        Surface_ResetAll();
        PortWindow_Destroy(window);
        window = nullptr;
        ResetDeviceGlobals();
        Draw_ResetColourState();
        ClearError();
        g_Platform.switches = m_switches;
    }

    static void ClearError() {
        g_Script.errors.errorsFinal = false;
        if (g_Script.errors.Code_ErrorLast) RValueString_Release(g_Script.errors.Code_ErrorLast);
        g_Script.errors.Code_ErrorLast = nullptr;
    }
    static std::string LastError() { return cltest::LastErrorText(); }

    // A texture id holding the picture (rows from the top) as its image.
    static int32_t MakeTexture(const Picture& p) {
        std::vector<uint32_t> bgra(p.pixels);  // ARGB words are B, G, R, A bytes in memory
        return Texture_CreateFromPixels(p.width, p.height, reinterpret_cast<uint8_t*>(bgra.data()),
                                        p.width * p.height * 4);
    }
    // The vertices of the open batch (before it is flushed).
    template <typename Vertex>
    static std::vector<Vertex> OpenVertices() {
        std::vector<Vertex> out(static_cast<size_t>(g_Graphics.batch.fillCount));
        if (!out.empty()) memcpy(out.data(), g_Graphics.batch.systemArray, out.size() * sizeof(Vertex));
        return out;
    }

    static Picture ReadBack() {
        Graphics_FlushBatch();
        Picture p(kW, kH);
        EXPECT_TRUE(GLDevice_ReadPixels(g_Graphics.device.device, nullptr, 0, 0, kW, kH, p.pixels.data()));
        return p;
    }
    static Picture ReadSurface(int32_t surface) {
        SurfaceEntry* e = Surface_Find(surface);
        Picture p(e->width, e->height);
        uint8_t* block = Surface_ReadPixels(surface, 0, 0, e->width, e->height);
        EXPECT_NE(block, nullptr);
        if (block) memcpy(p.pixels.data(), block, p.pixels.size() * 4);
        MemoryManager::Free(block);
        return p;
    }

    static std::string Diff(const Picture& expected, const Picture& actual) { return PictureDiff(expected, actual, 2); }

    PortWindow* window = nullptr;

private:
    RunnerSwitches m_switches;
};
