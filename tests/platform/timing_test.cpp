// Microsecond clock and frame sleep.
#include <gtest/gtest.h>
#include <time.h>

#include <chrono>
#include <climits>
#include <thread>

#include "platform/platform_state.h"
#include "platform/timing.h"
#include "platform/switches.h"

namespace {

int64_t SteadyMicroseconds() {
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

int64_t MonotonicNanoseconds() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

}  // namespace

TEST(Timing, PlanSplitsAWaitIntoTimerAndPumpedParts) {
    struct Case {
        int64_t microseconds;
        int32_t margin;
        int64_t total;
        int64_t timer;
    };
    const Case cases[] = {
        {0, 10, 0, 0},                 // nothing to wait for
        {-5, 10, 0, 0},                // negative: nothing either
        {16667, 10, 16667, 6},         // one frame at 60 fps: 6 ms on the timer, the rest pumped
        {9000, 10, 9000, 0},           // shorter than the margin: no timer at all
        {10999, 10, 10999, 0},         // the timer part rounds towards zero
        {11000, 10, 11000, 1},
        {5000000, 10, 3000000, 2990},  // capped at three seconds
        {3000000, 10, 3000000, 2990},
        {16667, 0, 16667, 16},
        {16667, -5, 16667, 21},        // a negative margin oversleeps by that much, as asked
        {2000, -1, 2000, 3},
        {1000, INT32_MAX, 1000, 0},    // a huge margin does not overflow
        {1000, INT32_MIN, 1000, 2147483649},
        {INT64_MAX, 10, 3000000, 2990},
    };
    for (const Case& c : cases) {
        TimingSleepPlan plan = Timing_PlanSleep(c.microseconds, c.margin);
        EXPECT_EQ(plan.microseconds, c.total) << c.microseconds << " us, margin " << c.margin;
        EXPECT_EQ(plan.timerMilliseconds, c.timer) << c.microseconds << " us, margin " << c.margin;
    }
}

// The clock must count microseconds of the system's monotonic time, from Timing_Init on.
TEST(Timing, ClockCountsMicrosecondsFromInit) {
    int64_t before = MonotonicNanoseconds();
    Timing_Init();
    int64_t after = MonotonicNanoseconds();
    EXPECT_GE(Timing_GetStartCount(), before);
    EXPECT_LE(Timing_GetStartCount(), after);

    int64_t outerStart = SteadyMicroseconds();
    int64_t clockStart = Timing_Microseconds();
    int64_t innerStart = SteadyMicroseconds();
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    int64_t innerEnd = SteadyMicroseconds();
    int64_t clockEnd = Timing_Microseconds();
    int64_t outerEnd = SteadyMicroseconds();

    EXPECT_GE(clockStart, 0);
    EXPECT_GE(clockEnd - clockStart, innerEnd - innerStart - 1);
    EXPECT_LE(clockEnd - clockStart, outerEnd - outerStart + 1);
}

// A sleep never ends before its time (to the clock's microsecond), whichever way the margin divides it; a
// negative margin (-sleepmargin -20) lengthens it by that many milliseconds.
TEST(Timing, SleepLastsAtLeastTheRequestedTime) {
    Timing_Init();
    const int32_t savedMargin = g_Platform.switches.sleepMargin;
    struct Case {
        int64_t microseconds;
        int32_t margin;
        int64_t atLeast;
    };
    const Case cases[] = {{25000, 10, 25000}, {25000, 0, 25000}, {9000, 10, 9000}, {25000, 100, 25000},
                          {5000, -20, 25000}};
    for (const Case& c : cases) {
        g_Platform.switches.sleepMargin = c.margin;
        int64_t start = SteadyMicroseconds();
        Timing_Sleep(c.microseconds);
        EXPECT_GE(SteadyMicroseconds() - start, c.atLeast - 1) << c.microseconds << " us, margin " << c.margin;
    }
    g_Platform.switches.sleepMargin = savedMargin;
}

TEST(Timing, WaitForwardsToSleep) {
    Timing_Init();
    int64_t start = SteadyMicroseconds();
    Timing_Wait(20000);
    EXPECT_GE(SteadyMicroseconds() - start, 20000 - 1);
}
