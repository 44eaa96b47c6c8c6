// Full-screen handling around dialogs (filled in by the device layer).
#include "graphics/fullscreen.h"

void Graphics_LeaveFullscreenForDialog() {}
