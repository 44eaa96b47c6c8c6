#include "port/port_state.h"

#include <SDL.h>

#include <cstdlib>
#include <new>

#include "port/audio_device.h"
#include "port/window.h"

constinit PortState g_Port;

void Port_ResetState() {
    free(g_Port.caption);
    delete g_Port.localClipboard;
    // The lock can be neither copied nor assigned: the record is built anew in place (nothing to
    // destroy first, and the lock is free).
    new (&g_Port) PortState();
}

void Port_CloseDevices() {
    AudioDevice_Close();
    PortVideo_Stop();
    SDL_Quit();
}
