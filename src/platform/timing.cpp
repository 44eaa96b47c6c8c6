// Microsecond clock and the frame sleep over CLOCK_MONOTONIC.
#include "platform/timing.h"

#include <cerrno>
#include <ctime>

#include "platform/platform_state.h"
#include "platform/switches.h"

namespace {

constexpr int64_t kMaxSleepMicroseconds = 3000000;

int64_t MonotonicNanoseconds() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// An absolute deadline survives interruptions by signals without drifting.
void SleepMilliseconds(int64_t milliseconds) {
    timespec deadline;
    clock_gettime(CLOCK_MONOTONIC, &deadline);
    deadline.tv_sec += static_cast<time_t>(milliseconds / 1000);
    deadline.tv_nsec += static_cast<decltype(deadline.tv_nsec)>(milliseconds % 1000 * 1000000);
    if (deadline.tv_nsec >= 1000000000) {
        deadline.tv_sec += 1;
        deadline.tv_nsec -= 1000000000;
    }
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) == EINTR) {
    }
}

}  // namespace

void Timing_Init() { g_Platform.timingStart = MonotonicNanoseconds(); }

// Nanoseconds fit 292 years in 64 bits, so the difference never overflows.
int64_t Timing_Microseconds() { return (MonotonicNanoseconds() - g_Platform.timingStart) / 1000; }

int64_t Timing_GetStartCount() { return g_Platform.timingStart; }

TimingSleepPlan Timing_PlanSleep(int64_t microseconds, int32_t marginMilliseconds) {
    if (microseconds <= 0) return {0, 0};
    if (microseconds > kMaxSleepMicroseconds) microseconds = kMaxSleepMicroseconds;
    // A negative margin puts the timer past the target: the sleep then lasts as long as it was asked to.
    int64_t timer = (microseconds - static_cast<int64_t>(marginMilliseconds) * 1000) / 1000;
    return {microseconds, timer > 0 ? timer : 0};
}

void Timing_Sleep(int64_t microseconds) {
    TimingSleepPlan plan = Timing_PlanSleep(microseconds, g_Platform.switches.sleepMargin);
    if (plan.microseconds == 0) return;
    int64_t start = Timing_Microseconds();
    int64_t target = start + plan.microseconds;
    if (plan.timerMilliseconds > 0) SleepMilliseconds(plan.timerMilliseconds);
    // The last stretch pumps messages so the window stays responsive and the frame ends on time.
    for (;;) {
        ProcessMessages();
        int64_t now = Timing_Microseconds();
        if (now < start || now >= target) break;
    }
}

void Timing_Wait(int64_t microseconds) { Timing_Sleep(microseconds); }
