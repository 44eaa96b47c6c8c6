// Services of upper layers that the data layer calls. Each slot starts with a working default (what the
// data layer does without that layer); the composition root (shell/composition_root.cpp) installs the
// real routines at start-up. Call sites call through the slots without testing them.
#pragma once

struct DataSlots {
    // The game image changed (GameFile_SetImage, after the swap): every table read from the previous
    // image is cleared. Nothing has been read without the loader.
    void (*imageForgotten)() = [] {};
};
extern DataSlots g_DataSlots;
