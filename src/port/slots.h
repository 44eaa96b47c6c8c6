// Services of upper layers that the port layer calls. Each slot starts with a working default; the
// composition root (shell/composition_root.cpp) installs the real routines at start-up.
#pragma once

struct PortSlots {
    // Drains the window-message queue once; long waits and long-running script code call it. Nothing
    // to drain until the shell's pump is installed.
    void (*processMessages)() = [] {};
    // The window system's display went away under the game (its X server ended): nothing can be drawn, shown
    // or asked there any more, so the files the game holds are written and the process ends, without
    // returning. Until the shell's is installed nothing is written, and the process ends with exit code 1.
    void (*displayLost)() = [] {};
};
extern PortSlots g_PortSlots;

inline void ProcessMessages() { g_PortSlots.processMessages(); }
