// The outgoing family: sent calls into a movie through CASObject::Call,
// answered by the window while it handles them, against a message the
// window does nothing with and a bare condition-variable ping-pong.
#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>

#include "BenchSupport.h"
#include "BenchThreads.h"
#include "TestMovie.h"

namespace bench {

std::string QuickAnswer()
{
    std::string answer;
    CFlexCall::BuildXML("invokeASMethod", ASArray{CASObject(1.0)}, answer);
    return answer;
}

namespace {


// Sent method calls through CASObject::Call, answered by the window while it
// handles them; each caller works on a bridge of its own.
class COutgoingCase : public CBenchCase {
public:
    COutgoingCase(int callers, int callsPerRound, int64_t rounds)
        : m_iCallers(callers), m_iCalls(callsPerRound)
    {
        m_sName = "outgoing/" + std::to_string(callers);
        m_dOpsPerUnit = double(callers) * callsPerRound;
        m_bLatency = true;
        m_llFixedUnits = rounds;
    }
    void Setup() override
    {
        m_vSamples.clear();
        m_pWindow.emplace();
        for (int i = 0; i < m_iCallers; ++i) {
            std::unique_ptr<CTestMovie> movie(new CTestMovie(i + 1, "bench" + std::to_string(i)));
            movie->DescribeType("Stage", {"ping"}, {});
            movie->SetMethod("Stage", "ping", [](CMovieCall&) { return CASObject(1.0); });
            movie->SetRoot(movie->NewObject("Stage"));
            movie->SetAnswerMode(CTestMovie::ANSWER_LATER);
            m_vMovies.push_back(std::move(movie));
        }
        m_pWindow->SetMovie([this](const std::string& xml, CASResponse* record) {
            const int32_t index = record->m_iFlashID - 1;
            if (index >= 0 && index < int32_t(m_vMovies.size()))
                m_vMovies[index]->OnRequest(xml, *record);
        });
        CFlexCall::Init(m_pWindow->Handle());
        CBridgeManager::Cleanup();
        CBridgeManager::RegisterDefaultCallbacks(new CBridgeUp(this, &COutgoingCase::BridgeUp));
        CFlexCallQueue::Start(2);
        m_vBridges.assign(m_iCallers, nullptr);
        for (auto& movie : m_vMovies)
            movie->Announce();
        {
            std::unique_lock<std::mutex> lock(m_mtxUp);
            if (!m_cvUp.wait_for(lock, kDeadline, [&] {
                    return std::count(m_vBridges.begin(), m_vBridges.end(), nullptr) == 0;
                }))
                throw std::runtime_error(m_sName + ": bridges did not come up");
        }
        m_pRounds.reset(new CRounds());
        std::vector<CASObject> roots;
        for (int i = 0; i < m_iCallers; ++i) {
            CASObject root;
            m_vBridges[i]->Root(root);
            if (root.GetType() != AS_INSTANCE)
                throw std::runtime_error(m_sName + ": no root object");
            roots.push_back(root);
        }
        const std::string answer = QuickAnswer();
        m_pWindow->SetMovie([answer](const std::string&, CASResponse* record) {
            CFlexCallQueue::AddResponse(record->m_uiResponseID, answer);
        });
        for (const CASObject& root : roots)
            m_vCallers.emplace_back([this, root] { Caller(root); });
    }
    void RunUnit() override { m_pRounds->Run(m_iCallers, m_vSamples, m_sName); }
    void Teardown() override
    {
        m_pRounds->End();
        for (std::thread& t : m_vCallers)
            t.join();
        m_vCallers.clear();
        CFlexCallQueue::Stop();
        CFlexCall::Init(nullptr);
        CBridgeManager::Cleanup();
        // The window's thread ends before the movies it routes to.
        m_pWindow.reset();
        m_vMovies.clear();
    }

private:
    static void BridgeUp(void* owner, CFlexBridge* bridge)
    {
        COutgoingCase& self = *static_cast<COutgoingCase*>(owner);
        {
            std::lock_guard<std::mutex> guard(self.m_mtxUp);
            const int32_t index = bridge->m_iFlashID - 1;
            if (index >= 0 && index < int32_t(self.m_vBridges.size()))
                self.m_vBridges[index] = bridge;
        }
        self.m_cvUp.notify_all();
    }
    void Caller(CASObject root)
    {
        std::vector<double> samples;
        uint64_t seen = 0;
        while (m_pRounds->Next(seen)) {
            try {
                for (int i = 0; i < m_iCalls; ++i) {
                    const Clock::time_point start = Clock::now();
                    const CASObject answer = root.Call("ping");
                    samples.push_back(Seconds(Clock::now() - start));
                    if (answer.GetType() != AS_NUMBER)
                        throw std::runtime_error("the answer did not arrive");
                }
                m_pRounds->Finished(samples);
            } catch (const std::exception& e) {
                m_pRounds->Failed(e.what());
            }
        }
    }

    const int m_iCallers;
    const int m_iCalls;
    std::optional<CWindow> m_pWindow;
    std::vector<std::unique_ptr<CTestMovie>> m_vMovies;
    std::mutex m_mtxUp; // guards m_vBridges while bridges come up
    std::condition_variable m_cvUp;
    std::vector<CFlexBridge*> m_vBridges;
    std::unique_ptr<CRounds> m_pRounds;
    std::vector<std::thread> m_vCallers;
};

// n callers sending a message the window does nothing with, each round the
// same number of calls as an outgoing round: what the window's thread alone
// costs a caller, queueing behind the others included.
class CNoopMessageCase : public CBenchCase {
public:
    // Above every message the engine or the window knows.
    static const unsigned kNoop = 0x0400 + 200;

    CNoopMessageCase(int callers, int callsPerRound, int64_t rounds)
        : m_iCallers(callers), m_iCalls(callsPerRound)
    {
        m_sName = "noop-message/" + std::to_string(callers);
        m_dOpsPerUnit = double(callers) * callsPerRound;
        m_bLatency = true;
        m_llFixedUnits = rounds;
    }
    void Setup() override
    {
        m_vSamples.clear();
        m_pWindow.emplace();
        m_pRounds.reset(new CRounds());
        for (int i = 0; i < m_iCallers; ++i)
            m_vCallers.emplace_back([this] { Caller(); });
    }
    void RunUnit() override { m_pRounds->Run(m_iCallers, m_vSamples, m_sName); }
    void Teardown() override
    {
        m_pRounds->End();
        for (std::thread& t : m_vCallers)
            t.join();
        m_vCallers.clear();
        m_pWindow.reset();
    }

private:
    void Caller()
    {
        std::vector<double> samples;
        uint64_t seen = 0;
        while (m_pRounds->Next(seen)) {
            for (int i = 0; i < m_iCalls; ++i) {
                const Clock::time_point start = Clock::now();
                m_pWindow->SendToWindow(kNoop, 0, 0);
                samples.push_back(Seconds(Clock::now() - start));
            }
            m_pRounds->Finished(samples);
        }
    }

    const int m_iCallers;
    const int m_iCalls;
    std::optional<CWindow> m_pWindow;
    std::unique_ptr<CRounds> m_pRounds;
    std::vector<std::thread> m_vCallers;
};

// A condition-variable ping-pong between two threads: the least that a
// hand-off to another thread and back costs.
class CPingPong : public CBenchCase {
public:
    CPingPong(int roundTrips, int64_t units) : m_iTrips(roundTrips)
    {
        m_sName = "pingpong";
        m_dOpsPerUnit = roundTrips;
        m_bLatency = true;
        m_llFixedUnits = units;
    }
    void Setup() override
    {
        m_vSamples.clear();
        m_bStop = false;
        m_ullPing = m_ullPong = 0;
        m_oPartner = std::thread([this] {
            std::unique_lock<std::mutex> lock(m_mtx);
            for (;;) {
                m_cvPing.wait(lock, [&] { return m_bStop || m_ullPing != m_ullPong; });
                if (m_bStop)
                    return;
                m_ullPong = m_ullPing;
                m_cvPong.notify_one();
            }
        });
    }
    void RunUnit() override
    {
        for (int i = 0; i < m_iTrips; ++i) {
            const Clock::time_point start = Clock::now();
            std::unique_lock<std::mutex> lock(m_mtx);
            const uint64_t ping = ++m_ullPing;
            m_cvPing.notify_one();
            m_cvPong.wait(lock, [&] { return m_ullPong == ping; });
            lock.unlock();
            m_vSamples.push_back(Seconds(Clock::now() - start));
        }
    }
    void Teardown() override
    {
        {
            std::lock_guard<std::mutex> guard(m_mtx);
            m_bStop = true;
        }
        m_cvPing.notify_one();
        m_oPartner.join();
    }

private:
    const int m_iTrips;
    std::thread m_oPartner;
    std::mutex m_mtx; // guards the three fields below
    std::condition_variable m_cvPing;
    std::condition_variable m_cvPong;
    uint64_t m_ullPing = 0;
    uint64_t m_ullPong = 0;
    bool m_bStop = false;
};

} // namespace

void AddOutgoingCases(const CBenchConfig& config, CCases& cases)
{
    // Rounds chosen so every caller count gathers a few thousand samples.
    const int calls = config.m_bSmoke ? 2 : 50;
    for (int callers : kCallerCounts) {
        const int64_t rounds = config.m_bSmoke ? 1 : callers == 1 ? 100 : callers == 8 ? 20 : 10;
        cases.emplace_back(new COutgoingCase(callers, calls, rounds));
        cases.emplace_back(new CNoopMessageCase(callers, calls, rounds));
    }
    cases.emplace_back(new CPingPong(config.m_bSmoke ? 10 : 1000, config.m_bSmoke ? 1 : 10));
}

} // namespace bench
