// Rooms drawn through their views on a real device: the picture each port shows, the mouse mapped back
// through the ports, and the application surface's letterbox on the window.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "graphics/window_mapping.h"
#include "views_fixture.h"

namespace viewstest {
namespace {

struct ViewSpec {
    float vx, vy, vw, vh;
    int32_t px, py, pw, ph;
};
struct Square {
    int32_t object;
    float x, y;
};
struct MousePoint {
    int32_t windowX, windowY, roomX, roomY;
};
struct ViewCase {
    const char* name;
    int32_t roomWidth, roomHeight;
    std::vector<ViewSpec> views;  // none: views off
    std::vector<MousePoint> mouse;
};

constexpr uint32_t kViewsRoomColour = 0x404040;
const std::vector<Square> kSquares = {{0, 4, 4}, {1, 20, 30}, {2, 64, 10}, {3, 90, 40}, {1, 40, 16}};

// What the window shows at a pixel: the room pixel under its centre in the last view whose port holds
// it, in the colour of the square there or the room's.
uint32_t ExpectedAt(const ViewCase& c, int32_t x, int32_t y) {
    double roomX = x + 0.5, roomY = y + 0.5;
    for (const ViewSpec& v : c.views) {
        if (x < v.px || x >= v.px + v.pw || y < v.py || y >= v.py + v.ph) continue;
        roomX = v.vx + (x - v.px + 0.5) * v.vw / v.pw;
        roomY = v.vy + (y - v.py + 0.5) * v.vh / v.ph;
    }
    uint32_t colour = kViewsRoomColour;
    for (const Square& s : kSquares) {
        if (roomX >= s.x && roomX < s.x + kSquareSize && roomY >= s.y && roomY < s.y + kSquareSize)
            colour = kSquareColours[s.object];
    }
    return Argb(colour);
}

const std::vector<ViewCase> kViewCases = {
    {"views off", 64, 48, {}, {{10, 20, 10, 20}, {63, 47, 63, 47}}},
    {"two ports side by side",
     128,
     48,
     {{0, 0, 32, 48, 0, 0, 32, 48}, {64, 0, 32, 48, 32, 0, 32, 48}},
     {{10, 20, 10, 20}, {40, 10, 72, 10}, {63, 47, 95, 47}}},
    {"one view scaled twice",
     128,
     48,
     {{0, 0, 32, 24, 0, 0, 64, 48}},
     {{20, 30, 10, 15}, {9, 9, 5, 5}}},
    {"halves swapped",
     64,
     48,
     {{0, 0, 64, 24, 0, 24, 64, 24}, {0, 24, 64, 24, 0, 0, 64, 24}},
     {{5, 30, 5, 6}, {5, 10, 5, 34}}},
};

TEST_F(RoomDrawTest, EachPortShowsItsViewOfTheRoomAndTheMouseMapsBackThroughIt) {
    for (const ViewCase& c : kViewCases) {
        SCOPED_TRACE(c.name);
        CRoom* room = MakeDrawnRoom(c.roomWidth, c.roomHeight, kViewsRoomColour);
        for (const Square& s : kSquares) Place(room, s.object, s.x, s.y);
        room->viewsEnabled = !c.views.empty();
        for (size_t i = 0; i < c.views.size(); ++i) {
            const ViewSpec& v = c.views[i];
            SetView(room, static_cast<int32_t>(i), v.vx, v.vy, v.vw, v.vh, v.px, v.py, v.pw, v.ph);
        }
        DrawFrame();
        Picture expected(kW, kH);
        for (int32_t y = 0; y < kH; ++y)
            for (int32_t x = 0; x < kW; ++x) expected.at(x, y) = ExpectedAt(c, x, y);
        EXPECT_EQ(Diff(expected, ReadBack()), "");
        for (const MousePoint& m : c.mouse) {
            g_Graphics.windowInputs.mouseX[0] = m.windowX;
            g_Graphics.windowInputs.mouseY[0] = m.windowY;
            EXPECT_EQ(Mouse_GetRoomX(0), m.roomX) << "window " << m.windowX << "," << m.windowY;
            EXPECT_EQ(Mouse_GetRoomY(0), m.roomY) << "window " << m.windowX << "," << m.windowY;
        }
        delete m_live;
        m_live = nullptr;
        Run_SetCurrentRoom(nullptr);
        World_ResetState();
    }
}

}  // namespace
}  // namespace viewstest

namespace viewstest {
namespace {

class LetterboxTest : public RoomDrawTest {
protected:
    void SetUp() override {
        WorldTest::SetUp();
        Open(init_flag::kKeepAspect);
    }
};

struct LetterboxCase {
    int32_t surfaceWidth, surfaceHeight;
    bool keepAspect;
    int32_t left, top, right, bottom;  // the drawn area in the window
    MousePoint mouse;
};

// The room fills its application surface in its colour; the window outside the drawn area keeps the
// window colour the display clear gave it.
TEST_F(LetterboxTest, TheApplicationSurfaceKeepsItsAspectOnTheWindowAndTheMouseMapsInsideIt) {
    const LetterboxCase cases[] = {
        {32, 32, true, 8, 0, 56, 48, {32, 24, 16, 16}},   // bars left and right
        {64, 16, true, 0, 16, 64, 32, {32, 20, 32, 4}},   // bars above and below
        {64, 48, true, 0, 0, 64, 48, {10, 30, 10, 30}},   // the window's own aspect
        {32, 32, false, 0, 0, 64, 48, {32, 24, 16, 16}},  // stretched
    };
    constexpr uint32_t kWindowColour = 0x00AA00, kRoom = 0x2040C0;
    Window_SetColor(kWindowColour);
    for (const LetterboxCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.surfaceWidth) + "x" + std::to_string(c.surfaceHeight) +
                     (c.keepAspect ? " keeping aspect" : " stretched"));
        g_Graphics.device.keepAspect = c.keepAspect;
        CRoom* room = MakeDrawnRoom(c.surfaceWidth, c.surfaceHeight, kRoom);
        room->clearDisplay = true;
        Surface_Free(g_Graphics.applicationSurface.id, true);
        g_Graphics.applicationSurface.id = kNoApplicationSurface;
        g_Graphics.applicationSurface.width = c.surfaceWidth;
        g_Graphics.applicationSurface.height = c.surfaceHeight;
        DrawFrame();
        Picture expected(kW, kH, Argb(kWindowColour));
        expected.Fill(c.left, c.top, c.right, c.bottom, Argb(kRoom));
        EXPECT_EQ(Diff(expected, ReadBack()), "");
        int32_t ox, oy, right, bottom;
        Window_MapMouse(ox, oy, right, bottom);
        if (c.keepAspect) {
            EXPECT_EQ((std::vector<int32_t>{ox, oy, right, bottom}),
                      (std::vector<int32_t>{c.left, c.top, c.right, c.bottom}));
        }
        g_Graphics.windowInputs.mouseX[0] = c.mouse.windowX;
        g_Graphics.windowInputs.mouseY[0] = c.mouse.windowY;
        EXPECT_EQ(Mouse_GetRoomX(0), c.mouse.roomX);
        EXPECT_EQ(Mouse_GetRoomY(0), c.mouse.roomY);
        delete m_live;
        m_live = nullptr;
        Run_SetCurrentRoom(nullptr);
        World_ResetState();
    }
}

}  // namespace
}  // namespace viewstest

namespace viewstest {
namespace {

// A GUI event fills its square at GUI (0, 0); the first variant sets and resets a surface target first.
void GuiSquareAfterSurface(CInstance* self, CInstance* other) {
    static int32_t surface = -1;
    if (!Surface_Exists(surface)) surface = Surface_Create(4, 4, -1);
    Surface_SetTarget(0, surface);
    Surface_ResetTarget();
    float x = self->i_x, y = self->i_y;
    self->i_x = self->i_y = 0;
    DrawSquare(self, other);
    self->i_x = x, self->i_y = y;
}
void GuiSquare(CInstance* self, CInstance* other) {
    float x = self->i_x, y = self->i_y;
    self->i_x = self->i_y = 0;
    DrawSquare(self, other);
    self->i_x = x, self->i_y = y;
}

struct GuiCase {
    const char* name;
    int32_t guiWidth, guiHeight;
    bool throughSurface;
    int32_t left, top, size;  // the square in the window
};

// A 32 x 32 application surface letterboxed in the 64 x 48 window: the GUI layer starts at the drawn
// area's corner and scales to the GUI size.
TEST_F(LetterboxTest, TheGuiLayerDrawsInGuiCoordinatesOverTheDrawnArea) {
    const GuiCase cases[] = {
        {"no GUI size: window pixels from the drawn area", -1, -1, false, 8, 0, 8},
        {"a GUI size of 16 by 16 scales three times", 16, 16, false, 8, 0, 24},
        {"a surface target set and reset keeps the GUI transform", -1, -1, true, 8, 0, 8},
        {"a GUI size of 0 by 0 leaves no room to draw in", 0, 0, false, 0, 0, 0},
    };
    constexpr uint32_t kWindowColour = 0x00AA00, kRoom = 0x2040C0;
    Window_SetColor(kWindowColour);
    for (const GuiCase& c : cases) {
        SCOPED_TRACE(c.name);
        CRoom* room = MakeDrawnRoom(32, 32, kRoom);
        room->clearDisplay = true;
        ObjectEvents_Set(2, EVENT_DRAW, kDrawNormal, nullptr);
        ObjectEvents_Set(2, EVENT_DRAW, kDrawGui, c.throughSurface ? GuiSquareAfterSurface : GuiSquare);
        Place(room, 2, 100, 100);
        g_Graphics.applicationSurface.width = g_Graphics.applicationSurface.height = 32;
        if (c.guiWidth >= 0) GUI_SetSize(c.guiWidth, c.guiHeight);
        DrawFrame();
        Picture expected(kW, kH, Argb(kWindowColour));
        expected.Fill(8, 0, 56, 48, Argb(kRoom));
        expected.Fill(c.left, c.top, c.left + c.size, c.top + c.size, Argb(kSquareColours[2]));
        EXPECT_EQ(Diff(expected, ReadBack()), "");
        Surface_FreeAll();
        g_Graphics.applicationSurface.id = kNoApplicationSurface;
        delete m_live;
        m_live = nullptr;
        Run_SetCurrentRoom(nullptr);
        World_ResetState();
        GUI_ResetSettings();
    }
}

}  // namespace
}  // namespace viewstest

namespace viewstest {
namespace {

// A view with a surface of its own draws into that surface at the surface's size, not into its port.
TEST_F(RoomDrawTest, AViewWithItsOwnSurfaceDrawsIntoIt) {
    CRoom* room = MakeDrawnRoom(128, 48, kViewsRoomColour);
    Place(room, 2, 70, 10);
    room->viewsEnabled = true;
    SetView(room, 0, 64, 0, 32, 24, 0, 0, 64, 48);
    int32_t surface = Surface_Create(32, 24, -1);
    ASSERT_GE(surface, 0);
    room->views[0].surfaceId = surface;
    DrawFrame();
    uint8_t* block = Surface_ReadPixels(surface, 0, 0, 32, 24);
    ASSERT_NE(block, nullptr);
    Picture actual(32, 24);
    memcpy(actual.pixels.data(), block, actual.pixels.size() * 4);
    MemoryManager::Free(block);
    Picture expected(32, 24, Argb(kViewsRoomColour));
    expected.Fill(6, 10, 6 + kSquareSize, 10 + kSquareSize, Argb(kSquareColours[2]));
    EXPECT_EQ(Diff(expected, actual), "");
    EXPECT_EQ(g_World.run.viewTargetSurface, 0) << "forgotten once the view is drawn";
    EXPECT_EQ(Surface_StackDepth(), 0);
}

}  // namespace
}  // namespace viewstest
