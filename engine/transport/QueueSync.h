// The synchronisation pieces of the call queue and the response rendezvous.
// Internal to the engine: the host sees them only as names of private
// members of CFlexCallQueue.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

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
// thread sanitizer cannot follow. The call queue's lock: workers take it in
// bounded slices (TryLockFor) so that they notice Stop; the queue's other
// users lock it outright. Any thread; not recursive.
class CTimedMutex {
public:
    CTimedMutex();
    CTimedMutex(const CTimedMutex&) = delete;
    CTimedMutex& operator=(const CTimedMutex&) = delete;

    // False when the mutex stayed taken for the whole time-out.
    bool TryLockFor(std::chrono::milliseconds timeout);
    // Waits in slices as long as it takes.
    void lock();
    // Wakes a waiter only when there is one: most unlocks have none.
    void unlock();

private:
    std::mutex m_mGuard;
    std::condition_variable m_cvFree;
    bool m_bHeld;       // guarded by m_mGuard
    unsigned m_uWaiting; // threads waiting for m_cvFree; guarded by m_mGuard
};

// The response mutex: a plain mutex, so that the rendezvous' waiters sleep
// on plain condition variables with it. Its waits need no time bound (the
// rendezvous waits for it as long as it takes), and every call into
// ActionScript and every answer takes it, so it is the cheapest lock there
// is: a timed mutex, or a condition variable that works with any lock, cost
// an extra lock and wake-up inside every wait.
class CResponseLock : public std::mutex {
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

// The wake-ups of the rendezvous' waiting records: one condition variable
// per waiting thread, which sleeps on it with the response mutex. Not
// locked itself: every call is made with the response mutex held.
//
// The condition variables are made once and kept for later waits, never
// destroyed while the engine is loaded: making one per wait cost heap
// blocks and, on Windows, kernel objects for every call into ActionScript.
// Kept alive, a wake-up may also be notified after the response mutex is
// released: at worst that wakes a later waiter needlessly, which then looks
// at its own record and sleeps again.
class CResponseWakeups {
public:
    typedef std::condition_variable Wakeup;

    CResponseWakeups() = default;
    CResponseWakeups(const CResponseWakeups&) = delete;
    CResponseWakeups& operator=(const CResponseWakeups&) = delete;
    ~CResponseWakeups();

    // A wake-up for the record's waiter; throws std::bad_alloc only when
    // there is no spare one and none can be made.
    Wakeup* Add(const CASResponse* record);
    // Takes the waiter off and keeps its wake-up for the next one.
    void Remove(const CASResponse* record, Wakeup* wakeup);
    // The wake-ups of the record's waiters, at most `room` of them, into
    // `out`, to be notified after the response mutex is released; the
    // count of all of them.
    size_t Find(const CASResponse* record, Wakeup** out, size_t room) const;
    // Notifies the record's waiters now.
    void Wake(const CASResponse* record);
    // Notifies every waiter at once (shutdown).
    void WakeAll();

private:
    struct CWaiting {
        const CASResponse* m_pRecord;
        Wakeup* m_pWakeup;
    };
    std::vector<CWaiting> m_vWaiting; // the waiting threads' records
    std::vector<Wakeup*> m_vSpare;    // made earlier, not in use now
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
