// Views following their targets frame by frame, the window fit at room start and the GUI transform.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <limits>
#include <vector>

#include "graphics/display.h"
#include "graphics/graphics_state.h"
#include "script/instance_map.h"
#include "world/instance_geometry.h"
#include "world/room_draw.h"
#include "world/views.h"
#include "world_fixture.h"

namespace {

using worldtest::WorldTest;

class ViewFollowTest : public WorldTest {
protected:
    // The mappings, sizes and settings these tests change live in the graphics record.
    void TearDown() override {
        Graphics_ResetState();
        WorldTest::TearDown();
    }
    // A live room with view 0 visible at (viewX, viewY), 640 x 480, following object 0.
    CRoom* MakeRoom(int32_t width, int32_t height) {
        MakeObjects(2);
        CRoom* room = MakeLiveRoom();
        room->width = width;
        room->height = height;
        room->viewsEnabled = true;
        RoomView& v = room->views[0];
        v.visible = true;
        v.followObject = 0;
        return room;
    }
};

struct ViewFollowCase {
    const char* name;
    int32_t roomWidth;
    float viewX, viewWidth;
    int32_t border, speed;
    std::vector<float> targetX;    // the target's x in each frame
    std::vector<float> expectedX;  // the view's x after each frame
};

// Horizontal cases; the vertical axis follows the same rules with its own border and speed.
const ViewFollowCase kFollowCases[] = {
    {"inside the borders the view stays", 2000, 100, 640, 32, -1, {300, 700}, {100, 100}},
    {"past the right border it is pushed", 2000, 100, 640, 32, -1, {720.6f, 900}, {112, 292}},
    {"past the left border it is pushed", 2000, 500, 640, 32, -1, {520, 40}, {488, 8}},
    {"a border of half the width centres every frame", 2000, 0, 640, 320, -1, {1000, 1001.9f}, {680, 681}},
    {"the room's left edge holds it", 2000, 50, 640, 32, -1, {10}, {0}},
    {"the room's right edge holds it", 2000, 1300, 640, 32, -1, {1990}, {1360}},
    {"a view wider than the room ends at a negative place", 300, 0, 640, 32, -1, {150}, {-340}},
    {"the speed limits each frame's move", 2000, 0, 640, 32, 100, {1000, 1000, 1000, 1000, 1000}, {100, 200, 300, 392, 392}},
    {"a speed of 0 never moves", 2000, 0, 640, 32, 0, {1000}, {0}},
};

TEST_F(ViewFollowTest, AFollowedInstanceMovesTheViewByItsBordersAndSpeeds) {
    for (const ViewFollowCase& c : kFollowCases) {
        SCOPED_TRACE(c.name);
        CRoom* room = MakeRoom(c.roomWidth, 2000);
        RoomView& v = room->views[0];
        v.viewX = c.viewX;
        v.viewWidth = c.viewWidth;
        v.borderHorizontal = c.border;
        v.speedHorizontal = c.speed;
        v.viewY = 200;
        CInstance* target = room->CreateInstance(0, 400, 0);
        for (size_t frame = 0; frame < c.targetX.size(); ++frame) {
            Instance_SetPosition(target, c.targetX[frame], 400);
            DrawRoom();  // without a device only the views move
            EXPECT_EQ(v.viewX, c.expectedX[frame]) << "frame " << frame;
            EXPECT_EQ(v.viewY, 200.0f) << "frame " << frame << ": inside its vertical borders";
        }
        delete m_live;
        m_live = nullptr;
        Run_SetCurrentRoom(nullptr);
        World_ResetState();
    }
}

TEST_F(ViewFollowTest, TheVerticalAxisUsesItsOwnBorderAndSpeed) {
    CRoom* room = MakeRoom(2000, 2000);
    RoomView& v = room->views[0];
    v.viewX = 0;
    v.viewY = 0;
    v.borderVertical = 100;
    v.speedVertical = 30;
    room->CreateInstance(10, 500, 0);
    Room_UpdateViews();
    EXPECT_EQ(v.viewX, 0.0f);
    EXPECT_EQ(v.viewY, 30.0f);
    Room_UpdateViews();
    EXPECT_EQ(v.viewY, 60.0f);
}

// Targets that cannot be followed leave the view where it is.
TEST_F(ViewFollowTest, AViewWithoutALiveTargetStays) {
    struct Case {
        const char* name;
        void (*prepare)(CRoom* room, CInstance* instance);
    };
    const Case cases[] = {
        {"follows nothing", [](CRoom* room, CInstance*) { room->views[0].followObject = -1; }},
        {"an object without instances", [](CRoom* room, CInstance*) { room->views[0].followObject = 1; }},
        {"its only instance is destroyed", [](CRoom*, CInstance* instance) { instance->i_marked = true; }},
        {"an instance id that is deactivated",
         [](CRoom* room, CInstance* instance) {
             room->views[0].followObject = instance->i_id;
             instance->i_deactivated = true;
         }},
        {"an instance id that does not exist", [](CRoom* room, CInstance*) { room->views[0].followObject = 123456; }},
        {"the view is invisible", [](CRoom* room, CInstance*) { room->views[0].visible = false; }},
        {"views are off", [](CRoom* room, CInstance*) { room->viewsEnabled = false; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CRoom* room = MakeRoom(2000, 2000);
        room->views[0].viewX = 300;
        room->views[0].viewY = 300;
        CInstance* instance = room->CreateInstance(1500, 1500, 0);
        c.prepare(room, instance);
        Room_UpdateViews();
        EXPECT_EQ(room->views[0].viewX, 300.0f);
        EXPECT_EQ(room->views[0].viewY, 300.0f);
        delete m_live;
        m_live = nullptr;
        Run_SetCurrentRoom(nullptr);
        World_ResetState();
    }
}

TEST_F(ViewFollowTest, AViewFollowsAnInstanceIdAndTheFirstLiveInstanceOfAnObject) {
    CRoom* room = MakeRoom(4000, 4000);
    RoomView& v = room->views[0];
    v.borderHorizontal = v.borderVertical = 320;  // centres
    v.viewHeight = 640;
    CInstance* first = room->CreateInstance(1000, 1000, 0);
    CInstance* second = room->CreateInstance(2000, 2000, 0);
    Room_UpdateViews();
    EXPECT_EQ(v.viewX, 680.0f);
    first->i_marked = true;
    Room_UpdateViews();
    EXPECT_EQ(v.viewX, 1680.0f) << "the first instance that is not destroyed";
    first->i_marked = false;
    v.followObject = second->i_id;
    Room_UpdateViews();
    EXPECT_EQ(v.viewX, 1680.0f);
    EXPECT_EQ(v.viewY, 1680.0f);
}

// The mappings follow the visible views, and views off clears them.
TEST_F(ViewFollowTest, TheMappingsFollowTheVisibleViews) {
    CRoom* room = MakeRoom(2000, 2000);
    room->views[0].followObject = -1;
    room->views[3] = room->views[0];
    room->views[3].portX = 100;
    Window_SetViewMapping(5, 0, 0, 10, 10, 0, 0, 10, 10, 0, -1);  // left from a room before
    Room_UpdateViews();
    std::vector<int32_t> inUse;
    for (int32_t j = 0; j < 8; ++j)
        if (g_Graphics.viewMappings[j].inUse) inUse.push_back(j);
    EXPECT_EQ(inUse, (std::vector<int32_t>{0, 3}));
    EXPECT_EQ(g_Graphics.viewMappings[3].portX, 100.0f);
    room->viewsEnabled = false;
    Room_UpdateViews();
    for (int32_t j = 0; j < 8; ++j) EXPECT_FALSE(g_Graphics.viewMappings[j].inUse) << j;
}

struct FitCase {
    const char* name;
    int32_t roomWidth, roomHeight;
    std::vector<std::vector<int32_t>> ports;  // x, y, width, height of visible views; empty: views off
    int32_t width, height;
};

TEST_F(ViewFollowTest, TheWindowFitsTheRoomOrItsVisiblePortsWithinTheScreen) {
    const FitCase cases[] = {
        {"views off: the room's size", 300, 200, {}, 300, 200},
        {"two ports ending at 320 and 640", 5000, 5000, {{0, 0, 320, 240}, {320, 0, 320, 240}}, 640, 240},
        {"ports below one another", 100, 100, {{0, 0, 200, 100}, {0, 100, 200, 150}}, 200, 250},
        {"tiny ports are at least 8 by 8", 100, 100, {{0, 0, 4, 2}}, 8, 8},
        {"a huge room is held to the screen", 100000, 100000, {}, 100000, 100000},
        // A damaged room's port may end past the 32-bit range: its end is held to the largest size.
        {"a port ending past the 32-bit range", 100, 100, {{INT32_MAX - 10, 0, 100, 50}}, INT32_MAX, 50},
    };
    for (const FitCase& c : cases) {
        SCOPED_TRACE(c.name);
        MakeObjects(1);
        CRoom* room = MakeLiveRoom();
        room->width = c.roomWidth;
        room->height = c.roomHeight;
        room->viewsEnabled = !c.ports.empty();
        for (size_t i = 0; i < c.ports.size(); ++i) {
            RoomView& v = room->views[i];
            v.visible = true;
            v.portX = c.ports[i][0], v.portY = c.ports[i][1], v.portWidth = c.ports[i][2], v.portHeight = c.ports[i][3];
        }
        room->views[7].portWidth = 9000;  // invisible ports do not count
        g_Graphics.device.drawingWidth = g_Graphics.device.drawingHeight = 0;
        Room_FitWindow();
        Room_UpdateViews();  // the view scale takes the same port ends
        int32_t screenWidth = Display_GetWidth(), screenHeight = Display_GetHeight();
        EXPECT_EQ(g_Graphics.device.drawingWidth, screenWidth > 0 ? std::min(c.width, screenWidth) : c.width);
        EXPECT_EQ(g_Graphics.device.drawingHeight, screenHeight > 0 ? std::min(c.height, screenHeight) : c.height);
        delete m_live;
        m_live = nullptr;
        Run_SetCurrentRoom(nullptr);
        World_ResetState();
    }
}

// The GUI transform from the settings, a 640 x 480 back buffer and a letterbox of 80 at each side.
struct FollowGuiCase {
    const char* name;
    void (*settings)();
    float scaleX, scaleY, translateX, translateY;
    int32_t left, top, right, bottom;  // the GUI bounds
};

TEST_F(ViewFollowTest, TheGuiTransformFollowsTheSizeAndMaximiseSettings) {
    constexpr float kInfinity = std::numeric_limits<float>::infinity();
    const FollowGuiCase cases[] = {
        {"no setting: window pixels of the drawn area", [] {}, 1, 1, -240, -240, -80, 0, 560, 480},
        {"a GUI size", [] { GUI_SetSize(240, 240); }, 2, 2, -240, -240, -40, 0, 280, 240},
        // A size of 0 is set: the scale is not finite and the bounds close up to the centre.
        {"a GUI size of 0", [] { GUI_SetSize(0, 0); }, kInfinity, kInfinity, -240, -240, 0, 0, 0, 0},
        // A scale of 0 draws everything at one point and leaves the bounds open on the far side.
        {"maximised with scales of 0",
         [] {
             const float values[4] = {0, 0, 0, 0};
             GUI_SetMaximise(2, values);
         },
         0, 0, -320, -240, 0, 0, INT32_MAX, INT32_MAX},
        {"maximised with two values",
         [] {
             const float values[4] = {2, 4, 0, 0};
             GUI_SetMaximise(2, values);
         },
         2, 4, -320, -240, 0, 0, 320, 120},
        {"maximised with offsets",
         [] {
             const float values[4] = {1, 1, 20, 10};
             GUI_SetMaximise(4, values);
         },
         1, 1, -300, -230, -20, -10, 620, 470},
    };
    g_Graphics.device.backBufferWidth = 640;
    g_Graphics.device.backBufferHeight = 480;
    g_Graphics.device.keepAspect = true;
    g_Graphics.windowInputs.appSurfaceInUse = true;
    g_Graphics.windowInputs.appSurfaceWidth = 480;
    g_Graphics.windowInputs.appSurfaceHeight = 480;
    for (const FollowGuiCase& c : cases) {
        SCOPED_TRACE(c.name);
        GUI_ResetSettings();
        c.settings();
        Matrix4 view, inverse;
        float sx, sy, tx, ty;
        GUI_ComputeTransform(view, inverse, sx, sy, tx, ty);
        EXPECT_EQ((std::vector<float>{sx, sy, tx, ty}), (std::vector<float>{c.scaleX, c.scaleY, c.translateX, c.translateY}));
        // A GUI position through the view matrix and back through its companion lands where it began,
        // measured from the back buffer's corner (when the scale lets it come back at all).
        const float gx = 30, gy = 50;
        if (c.scaleX == 0 || c.scaleX == kInfinity) {
            GUI_UpdateTransform();
            const ViewBounds& b = g_Graphics.viewBounds;
            EXPECT_EQ((std::vector<int32_t>{b.viewLeft, b.viewTop, b.viewRight, b.viewBottom}),
                      (std::vector<int32_t>{c.left, c.top, c.right, c.bottom}));
            continue;
        }
        float vx = gx * view.m[0] + view.m[12], vy = gy * view.m[5] + view.m[13];
        float bx = vx + 320, by = vy + 240;
        EXPECT_FLOAT_EQ(bx * inverse.m[0] + inverse.m[12], gx);
        EXPECT_FLOAT_EQ(by * inverse.m[5] + inverse.m[13], gy);
        GUI_UpdateTransform();
        const ViewBounds& b = g_Graphics.viewBounds;
        EXPECT_EQ((std::vector<int32_t>{b.viewLeft, b.viewTop, b.viewRight, b.viewBottom}),
                  (std::vector<int32_t>{c.left, c.top, c.right, c.bottom}));
    }
    GUI_ResetSettings();
}

}  // namespace
