// Message box over SDL2, with standard error as the fall-back.
#include "port/message_box.h"

#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

bool EnvironmentSet(const char* name) {
    const char* value = getenv(name);
    return value && *value;
}

bool ShowWithSdl(const char* caption, const char* text) {
    // Video may already be up (the main window); otherwise start it for this box only.
    bool startedVideo = false;
    if (!SDL_WasInit(SDL_INIT_VIDEO)) {
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
        startedVideo = true;
    }
    bool shown = SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_INFORMATION, caption, text, nullptr) == 0;
    if (startedVideo) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return shown;
}

void WriteToStandardError(const char* caption, const char* text) {
    size_t length = strlen(text);
    const char* end = (length > 0 && text[length - 1] == '\n') ? "" : "\n";
    if (*caption) fprintf(stderr, "%s\n%s%s", caption, text, end);
    else fprintf(stderr, "%s%s", text, end);
    fflush(stderr);
}

}  // namespace

bool MessageBox_DisplayAvailable() {
    return EnvironmentSet("DISPLAY") || EnvironmentSet("WAYLAND_DISPLAY");
}

int MessageBox_ShowOk(const char* caption, const char* text) {
    if (!caption) caption = "";
    if (!text) text = "";
    if (!MessageBox_DisplayAvailable() || !ShowWithSdl(caption, text)) {
        WriteToStandardError(caption, text);
    }
    return kMessageBoxOk;
}
