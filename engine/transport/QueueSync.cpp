#include "QueueSync.h"

CTimedMutex::CTimedMutex() : m_bHeld(false) {}

bool CTimedMutex::TryLockFor(std::chrono::milliseconds timeout)
{
    std::unique_lock<std::mutex> guard(m_mGuard);
    if (!m_cvFree.wait_for(guard, timeout, [this] { return !m_bHeld; }))
        return false;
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
    {
        std::lock_guard<std::mutex> guard(m_mGuard);
        m_bHeld = false;
    }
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

void CResponseWakeups::Add(const CASResponse* record, std::condition_variable_any* wakeup)
{
    m_mWaiters.emplace(record, wakeup);
}

void CResponseWakeups::Remove(const CASResponse* record, std::condition_variable_any* wakeup)
{
    auto range = m_mWaiters.equal_range(record);
    for (auto it = range.first; it != range.second; ++it) {
        if (it->second == wakeup) {
            m_mWaiters.erase(it);
            return;
        }
    }
}

void CResponseWakeups::Wake(const CASResponse* record)
{
    auto range = m_mWaiters.equal_range(record);
    for (auto it = range.first; it != range.second; ++it)
        it->second->notify_all();
}

void CResponseWakeups::WakeAll()
{
    for (auto& waiter : m_mWaiters)
        waiter.second->notify_all();
}

CWorkerThread::CWorkerThread(std::thread thread) : m_hThread(std::move(thread)) {}

CWorkerThread::CWorkerThread(CWorkerThread&& other) noexcept
    : m_hThread(std::move(other.m_hThread))
{
}

CWorkerThread& CWorkerThread::operator=(CWorkerThread&& other) noexcept
{
    if (this != &other) {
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
    if (m_hThread.joinable())
        m_hThread.join();
}
