// Message box over SDL2, with standard error as the fall-back.
#include "port/message_box.h"

#include <SDL.h>
#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "port/message_box_helper.h"
#include "port/port_state.h"
#include "port/stop_signals.h"
#include "port/window.h"

namespace {

// A fork made while a box is being shown asks the kernel to end the child with its parent, and leaves its id
// where a stop signal's handler can end it at once.
volatile sig_atomic_t g_showingBox = 0;
pid_t g_boxParent = 0;
pid_t* g_boxHelper = nullptr;  // one shared page: the child writes its id, the parent reads it
bool g_closedBySignal = false;  // the last box ended because a stop signal ended its helper

void BoxChildAtFork() {
    if (!g_showingBox) return;
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != g_boxParent) _exit(1);  // the runner ended before the request took hold
    if (g_boxHelper) *g_boxHelper = getpid();
}

void PrepareBoxHelperGuard() {
    static bool prepared = false;
    if (prepared) return;
    prepared = true;
    void* page = mmap(nullptr, sizeof(pid_t), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (page != MAP_FAILED) g_boxHelper = static_cast<pid_t*>(page);
    pthread_atfork(nullptr, nullptr, BoxChildAtFork);
}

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
    const SDL_MessageBoxButtonData ok = {
        SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT | SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, 0, "OK"};
    const SDL_MessageBoxData box = {SDL_MESSAGEBOX_INFORMATION, nullptr, caption, text, 1, &ok, nullptr};
    int pressed = -1;
    bool shown = MessageBox_ShowBound(&box, &pressed) == 0;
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
    // A display given up for the offscreen driver shows no box either.
    return (EnvironmentSet("DISPLAY") || EnvironmentSet("WAYLAND_DISPLAY")) && !PortVideo_DisplayFailed();
}

int MessageBox_ShowOk(const char* caption, const char* text) {
    if (!caption) caption = "";
    if (!text) text = "";
    // Once a stop signal came no box is shown, and one that is up closes: the runner is ending. A box the
    // signal closed was seen; a text no box showed goes to standard error.
    if (!PortSignals_Received() && MessageBox_DisplayAvailable() && ShowWithSdl(caption, text)) return kMessageBoxOk;
    if (!g_closedBySignal) WriteToStandardError(caption, text);
    g_closedBySignal = false;
    return kMessageBoxOk;
}

int MessageBox_ShowBound(const SDL_MessageBoxData* box, int* pressed) {
    PrepareBoxHelperGuard();
    g_boxParent = getpid();
    if (g_boxHelper) *g_boxHelper = 0;
    g_showingBox = 1;
    g_Port.dialogTakesFocus = true;
    const int shown = SDL_ShowMessageBox(box, pressed);
    g_Port.dialogClosed = true;
    g_showingBox = 0;
    g_closedBySignal = shown != 0 && PortSignals_Received() != 0;
    if (g_boxHelper) *g_boxHelper = 0;
    return shown;
}

void MessageBox_EndHelperFromSignal() {
    if (!g_showingBox || !g_boxHelper) return;
    const pid_t helper = *g_boxHelper;
    if (helper > 0) kill(helper, SIGKILL);
}
