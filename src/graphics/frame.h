// The frame cycle: begin and end the scene, show the window on the first present, present, and
// the device reset that rebuilds the back buffer and puts the cached state back.
//
// Window changes wait for the frame loop: window_set_size and a size the player drags the window to leave a
// pending size and a countdown of 10 frames; window_set_fullscreen, Alt+Enter, display_reset and the alternate
// sync a countdown of 1. Before each frame begins, Graphics_ApplyDisplayChange applies the pending size while
// the count is above 1 and rebuilds the device when it reaches 1 (surfaces do not survive that). The frame-rate
// statistics are logged when the graphics shut down.
#pragma once
#include <cstdint>

bool Graphics_StartFrame();
bool Graphics_EndFrame(bool present);
void Graphics_BeginScene();
void Graphics_EndScene();
bool Graphics_Present();
void Graphics_ShowWindowOnce();
bool Graphics_ResetDevice();
bool Graphics_D3DReset();
void Graphics_RestoreState();
// The display change the frame loop runs before it begins a frame: while the countdown is above 1 the
// pending window size is applied and the count goes down; at 1 the device is rebuilt (size, full
// screen, sync and multisampling as last asked for) and the count ends at 0.
void Graphics_ApplyDisplayChange();
