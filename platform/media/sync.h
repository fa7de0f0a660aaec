// Critical sections (recursive) and events, as the framework's classes use them.
#pragma once
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "platform/com/types.h"

// Recursive locks, a scope guard for them and a waitable flag; a thread may lock again a CCritSec
// it holds, but others get in only after as many unlocks as locks.
class CCritSec {
public:
    void Lock() { m_mutex.lock(); }
    void Unlock() { m_mutex.unlock(); }
    // std::lock_guard and friends.
    void lock() { m_mutex.lock(); }
    void unlock() { m_mutex.unlock(); }
    bool try_lock() { return m_mutex.try_lock(); }

private:
    std::recursive_mutex m_mutex;
};

// Borrows the lock, which must outlive the guard; a copy would unlock a second time, so copying is
// deleted.
class CAutoLock {
public:
    explicit CAutoLock(CCritSec* lock) : m_lock(lock) { m_lock->Lock(); }
    ~CAutoLock() { m_lock->Unlock(); }
    CAutoLock(const CAutoLock&) = delete;
    CAutoLock& operator=(const CAutoLock&) = delete;

private:
    CCritSec* m_lock;
};

inline constexpr DWORD INFINITE = 0xFFFFFFFF;

// Manual-reset or auto-reset event over a condition variable.
class CAMEvent {
public:
    explicit CAMEvent(bool manualReset = false, bool initialState = false)
        : m_manual(manualReset), m_signalled(initialState)
    {
    }
    // Signals don't add up: two calls before a Wait on an auto-reset event let one Wait through.
    void Set()
    {
        {
            std::lock_guard<std::mutex> g(m_m);
            m_signalled = true;
        }
        if (m_manual)
            m_cv.notify_all();
        else
            m_cv.notify_one();
    }
    void Reset()
    {
        std::lock_guard<std::mutex> g(m_m);
        m_signalled = false;
    }
    // True when signalled within the timeout; an auto-reset event is then reset.
    bool Wait(DWORD timeoutMs = INFINITE)
    {
        std::unique_lock<std::mutex> g(m_m);
        auto ready = [this] { return m_signalled; };
        // The predicate is tested before sleeping, so a Set that came earlier isn't missed, and a
        // spurious wakeup goes back to waiting.
        if (timeoutMs == INFINITE)
            m_cv.wait(g, ready);
        else if (!m_cv.wait_for(g, std::chrono::milliseconds(timeoutMs), ready))
            return false;
        // Still under the mutex, so a single waiter consumes an auto-reset signal.
        if (!m_manual) m_signalled = false;
        return true;
    }
    // Polling consumes too: on an auto-reset event, a second Check without a new Set gives false.
    bool Check() { return Wait(0); }

private:
    std::mutex m_m;
    std::condition_variable m_cv;
    bool m_manual;
    bool m_signalled;
};
