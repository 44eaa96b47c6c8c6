// Losing the window focus to another program, as SDL reports it on the offscreen driver: the message
// pump marks the window unfocused and the next step's service tick raises the pause event for one step.
#include <gtest/gtest.h>

#include <SDL.h>

#include "platform/platform_state.h"
#include "port/window.h"
#include "script/module.h"
#include "services/service_tick.h"
#include "services/services_state.h"
#include "shell/input.h"
#include "shell/modules.h"
#include "shell/shell_state.h"
#include "shell/startup.h"
#include "support/capture_console.h"

namespace {

void Focus(SDL_WindowEventID id) {
    SDL_Event event{};
    event.type = SDL_WINDOWEVENT;
    event.window.event = static_cast<Uint8>(id);
    ASSERT_EQ(SDL_PushEvent(&event), 1);
}

// The message pump, then the step's input frame with the frame hooks that follow it.
void Step() {
    Runner_ProcessMessages();
    IO_StartFrame();
    Modules_RunFrame(FramePoint::kInputFrame);
}

TEST(PauseFocus, LosingTheFocusPausesExactlyTheNextStep) {
    if (!PortVideo_Start()) GTEST_SKIP() << "no video driver";
    cltest::DebugConsoleCapture log;
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    g_Platform.switches.recordInput = g_Platform.switches.playbackInput = false;
    IO_Init();
    Services_ResetState();

    Step();
    EXPECT_FALSE(PauseEvent_Active());
    Focus(SDL_WINDOWEVENT_FOCUS_LOST);
    Step();
    EXPECT_TRUE(PauseEvent_Active());
    EXPECT_EQ(g_Shell.window.keyboardHook.focus, 0);
    Focus(SDL_WINDOWEVENT_FOCUS_GAINED);
    Step();
    EXPECT_FALSE(PauseEvent_Active());
    EXPECT_EQ(g_Shell.window.keyboardHook.focus, 1);
    EXPECT_NE(log.text.find("Pause event has been registered for this frame\n"), std::string::npos);
    EXPECT_NE(log.text.find("Pause event has been unregistered\n"), std::string::npos);

    IO_End();
    g_Shell.input = ShellInputState{};
    Services_ResetState();
}

}  // namespace
