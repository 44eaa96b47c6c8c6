// Services of upper layers that the platform layer calls. Each slot starts with a working default (the
// behaviour without that layer); the composition root (shell/composition_root.cpp) installs the real
// routines at start-up. Call sites call through the slots without testing them.
#pragma once

struct PlatformSlots {
    // Before every message box and modal dialog: exclusive full screen is left so the dialog shows.
    void (*leaveFullscreenForDialog)() = [] {};
    // Console text for the remote debugger while the debug server runs (null is ignored).
    void (*appendDebuggerOutput)(const char* text) = [](const char*) {};
};
extern PlatformSlots g_PlatformSlots;
