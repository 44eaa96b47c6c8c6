// The player's own window changes, as SDL reports them on the offscreen driver: a sizeable window dragged
// to a new size and Alt+Enter. The message pump takes the events; the frames after it rebuild the device.
#include <gtest/gtest.h>

#include <SDL.h>

#include <string>

#include "graphics/device_state.h"
#include "graphics/frame.h"
#include "graphics/graphics_state.h"
#include "graphics/slots.h"
#include "platform/platform_state.h"
#include "port/window.h"
#include "script/script_state.h"
#include "shell/composition_root.h"
#include "shell/input.h"
#include "shell/main_window.h"
#include "shell/shell_state.h"
#include "shell/startup.h"
#include "world/run_command.h"

namespace {

// Pushing the event resizes nothing in SDL; it only queues a report, so a size the tests see
// afterwards was set by the code that handles it. An ASSERT in a helper returns from the helper
// alone: the test is marked failed but goes on.
void PushResize(int width, int height) {
    SDL_Event event{};
    event.type = SDL_WINDOWEVENT;
    event.window.event = SDL_WINDOWEVENT_RESIZED;
    event.window.data1 = width;
    event.window.data2 = height;
    ASSERT_EQ(SDL_PushEvent(&event), 1);
}

// A key pressed and released with the left Alt key held.
void PushWithAlt(SDL_Scancode scancode) {
    // The release follows the press, so the key does not count as held when a later case presses
    // it again.
    for (Uint32 type : {SDL_KEYDOWN, SDL_KEYUP}) {
        SDL_Event event{};
        event.type = type;
        event.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
        event.key.keysym.scancode = scancode;
        event.key.keysym.sym = SDL_GetKeyFromScancode(scancode);
        // A pushed event does not pass through SDL's own keyboard state, so the Alt modifier has
        // to travel in the event itself.
        event.key.keysym.mod = KMOD_LALT;
        ASSERT_EQ(SDL_PushEvent(&event), 1);
    }
}
void PushAltEnter() { PushWithAlt(SDL_SCANCODE_RETURN); }

// Every test gets a real 160x120 window and device. GoogleTest runs TearDown even when SetUp skips
// or fails, so the shutdown calls there also run when no window or device was made.
class WindowEvents : public ::testing::Test {
protected:
    void SetUp() override {
        if (!PortVideo_Start()) GTEST_SKIP() << "no video driver";
        // Events left over from an earlier test or from starting the video would otherwise be
        // taken by the first pump of this one.
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        m_headless = g_Platform.switches.headless;
        g_Platform.switches.headless = true;
        // The size and the sizeable flag are set before the window is made, and the graphics come
        // after the window they draw to.
        g_Shell.datafile.generalInfo = SGeneralInfo{};
        g_Shell.datafile.generalInfo.width = 160;
        g_Shell.datafile.generalInfo.height = 120;
        g_Shell.datafile.generalInfo.flags = kGeneralFlagSizeable;
        g_Shell.options = SGameOptions{};
        g_Platform.switches.recordInput = g_Platform.switches.playbackInput = false;
        IO_Init();
        ASSERT_NE(MainWindow_Create(160, 120), nullptr);
        ASSERT_TRUE(Runner_InitGraphics());
        if (!g_Graphics.device.device) GTEST_SKIP() << "no OpenGL context";
    }
    void TearDown() override {
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        // Taken down in the reverse order of SetUp: the device goes before its window, and the
        // input last.
        Graphics_Shutdown();
        MainWindow_Destroy();
        IO_End();
        g_Shell.input = ShellInputState{};
        g_Shell.datafile.generalInfo = SGeneralInfo{};
        g_Shell.options = SGameOptions{};
        Graphics_ResetState();
        g_GraphicsSlots = GraphicsSlots{};
        // Comes after the slots are replaced with fresh ones; the other way round, the assignment
        // would wipe anything the install had put in them.
        CompositionRoot_Install();
        g_Platform.switches.headless = m_headless;
    }

    // The message pump, then the frames the loop runs: each applies the display change before it begins.
    static void Frames(int count) {
        // The queue is read once, before the first frame, so an event must be pushed before the
        // call, and the first frame already counts towards the wait: Frames(9) and then Frames(1)
        // make ten.
        Runner_ProcessMessages();
        for (int i = 0; i < count; ++i) {
            Graphics_ApplyDisplayChange();
            ASSERT_TRUE(Graphics_StartFrame());
            ASSERT_TRUE(Graphics_EndFrame(true));
        }
    }
    // Device and window sizes are read apart because they differ while a resize waits: after nine
    // frames the client area is 300x200 and the back buffer still 160x120.
    static std::string BackBuffer() {
        return std::to_string(g_Graphics.device.backBufferWidth) + "x" + std::to_string(g_Graphics.device.backBufferHeight);
    }
    static std::string Client() {
        int32_t w = 0, h = 0;
        PortWindow_GetClientSize(g_Shell.window.mainWindow, w, h);
        return std::to_string(w) + "x" + std::to_string(h);
    }

    bool m_headless = false;
};

TEST_F(WindowEvents, ADraggedSizeRebuildsTheDeviceTenFramesLater) {
    PushResize(300, 200);
    Frames(9);
    EXPECT_EQ(BackBuffer(), "160x120") << "the device waits while the size may still change";
    EXPECT_EQ(Client(), "300x200");
    Frames(1);
    EXPECT_EQ(BackBuffer(), "300x200");
    EXPECT_EQ(Client(), "300x200");
    EXPECT_EQ(Window_GetWindowedWidth(), 300) << "the new size is the one to come back to";

    // A second drag before the first was applied: only the last size counts.
    PushResize(240, 180);
    // Four frames are short of the ten-frame wait, so 240x180 is still unapplied when the next
    // size arrives. The ten frames after that are enough even if the wait starts over.
    Frames(4);
    PushResize(200, 100);
    Frames(10);
    EXPECT_EQ(BackBuffer(), "200x100");
    EXPECT_EQ(Client(), "200x100");
}

TEST_F(WindowEvents, AltEnterSwitchesFullScreenOnlyWhereTheOptionAllowsIt) {
    const std::string desktop = std::to_string(g_Graphics.device.adapters.at(0).desktopWidth) + "x" +
                                std::to_string(g_Graphics.device.adapters.at(0).desktopHeight);
    // The rows build on each other and must keep their order: the second leaves the window in full
    // screen, which the third then leaves.
    struct Case {
        const char* what;
        bool option;
        bool fullscreen;
        std::string backBuffer;
    } cases[] = {
        {"option off: nothing", false, false, "160x120"},
        {"option on: full screen", true, true, desktop},
        {"again: back to the window", true, false, "160x120"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g_Shell.options.altEnterFullscreen = c.option;
        PushAltEnter();
        // Two frames are enough here; unlike a dragged size, the switch does not sit out the
        // ten-frame wait.
        Frames(2);
        EXPECT_EQ(Window_GetFullscreen(), c.fullscreen);
        EXPECT_EQ(BackBuffer(), c.backBuffer);
    }
}

TEST_F(WindowEvents, SizesReportedInFullScreenAreTheDisplaysAndChangeNothing) {
    g_Shell.options.altEnterFullscreen = true;
    PushAltEnter();
    Frames(2);
    ASSERT_TRUE(Window_GetFullscreen());
    PushResize(300, 200);
    // Twelve frames outlast the wait of a dragged size. Had 300x200 been taken as the windowed
    // size, leaving full screen would bring it back instead of 160x120.
    Frames(12);
    EXPECT_EQ(g_Graphics.device.pendingWidth, -1);
    PushAltEnter();
    Frames(2);
    EXPECT_EQ(BackBuffer(), "160x120") << "leaving full screen restores the window it left";
}

TEST_F(WindowEvents, AltF4EndsTheGameOnlyWhenAnotherGameStartedIt) {
    struct Case {
        bool relaunched;
        int32_t pending;
    } cases[] = {{false, kPendingNone}, {true, kPendingEndGame}};
    const bool relaunched = g_Platform.switches.relaunched;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.relaunched ? "started by another game" : "started on its own");
        g_Platform.switches.relaunched = c.relaunched;
        // Cleared for each case, so a request seen below was made by this key press.
        g_Script.run.PendingRoom = kPendingNone;
        PushWithAlt(SDL_SCANCODE_F4);
        // No frame is run: the request has to be in PendingRoom as soon as the pump has handled
        // the key.
        Runner_ProcessMessages();
        EXPECT_EQ(g_Script.run.PendingRoom, c.pending);
    }
    // The fixture restores neither this switch nor PendingRoom, so the test does it; the EXPECT in
    // the loop does not return early, so these lines are reached even after a mismatch.
    g_Platform.switches.relaunched = relaunched;
    g_Script.run.PendingRoom = kPendingNone;
}

}  // namespace
