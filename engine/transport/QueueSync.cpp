/*
 * Blocking pieces built from a guard mutex, a state variable and a condition variable: the state
 * changes under the guard, and a notify follows after the guard is released. The response wake-ups
 * have no guard of their own; they move between a waiting and a spare list under the caller's
 * lock. Worker threads are joined on request and otherwise detached.
 */
#include "QueueSync.h"

CTimedMutex::CTimedMutex() : m_bHeld(false), m_uWaiting(0) {}

bool CTimedMutex::TryLockFor(std::chrono::milliseconds timeout)
{
    std::unique_lock<std::mutex> guard(m_mGuard);
    if (m_bHeld) {
        ++m_uWaiting;
        // The predicate is tested again after every wake-up, so a waiter overtaken by a newcomer
        // sleeps on for the time left.
        const bool freed = m_cvFree.wait_for(guard, timeout, [this] { return !m_bHeld; });
        --m_uWaiting;
        if (!freed)
            return false;
    }
    m_bHeld = true;
    return true;
}

void CTimedMutex::lock()
{
    while (!TryLockFor(tesvia::transport::kWaitSlice)) {
    }
}

void CTimedMutex::unlock()
{
    bool waiting;
    {
        std::lock_guard<std::mutex> guard(m_mGuard);
        m_bHeld = false;
        // Read under the guard: a thread arriving later finds the mutex free and never waits, so
        // skipping the notify strands nobody.
        waiting = m_uWaiting > 0;
    }
    if (waiting)
        m_cvFree.notify_one();
}

CWorkSignal::CWorkSignal() : m_ullCount(0), m_bInterrupted(false) {}

void CWorkSignal::Release()
{
    {
        std::lock_guard<std::mutex> guard(m_mGuard);
        ++m_ullCount;
    }
    m_cvCount.notify_one();
}

bool CWorkSignal::Take(std::chrono::milliseconds timeout)
{
    std::unique_lock<std::mutex> guard(m_mGuard);
    m_cvCount.wait_for(guard, timeout, [this] { return m_ullCount > 0 || m_bInterrupted; });
    // The count decides, not the interruption: with two counts left while interrupted, two calls
    // return true and the third false.
    if (m_ullCount == 0)
        return false;
    --m_ullCount;
    return true;
}

void CWorkSignal::Interrupt()
{
    {
        std::lock_guard<std::mutex> guard(m_mGuard);
        m_bInterrupted = true;
    }
    m_cvCount.notify_all();
}

void CWorkSignal::Resume()
{
    std::lock_guard<std::mutex> guard(m_mGuard);
    m_bInterrupted = false;
}

CResponseWakeups::~CResponseWakeups()
{
    for (Wakeup* wakeup : m_vSpare)
        delete wakeup;
    for (CWaiting& waiting : m_vWaiting)
        delete waiting.m_pWakeup;
}

CResponseWakeups::Wakeup* CResponseWakeups::Add(const CASResponse* record)
{
    // Room first, so nothing below can fail once a wake-up is taken.
    m_vWaiting.reserve(m_vWaiting.size() + 1);
    Wakeup* wakeup;
    if (m_vSpare.empty()) {
        // Keeps a place for every wake-up made: with three waiting and no spare, room for four is
        // reserved, so Remove never allocates.
        m_vSpare.reserve(m_vWaiting.size() + 1);
        wakeup = new Wakeup;
    } else {
        wakeup = m_vSpare.back();
        m_vSpare.pop_back();
    }
    m_vWaiting.push_back(CWaiting{record, wakeup});
    return wakeup;
}

void CResponseWakeups::Remove(const CASResponse* record, Wakeup* wakeup)
{
    for (size_t i = 0; i < m_vWaiting.size(); ++i) {
        if (m_vWaiting[i].m_pRecord == record && m_vWaiting[i].m_pWakeup == wakeup) {
            // The last entry fills the gap, so the order of waiters is not kept.
            m_vWaiting[i] = m_vWaiting.back();
            m_vWaiting.pop_back();
            // Room was made when it was taken: every wake-up in use has a
            // place among the spares.
            m_vSpare.push_back(wakeup);
            return;
        }
    }
}

size_t CResponseWakeups::Find(const CASResponse* record, Wakeup** out, size_t room) const
{
    size_t found = 0;
    for (const CWaiting& waiting : m_vWaiting) {
        if (waiting.m_pRecord != record)
            continue;
        if (found < room)
            out[found] = waiting.m_pWakeup;
        // Counts beyond `room` too: five waiters with room for four give 5, which tells
        // AddResponse to use Wake instead.
        ++found;
    }
    return found;
}

void CResponseWakeups::Wake(const CASResponse* record)
{
    for (CWaiting& waiting : m_vWaiting) {
        if (waiting.m_pRecord == record)
            waiting.m_pWakeup->notify_all();
    }
}

void CResponseWakeups::WakeAll()
{
    for (CWaiting& waiting : m_vWaiting)
        waiting.m_pWakeup->notify_all();
}

CWorkerThread::CWorkerThread(std::thread thread) : m_hThread(std::move(thread)) {}

CWorkerThread::CWorkerThread(CWorkerThread&& other) noexcept
    : m_hThread(std::move(other.m_hThread))
{
}

CWorkerThread& CWorkerThread::operator=(CWorkerThread&& other) noexcept
{
    if (this != &other) {
        // Assigning over a joinable std::thread would end the process, so the old thread is let go
        // first.
        if (m_hThread.joinable())
            m_hThread.detach();
        m_hThread = std::move(other.m_hThread);
    }
    return *this;
}

CWorkerThread::~CWorkerThread()
{
    if (m_hThread.joinable())
        m_hThread.detach();
}

void CWorkerThread::Join()
{
    // A second Join, or one on a moved-from owner, does nothing.
    if (m_hThread.joinable())
        m_hThread.join();
}
