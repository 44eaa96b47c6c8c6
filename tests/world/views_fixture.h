// A live room on a real device (the offscreen driver when there is no display): objects whose draw
// events fill squares in colours of their own or log that they ran, the room drawn as a frame draws
// it, and the back buffer read back as a picture.
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "../graphics/draw_fixture.h"
#include "graphics/frame.h"
#include "graphics/surface.h"
#include "graphics/texture_table.h"
#include "graphics/tpage.h"
#include "world/room_draw.h"
#include "world/views.h"
#include "world_fixture.h"

namespace viewstest {

// The colour each object's square is drawn in (red in the low byte).
constexpr uint32_t kSquareColours[] = {0x0000FF, 0x00FF00, 0xFF0000, 0x00FFFF};
constexpr int32_t kSquareSize = 8;

// An engine colour as the ARGB word the back buffer reads back as.
inline uint32_t Argb(uint32_t colour) {
    return 0xFF000000u | (colour & 0xFFu) << 16 | (colour & 0xFF00u) | (colour >> 16 & 0xFFu);
}

// Fills the room pixels x .. x + 7, y .. y + 7 in the object's colour.
inline void DrawSquare(CInstance* self, CInstance*) {
    uint32_t c = kSquareColours[self->i_objindex % 4];
    Draw_RectangleColor(self->i_x, self->i_y, self->i_x + kSquareSize - 1, self->i_y + kSquareSize - 1, c, c, c, c,
                        false);
}

class RoomDrawTest : public worldtest::WorldTest {
protected:
    static constexpr int32_t kW = 64, kH = 48;

    void SetUp() override {
        WorldTest::SetUp();
        Open(0);
    }
    void TearDown() override {
        Close();
        WorldTest::TearDown();
    }

    void Open(GraphicsInitFlags flags) {
        OpenTestDevice(window, kW, kH, flags);
        if (HasFatalFailure()) return;
        // The header's game size, which the application surface takes.
        g_Graphics.applicationSurface.width = kW;
        g_Graphics.applicationSurface.height = kH;
        Graphics_SetInterpolation(0);
        ASSERT_TRUE(Graphics_StartFrame());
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
        CompositionRoot_Install();
        g_Script.errors.errorsFinal = false;
    }

    // A live room of the size showing its colour, with objects 0..3 drawing their squares.
    CRoom* MakeDrawnRoom(int32_t width, int32_t height, uint32_t colour) {
        MakeObjects(4);
        for (int32_t i = 0; i < 4; ++i) ObjectEvents_Set(i, EVENT_DRAW, kDrawNormal, DrawSquare);
        CRoom* room = MakeLiveRoom();
        room->width = width;
        room->height = height;
        room->colour = colour;
        room->showColour = true;
        return room;
    }
    static CInstance* Place(CRoom* room, int32_t object, float x, float y, float depth = 0.0f) {
        CInstance* instance = room->CreateInstanceDepth(x, y, static_cast<int32_t>(depth), object);
        instance->i_visible = true;
        return instance;
    }
    static void SetView(CRoom* room, int32_t index, float vx, float vy, float vw, float vh, int32_t px, int32_t py,
                        int32_t pw, int32_t ph) {
        RoomView& v = room->views[index];
        v.visible = true;
        v.viewX = vx, v.viewY = vy, v.viewWidth = vw, v.viewHeight = vh;
        v.portX = px, v.portY = py, v.portWidth = pw, v.portHeight = ph;
    }

    // One frame's drawing, as the frame does it.
    static void DrawFrame() {
        DrawRoom();
        Graphics_FlushBatch();
    }
    static Picture ReadBack() {
        Graphics_FlushBatch();
        Picture p(kW, kH);
        EXPECT_TRUE(GLDevice_ReadPixels(g_Graphics.device.device, nullptr, 0, 0, kW, kH, p.pixels.data()));
        return p;
    }

    static std::string Diff(const Picture& expected, const Picture& actual) { return PictureDiff(expected, actual, 1); }

    PortWindow* window = nullptr;
};

}  // namespace viewstest
