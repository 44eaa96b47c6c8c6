// Window state, the letterbox, mapping window positions into the room through the views, device
// creation sizes and the frame cycle's reset.
#include "graphics/display.h"
#include "graphics/graphics_state.h"
#include "graphics/surface.h"
#include "graphics_fixture.h"

namespace {

using WindowTest = GraphicsTest;

// The cases write the sizes straight into the shared graphics state and read back the picture's
// rectangle. The application surface keeps its aspect and is centred in the back buffer.
TEST_F(WindowTest, LetterboxKeepsTheApplicationSurfaceAspect) {
    g_Graphics.device.keepAspect = true;
    g_Graphics.windowInputs.appSurfaceInUse = true;
    struct Case {
        int32_t aw, ah, bw, bh;
        // The last two are the right and bottom edges of the picture, not its width and height.
        int32_t ox, oy, right, bottom;
    } cases[] = {
        {640, 480, 800, 480, 80, 0, 720, 480},   // window relatively wider: bars left and right
        {640, 480, 640, 600, 0, 60, 640, 540},   // relatively taller: bars above and below
        {640, 480, 640, 480, 0, 0, 640, 480},
    };
    for (const Case& c : cases) {
        g_Graphics.windowInputs.appSurfaceWidth = c.aw;
        g_Graphics.windowInputs.appSurfaceHeight = c.ah;
        g_Graphics.device.backBufferWidth = c.bw;
        g_Graphics.device.backBufferHeight = c.bh;
        int32_t ox, oy, right, bottom;
        // In the first case 640 x 480 fits an 800 x 480 buffer at its own size, leaving 160
        // columns: 80 on each side, so the picture runs from 80 to 720. In the second, 120 spare
        // rows give bars of 60.
        Window_MapMouse(ox, oy, right, bottom);
        EXPECT_EQ(ox, c.ox);
        EXPECT_EQ(oy, c.oy);
        EXPECT_EQ(right, c.right);
        EXPECT_EQ(bottom, c.bottom);
    }
    // Without the aspect rule the picture fills the back buffer, which still has the last case's
    // 640 x 480.
    g_Graphics.device.keepAspect = false;
    int32_t ox, oy, right, bottom;
    Window_MapMouse(ox, oy, right, bottom);
    EXPECT_EQ(ox, 0);
    EXPECT_EQ(right, 640);
    EXPECT_EQ(bottom, 480);
}

// A position goes from the window to the port, then through a view's rectangle into the room.
TEST_F(WindowTest, MouseMapsThroughTheViewThatContainsIt) {
    g_Graphics.device.clientWidth = 640;
    g_Graphics.device.clientHeight = 480;
    // Starts from default inputs, so that only the values set below take part in the mapping.
    g_Graphics.windowInputs = WindowMappingInputs{};
    g_Graphics.windowInputs.roomExists = true;
    g_Graphics.windowInputs.roomWidth = 2000;
    g_Graphics.windowInputs.roomHeight = 2000;
    g_Graphics.windowInputs.appSurfaceWidth = 640;
    g_Graphics.windowInputs.appSurfaceHeight = 480;
    g_Graphics.windowInputs.viewVisible[0] = g_Graphics.windowInputs.viewVisible[1] = true;
    // View 0: room (100, 100, 320, 240) shown on the whole 640 x 480 port (twice its size).
    Window_SetViewMapping(0, 0, 0, 640, 480, 100, 100, 320, 240, 0, -1);
    int32_t x = 0, y = 0;
    // The view shows the room at twice its size, so offsets are halved: 100 + 200 / 2 = 200 and
    // 100 + 120 / 2 = 160.
    Window_MouseToRoom(200, 120, x, y);
    EXPECT_EQ(x, 200);
    EXPECT_EQ(y, 160);
    // View 1 overlaps the top-left quarter of the port: the higher-numbered view wins there.
    Window_SetViewMapping(1, 0, 0, 320, 240, 1000, 1000, 320, 240, 0, -1);
    // View 1 is shown at scale 1, so the same point now gives 1000 + 200 and 1000 + 120.
    Window_MouseToRoom(200, 120, x, y);
    EXPECT_EQ(x, 1200);
    EXPECT_EQ(y, 1120);
    // This point lies outside view 1's 320 x 240 port, so view 0 answers: 100 + 400 / 2 = 300 and
    // 100 + 300 / 2 = 250.
    Window_MouseToRoom(400, 300, x, y);
    EXPECT_EQ(x, 300);
    EXPECT_EQ(y, 250);
    EXPECT_EQ(g_Graphics.viewMappingCount, 2);
    Window_ClearViewMapping(1);
    // Clearing a view that is already clear must not lower the count a second time.
    Window_ClearViewMapping(1);
    EXPECT_EQ(g_Graphics.viewMappingCount, 1);

    int32_t px = 0, py = 0;
    // The way back from the room to the port: (200 - 100) * 2 = 200 and (160 - 100) * 2 = 120, the
    // point that view 0 was first asked about.
    Window_MapToPort(0, 200, 160, px, py);
    EXPECT_EQ(px, 200);
    EXPECT_EQ(py, 120);

    // A window with no client area (minimised) keeps the previous answer instead of dividing by 0.
    g_Graphics.device.clientWidth = 0;
    g_Graphics.device.clientHeight = 0;
    // A value that the mapping would not produce here, so an untouched result can be told from a
    // computed one.
    x = y = -7;
    Window_MapToRoom(0, 10, 10, x, y);
    EXPECT_EQ(x, -7);
    EXPECT_EQ(y, -7);
    Window_ClearAllViewMappings();
    // With no views and still no client area there is no ratio to scale by, and the position comes
    // back unchanged.
    Window_MouseToRoom(10, 20, x, y);
    EXPECT_EQ(x, 10);
    EXPECT_EQ(y, 20);

    // Without views the window scales to the room by room size over client size, multiplied first:
    // 105 of 700 in a 720-wide room is exactly 108, and 245 is exactly 252.
    g_Graphics.device.clientWidth = 700;
    g_Graphics.device.clientHeight = 700;
    g_Graphics.windowInputs.roomWidth = 720;
    g_Graphics.windowInputs.roomHeight = 720;
    // 105 * 720 = 75600, and 75600 / 700 = 108 with nothing left over; dividing first could land
    // just under 108 and be cut to 107.
    Window_MouseToRoom(105, 245, x, y);
    EXPECT_EQ(x, 108);
    EXPECT_EQ(y, 252);
}

TEST_F(WindowTest, SizeFullscreenCursorAndColourRequests) {
    // A width of 0 is refused: the pending width stays at -1, which stands for no request, and no
    // reset is scheduled.
    Window_SetSize(0, 100);
    EXPECT_EQ(g_Graphics.device.pendingWidth, -1);
    EXPECT_EQ(g_Graphics.window.displayResetCountdown, 0);
    Window_SetSize(kW, kH);  // the current client size: only recorded
    EXPECT_EQ(g_Graphics.device.pendingWidth, kW);
    EXPECT_EQ(g_Graphics.window.displayResetCountdown, 0);
    // A size other than the client's starts the countdown to a display reset at 10.
    Window_SetSize(80, 60);
    EXPECT_EQ(g_Graphics.window.displayResetCountdown, 10);

    // The countdown is zeroed before each request, so a value found afterwards comes from that
    // request alone.
    g_Graphics.window.displayResetCountdown = 0;
    Window_SetFullscreen(true);
    EXPECT_EQ(g_Graphics.window.displayResetCountdown, 1);
    g_Graphics.window.displayResetCountdown = 0;
    // Asking for the mode that is already requested schedules nothing.
    Window_SetFullscreen(true);
    EXPECT_EQ(g_Graphics.window.displayResetCountdown, 0);
    EXPECT_EQ(g_Graphics.device.fullscreenEntryWidth, kW);
    Window_SetFullscreen(false);

    Window_SetCursor(5);
    EXPECT_EQ(Window_GetCursor(), 5);
    // Negative cursor numbers are kept as they are.
    Window_SetCursor(-12);
    EXPECT_EQ(Window_GetCursor(), -12);
    Window_SetColor(0x123456);
    EXPECT_EQ(Window_GetColor(), 0x123456u);
    // The stored colour has full alpha added on top, while the getter returns just the 24 bits
    // that were set.
    EXPECT_EQ(g_Graphics.window.colour, 0xFF123456u);
    // A null caption counts as an empty one.
    Window_SetCaption(nullptr);
    EXPECT_EQ(Window_GetCaption(), "");
    // The two escaped bytes are one accented letter in UTF-8 and must come back unaltered.
    Window_SetCaption("Cave \xC3\xA9");
    EXPECT_EQ(Window_GetCaption(), "Cave \xC3\xA9");
}

TEST_F(WindowTest, VisibleRectsGiveZerosOutsideEveryMonitorThenItsWorkArea) {
    ASSERT_FALSE(g_Graphics.device.adapters.empty());
    std::vector<double> outside = Window_GetVisibleRects(-5000, -5000, -4000, -4000);
    // Each monitor adds eight numbers: the visible part of the rectangle, then the work area, both
    // as left, top, right and bottom.
    ASSERT_EQ(outside.size(), 8 * g_Graphics.device.adapters.size());
    PortRect area;
    ASSERT_TRUE(PortDisplay_GetWorkArea(g_Graphics.device.adapters[0].monitor, area));
    std::vector<double> expected = {0, 0, 0, 0, static_cast<double>(area.x), static_cast<double>(area.y),
                                    static_cast<double>(area.x + area.width), static_cast<double>(area.y + area.height)};
    EXPECT_EQ(std::vector<double>(outside.begin(), outside.begin() + 8), expected);
    std::vector<double> inside = Window_GetVisibleRects(area.x + 10, area.y + 10, area.x + 20, area.y + 30);
    // A rectangle wholly inside the work area comes back uncut; indices 0 and 3 are its left and
    // bottom edges.
    EXPECT_EQ(inside[0], area.x + 10);
    EXPECT_EQ(inside[3], area.y + 30);
}

TEST_F(WindowTest, DisplayQueriesAnswerForTheFirstDisplay) {
    EXPECT_EQ(Display_GetWidth(), g_Graphics.device.adapters[0].desktopWidth);
    EXPECT_EQ(Display_GetHeight(), g_Graphics.device.adapters[0].desktopHeight);
    int32_t depth = Display_GetColourDepth();
    EXPECT_TRUE(depth == 16 || depth == 32) << depth;
    EXPECT_GT(Display_GetFrequency(), 0);
    // Testing a mode changes nothing; a size no display offers is refused.
    EXPECT_TRUE(Display_TestMode(0, 0, 0, 0));
    EXPECT_FALSE(Display_TestMode(12345, 678, 0, 0));
    EXPECT_EQ(Display_GetWidth(), g_Graphics.device.adapters[0].desktopWidth);
    // Starts at 1, so the 0 expected below must have been written by the failing query.
    uint64_t bytes = 1;
    int32_t result = Graphics_QueryVideoMemory(-1, bytes);
    EXPECT_EQ(result, kVideoMemoryFail);
    EXPECT_EQ(bytes, 0u);
}

TEST_F(WindowTest, AdapterTableHasNoGapsAndFindModePrefersTheClosestLargerMode) {
    for (size_t i = 0; i < g_Graphics.device.adapters.size(); ++i) EXPECT_EQ(g_Graphics.device.adapters[i].ordinal, static_cast<int32_t>(i));
    // A reference into the live adapter table: the mode lists assigned below are what
    // Display_FindMode searches, so the real list is saved first and put back at the end.
    SAdapterInfo& adapter = g_Graphics.device.adapters[0];
    std::vector<SDisplayModeInfo> saved = adapter.modes;
    auto mode = [](int w, int h, int bits, int hz) {
        SDisplayModeInfo m;
        m.width = static_cast<int16_t>(w);
        m.height = static_cast<int16_t>(h);
        m.bitsPerPixel = static_cast<uint8_t>(bits);
        // The rate is held in one byte, so the modes made here must stay at 255 or below.
        m.refreshRate = static_cast<uint8_t>(hz);
        return m;
    };
    adapter.modes = {mode(1920, 1080, 32, 60), mode(1024, 768, 32, 60), mode(800, 600, 16, 60), mode(800, 600, 32, 75),
                     mode(800, 600, 32, 60)};
    // The 800 x 600, 1024 x 768 and 1920 x 1080 modes can all hold 700 x 500; the smallest of them
    // wins.
    EXPECT_EQ(Display_FindMode(700, 500)->width, 800);
    // Nothing large enough: the closest pixel count, 32 bits and the rate nearest 60 winning ties.
    const SDisplayModeInfo* found = Display_FindMode(2000, 1200);
    EXPECT_EQ(found->width, 1920);
    // The three modes tie at 480000 pixels. The 16-bit one loses on depth, then 60 Hz beats 75.
    adapter.modes = {mode(800, 600, 16, 60), mode(800, 600, 32, 75), mode(800, 600, 32, 60)};
    found = Display_FindMode(1000, 1000);
    EXPECT_EQ(found->bitsPerPixel, 32);
    EXPECT_EQ(found->refreshRate, 60);
    adapter.modes = saved;
}

TEST_F(WindowTest, DrawingSizeIsCutToTheClientAndResetAppliesAPendingSize) {
    // The fixture's own window and device have to go before a second set is created with other
    // sizes.
    Close();
    PortWindowDesc desc;
    desc.clientWidth = 200;
    desc.clientHeight = 150;
    window = PortWindow_Create(desc);
    // Width and height are cut separately: 800 is limited to the client's 200, while 100 fits into
    // 150 and stays.
    ASSERT_TRUE(Graphics_Init(window, 800, 100, 0));
    EXPECT_EQ(g_Graphics.device.drawingWidth, 200);
    EXPECT_EQ(g_Graphics.device.drawingHeight, 100);
    EXPECT_EQ(g_Graphics.device.backBufferWidth, 200);
    EXPECT_EQ(g_Graphics.device.backBufferHeight, 100);

    // The reset loses the surfaces: their textures do not outlive the device's back buffer.
    const int32_t surface = Surface_Create(8, 8, -1);
    ASSERT_TRUE(Surface_Exists(surface));
    // The pending size is set directly and the reset called at once, with no countdown to wait
    // for.
    g_Graphics.device.pendingWidth = 120;
    g_Graphics.device.pendingHeight = 90;
    ASSERT_TRUE(Graphics_ResetDevice());
    EXPECT_FALSE(Surface_Exists(surface));
    EXPECT_EQ(g_Graphics.device.backBufferWidth, 120);
    EXPECT_EQ(g_Graphics.device.backBufferHeight, 90);
    // The reset uses the request up, so a later reset does not apply it again.
    EXPECT_EQ(g_Graphics.device.pendingWidth, -1);
    EXPECT_EQ(Window_GetWindowedWidth(), 120);
    EXPECT_EQ(GLDevice_GetParams(g_Graphics.device.device).backBufferWidth, 120);
    // Drawing still lands where it should on the rebuilt back buffer.
    ASSERT_TRUE(Graphics_StartFrame());
    Graphics_Clear(0, 1.0f, 0, 1);
    // Covers the last ten columns and rows of the new 120 x 90 buffer.
    Rect(110, 80, 120, 90, 0xFFFFFFFFu);
    // Sends the batched rectangle to the device before the pixel is read back.
    Graphics_FlushBatch();
    uint32_t corner = 0;
    // Pixel 119, 89 is the last one in the buffer; drawing still laid out for the old 200 x 100
    // would miss it.
    ASSERT_TRUE(GLDevice_ReadPixels(g_Graphics.device.device, nullptr, 119, 89, 1, 1, &corner));
    EXPECT_EQ(corner, 0xFFFFFFFFu);
    EXPECT_TRUE(Graphics_EndFrame(true));
    EXPECT_TRUE(g_Graphics.device.windowShown);
}

TEST_F(WindowTest, FrameCycleNestsOnceAndClearsNeedAnOpenScene) {
    Graphics_Clear(0xFFFFFF, 1.0f, 0, 1);  // outside a scene: nothing
    uint32_t pixel = 1;
    // The pixel starts at 1, so finding 0 shows that the read took place and that the white clear
    // did not.
    ASSERT_TRUE(GLDevice_ReadPixels(g_Graphics.device.device, nullptr, 0, 0, 1, 1, &pixel));
    EXPECT_EQ(pixel, 0u);
    ASSERT_TRUE(Graphics_StartFrame());
    // The frame has already opened the scene, so this call leaves the depth at 1 and a single
    // EndFrame closes it.
    Graphics_BeginScene();
    EXPECT_EQ(g_Graphics.device.sceneDepth, 1);
    uint64_t frame = g_Graphics.batch.frameCounter;
    ASSERT_TRUE(Graphics_EndFrame(false));
    EXPECT_EQ(g_Graphics.device.sceneDepth, 0);
    // The frame is counted even when EndFrame is passed false.
    EXPECT_EQ(g_Graphics.batch.frameCounter, frame + 1);
}

}  // namespace
