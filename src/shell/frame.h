// One frame of the main loop: wait until the frame is due, run one game step, carry out the pending run
// command.
#pragma once
#include <cstdint>

// Runs one frame; returns the current room's speed (60 without a room).
int32_t Run_DoFrame();
void Run_DoStep();
// Draws the room and presents it now, then opens the next frame (action_sleep's redraw); nothing without a
// device.
void Run_RedrawAndPresent();
void Run_RequestResizeEvent();

// The wait a frame is given: the period of the room speed less the time already used, at least 0 and at
// most one second (microseconds).
int64_t Frame_ComputeWait(int32_t speed, int64_t usedMicroseconds);
// Waits that long on the monotonic clock, pumping window messages while it waits.
void Frame_Wait(int64_t microseconds);
