// One frame of the main loop: wait until the frame is due, run one game step, carry out the pending run
// command.
//
// A frame starts the graphics frame, runs the step and ends the frame, presenting only when no room change is
// pending and drawing is on (draw_enable_drawevent's switch lives with the display switches). The step is
// the clock, a queued load, the input frame (timed on the debug overlay as "IO&Kuvo"), the modules' hooks and
// the world's step (world/step.h), counted when it ran to its end. A game whose options freeze it while
// inactive stops its step after the input frame while the window lacks the focus: no event, no step counted,
// the frame still presents. Visible virtual keys are drawn over each finished frame, before it is presented.
// Waits sleep in slices of at most 4 ms and spin only the last 200 µs, so an idle game costs about 3% of a
// core.
#pragma once
#include <cstdint>

// Runs one frame; returns the current room's speed (60 without a room).
int32_t Run_DoFrame();
void Run_DoStep();

// The wait a frame is given: the period of the room speed less the time already used, at least 0 and at
// most one second (microseconds).
int64_t Frame_ComputeWait(int32_t speed, int64_t usedMicroseconds);
// Waits that long on the monotonic clock, pumping window messages while it waits.
void Frame_Wait(int64_t microseconds);
