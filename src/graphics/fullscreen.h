// Leaving exclusive full screen so that a modal dialog can be seen.
#pragma once

// Called before every message box and modal dialog.
void Graphics_LeaveFullscreenForDialog();
