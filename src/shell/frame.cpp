// The frame and the step. The frame waits on the monotonic clock for its due time, which advances by the
// wait each frame was given, so a late frame shortens the next wait instead of adding drift.
#include "shell/frame.h"

#include "port/window.h"
#include "shell/input.h"

#include <time.h>

#include <algorithm>

#include "graphics/frame.h"
#include "graphics/graphics_state.h"
#include "graphics/overlay.h"
#include "graphics/profile_section.h"
#include "platform/memory.h"
#include "platform/timing.h"
#include "port/slots.h"
#include "script/script_state.h"
#include "script/state_setters.h"
#include "shell/room_switch.h"
#include "shell/gamepad.h"
#include "shell/modules.h"
#include "shell/save_game.h"
#include "shell/shell_state.h"
#include "world/world_state.h"
#include "world/step.h"

namespace {

ShellRunControl& Run() { return g_Shell.run; }

// draw_enable_drawevent's switch: while it is off the frame is not presented.
bool DrawingEnabled() { return g_Graphics.displaySwitches.drawEvent; }

// The wait sleeps in slices (pumping window messages between them) until shortly before the due time and
// spins only the last stretch, so an idle game costs little CPU and still wakes on time.
constexpr int64_t kSleepSliceMicroseconds = 4000;
constexpr int64_t kSpinMicroseconds = 200;

}  // namespace

void Frame_Wait(int64_t microseconds) {
    int64_t target = Timing_Microseconds() + microseconds;
    for (;;) {
        ProcessMessages();
        int64_t remaining = target - Timing_Microseconds();
        if (remaining <= 0) return;
        if (remaining > kSpinMicroseconds) {
            int64_t slice = std::min(remaining - kSpinMicroseconds, kSleepSliceMicroseconds);
            timespec pause{0, static_cast<long>(slice * 1000)};
            nanosleep(&pause, nullptr);
        }
    }
}

int64_t Frame_ComputeWait(int32_t speed, int64_t usedMicroseconds) {
    if (speed <= 0) speed = 1;
    double wait = 1000000.0 / speed - static_cast<double>(usedMicroseconds);
    if (wait < 0) wait = 0;
    float rounded = static_cast<float>(static_cast<int64_t>(wait));
    if (rounded > 1000000.0f) rounded = 1000000.0f;
    return static_cast<int64_t>(rounded);
}

int32_t Run_DoFrame() {
    const FrameBegin begin = Modules_BeginFrame();
    MemoryManager::NextFrame();
    int64_t now = Timing_Microseconds();
    if (now < Run().dueTime) Run().dueTime = now;
    int32_t speed = World_FrameSpeed(true);
    // The modules' own instruments last frame took time the game did not use.
    int64_t used = now - Run().dueTime - begin.uncountedMicroseconds;
    int64_t wait = Frame_ComputeWait(speed, used);
    Run().lastWait = wait;
    if (Run().sleepEnabled && begin.wait) {
        ProfileSection section(profile_section::kRoomSpeedSync);
        Frame_Wait(wait);
    }
    if (!Run().running) {
        Modules_EndFrame(false);
        return 60;
    }

    Run().dueTime = now + wait;
    if (Run().dueTime < Run().frameWindowStart) Run().frameWindowStart = Run().dueTime;
    if (Run().dueTime / 1000000 > Run().frameWindowStart / 1000000) {
        Run().fps = Run().frameCounter;
        World_SetFps(Run().fps);
        Run().frameCounter = 0;
        Run().frameWindowStart = Run().dueTime;
    }
    Run().frameCounter++;
    Modules_RunFrame(FramePoint::kFrame);

    if (!Run().debuggerPaused && !begin.hold) {
        int64_t workStart = Timing_Microseconds();
        Graphics_ApplyDisplayChange();
        Graphics_StartFrame();
        Modules_RunFrame(FramePoint::kStepOpen);
        Run_DoStep();
        Modules_RunFrame(FramePoint::kStepClose);
        IO_DrawVirtualKeys();
        // Presents only a finished step: a pending room change leaves the frame for the new room.
        Graphics_EndFrame(g_Script.run.PendingRoom < 0 && DrawingEnabled());
        if (g_Script.run.PendingRoom < 0 && DrawingEnabled()) {
            // fps_real: the rate the frame's own work would allow, the wait left out.
            int64_t took = Timing_Microseconds() - workStart;
            World_SetFpsReal(1000000.0f / static_cast<float>(took > 0 ? took : 1));
        }
        if (Run().gameChangeRequested) Script_SetPendingRoom(kPendingStop);
        switch (int32_t pending = g_Script.run.PendingRoom) {
        case kPendingStop:
        case kPendingEndGame:
            Run().running = false;
            return 60;
        case kPendingRestart:
            Run_EndGame();
            StartGame();
            Gamepad_AnnounceConnected();
            break;
        case kPendingNone:
            break;
        default:
            World_GotoRoom(pending);
            break;
        }
    }
    Modules_EndFrame(true);
    return World_FrameSpeed(false);
}

void Run_DoStep() {
    Modules_RunFrame(FramePoint::kStepBegin);
    int64_t now = Timing_Microseconds();
    Run().deltaTime = now - Run().previousStepTime;
    World_SetDeltaTime(Run().deltaTime);
    Run().previousStepTime = now;
    // A load asked for during the last step replaces the world before any event of this one.
    Run_LoadQueuedGame();
    Overlay_PushMarker(0xFF00FF00u, "IO&Kuvo");
    IO_StartFrame();
    Modules_RunFrame(FramePoint::kInputFrame);
    Overlay_PopMarker();
    // A game that freezes while another window is active runs no event and counts no step; the frame
    // still presents. The test is the one window_has_focus answers.
    if (g_Shell.options.freezeWhenInactive && !PortWindow_IsActive(g_Shell.window.mainWindow)) return;

    WorldStepInput input;
    const SInputState& frame = g_Shell.input.frame;
    input.keyDown = frame.keyDown;
    input.keyPressed = frame.keyPressed;
    input.keyReleased = frame.keyReleased;
    input.buttonDown = frame.buttonDown[0];
    input.buttonPressed = frame.buttonPressed[0];
    input.buttonReleased = frame.buttonReleased[0];
    input.wheelUp = &frame.wheelUp[0];
    input.wheelDown = &frame.wheelDown[0];
    input.afterBeginStep = [] { Modules_RunFrame(FramePoint::kStepPoll); };
    input.afterKeyboard = HandleJoystick;
    input.asyncPass = Modules_RunAsyncPass;
    input.stepEnd = [] { Modules_RunFrame(FramePoint::kStepEnd); };
    if (World_RunStep(input)) Run().stepCounter++;
}
