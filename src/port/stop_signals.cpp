#include "port/stop_signals.h"

#include <SDL.h>
#include <signal.h>

#include <initializer_list>

#include "port/message_box_helper.h"

namespace {

volatile sig_atomic_t g_received = 0;

void OnStopSignal(int number) {
    if (g_received == 0) g_received = number;
    // A dialog that holds the thread would keep the run from ever seeing the request.
    MessageBox_EndHelperFromSignal();
}

}  // namespace

void PortSignals_Install() {
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    // The handler is reset once it ran: a second signal ends the process the default way.
    action.sa_flags = SA_RESETHAND | SA_RESTART;
    for (int number : {SIGINT, SIGTERM, SIGHUP}) {
        // A signal the process was started ignoring (a background job, nohup) stays ignored.
        struct sigaction previous {};
        if (sigaction(number, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN) continue;
        sigaction(number, &action, nullptr);
    }
}

int PortSignals_Received() { return g_received; }
