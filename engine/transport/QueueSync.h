// The synchronisation pieces of the call queue and the response rendezvous.
// Internal to the engine: the host sees them only as names of private
// members of CFlexCallQueue.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <thread>

class CASResponse;

namespace tesvia {
namespace transport {

// Every wait of the queue and the rendezvous runs in slices of this length
// and looks at the shutdown flag between them.
const std::chrono::milliseconds kWaitSlice(5000);

} // namespace transport
} // namespace tesvia

// A mutex whose acquisition can be bounded in time. Made of a std::mutex and
// a condition variable rather than std::timed_mutex, whose timed lock the
// thread sanitizer cannot follow. BasicLockable, so a
// std::condition_variable_any can wait with it. Any thread; not recursive.
class CTimedMutex {
public:
    CTimedMutex();
    CTimedMutex(const CTimedMutex&) = delete;
    CTimedMutex& operator=(const CTimedMutex&) = delete;

    // False when the mutex stayed taken for the whole time-out.
    bool TryLockFor(std::chrono::milliseconds timeout);
    // Waits in slices as long as it takes.
    void lock();
    void unlock();

private:
    std::mutex m_mGuard;
    std::condition_variable m_cvFree;
    bool m_bHeld; // guarded by m_mGuard
};

// The workers' counting wake-up: one count per queued request, with no upper
// bound, so every queued request is counted however many wait. Counts
// survive Stop and Start. Any thread; its guard is a leaf.
class CWorkSignal {
public:
    CWorkSignal();
    CWorkSignal(const CWorkSignal&) = delete;
    CWorkSignal& operator=(const CWorkSignal&) = delete;

    // Adds one count and wakes one waiter.
    void Release();
    // Takes one count, waiting at most `timeout`. False on a time-out, and at
    // once when no count is left while the signal is interrupted.
    bool Take(std::chrono::milliseconds timeout);
    // Wakes every waiter without a count until Resume; counts stay.
    void Interrupt();
    void Resume();

private:
    std::mutex m_mGuard;
    std::condition_variable m_cvCount;
    uint64_t m_ullCount;  // guarded by m_mGuard
    bool m_bInterrupted;  // guarded by m_mGuard
};

// One wake-up per waiting record of the rendezvous: the condition variable
// that the record's waiter sleeps on (a local of WaitForResponse, alive while
// it is listed here). Not locked itself: every call is made with the response
// mutex held, which is also the mutex the waiters wait with.
class CResponseWakeups {
public:
    void Add(const CASResponse* record, std::condition_variable_any* wakeup);
    void Remove(const CASResponse* record, std::condition_variable_any* wakeup);
    // Wakes the waiters of this record only.
    void Wake(const CASResponse* record);
    void WakeAll();

private:
    std::multimap<const CASResponse*, std::condition_variable_any*> m_mWaiters;
};

// Owner of one worker thread. Stop joins it; one still running when the
// owner is destroyed (the host unloaded the engine without Stop) is let go
// rather than ending the process.
class CWorkerThread {
public:
    explicit CWorkerThread(std::thread thread);
    CWorkerThread(CWorkerThread&& other) noexcept;
    CWorkerThread& operator=(CWorkerThread&& other) noexcept;
    CWorkerThread(const CWorkerThread&) = delete;
    CWorkerThread& operator=(const CWorkerThread&) = delete;
    ~CWorkerThread();

    // Waits for the thread to end, without time limit. Never called on the
    // thread itself: Stop refuses to run on a worker.
    void Join();

private:
    std::thread m_hThread;
};
