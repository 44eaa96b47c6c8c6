// The main window and the keyboard hook procedure.
#include "shell/main_window.h"

#include <algorithm>

#include "graphics/graphics_state.h"
#include "graphics/state_setters.h"
#include "graphics/window_mapping.h"
#include "platform/console.h"
#include "platform/platform_state.h"
#include "port/window.h"
#include "shell/shell_state.h"
#include "world/world_state.h"

namespace {

constexpr uint32_t kVirtualKeyLeftWindows = 0x5B, kVirtualKeyRightWindows = 0x5C, kVirtualKeyF4 = 0x73;

}  // namespace

PortWindow* MainWindow_Create(int32_t width, int32_t height) {
    const SGeneralInfo& info = g_Shell.datafile.generalInfo;
    const bool borderless = (info.flags & kGeneralFlagBorderless) != 0;
    // Under -headless the window is never shown (the offscreen driver, or hidden where video already
    // runs on a display): it only carries the device, at the game's own size.
    const bool headless = g_Platform.switches.headless;
    if (headless) PortVideo_PreferOffscreen();
    PortRect screen;
    if (!headless && PortDisplay_GetBounds(0, screen)) {
        width = std::min(width, screen.width);
        height = std::min(height, screen.height);
    }
    // The size to restore when leaving full screen is the one the game asked for.
    Graphics_SetWindowedSize(info.width, info.height);

    PortWindowDesc desc;
    desc.clientWidth = width;
    desc.clientHeight = height;
    desc.borderless = borderless;
    desc.sizeable = (info.flags & kGeneralFlagSizeable) != 0;
    desc.fullscreen = !headless && (info.flags & kGeneralFlagFullscreen) != 0;
    desc.hidden = headless;
    // Nothing is shown: the OpenGL surface comes with the device's first drawing.
    desc.openGlOnDemand = headless;
    DebugConsole->Output("AdjustWindowRectEx\n");
    DebugConsole->Output("RegisterClassEx\n");
    DebugConsole->Output("CreateWindowEx\n");
    PortWindow* window = PortWindow_Create(desc);
    if (!window) {
        // A headless run goes on without drawing and says so once, where the device is given up.
        if (!headless) OutputConsole->Output("Failed to create mainwindow\n");
        return nullptr;
    }
    // A framed window keeps its frame on the screen: the client area loses the frame's height.
    if (!borderless && !desc.fullscreen && screen.height > 0) {
        int32_t clientWidth = 0, clientHeight = 0;
        PortWindow_GetClientSize(window, clientWidth, clientHeight);
        int32_t frame = PortWindow_GetOuterRect(window).height - clientHeight;
        if (frame > 0 && clientHeight > screen.height - frame) {
            PortWindow_SetClientSize(window, clientWidth, screen.height - frame);
        }
    }
    g_Shell.window.mainWindow = window;
    Window_SetCaption(info.displayName);
    PortWindow_SetCaption(window, info.displayName);

    const bool arrow = (info.flags & kGeneralFlagShowCursor) != 0 && g_Shell.options.showCursor;
    Graphics_SetCursor(arrow ? 0 : -1);
    PortWindow_SetCursor(window, arrow ? 0 : 1);
    const WindowState& limits = g_Graphics.window;
    PortWindow_SetSizeLimits(window, limits.minWidth, limits.minHeight, limits.maxWidth, limits.maxHeight);
    return window;
}

void MainWindow_BringToFront() { PortWindow_Raise(g_Shell.window.mainWindow); }

void MainWindow_Destroy() {
    if (!g_Shell.window.mainWindow) return;
    PortWindow_Destroy(g_Shell.window.mainWindow);
    g_Shell.window.mainWindow = nullptr;
    g_Shell.window.keyboardHook.hook = nullptr;
}

void MainWindow_SetFocus(bool focused) { g_Shell.window.keyboardHook.focus = focused ? 1 : 0; }

int32_t KeyboardHook_Proc(int32_t code, uint32_t message, uint32_t virtualKey, uint32_t flags) {
    const bool keyMessage =
        message == kHookKeyDown || message == kHookKeyUp || message == kHookSysKeyDown || message == kHookSysKeyUp;
    if (code != 0 || !keyMessage || g_Shell.window.keyboardHook.focus != 1) return 0;
    if ((virtualKey == kVirtualKeyLeftWindows || virtualKey == kVirtualKeyRightWindows) &&
        g_Graphics.keyboardHookFullscreen == 1) {
        return 1;
    }
    if ((flags & kHookAltDown) != 0 && virtualKey == kVirtualKeyF4) {
        g_Shell.run.running = false;
        return 1;
    }
    return 0;
}
