// A real device on a hidden window (the offscreen driver when there is no display), opened through
// Graphics_Init and torn down with every global of the device layer put back to its start.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "graphics/batch.h"
#include "graphics/device_ops.h"
#include "graphics/device_state.h"
#include "graphics/frame.h"
#include "graphics/graphics_state.h"
#include "graphics/matrices.h"
#include "graphics/slots.h"
#include "graphics/render_state.h"
#include "graphics/window_mapping.h"
#include "port/window.h"

struct QuadVertex {
    float x, y, z;
    uint32_t colour;
};

// A hidden window of the size with a device opened on it.
inline void OpenTestDevice(PortWindow*& window, int32_t width, int32_t height, GraphicsInitFlags flags) {
    PortWindowDesc desc;
    desc.clientWidth = width;
    desc.clientHeight = height;
    window = PortWindow_Create(desc);
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(Graphics_Init(window, width, height, flags));
    ASSERT_NE(g_Graphics.device.device, nullptr);
}

// Puts the graphics layer's state and the slots tests fill back to their start, once the device is
// shut down.
inline void ResetDeviceGlobals() {
    Graphics_ResetState();
    g_GraphicsSlots = GraphicsSlots{};
}

class GraphicsTest : public ::testing::Test {
protected:
    static constexpr int kW = 64, kH = 48;

    void SetUp() override { Open(0); }
    void TearDown() override { Close(); }

    void Open(GraphicsInitFlags flags, bool single = true, bool none = false) {
        g_Graphics.vbSingle = single;
        g_Graphics.vbNone = none;
        OpenTestDevice(window, kW, kH, flags);
    }
    void Close() {
        if (g_Graphics.device.sceneDepth) Graphics_EndFrame(false);
        Graphics_Shutdown();
        PortWindow_Destroy(window);
        window = nullptr;
        ResetDeviceGlobals();
    }
    // An untextured rectangle of two triangles through the batch.
    static void Rect(float x1, float y1, float x2, float y2, uint32_t argb) {
        auto* v = static_cast<QuadVertex*>(Graphics_AllocVerts(4, nullptr, kLayoutColour, 6));
        v[0] = {x1, y1, 0, argb};
        v[1] = {x2, y1, 0, argb};
        v[2] = {x1, y2, 0, argb};
        v[3] = {x2, y1, 0, argb};
        v[4] = {x2, y2, 0, argb};
        v[5] = {x1, y2, 0, argb};
    }
    // The back buffer as ARGB words, row 0 at the top.
    static std::vector<uint32_t> ReadBack() {
        Graphics_FlushBatch();
        std::vector<uint32_t> pixels(static_cast<size_t>(kW * kH));
        EXPECT_TRUE(GLDevice_ReadPixels(g_Graphics.device.device, nullptr, 0, 0, kW, kH, pixels.data()));
        return pixels;
    }
    static uint32_t At(const std::vector<uint32_t>& pixels, int x, int y) {
        return pixels[static_cast<size_t>(y * kW + x)];
    }
    // '#' where the pixel has the colour, '.' elsewhere: failures show the picture.
    static std::string Mask(const std::vector<uint32_t>& pixels, uint32_t argb) {
        std::string out;
        for (int y = 0; y < kH; ++y) {
            for (int x = 0; x < kW; ++x) out += At(pixels, x, y) == argb ? '#' : '.';
            out += '\n';
        }
        return out;
    }
    static std::string RectMask(int x1, int y1, int x2, int y2) {
        std::string out;
        for (int y = 0; y < kH; ++y) {
            for (int x = 0; x < kW; ++x) out += (x >= x1 && x < x2 && y >= y1 && y < y2) ? '#' : '.';
            out += '\n';
        }
        return out;
    }

    PortWindow* window = nullptr;
};
