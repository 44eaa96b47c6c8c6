// Worker threads and named locks.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "platform/thread.h"
#include "support/test_support.h"

namespace {

// Runs CThread, CMutex and Thread_Sleep on real threads. A test hands a Work to one of the
// routines below through Start, the routine finds it again through Argument, and the test reads
// the results once the routine has ended. What both sides touch while the routine runs is atomic;
// the two plain fields are read only after WaitForExit or after IsRunning has turned false. The
// Work must outlive the routine that uses it, so tests that wait declare it before the CThread or
// wait before it goes out of scope.
struct Work {
    CThread* seenRecord = nullptr;
    int seenValue = 0;
    std::atomic<bool> release{false};
    std::atomic<int> polls{0};
};

int32_t RecordArgument(CThread* thread) {
    Work* work = static_cast<Work*>(thread->Argument());
    work->seenRecord = thread;
    work->seenValue = 42;
    return 0;
}

// Ends only when the test sets release, so a test that uses it must do so before it waits for the
// exit.
int32_t WaitForRelease(CThread* thread) {
    Work* work = static_cast<Work*>(thread->Argument());
    while (!work->release.load()) Thread_Sleep(1);
    return 0;
}

// The debugger's keep-alive loop in small: poll the stop request, end when it is set.
int32_t PollUntilStopped(CThread* thread) {
    Work* work = static_cast<Work*>(thread->Argument());
    for (;;) {
        // Counted before the stop request is looked at, so a request that is already set still
        // gives exactly one poll.
        work->polls++;
        if (thread->IsStopRequested()) return 0;
        Thread_Sleep(1);
    }
}

TEST(Thread, RoutineGetsItsRecordAndArgument) {
    Work work;
    CThread thread;
    EXPECT_FALSE(thread.IsRunning());
    ASSERT_TRUE(thread.Start(&RecordArgument, &work));
    thread.WaitForExit();
    EXPECT_EQ(work.seenRecord, &thread);
    EXPECT_EQ(work.seenValue, 42);
    EXPECT_FALSE(thread.IsRunning());
    EXPECT_EQ(thread.LastError(), 0);
}

TEST(Thread, RunningFlagCoversTheRoutine) {
    Work work;
    CThread thread;
    ASSERT_TRUE(thread.Start(&WaitForRelease, &work));
    // The routine cannot return before release is set, so this holds however the threads are
    // scheduled.
    EXPECT_TRUE(thread.IsRunning());
    Thread_Sleep(5);
    EXPECT_TRUE(thread.IsRunning());
    work.release = true;
    thread.WaitForExit();
    EXPECT_FALSE(thread.IsRunning());
    thread.WaitForExit();  // a second wait returns at once
}

TEST(Thread, StopRequestBeforeTheFirstPollIsSeenThere) {
    Work work;
    CThread thread;
    // Start must keep a request made before it; if it cleared the flag, the loop would not end and
    // the wait below would hang.
    thread.RequestStop();
    ASSERT_TRUE(thread.Start(&PollUntilStopped, &work));
    thread.WaitForExit();
    EXPECT_EQ(work.polls.load(), 1);
}

TEST(Thread, StopRequestEndsARunningLoop) {
    Work work;
    CThread thread;
    EXPECT_FALSE(thread.IsStopRequested());
    ASSERT_TRUE(thread.Start(&PollUntilStopped, &work));
    while (work.polls.load() < 3) Thread_Sleep(1);
    EXPECT_TRUE(thread.IsRunning());
    thread.RequestStop();
    thread.WaitForExit();
    EXPECT_TRUE(thread.IsStopRequested());
    EXPECT_FALSE(thread.IsRunning());
}

TEST(Thread, RecordCanBeStartedAgainAfterItsRoutineEnded) {
    CThread thread;
    for (int round = 0; round < 3; round++) {
        SCOPED_TRACE(round);
        // A new Work each round starts with seenValue 0, so the 42 cannot be left over from the
        // round before.
        Work work;
        ASSERT_TRUE(thread.Start(&RecordArgument, &work));
        // The next Start (or the destructor) reaps the finished thread without an explicit wait.
        while (thread.IsRunning()) Thread_Sleep(1);
        EXPECT_EQ(work.seenValue, 42);
    }
}

TEST(Thread, DestroyingTheRecordWaitsForItsThread) {
    std::atomic<bool> finished{false};
    {
        CThread thread;
        ASSERT_TRUE(thread.Start(
            [](CThread* self) -> int32_t {
                // The delay lets the destructor begin while the routine is still busy; a
                // destructor that did not wait would leave finished false.
                Thread_Sleep(20);
                static_cast<std::atomic<bool>*>(self->Argument())->store(true);
                return 0;
            },
            &finished));
    }
    EXPECT_TRUE(finished.load());
}

TEST(Thread, StartWithoutRoutineFails) {
    CThread thread;
    EXPECT_FALSE(thread.Start(nullptr, nullptr));
    EXPECT_EQ(thread.LastError(), EINVAL);
    EXPECT_FALSE(thread.IsRunning());
    // Waiting on a record whose start failed must return, as there is no thread to wait for.
    thread.WaitForExit();
}

// A failed thread creation: run this test program again with a stack limit far beyond the address
// space, so the system cannot make the new thread's stack.
TEST(Thread, FailedStartKeepsTheSystemErrorAndClearsRunning) {
    // The test plays two parts: with this variable set it is the child, which prints one result
    // line and leaves.
    if (getenv("CL_THREAD_START_CHILD")) {
        CThread thread;
        Work work;
        bool started = thread.Start(&RecordArgument, &work);
        printf("started=%d error=%d running=%d\n", started, thread.LastError(), thread.IsRunning());
        thread.WaitForExit();
        // _exit does not flush stdio buffers, so without this the result line could be lost.
        fflush(stdout);
        _exit(0);
    }
    char self[PATH_MAX];
    // readlink writes no terminator; one byte is held back for the one added below.
    ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    ASSERT_GT(length, 0);
    self[length] = '\0';
    int status = -1;
    // Inherited shard settings could make the child skip its only test, so they are unset first.
    // The && keeps the child from running if the limit is refused.
    std::string output = cltest::RunCommand(
        "unset GTEST_TOTAL_SHARDS GTEST_SHARD_INDEX; ulimit -s 107374182400 && CL_THREAD_START_CHILD=1 exec " + cltest::ShellQuote(self) +
            " --gtest_filter=Thread.FailedStartKeepsTheSystemErrorAndClearsRunning",
        &status);
    EXPECT_EQ(status, 0);
    // The child's own test framework prints around the result line.
    EXPECT_NE(output.find("\nstarted=0 error=" + std::to_string(EAGAIN) + " running=0\n"), std::string::npos)
        << output;
}

TEST(Mutex, ExcludesOtherThreads) {
    CMutex lock("OggMutex");
    EXPECT_STREQ(lock.Name(), "OggMutex");
    int64_t counter = 0;  // deliberately plain: only the lock keeps the increments whole
    constexpr int kThreads = 8;
    constexpr int kRounds = 20000;
    std::vector<std::thread> workers;
    for (int t = 0; t < kThreads; t++) {
        workers.emplace_back([&] {
            for (int i = 0; i < kRounds; i++) {
                EXPECT_TRUE(lock.Lock());
                int64_t value = counter;
                // Giving up the processor between the read and the write makes a lost increment
                // likely if the lock fails. With it, 8 threads of 20000 rounds must reach 160000.
                if (i % 1000 == 0) std::this_thread::yield();
                counter = value + 1;
                lock.Unlock();
            }
        });
    }
    for (auto& worker : workers) worker.join();
    EXPECT_EQ(counter, int64_t{kThreads} * kRounds);
}

TEST(Mutex, LocksOfTheSameNameAreDistinct) {
    CMutex first("TermMutex");
    CMutex second("TermMutex");
    ASSERT_TRUE(first.Lock());
    // Held by this thread; another thread must still get the second lock.
    std::thread other([&] {
        EXPECT_TRUE(second.Lock());
        second.Unlock();
    });
    // If the name selected one shared lock, the other thread would block on it and this join would
    // not return.
    other.join();
    first.Unlock();
}

TEST(Thread, SleepWaitsAtLeastTheGivenTime) {
    auto start = std::chrono::steady_clock::now();
    Thread_Sleep(20);
    auto elapsed = std::chrono::steady_clock::now() - start;
    // Only a lower bound is checked, since the scheduler may wake the thread later.
    EXPECT_GE(elapsed, std::chrono::milliseconds(20));
    Thread_Sleep(0);
}

}  // namespace
