// The main window on SDL's offscreen driver (a real window without a display): its size clamped to
// the screen, style and cursor from the header, size limits on the real window, and the keyboard hook.
#include <gtest/gtest.h>

#include <SDL.h>

#include "graphics/graphics_state.h"
#include "port/window.h"
#include "shell/main_window.h"
#include "shell/shell_state.h"
#include "world/world_state.h"

namespace {

// The header, options and window state are globals that MainWindow_Create reads, so they go back
// to their defaults before each test, and a test sets just the fields it is about.
class MainWindow : public ::testing::Test {
protected:
    void SetUp() override {
        // A skip here keeps the test body from running, but TearDown still runs, so
        // MainWindow_Destroy has to accept that no window exists.
        if (!PortVideo_Start()) GTEST_SKIP() << "no video driver";
        g_Shell.datafile.generalInfo = SGeneralInfo{};
        g_Shell.options = SGameOptions{};
        g_Graphics.window = WindowState{};
    }
    void TearDown() override {
        // Some tests have already destroyed their window by now, so this call must also do nothing
        // harmful a second time.
        MainWindow_Destroy();
        g_Shell.datafile.generalInfo = SGeneralInfo{};
        g_Graphics.window = WindowState{};
        // No device was opened: the size to restore is the only device field the window set.
        g_Graphics.device.windowedWidth = g_Graphics.device.windowedHeight = -1;
    }
};

}  // namespace

TEST_F(MainWindow, SizeIsClampedToTheScreen) {
    PortRect screen;
    // The screen size comes from the driver at run time, so the expected sizes are worked out from
    // it instead of being fixed numbers.
    ASSERT_TRUE(PortDisplay_GetBounds(0, screen));
    struct Case {
        uint32_t flags;
        int32_t width, height;
        int32_t expectWidth, expectHeight;  // -1: the screen's
    };
    const Case cases[] = {
        {0x4000, 320, 200, 320, 200},
        {0x4000, screen.width + 500, screen.height + 500, -1, -1},  // borderless: the whole screen
        {0x0, 320, 200, 320, 200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        g_Shell.datafile.generalInfo.flags = c.flags;
        g_Shell.datafile.generalInfo.width = c.width;
        g_Shell.datafile.generalInfo.height = c.height;
        PortWindow* window = MainWindow_Create(c.width, c.height);
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(g_Shell.window.mainWindow, window);
        int32_t width = 0, height = 0;
        ASSERT_TRUE(PortWindow_GetClientSize(window, width, height));
        EXPECT_EQ(width, c.expectWidth < 0 ? screen.width : c.expectWidth);
        EXPECT_EQ(height, c.expectHeight < 0 ? screen.height : c.expectHeight);
        // The size to restore isn't clamped: on a screen 1024 wide the second case asks for 1524,
        // gets a window of 1024 and still records 1524.
        EXPECT_EQ(g_Graphics.device.windowedWidth, c.width) << "the size to restore is the one asked for";
        Uint32 sdlFlags = SDL_GetWindowFlags(PortWindow_Sdl(window));
        EXPECT_EQ((sdlFlags & SDL_WINDOW_BORDERLESS) != 0, (c.flags & 0x4000) != 0);
        // The window is destroyed in each pass so that the next case creates its own, and the
        // global pointer must be cleared with it.
        MainWindow_Destroy();
        EXPECT_EQ(g_Shell.window.mainWindow, nullptr);
    }
    // A framed window larger than the screen keeps its frame on it.
    PortWindow* window = MainWindow_Create(screen.width + 500, screen.height + 500);
    // The last case left the header flags at 0, so this window has a frame.
    ASSERT_NE(window, nullptr);
    int32_t width = 0, height = 0;
    PortWindow_GetClientSize(window, width, height);
    EXPECT_LE(width, screen.width);
    // The outer rectangle includes the frame, so the client area has to be smaller than the screen
    // by at least the frame's height.
    EXPECT_LE(PortWindow_GetOuterRect(window).height, screen.height);
}

TEST_F(MainWindow, StyleCaptionAndCursorFromTheHeader) {
    g_Shell.datafile.generalInfo.flags = 0x40 | 0x20;
    g_Shell.datafile.generalInfo.displayName = "Caption Game";
    PortWindow* window = MainWindow_Create(200, 100);
    ASSERT_NE(window, nullptr);
    EXPECT_NE(SDL_GetWindowFlags(PortWindow_Sdl(window)) & SDL_WINDOW_RESIZABLE, 0u);
    EXPECT_STREQ(SDL_GetWindowTitle(PortWindow_Sdl(window)), "Caption Game");
    // showCursor still has its default here. As the cases below give -1 when it is off, a cursor
    // of 0 needs that default to be on.
    EXPECT_EQ(g_Graphics.window.cursor, 0) << "cursor bit and show-cursor option: the arrow";
    MainWindow_Destroy();

    struct Case {
        uint32_t flags;
        bool showCursor;
        int32_t cursor;
    };
    // The arrow (0) needs both header bit 0x20 and the option; with either one missing the cursor
    // is -1.
    for (const Case& c : {Case{0x20, false, -1}, Case{0x0, true, -1}, Case{0x20, true, 0}}) {
        g_Shell.datafile.generalInfo.flags = c.flags;
        g_Shell.options.showCursor = c.showCursor;
        ASSERT_NE(MainWindow_Create(200, 100), nullptr);
        EXPECT_EQ(g_Graphics.window.cursor, c.cursor) << c.flags << " " << c.showCursor;
        MainWindow_Destroy();
    }
    MainWindow_BringToFront();  // no window: nothing happens
}

TEST_F(MainWindow, SizeLimitsHoldForTheRealWindow) {
    // The limits are set before the window exists, so MainWindow_Create has to pass them on to
    // SDL. The maximum height stays 0, which means no limit.
    g_Graphics.window.minWidth = 100;
    g_Graphics.window.minHeight = 80;
    g_Graphics.window.maxWidth = 900;
    PortWindow* window = MainWindow_Create(300, 200);
    ASSERT_NE(window, nullptr);
    int w = 0, h = 0;
    SDL_GetWindowMinimumSize(PortWindow_Sdl(window), &w, &h);
    EXPECT_EQ(w, 100);
    EXPECT_EQ(h, 80);
    SDL_GetWindowMaximumSize(PortWindow_Sdl(window), &w, &h);
    EXPECT_EQ(w, 900);
    EXPECT_GE(h, 4096) << "no maximum height";
    // A size outside the limits is brought inside them.
    PortWindow_SetClientSize(window, 50, 50);
    int32_t width = 0, height = 0;
    PortWindow_GetClientSize(window, width, height);
    // The request for 50 by 50 lies below both minimums, so each side must be raised on its own,
    // to at least 100 and 80.
    EXPECT_GE(width, 100);
    EXPECT_GE(height, 80);
    // The arguments are minimum width and height, then maximum width and height; zeros lift the
    // limits. SDL doesn't accept a minimum of 0, so 1 stands for none.
    PortWindow_SetSizeLimits(window, 0, 0, 0, 0);
    SDL_GetWindowMinimumSize(PortWindow_Sdl(window), &w, &h);
    EXPECT_EQ(w, 1) << "no minimum";
    // A maximum below the minimum in force is taken, with the new minimum.
    PortWindow_SetSizeLimits(window, 500, 0, 0, 0);
    // The new maximum of 200 is below the old minimum of 500, and SDL refuses a maximum smaller
    // than the minimum in force. The old minimum therefore has to be lowered before the maximum is
    // set.
    PortWindow_SetSizeLimits(window, 50, 0, 200, 0);
    SDL_GetWindowMaximumSize(PortWindow_Sdl(window), &w, &h);
    EXPECT_EQ(w, 200);
    SDL_GetWindowMinimumSize(PortWindow_Sdl(window), &w, &h);
    EXPECT_EQ(w, 50);
}

// The hook procedure is called directly with made-up key events, so no window or video driver is
// needed. A result of 1 means the key is swallowed, 0 that it is passed on.
TEST(KeyboardHook, TableOfKeys) {
    struct Case {
        const char* what;
        int32_t code;
        uint32_t message, key, flags;
        uint8_t focus, fullscreen;
        int32_t eaten;
        bool stillRunning;
    };
    // The Windows keys are swallowed only with both focus and full screen, on press and release
    // alike. Alt+F4 is swallowed in a window too and stops the run, but only for code 0 and a key
    // message.
    const Case cases[] = {
        {"Windows key in full screen", 0, kHookKeyDown, 0x5B, 0, 1, 1, 1, true},
        {"right Windows key released in full screen", 0, kHookKeyUp, 0x5C, 0, 1, 1, 1, true},
        {"Windows key in a window", 0, kHookKeyDown, 0x5B, 0, 1, 0, 0, true},
        {"Windows key without the focus", 0, kHookKeyDown, 0x5B, 0, 0, 1, 0, true},
        {"Alt+F4 ends the run", 0, kHookSysKeyDown, 0x73, kHookAltDown, 1, 0, 1, false},
        {"F4 alone", 0, kHookKeyDown, 0x73, 0, 1, 0, 0, true},
        {"another code", 1, kHookSysKeyDown, 0x73, kHookAltDown, 1, 0, 0, true},
        {"another message", 0, 0x200, 0x73, kHookAltDown, 1, 0, 0, true},
        {"an ordinary key", 0, kHookKeyDown, 0x41, 0, 1, 1, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The Alt+F4 case clears this flag, so it is set again for each case; otherwise the cases
        // after it would fail.
        g_Shell.run.running = true;
        g_Shell.window.keyboardHook.focus = c.focus;
        g_Graphics.keyboardHookFullscreen = c.fullscreen;
        EXPECT_EQ(KeyboardHook_Proc(c.code, c.message, c.key, c.flags), c.eaten);
        EXPECT_EQ(g_Shell.run.running, c.stillRunning);
    }
    // This test has no fixture to clean up after it, so it puts the globals it changed back by
    // hand.
    g_Shell.run.running = false;
    g_Shell.window.keyboardHook.focus = 1;
    g_Graphics.keyboardHookFullscreen = 0;
    EXPECT_EQ(g_Shell.window.keyboardHook.hook, nullptr) << "the hook is never installed";
}
