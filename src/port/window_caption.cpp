// Current window caption, under a lock because a worker thread may show a message box.
#include "port/window_caption.h"

#include <cstdlib>
#include <cstring>
#include <mutex>

#include "port/port_state.h"

void WindowCaption_Set(const char* text) {
    char* copy = text ? strdup(text) : nullptr;
    char* old;
    {
        std::lock_guard<std::mutex> hold(g_Port.captionLock);
        old = g_Port.caption;
        g_Port.caption = copy;
    }
    free(old);
}

std::string WindowCaption_Get() {
    std::lock_guard<std::mutex> hold(g_Port.captionLock);
    return g_Port.caption ? std::string(g_Port.caption) : std::string();
}
