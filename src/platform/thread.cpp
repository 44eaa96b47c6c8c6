// Worker threads over POSIX threads, named locks over std::mutex.
#include "platform/thread.h"

#include <cerrno>
#include <chrono>
#include <thread>

// Runs a routine on a POSIX thread and joins that thread before its record is reused or destroyed.
// Start passes the record to EntryPoint, which calls the routine with it. A stop request is only a
// flag under a lock, so WaitForExit blocks until the routine returns by itself.
CMutex::CMutex(const char* name) : m_name(name ? name : "") {}

bool CMutex::Lock() {
    m_mutex.lock();
    return true;
}

void CMutex::Unlock() { m_mutex.unlock(); }

CThread::CThread() = default;

CThread::~CThread() { WaitForExit(); }

bool CThread::Start(CThreadRoutine routine, void* argument) {
    // A record runs one thread at a time; reap the previous one so its resources are not lost.
    WaitForExit();
    if (!routine) {
        m_lastError = EINVAL;
        m_running.store(false);
        return false;
    }
    m_routine = routine;
    m_argument = argument;
    // Set before the thread exists: a short routine may clear the flag before pthread_create
    // returns, and a later store would leave it true.
    m_running.store(true);
    int error = pthread_create(&m_handle, nullptr, &CThread::EntryPoint, this);
    if (error != 0) {
        m_lastError = error;
        m_running.store(false);
        return false;
    }
    m_hasHandle = true;
    return true;
}

void* CThread::EntryPoint(void* record) {
    CThread* thread = static_cast<CThread*>(record);
    int32_t result = thread->m_routine(thread);
    // The thread is still finishing here, so a clear flag does not replace the join.
    thread->m_running.store(false);
    return reinterpret_cast<void*>(static_cast<intptr_t>(result));
}

void CThread::WaitForExit() {
    // A handle may be joined only once; the flag makes repeated calls harmless.
    if (!m_hasHandle) return;
    pthread_join(m_handle, nullptr);
    m_hasHandle = false;
}

void CThread::RequestStop() {
    m_termMutex.Lock();
    m_stopRequested = true;
    m_termMutex.Unlock();
}

bool CThread::IsStopRequested() {
    m_termMutex.Lock();
    bool requested = m_stopRequested;
    m_termMutex.Unlock();
    return requested;
}

void Thread_Sleep(uint32_t milliseconds) {
    if (milliseconds == 0) {
        std::this_thread::yield();
        return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}
