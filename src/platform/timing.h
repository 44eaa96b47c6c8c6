// Microsecond clock and the frame sleep.
#pragma once
#include <cstdint>

// Keeps the current monotonic count as the start of Timing_Microseconds. Called once at start-up.
void Timing_Init();
// Microseconds since Timing_Init; never goes backwards and does not overflow on long runs.
int64_t Timing_Microseconds();
// The start count kept by Timing_Init (monotonic nanoseconds); randomize mixes it into its seed.
int64_t Timing_GetStartCount();

// Sleeps up to 3 seconds: a timer sleep that stops the sleep margin early, then a loop that pumps the
// window messages until the full time has passed. Zero or negative values return at once. A negative
// margin oversleeps: the timer runs that many milliseconds past the requested time.
void Timing_Sleep(int64_t microseconds);
// The frame loop's wait.
void Timing_Wait(int64_t microseconds);

// How Timing_Sleep divides a wait: the time it waits in all (after the cap) and the whole milliseconds
// spent on the timer; the rest is pumped. A negative margin lengthens the timer past the wait by that much.
struct TimingSleepPlan {
    int64_t microseconds;
    int64_t timerMilliseconds;
};
TimingSleepPlan Timing_PlanSleep(int64_t microseconds, int32_t marginMilliseconds);
