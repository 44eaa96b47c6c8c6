// SDL shows a message box from a helper process it starts. Every box of the runner is shown through here, so
// that helper never outlives the runner, and a stop signal ends it at once: no box holds the main thread once
// the runner was asked to stop.
#pragma once
#include <SDL.h>

// SDL_ShowMessageBox with its helper bound to this process; SDL's result (a box whose helper a stop signal
// ended is one that could not be shown). Main thread only.
int MessageBox_ShowBound(const SDL_MessageBoxData* box, int* pressed);

// Ends the helper of the box being shown, if any; only async-signal-safe calls (a stop signal's handler calls
// it).
void MessageBox_EndHelperFromSignal();
