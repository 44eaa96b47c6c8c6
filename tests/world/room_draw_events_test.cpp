// The draw-event passes of a room's drawing on a real device: their order around the views, which
// instances take part, the display clears they see, and an unbalanced surface stack.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "assets/sprite.h"
#include "assets/sprite_list.h"
#include "graphics/device_ops.h"
#include "views_fixture.h"

namespace viewstest {
namespace {

using worldtest::Log;

// The view is the one draw_getpixel_ext maps through.
template <int32_t Number>
void LogDraw(CInstance* self, CInstance*) {
    Log().push_back(std::to_string(Number) + " " + std::to_string(self->i_id) + " view " +
                    std::to_string(g_GraphicsSlots.room.viewCurrent()));
}

// The window pixel at (2, 2) in the engine's colour order, read while the event runs.
std::vector<uint32_t>& Seen() {
    static std::vector<uint32_t> seen;
    return seen;
}
void ReadCorner(CInstance*, CInstance*) {
    Graphics_FlushBatch();
    Seen().push_back(Graphics_ReadPixel(2, 2) & 0xFFFFFFu);
}

class RoomDrawEventsTest : public RoomDrawTest {
protected:
    void SetUp() override {
        RoomDrawTest::SetUp();
        Seen().clear();
    }
    // Objects 0 and 1 log every draw-kind event they have.
    static void LogAllPasses() {
        for (int32_t object : {0, 1}) {
            ObjectEvents_Set(object, EVENT_DRAW, kDrawPre, LogDraw<kDrawPre>);
            ObjectEvents_Set(object, EVENT_DRAW, kDrawBegin, LogDraw<kDrawBegin>);
            ObjectEvents_Set(object, EVENT_DRAW, kDrawNormal, LogDraw<kDrawNormal>);
            ObjectEvents_Set(object, EVENT_DRAW, kDrawEnd, LogDraw<kDrawEnd>);
            ObjectEvents_Set(object, EVENT_DRAW, kDrawPost, LogDraw<kDrawPost>);
            ObjectEvents_Set(object, EVENT_DRAW, kDrawGuiBegin, LogDraw<kDrawGuiBegin>);
            ObjectEvents_Set(object, EVENT_DRAW, kDrawGui, LogDraw<kDrawGui>);
            ObjectEvents_Set(object, EVENT_DRAW, kDrawGuiEnd, LogDraw<kDrawGuiEnd>);
        }
    }
    static std::string Joined() {
        std::string out;
        for (const std::string& line : Log()) out += line + "\n";
        return out;
    }
};

// Instance 100002 is deeper than 100001, so it draws first in every pass. The view loop leaves
// view_current at its last slot for the post-draw and GUI passes; the drawing ends with it back at 0.
TEST_F(RoomDrawEventsTest, PassesRunInOrderWithTheContentsOncePerVisibleView) {
    CRoom* room = MakeDrawnRoom(128, 48, 0x404040);
    LogAllPasses();
    Place(room, 1, 0, 0, -10);  // 100001
    Place(room, 0, 0, 0, 5);    // 100002, deeper
    room->viewsEnabled = true;
    SetView(room, 0, 0, 0, 32, 48, 0, 0, 32, 48);
    SetView(room, 2, 64, 0, 32, 48, 32, 0, 32, 48);
    Log().clear();
    DrawFrame();
    EXPECT_EQ(Joined(),
              "76 100002 view 0\n76 100001 view 0\n"
              "72 100002 view 0\n72 100001 view 0\n0 100002 view 0\n0 100001 view 0\n73 100002 view 0\n73 100001 view 0\n"
              "72 100002 view 2\n72 100001 view 2\n0 100002 view 2\n0 100001 view 2\n73 100002 view 2\n73 100001 view 2\n"
              "77 100002 view 7\n77 100001 view 7\n74 100002 view 7\n74 100001 view 7\n64 100002 view 7\n"
              "64 100001 view 7\n75 100002 view 7\n75 100001 view 7\n");
    EXPECT_EQ(g_World.run.viewCurrent, 0);

    // With views on but none visible, the contents and their begin and end passes do not run.
    room->views[0].visible = room->views[2].visible = false;
    Log().clear();
    DrawFrame();
    EXPECT_EQ(Joined(),
              "76 100002 view 0\n76 100001 view 0\n77 100002 view 7\n77 100001 view 7\n"
              "74 100002 view 7\n74 100001 view 7\n64 100002 view 7\n64 100001 view 7\n75 100002 view 7\n75 100001 view 7\n");
}

TEST_F(RoomDrawEventsTest, OnlyDrawableInstancesTakePart) {
    CRoom* room = MakeDrawnRoom(64, 48, 0x404040);
    LogAllPasses();
    CInstance* invisible = Place(room, 0, 0, 0);
    CInstance* destroyed = Place(room, 0, 0, 0);
    CInstance* deactivated = Place(room, 0, 0, 0);
    Place(room, 1, 0, 0);  // 100004
    invisible->i_visible = false;
    destroyed->i_marked = true;
    deactivated->i_deactivated = true;
    Log().clear();
    DrawFrame();
    EXPECT_EQ(Joined(), "76 100004 view 0\n72 100004 view 0\n0 100004 view 0\n73 100004 view 0\n77 100004 view 0\n"
                        "74 100004 view 0\n64 100004 view 0\n75 100004 view 0\n");
}

// A draw event replaces the sprite: the square it fills shows, not the sprite under it.
TEST_F(RoomDrawEventsTest, AnInstanceWithADrawEventIsNotDrawnByItsSprite) {
    CRoom* room = MakeDrawnRoom(64, 48, 0x404040);
    std::vector<uint32_t> white(16 * 16, 0xFFFFFFFFu);
    int32_t sprite = Sprite_AddEmpty();
    ASSERT_TRUE(Sprite_Get(sprite)->LoadFromPixels(reinterpret_cast<const uint8_t*>(white.data()), 16, 16, 1, false,
                                                   false, false, 0, 0, true));
    CInstance* drawn = Place(room, 2, 10, 10);
    drawn->i_spriteindex = sprite;
    DrawFrame();
    Picture expected(kW, kH, Argb(0x404040));
    expected.Fill(10, 10, 10 + kSquareSize, 10 + kSquareSize, Argb(kSquareColours[2]));
    EXPECT_EQ(Diff(expected, ReadBack()), "");
    Sprite_Clear();
}

struct ClearCase {
    const char* name;
    bool clearDisplay, surfaceEnabled, preDraw;
    std::vector<uint32_t> seen;  // by the pre-draw event (when it has one), then the post-draw event
};

// The window starts red; the window colour is blue.
TEST_F(RoomDrawEventsTest, TheWindowIsClearedBeforeThePreDrawEventOrElseBeforeThePostDrawPass) {
    constexpr uint32_t kRed = 0x0000FF, kBlue = 0xFF0000;
    const ClearCase cases[] = {
        {"a pre-draw event sees the cleared window", true, true, true, {kBlue, kBlue}},
        {"without one the clear comes before the post-draw pass", true, true, false, {kBlue}},
        {"without the application surface nothing is cleared", true, false, true, {kRed, kRed}},
        {"without clear display nothing is cleared", false, true, true, {kRed, kRed}},
    };
    Window_SetColor(kBlue);
    for (const ClearCase& c : cases) {
        SCOPED_TRACE(c.name);
        MakeObjects(1);
        CRoom* room = MakeLiveRoom();
        room->width = kW;
        room->height = kH;
        room->clearDisplay = c.clearDisplay;
        room->showColour = false;
        if (c.preDraw) ObjectEvents_Set(0, EVENT_DRAW, kDrawPre, ReadCorner);
        ObjectEvents_Set(0, EVENT_DRAW, kDrawPost, ReadCorner);
        Place(room, 0, 0, 0);
        g_World.views.appSurfaceEnabled = c.surfaceEnabled;
        Graphics_FlushBatch();
        Graphics_Clear(0xFF000000u | kRed, 1.0f, 0, 7);
        Seen().clear();
        DrawRoom();
        EXPECT_EQ(Seen(), c.seen);
        if (!c.surfaceEnabled) {
            EXPECT_FALSE(Surface_Exists(g_Graphics.applicationSurface.id));
            EXPECT_FALSE(g_Graphics.windowInputs.appSurfaceInUse);
        }
        delete m_live;
        m_live = nullptr;
        Run_SetCurrentRoom(nullptr);
        World_ResetState();
    }
}

void SetTargetAndLeaveIt(CInstance*, CInstance*) {
    static int32_t surface = -1;
    if (!Surface_Exists(surface)) surface = Surface_Create(8, 8, -1);
    Surface_SetTarget(0, surface);
}

// A draw event that leaves a surface target set ends the frame's drawing after the post-draw pass.
TEST_F(RoomDrawEventsTest, AnUnbalancedSurfaceStackIsReportedAndTheGuiLayerSkipped) {
    CRoom* room = MakeDrawnRoom(64, 48, 0x404040);
    ObjectEvents_Set(0, EVENT_DRAW, kDrawNormal, SetTargetAndLeaveIt);
    ObjectEvents_Set(0, EVENT_DRAW, kDrawPost, LogDraw<kDrawPost>);
    ObjectEvents_Set(0, EVENT_DRAW, kDrawGui, LogDraw<kDrawGui>);
    Place(room, 0, 0, 0);
    Log().clear();
    g_Graphics.view3D.mode3D = true;
    DrawFrame();
    EXPECT_EQ(Joined(), "77 100001 view 0\n");
    EXPECT_NE(LastError().find("Unbalanced surface stack"), std::string::npos) << LastError();
    EXPECT_FALSE(g_World.views.drawingGui);
    // The frame that ended early still hands 3-D drawing back as the game had it.
    EXPECT_TRUE(g_Graphics.view3D.mode3D);
    EXPECT_EQ(g_World.run.viewCurrent, 0);
    g_Graphics.view3D.mode3D = false;
    while (Surface_StackDepth() > 0) Surface_ResetTarget();
}

}  // namespace
}  // namespace viewstest
