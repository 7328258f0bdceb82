// The threads of the benchmark cases' baselines and callers, one harness
// for all: CJobThreads, n threads taking jobs from one plain queue (a mutex
// and two condition variables: the bare queue the engine's call queue is
// judged against), and CRounds, which starts every caller of a round at
// once and collects what they timed.
//
// Threads: each is driven by one thread (the harness's), which starts,
// feeds, waits for and stops it; the bodies run on the harness's threads.
// Waits end at a deadline and then throw std::runtime_error.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "BenchSupport.h"

namespace bench {

template <typename Job>
class CJobThreads {
public:
    typedef std::function<void(Job&)> Body;

    ~CJobThreads() { Stop(); }

    // Starts `threads` threads that run `body` for every job added.
    void Start(int threads, Body body)
    {
        m_fnBody = std::move(body);
        m_bStop = false;
        m_ullAdded = m_ullDone = 0;
        for (int i = 0; i < threads; ++i)
            m_vThreads.emplace_back([this] { Work(); });
    }
    // Queues `count` copies of `job` and waits until every job added since
    // Start has run.
    void RunBatch(size_t count, const Job& job, const std::string& name)
    {
        uint64_t target;
        {
            std::lock_guard<std::mutex> guard(m_mtx);
            for (size_t i = 0; i < count; ++i)
                m_qJobs.push_back(job);
            m_ullAdded += count;
            target = m_ullAdded;
        }
        m_cvWork.notify_all();
        std::unique_lock<std::mutex> lock(m_mtx);
        if (!m_cvDone.wait_for(lock, kDeadline, [&] { return m_ullDone >= target; }))
            throw std::runtime_error(name + ": the threads did not finish");
    }
    // Lets the threads take what is queued, then ends and joins them.
    void Stop()
    {
        {
            std::lock_guard<std::mutex> guard(m_mtx);
            m_bStop = true;
        }
        m_cvWork.notify_all();
        for (std::thread& t : m_vThreads)
            t.join();
        m_vThreads.clear();
    }

private:
    void Work()
    {
        std::unique_lock<std::mutex> lock(m_mtx);
        for (;;) {
            m_cvWork.wait(lock, [&] { return m_bStop || !m_qJobs.empty(); });
            if (m_qJobs.empty())
                return;
            Job job = std::move(m_qJobs.front());
            m_qJobs.pop_front();
            lock.unlock();
            m_fnBody(job);
            lock.lock();
            if (++m_ullDone >= m_ullAdded)
                m_cvDone.notify_all();
        }
    }

    Body m_fnBody; // written by Start before the threads exist
    std::vector<std::thread> m_vThreads;
    std::mutex m_mtx; // guards everything below
    std::condition_variable m_cvWork;
    std::condition_variable m_cvDone;
    std::deque<Job> m_qJobs;
    uint64_t m_ullAdded = 0;
    uint64_t m_ullDone = 0;
    bool m_bStop = false;
};

// Makes all callers start one round together and waits for all of them.
class CRounds {
public:
    // Caller side: waits for the next round after `seen`; false to end.
    bool Next(uint64_t& seen)
    {
        std::unique_lock<std::mutex> lock(m_mtx);
        m_cvStart.wait(lock, [&] { return m_bEnd || m_ullRound != seen; });
        seen = m_ullRound;
        return !m_bEnd;
    }
    void Finished(std::vector<double>& samples)
    {
        {
            std::lock_guard<std::mutex> guard(m_mtx);
            m_vSamples.insert(m_vSamples.end(), samples.begin(), samples.end());
            ++m_iFinished;
        }
        samples.clear();
        m_cvDone.notify_all();
    }
    void Failed(const std::string& what)
    {
        {
            std::lock_guard<std::mutex> guard(m_mtx);
            m_sError = what;
            ++m_iFinished;
        }
        m_cvDone.notify_all();
    }
    // Driver side: starts a round of `callers` and collects their samples.
    void Run(int callers, std::vector<double>& samples, const std::string& name)
    {
        std::unique_lock<std::mutex> lock(m_mtx);
        m_iFinished = 0;
        ++m_ullRound;
        m_cvStart.notify_all();
        if (!m_cvDone.wait_for(lock, kDeadline, [&] { return m_iFinished == callers; }))
            throw std::runtime_error(name + ": callers did not finish");
        if (!m_sError.empty())
            throw std::runtime_error(name + ": " + m_sError);
        samples.insert(samples.end(), m_vSamples.begin(), m_vSamples.end());
        m_vSamples.clear();
    }
    void End()
    {
        {
            std::lock_guard<std::mutex> guard(m_mtx);
            m_bEnd = true;
        }
        m_cvStart.notify_all();
    }

private:
    std::mutex m_mtx; // guards everything below
    std::condition_variable m_cvStart;
    std::condition_variable m_cvDone;
    uint64_t m_ullRound = 0;
    int m_iFinished = 0;
    bool m_bEnd = false;
    std::vector<double> m_vSamples;
    std::string m_sError;
};

} // namespace bench
