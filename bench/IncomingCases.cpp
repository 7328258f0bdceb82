// The incoming family: calls a movie makes, through AddCall, the workers,
// a module function and message 1124, against bare queues and threads that
// do only the parse or only the hand-off to the window; and what the
// trace's test costs a crossing while the trace is off.
#include <atomic>
#include <cstdio>
#include <optional>
#include <stdexcept>

#include "BenchModule.h"
#include "BenchSupport.h"
#include "BenchThreads.h"
#include "log/Diagnostics.h"

namespace bench {

std::string IncomingDocument(const char* function)
{
    std::string xml;
    CFlexCall::BuildXML("ExecuteLocalFunction",
                        ASArray{CASObject(function), CASObject(1.0), CASObject("x")}, xml);
    return xml;
}

namespace {

// AddCall, the workers, "ExecuteLocalFunction" of a module function that
// only answers "ok", and message 1124 to the host window, pipelined: a unit
// queues a batch and waits for its callbacks.
class CIncomingCase : public CBenchCase {
public:
    CIncomingCase(int workers, size_t batch) : m_iWorkers(workers), m_uiBatch(batch)
    {
        m_sName = "incoming/" + std::to_string(workers);
        m_dOpsPerUnit = double(batch);
        m_oRequest.m_sXML = IncomingDocument();
        m_oRequest.m_iFlashID = 3;
    }
    void Setup() override
    {
        m_pWindow.emplace();
        CFlexCall::Init(m_pWindow->Handle());
        CFlexCallQueue::Start(m_iWorkers);
        m_uiDone = 0;
    }
    void RunUnit() override
    {
        for (size_t i = 0; i < m_uiBatch; ++i)
            CFlexCallQueue::AddCall(m_oRequest);
        m_uiDone += m_uiBatch;
        if (!m_pWindow->WaitForCallbacks(m_uiDone, kDeadline))
            throw std::runtime_error(m_sName + ": callbacks did not arrive (is BenchModule beside "
                                               "the program?)");
    }
    void Teardown() override
    {
        CFlexCallQueue::Stop();
        CFlexCall::Init(nullptr);
        m_pWindow.reset();
    }

private:
    const int m_iWorkers;
    const size_t m_uiBatch;
    CASRequest m_oRequest;
    std::optional<CWindow> m_pWindow;
    size_t m_uiDone = 0;
};

// The engine's own share of an incoming call: the same path with no host
// window, so the answer's message 1124 fails at once instead of waiting for
// the window's thread. Completion is counted by the module function.
class CIncomingNoWindow : public CBenchCase {
public:
    // `tracePath` not empty: the same with the trace on, written there.
    CIncomingNoWindow(int workers, size_t batch, const std::string& tracePath = std::string())
        : m_iWorkers(workers), m_uiBatch(batch), m_sTracePath(tracePath)
    {
        m_sName = std::string(tracePath.empty() ? "incoming-nowindow/" : "incoming-traced/") +
                  std::to_string(workers);
        m_dOpsPerUnit = double(batch);
        m_oRequest.m_sXML = IncomingDocument("BenchModule.AnswerCounted");
        m_oRequest.m_iFlashID = 3;
    }
    void Setup() override
    {
        CFlexCall::Init(nullptr);
        if (!m_sTracePath.empty() && !CLogger::SetTrace(m_sTracePath.c_str(), 200))
            throw std::runtime_error(m_sName + ": the trace file cannot be opened");
        CFlexCallQueue::Start(m_iWorkers);
        // Counts of earlier runs stay in the module; start from them.
        m_ullDone = BenchAnswered();
    }
    void RunUnit() override
    {
        for (size_t i = 0; i < m_uiBatch; ++i)
            CFlexCallQueue::AddCall(m_oRequest);
        m_ullDone += m_uiBatch;
        if (!BenchWaitFor(m_ullDone, int(std::chrono::milliseconds(kDeadline).count())))
            throw std::runtime_error(m_sName + ": the module function was not called");
    }
    void Teardown() override
    {
        CFlexCallQueue::Stop();
        if (!m_sTracePath.empty()) {
            CLogger::SetTrace(nullptr, 0);
            std::remove(m_sTracePath.c_str());
        }
    }

private:
    const int m_iWorkers;
    const size_t m_uiBatch;
    const std::string m_sTracePath;
    CASRequest m_oRequest;
    uint64_t m_ullDone = 0;
};

// What a crossing of the bridge costs while the trace is off: the engine's
// own test (tesvia::diag::TraceOn, inline) on a flag that stays clear, in a
// loop whose body is one store; the baseline is the same loop without it.
class CTraceCheck : public CBenchCase {
public:
    explicit CTraceCheck(bool check) : m_bCheck(check)
    {
        m_sName = check ? "crossing/trace-off" : "crossing/no-check";
        m_dOpsPerUnit = kCrossings;
        m_bThreadTime = true;
    }
    void RunUnit() override
    {
        if (m_bCheck) {
            for (uint32_t i = 0; i < kCrossings; ++i) {
                if (tesvia::diag::TraceOn(m_oOff))
                    ++m_uiTraced;
                m_uiSink = m_uiSink + i;
            }
        } else {
            for (uint32_t i = 0; i < kCrossings; ++i)
                m_uiSink = m_uiSink + i;
        }
    }

private:
    static const uint32_t kCrossings = 100000;
    const bool m_bCheck;
    std::atomic<bool> m_oOff{false};
    uint64_t m_uiTraced = 0;
    volatile uint64_t m_uiSink = 0;
};

// The same documents parsed by the same number of threads, fed from a plain
// mutex-and-condition-variable queue.
class CIncomingBaseline : public CBenchCase {
public:
    CIncomingBaseline(int workers, size_t batch) : m_iWorkers(workers), m_uiBatch(batch)
    {
        m_sName = "incoming-baseline/" + std::to_string(workers);
        m_dOpsPerUnit = double(batch);
        m_sXML = IncomingDocument();
    }
    void Setup() override
    {
        m_oThreads.Start(m_iWorkers, [](std::string& doc) {
            std::string name;
            ASArray args;
            CFlexCallQueue::ParseFlexXML(doc, name, args);
        });
    }
    void RunUnit() override { m_oThreads.RunBatch(m_uiBatch, m_sXML, m_sName); }
    void Teardown() override { m_oThreads.Stop(); }

private:
    const int m_iWorkers;
    const size_t m_uiBatch;
    std::string m_sXML;
    CJobThreads<std::string> m_oThreads;
};

// A bare queue whose threads only send message 1124 with the same answer
// to the same window: the least that the contract's hand-off to the
// window's thread costs per call, with nothing of the engine.
class CIncomingWindowBaseline : public CBenchCase {
public:
    CIncomingWindowBaseline(int workers, size_t batch) : m_iWorkers(workers), m_uiBatch(batch)
    {
        m_sName = "incoming-baseline-window/" + std::to_string(workers);
        m_dOpsPerUnit = double(batch);
    }
    void Setup() override
    {
        m_pWindow.emplace();
        m_uiDone = 0;
        m_oThreads.Start(m_iWorkers, [this](int&) {
            // As the engine hands it over: a new string the window deletes.
            m_pWindow->SendToWindow(TESVIA_MSG_CALLBACK,
                                    reinterpret_cast<uintptr_t>(new std::string("ok")), 3);
        });
    }
    void RunUnit() override
    {
        m_oThreads.RunBatch(m_uiBatch, 0, m_sName);
        m_uiDone += m_uiBatch;
        if (!m_pWindow->WaitForCallbacks(m_uiDone, kDeadline))
            throw std::runtime_error(m_sName + ": callbacks did not arrive");
    }
    void Teardown() override
    {
        m_oThreads.Stop();
        m_pWindow.reset();
    }

private:
    const int m_iWorkers;
    const size_t m_uiBatch;
    std::optional<CWindow> m_pWindow;
    CJobThreads<int> m_oThreads; // sends through m_pWindow: stopped first
    size_t m_uiDone = 0;
};

} // namespace

void AddIncomingCases(const CBenchConfig& config, CCases& cases)
{
    const size_t batch = config.m_bSmoke ? 8 : 500;
    for (int workers : kWorkerCounts) {
        cases.emplace_back(new CIncomingCase(workers, batch));
        cases.emplace_back(new CIncomingNoWindow(workers, batch));
        cases.emplace_back(new CIncomingBaseline(workers, batch));
        cases.emplace_back(new CIncomingWindowBaseline(workers, batch));
    }
    cases.emplace_back(new CIncomingNoWindow(1, batch, "bench-trace.txt"));
    cases.emplace_back(new CTraceCheck(true));
    cases.emplace_back(new CTraceCheck(false));
}

} // namespace bench
