// Worker threads and the program's named locks.
//
// Worker threads share state with the main thread only under real locks: the memory manager, the consoles and
// every named CMutex lock for real.
#pragma once
#include <pthread.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

// A named mutual-exclusion lock. Each one guards its owner's state shared with worker threads or
// asynchronous callbacks; every access on either side is bracketed by Lock and Unlock. The name only
// identifies the lock in diagnostics: two locks of the same name are distinct.
class CMutex {
public:
    explicit CMutex(const char* name);
    ~CMutex() = default;
    CMutex(const CMutex&) = delete;
    CMutex& operator=(const CMutex&) = delete;

    // Waits until the caller holds the lock; always true. Not recursive.
    bool Lock();
    void Unlock();
    const char* Name() const { return m_name.c_str(); }

private:
    std::mutex m_mutex;
    std::string m_name;
};

class CThread;
// A worker's routine: it gets its own record (and reads its argument from it); the result becomes the
// thread's exit code.
using CThreadRoutine = int32_t (*)(CThread* thread);

// A worker thread with its routine, argument, running flag and a stop request guarded by "TermMutex".
class CThread {
public:
    CThread();
    // Waits for a thread that was started and not yet waited for, so it never outlives its record.
    ~CThread();
    CThread(const CThread&) = delete;
    CThread& operator=(const CThread&) = delete;

    // Runs routine(this) on a new thread of default stack size. False when the thread could not be
    // created (or no routine was given): LastError then holds the system's error code and the running
    // flag is clear. A record runs one thread at a time: a new start first waits for the last one.
    bool Start(CThreadRoutine routine, void* argument);
    // Waits without a time-out until the thread has ended; returns at once when none was started.
    void WaitForExit();

    // The owner asks the routine to end; the routine polls IsStopRequested. Both under "TermMutex".
    void RequestStop();
    bool IsStopRequested();

    // Set by Start, cleared when the routine returns; a hint only, WaitForExit gives the ordering.
    bool IsRunning() const { return m_running.load(); }
    int32_t LastError() const { return m_lastError; }
    void* Argument() const { return m_argument; }

    static void* EntryPoint(void* record);

private:
    pthread_t m_handle{};
    bool m_hasHandle = false;  // the handle is "null" until a start succeeds and again after the wait
    int32_t m_lastError = 0;
    bool m_stopRequested = false;
    std::atomic<bool> m_running{false};
    void* m_argument = nullptr;
    CThreadRoutine m_routine = nullptr;
    CMutex m_termMutex{"TermMutex"};
};

// Suspends the calling thread; 0 gives up the rest of its time slice.
void Thread_Sleep(uint32_t milliseconds);
