// The benchmark bodies: codec, incoming calls, outgoing calls and memory,
// each beside the baseline it is judged against.
#include "BenchCases.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>

#include <tinyxml.h>

#include "BenchMemory.h"
#include "BenchModule.h"
#include "HostWindowFixture.h"
#include "TestMovie.h"
#include "TesviaEngine.h"
#include "log/Diagnostics.h"

namespace bench {

namespace {

using Clock = std::chrono::steady_clock;

// Deadline of every wait for the engine: far beyond any healthy unit, so it
// only ends a benchmark that hangs.
const std::chrono::seconds kDeadline(120);

// The host-window stand-in, held by value (its destructor is not virtual).
class CWindow final : public CHostWindowFixture {
};

double Seconds(Clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

// ---------------------------------------------------------------- codec

// A typical call: five arguments of mixed kinds, as movies and module code
// send them.
ASArray TypicalArgs()
{
    ASObjectMap options;
    options["format"] = CASObject("mp3");
    options["bitrate"] = CASObject(192.0);
    return ASArray{CASObject("Media.Convert"), CASObject(int32_t(7)), CASObject(0.25),
                   CASObject(true), CASObject(options)};
}

ASArray NumberArray(size_t count)
{
    ASArray numbers;
    numbers.reserve(count);
    for (size_t i = 0; i < count; ++i)
        numbers.push_back(CASObject(double(i) * 1.5));
    return ASArray{CASObject(numbers)};
}

// Objects nested `depth` levels deep, each level with two plain members
// beside the next level.
ASArray NestedObjects(int depth)
{
    CASObject inner(ASObjectMap{{"leaf", CASObject("end")}});
    for (int level = 0; level < depth - 1; ++level) {
        ASObjectMap map;
        map["child"] = inner;
        map["name"] = CASObject("level" + std::to_string(level));
        map["size"] = CASObject(double(level));
        inner = CASObject(map);
    }
    return ASArray{inner};
}

struct CPayload {
    const char* m_pName;
    ASArray m_vArgs;
    double m_dValues; // decoded values, for the allocation figure
};

// The same arguments `times` over in one call.
ASArray Repeated(const ASArray& args, int times)
{
    ASArray all;
    for (int i = 0; i < times; ++i)
        all.insert(all.end(), args.begin(), args.end());
    return all;
}

std::vector<CPayload> Payloads()
{
    return {
        {"typical", TypicalArgs(), 7},
        {"typical10", Repeated(TypicalArgs(), 10), 70},
        {"array1000", NumberArray(1000), 1001},
        {"array10000", NumberArray(10000), 10001},
        {"nested10", NestedObjects(10), 0},
        {"nested10x10", Repeated(NestedObjects(10), 10), 0},
    };
}

// The three families of documents, each with one of ten times its
// elements: the codec's growth is judged on these pairs.
const char* const kGrowth[][2] = {
    {"typical", "typical10"}, {"array1000", "array10000"}, {"nested10", "nested10x10"}};

// BuildXML and ParseFlexXML of one call.
class CCodecCase : public CBenchCase {
public:
    explicit CCodecCase(const CPayload& payload) : m_vArgs(payload.m_vArgs)
    {
        m_sName = std::string("codec/") + payload.m_pName;
        m_bThreadTime = true;
    }
    void RunUnit() override
    {
        std::string xml;
        CFlexCall::BuildXML("bench", m_vArgs, xml);
        std::string name;
        ASArray args;
        if (!CFlexCallQueue::ParseFlexXML(xml, name, args) || args.size() != m_vArgs.size())
            throw std::runtime_error(m_sName + ": the document did not read back");
    }

private:
    ASArray m_vArgs;
};

// Bare TinyXML parsing and printing of the same text.
class CCodecBaseline : public CBenchCase {
public:
    explicit CCodecBaseline(const CPayload& payload)
    {
        m_sName = std::string("codec-baseline/") + payload.m_pName;
        m_bThreadTime = true;
        CFlexCall::BuildXML("bench", payload.m_vArgs, m_sXML);
    }
    void RunUnit() override
    {
        TiXmlDocument document;
        document.Parse(m_sXML.c_str());
        TiXmlPrinter printer;
        printer.SetIndent("");
        printer.SetLineBreak("");
        document.Accept(&printer);
        if (printer.Size() != m_sXML.size())
            throw std::runtime_error(m_sName + ": the text did not print back");
    }

private:
    std::string m_sXML;
};

// ------------------------------------------------------ incoming calls

std::string IncomingDocument(const char* function = "BenchModule.Answer")
{
    std::string xml;
    CFlexCall::BuildXML("ExecuteLocalFunction",
                        ASArray{CASObject(function), CASObject(1.0), CASObject("x")}, xml);
    return xml;
}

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
        m_bStop = false;
        m_uiDone = 0;
        for (int i = 0; i < m_iWorkers; ++i)
            m_vThreads.emplace_back([this] { Work(); });
    }
    void RunUnit() override
    {
        size_t target;
        {
            std::lock_guard<std::mutex> guard(m_mtx);
            for (size_t i = 0; i < m_uiBatch; ++i)
                m_qDocs.push_back(m_sXML);
            m_uiTarget += m_uiBatch;
            target = m_uiTarget;
        }
        m_cvWork.notify_all();
        std::unique_lock<std::mutex> lock(m_mtx);
        if (!m_cvDone.wait_for(lock, kDeadline, [&] { return m_uiDone >= target; }))
            throw std::runtime_error(m_sName + ": the threads did not finish");
    }
    void Teardown() override
    {
        {
            std::lock_guard<std::mutex> guard(m_mtx);
            m_bStop = true;
        }
        m_cvWork.notify_all();
        for (std::thread& t : m_vThreads)
            t.join();
        m_vThreads.clear();
        m_uiTarget = 0;
    }

private:
    void Work()
    {
        std::unique_lock<std::mutex> lock(m_mtx);
        for (;;) {
            m_cvWork.wait(lock, [&] { return m_bStop || !m_qDocs.empty(); });
            if (m_qDocs.empty())
                return;
            std::string doc = std::move(m_qDocs.front());
            m_qDocs.pop_front();
            lock.unlock();
            std::string name;
            ASArray args;
            CFlexCallQueue::ParseFlexXML(doc, name, args);
            lock.lock();
            if (++m_uiDone >= m_uiTarget)
                m_cvDone.notify_all();
        }
    }

    const int m_iWorkers;
    const size_t m_uiBatch;
    std::string m_sXML;
    std::vector<std::thread> m_vThreads;
    std::mutex m_mtx; // guards everything below
    std::condition_variable m_cvWork;
    std::condition_variable m_cvDone;
    std::deque<std::string> m_qDocs;
    size_t m_uiDone = 0;
    size_t m_uiTarget = 0;
    bool m_bStop = false;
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
        m_bStop = false;
        m_uiDone = 0;
        for (int i = 0; i < m_iWorkers; ++i)
            m_vThreads.emplace_back([this] { Work(); });
    }
    void RunUnit() override
    {
        {
            std::lock_guard<std::mutex> guard(m_mtx);
            m_uiQueued += m_uiBatch;
        }
        m_cvWork.notify_all();
        m_uiDone += m_uiBatch;
        if (!m_pWindow->WaitForCallbacks(m_uiDone, kDeadline))
            throw std::runtime_error(m_sName + ": callbacks did not arrive");
    }
    void Teardown() override
    {
        {
            std::lock_guard<std::mutex> guard(m_mtx);
            m_bStop = true;
        }
        m_cvWork.notify_all();
        for (std::thread& t : m_vThreads)
            t.join();
        m_vThreads.clear();
        m_uiQueued = 0;
        m_pWindow.reset();
    }

private:
    void Work()
    {
        std::unique_lock<std::mutex> lock(m_mtx);
        for (;;) {
            m_cvWork.wait(lock, [&] { return m_bStop || m_uiQueued > 0; });
            if (m_uiQueued == 0)
                return;
            --m_uiQueued;
            lock.unlock();
            // As the engine hands it over: a new string the window deletes.
            m_pWindow->SendToWindow(TESVIA_MSG_CALLBACK,
                                    reinterpret_cast<uintptr_t>(new std::string("ok")), 3);
            lock.lock();
        }
    }

    const int m_iWorkers;
    const size_t m_uiBatch;
    std::optional<CWindow> m_pWindow;
    std::vector<std::thread> m_vThreads;
    std::mutex m_mtx; // guards the two fields below
    std::condition_variable m_cvWork;
    size_t m_uiQueued = 0;
    bool m_bStop = false;
    size_t m_uiDone = 0;
};

// ------------------------------------------------------ outgoing calls

// Default callback that hands each new bridge to the case.
class CBridgeUp : public CASWork {
public:
    typedef void (*Notify)(void* owner, CFlexBridge* bridge);
    CBridgeUp(void* owner, Notify notify) : m_pOwner(owner), m_fnNotify(notify) {}
    void Execute() override { m_fnNotify(m_pOwner, static_cast<CFlexBridge*>(m_pBridge)); }
    CASWork* Clone() override { return new CBridgeUp(*this); }

private:
    void* m_pOwner;
    Notify m_fnNotify;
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

// The ready-made answer of a movie's method (the number 1), which the
// window hands to AddResponse while it handles the request, as a host does
// that runs the call in its Flash control and gets the answer back at once.
// The movie stand-in brings the bridges up and then gives way to it, so the
// latency measured is the engine's and the window's, not the work of a
// stand-in that decodes and records every request.
std::string QuickAnswer()
{
    std::string answer;
    CFlexCall::BuildXML("invokeASMethod", ASArray{CASObject(1.0)}, answer);
    return answer;
}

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

const int kWorkerCounts[] = {1, 4, 16};
const int kCallerCounts[] = {1, 8, 32};

const CMeasurement* Find(const std::vector<CMeasurement>& results, const std::string& name)
{
    for (const CMeasurement& m : results) {
        if (m.m_sName == name)
            return &m;
    }
    return nullptr;
}

void Row(std::ostream& out, const std::string& what, double ratio, const char* goal, bool met)
{
    char line[256];
    std::snprintf(line, sizeof line, "| %-44s | %9.2f | %-10s | %-3s |\n", what.c_str(), ratio, goal,
                  met ? "yes" : "NO");
    out << line;
}

} // namespace

std::vector<std::unique_ptr<CBenchCase>> MakeCases(const CBenchConfig& config)
{
    std::vector<std::unique_ptr<CBenchCase>> cases;
    for (const CPayload& payload : Payloads()) {
        cases.emplace_back(new CCodecCase(payload));
        cases.emplace_back(new CCodecBaseline(payload));
    }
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
    // Rounds chosen so every caller count gathers a few thousand samples.
    const int calls = config.m_bSmoke ? 2 : 50;
    for (int callers : kCallerCounts) {
        const int64_t rounds = config.m_bSmoke ? 1 : callers == 1 ? 100 : callers == 8 ? 20 : 10;
        cases.emplace_back(new COutgoingCase(callers, calls, rounds));
        cases.emplace_back(new CNoopMessageCase(callers, calls, rounds));
    }
    cases.emplace_back(new CPingPong(config.m_bSmoke ? 10 : 1000, config.m_bSmoke ? 1 : 10));
    return cases;
}

double Percentile(std::vector<double> samples, double q)
{
    if (samples.empty())
        return 0;
    std::sort(samples.begin(), samples.end());
    const size_t index = std::min(samples.size() - 1, size_t(q * double(samples.size())));
    return samples[index];
}

void PrintGoals(const std::vector<CMeasurement>& results, std::ostream& out)
{
    out << "\n| Goal                                         |     ratio | goal       | met |\n"
           "|----------------------------------------------|-----------|------------|-----|\n";
    // Times of the codec only inform: instruction counts judge it
    // (tools/bench.sh icount), as load moves times by far more than the goal.
    for (const CPayload& payload : Payloads()) {
        const CMeasurement* subject = Find(results, std::string("codec/") + payload.m_pName);
        const CMeasurement* base = Find(results, std::string("codec-baseline/") + payload.m_pName);
        if (subject && base && base->m_dSecondsPerOp > 0) {
            const double ratio = subject->m_dSecondsPerOp / base->m_dSecondsPerOp;
            Row(out, std::string("codec ") + payload.m_pName + " / bare TinyXML (time)", ratio,
                "<= 1.2", ratio <= 1.2);
        }
    }
    for (const auto& pair : kGrowth) {
        const CMeasurement* small = Find(results, std::string("codec/") + pair[0]);
        const CMeasurement* large = Find(results, std::string("codec/") + pair[1]);
        if (small && large && small->m_dSecondsPerOp > 0) {
            const double ratio = large->m_dSecondsPerOp / small->m_dSecondsPerOp;
            Row(out, std::string("codec ") + pair[1] + " / " + pair[0] + " (time)", ratio, "<= 11",
                ratio <= 11);
        }
    }
    for (int workers : kWorkerCounts) {
        const std::string n = std::to_string(workers);
        const CMeasurement* subject = Find(results, "incoming/" + n);
        const CMeasurement* bare = Find(results, "incoming-baseline-window/" + n);
        // Throughput ratios: calls per second of the engine over the baseline's.
        if (subject && bare && subject->m_dSecondsPerOp > 0) {
            const double ratio = bare->m_dSecondsPerOp / subject->m_dSecondsPerOp;
            Row(out, "incoming, " + n + " workers / bare queue + window", ratio, ">= 0.95",
                ratio >= 0.95);
        }
        const CMeasurement* alone = Find(results, "incoming-nowindow/" + n);
        const CMeasurement* queue = Find(results, "incoming-baseline/" + n);
        if (alone && queue && alone->m_dSecondsPerOp > 0) {
            const double ratio = queue->m_dSecondsPerOp / alone->m_dSecondsPerOp;
            Row(out, "  without window, " + n + " workers / bare queue", ratio,
                workers == 1 ? ">= 0.7" : "(info)", ratio >= 0.7);
        }
    }
    // The trace: what the checks of an incoming call's three crossings (call
    // in, module call, text out) cost while it is off, against the whole
    // call; and what the trace costs when it is on.
    const CMeasurement* checked = Find(results, "crossing/trace-off");
    const CMeasurement* unchecked = Find(results, "crossing/no-check");
    const CMeasurement* plain = Find(results, "incoming-nowindow/1");
    if (checked && unchecked && plain && plain->m_dSecondsPerOp > 0) {
        const double perCheck = std::max(0.0, checked->m_dSecondsPerOp - unchecked->m_dSecondsPerOp);
        const double share = 100 * 3 * perCheck / plain->m_dSecondsPerOp;
        Row(out, "trace off: 3 checks in % of an incoming call", share, "<= 0.1 %", share <= 0.1);
        Row(out, "  one check (ns)", perCheck * 1e9, "(info)", true);
    }
    const CMeasurement* traced = Find(results, "incoming-traced/1");
    if (traced && plain && traced->m_dSecondsPerOp > 0) {
        const double ratio = plain->m_dSecondsPerOp / traced->m_dSecondsPerOp;
        Row(out, "  incoming calls/s with the trace on / off", ratio, "(info)", true);
    }
    const CMeasurement* ping = Find(results, "pingpong");
    for (int callers : kCallerCounts) {
        const std::string n = std::to_string(callers);
        const CMeasurement* subject = Find(results, "outgoing/" + n);
        const CMeasurement* noop = Find(results, "noop-message/" + n);
        if (subject && noop && noop->m_dP99 > 0) {
            const double p99 = subject->m_dP99 / noop->m_dP99;
            Row(out, "outgoing " + n + " callers p99 / no-op message p99", p99,
                callers == 8 ? "<= 1.5" : "(info)", p99 <= 1.5);
        }
        if (subject && ping && ping->m_dP99 > 0) {
            const double p99 = subject->m_dP99 / ping->m_dP99;
            Row(out, "  outgoing " + n + " callers p99 / ping-pong p99", p99, "(info)", true);
        }
    }
}

void RunMemory(const CBenchConfig& config, std::ostream& out)
{
    char line[256];
    out << "\n| Memory                                       |        value |\n"
           "|----------------------------------------------|--------------|\n";

    // Heap allocations per decoded value: the reader of the engine against
    // TinyXML's own parse of the same text (which builds the tree the reader
    // walks).
    if (AllocationCounting()) {
        for (const CPayload& payload : Payloads()) {
            if (payload.m_dValues <= 0)
                continue;
            std::string xml;
            CFlexCall::BuildXML("bench", payload.m_vArgs, xml);
            std::string name;
            ASArray args;
            uint64_t before = Allocations();
            CFlexCallQueue::ParseFlexXML(xml, name, args);
            const double engine = double(Allocations() - before) / payload.m_dValues;
            before = Allocations();
            {
                TiXmlDocument document;
                document.Parse(xml.c_str());
            }
            const double tree = double(Allocations() - before) / payload.m_dValues;
            std::snprintf(line, sizeof line, "| allocations per decoded value, %-14s | %12.2f |\n",
                          payload.m_pName, engine);
            out << line;
            std::snprintf(line, sizeof line, "|   of which TinyXML's tree, %-18s | %12.2f |\n",
                          payload.m_pName, tree);
            out << line;
        }
    } else {
        out << "| allocations per decoded value                |    (native) |\n";
    }

    // Peak resident memory with requests queued and no worker to take them.
    const size_t queued = config.m_bSmoke ? 1000 : 100000;
    CWindow window;
    CFlexCall::Init(window.Handle());
    CASRequest request;
    request.m_sXML = IncomingDocument();
    request.m_iFlashID = 3;
    CFlexCallQueue::Start(0);
    const uint64_t before = ResidentBytes();
    const uint64_t bytesBefore = AllocatedBytes();
    for (size_t i = 0; i < queued; ++i)
        CFlexCallQueue::AddCall(request);
    const double heapPerRequest = double(AllocatedBytes() - bytesBefore) / double(queued);
    const uint64_t queuedRss = ResidentBytes();
    const uint64_t peak = PeakResidentBytes();
    // Workers take the queued requests (their counts survive Stop and
    // Start); all of them answer before the queue is stopped again.
    CFlexCallQueue::Stop();
    CFlexCallQueue::Start(4);
    const bool drained = window.WaitForCallbacks(queued, kDeadline);
    CFlexCallQueue::Stop();
    CFlexCall::Init(nullptr);
    if (!drained)
        throw std::runtime_error("memory: the queued requests were not all answered");

    std::snprintf(line, sizeof line, "| requests queued                              | %12zu |\n",
                  queued);
    out << line;
    std::snprintf(line, sizeof line, "| document size (bytes)                        | %12zu |\n",
                  request.m_sXML.size());
    out << line;
    std::snprintf(line, sizeof line, "| resident before queuing (MiB)                | %12.1f |\n",
                  double(before) / 1048576);
    out << line;
    std::snprintf(line, sizeof line, "| resident with the requests queued (MiB)      | %12.1f |\n",
                  double(queuedRss) / 1048576);
    out << line;
    std::snprintf(line, sizeof line, "| peak resident of the process so far (MiB)    | %12.1f |\n",
                  double(peak) / 1048576);
    out << line;
    std::snprintf(line, sizeof line, "| resident growth per queued request (bytes)   | %12.0f |\n",
                  queuedRss > before ? double(queuedRss - before) / double(queued) : 0.0);
    out << line;
    if (AllocationCounting()) {
        // The baseline of a queued request is the document it carries.
        std::snprintf(line, sizeof line, "| heap bytes per queued request                | %12.0f |\n",
                      heapPerRequest);
        out << line;
        std::snprintf(line, sizeof line, "|   / document size (ratio)                    | %12.2f |\n",
                      heapPerRequest / double(request.m_sXML.size()));
        out << line;
    }
}

} // namespace bench
