// Current window caption, under a lock because a worker thread may show a message box.
#include "port/window_caption.h"

#include <cstdlib>
#include <cstring>
#include <mutex>

namespace {

std::mutex s_lock;
char* s_caption = nullptr;  // plain heap text: nothing to destroy at exit

}  // namespace

void WindowCaption_Set(const char* text) {
    char* copy = text ? strdup(text) : nullptr;
    char* old;
    {
        std::lock_guard<std::mutex> hold(s_lock);
        old = s_caption;
        s_caption = copy;
    }
    free(old);
}

std::string WindowCaption_Get() {
    std::lock_guard<std::mutex> hold(s_lock);
    return s_caption ? std::string(s_caption) : std::string();
}
