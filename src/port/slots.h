// Services of upper layers that the port layer calls. Each slot starts with a working default; the
// composition root (shell/composition_root.cpp) installs the real routines at start-up.
#pragma once

struct PortSlots {
    // Drains the window-message queue once; long waits and long-running script code call it. Nothing
    // to drain until the shell's pump is installed.
    void (*processMessages)() = [] {};
};
extern PortSlots g_PortSlots;

inline void ProcessMessages() { g_PortSlots.processMessages(); }
