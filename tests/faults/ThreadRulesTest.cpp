// Who may drive the call queue and the registry: handlers that call Stop or
// Start on their own worker, the host stopping on its window's thread, and a
// registry cleanup while a handler still runs in one of its bridges. A
// refused call writes its one line and changes nothing: the same workers go
// on, nothing is deleted, nothing hangs or crashes.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "StressStage.h"
#include "TransportTestSupport.h"

namespace {

using namespace stress;

const char kStopRefused[] = "Stop() refused: called on a worker thread";
const char kStartRefused[] = "Start() refused: called on a worker thread";
const char kStopOnWindow[] =
    "Warning: Stop() called on the host window's thread; it cannot return while a worker sends "
    "to the window";
const char kCleanupRefused[] = "Cleanup() refused: a call-queue handler is running";

// What the native functions of these tests share with the test body (a
// native function is a plain function and carries no state of its own).
struct CHandlerState {
    // Handlers that reached their call, and those that came back from it.
    CCounter m_oEntered;
    CCounter m_oReturned;
    // Rule-breaking handlers meet here before they call, so that several
    // make their call at the same time.
    uint64_t m_ullTogether = 1;
    std::function<void()> m_fnCall;
    // Raised by the test; a handler stays inside its call until it reaches
    // m_ullGateAt.
    CCounter m_oGate;
    uint64_t m_ullGateAt = 1;
    CCounter m_oHoldsReturned;
    CCounter m_oProbes;
    CASObject m_oRoot;
    std::atomic<double> m_dSum{0};
};
CHandlerState* g_pState = nullptr;

// Meets the others, makes the call the case is about, reports its return.
void BreakRule(CASObject&, CFlexBridge*)
{
    g_pState->m_oEntered.Add();
    g_pState->m_oEntered.WaitFor(g_pState->m_ullTogether);
    g_pState->m_fnCall();
    g_pState->m_oReturned.Add();
}

// Calls the movie; the window swallows the request, so the call returns
// only when the queue stops.
void Hold(CASObject&, CFlexBridge* bridge)
{
    CASObject sum;
    bridge->Call(g_pState->m_oRoot, "add", ASArray{CASObject(1.0), CASObject(1.0)}, sum);
    g_pState->m_oHoldsReturned.Add();
}

void Probe(CASObject&, CFlexBridge*) { g_pState->m_oProbes.Add(); }

// Makes the case's call, then waits for the gate and uses its bridge, which
// must still be there.
void CallThenUseBridge(CASObject&, CFlexBridge* bridge)
{
    g_pState->m_oEntered.Add();
    g_pState->m_fnCall();
    g_pState->m_oGate.WaitFor(g_pState->m_ullGateAt);
    CASObject sum;
    bridge->Call(g_pState->m_oRoot, "add", ASArray{CASObject(2.0), CASObject(3.0)}, sum);
    g_pState->m_dSum = NumberOf(sum);
    g_pState->m_oReturned.Add();
}

class ThreadRules : public ::testing::Test {
protected:
    // The queue with `workers` workers and movie 1's bridge up.
    void StartWith(int workers)
    {
        m_pStage.reset(new CStage(1));
        CTestMovie* movie = &m_pStage->Movie(1);
        m_pStage->m_oWindow.SetMovie([this, movie](const std::string& xml, CASResponse* record) {
            if (!m_bSwallow)
                movie->OnRequest(xml, *record);
        });
        CFlexCallQueue::Start(workers);
        ASSERT_TRUE(m_pStage->BringUpAll());
        m_pBridge = m_pStage->Bridge(1);
        m_oState.m_oRoot = m_pStage->Root(1);
        g_pState = &m_oState;
    }
    void TearDown() override
    {
        m_pStage.reset();
        g_pState = nullptr;
    }

    void Invoke(ASNativeFunction function)
    {
        m_pStage->Movie(1).InvokeNative(m_pBridge->RegisterLocalFunction(function).m_sID,
                                        ASArray{CASObject(1.0)});
    }

    size_t LinesOf(const char* text) const
    {
        const std::vector<std::string> lines = m_oLog.Lines();
        return static_cast<size_t>(std::count(lines.begin(), lines.end(), std::string(text)));
    }

    // Shows that exactly `workers` threads take requests, then stops them
    // as the host does. Each hold occupies one thread until the queue
    // stops; a probe queued behind them runs only if yet another thread
    // takes requests. The probe stays queued for Restart.
    void ExpectWorkersThenStop(int workers)
    {
        m_bSwallow = true;
        const size_t requests = m_pStage->m_oWindow.RequestCount();
        const uint64_t holds = m_oState.m_oHoldsReturned.Value();
        for (int i = 0; i < workers; ++i)
            Invoke(Hold);
        ASSERT_TRUE(m_pStage->m_oWindow.WaitForRequests(requests + workers))
            << "fewer threads than workers take requests";
        Invoke(Probe);
        CFlexCallQueue::Stop();
        EXPECT_EQ(m_oState.m_oHoldsReturned.Value(), holds + workers);
        EXPECT_EQ(m_oState.m_oProbes.Value(), m_ullProbes) << "another thread runs handlers";
        ++m_ullProbes;
        m_bSwallow = false;
    }

    // Start, and the probe left queued by the last Stop runs first.
    void Restart(int workers)
    {
        CFlexCallQueue::Start(workers);
        ASSERT_TRUE(m_oState.m_oProbes.WaitFor(m_ullProbes));
    }

    // Declared first: the engine log stream outlives the stage.
    transporttest::CLogCapture m_oLog;
    CHandlerState m_oState;
    std::unique_ptr<CStage> m_pStage;
    CFlexBridge* m_pBridge = nullptr;
    std::atomic<bool> m_bSwallow{false};
    // Probes queued so far.
    uint64_t m_ullProbes = 0;
};

struct CWorkerCallCase {
    const char* m_pszName;
    int m_iWorkers;
    // Handlers that make the call at the same time.
    int m_iHandlers;
    std::function<void()> m_fnCall;
    const char* m_pszRefused;
};

TEST_F(ThreadRules, LifecycleCallsFromWorkersAreRefusedAndChangeNothing)
{
    const std::vector<CWorkerCallCase> cases = {
        {"Stop from a handler", 1, 1, [] { CFlexCallQueue::Stop(); }, kStopRefused},
        {"Stop from two handlers at once", 2, 2, [] { CFlexCallQueue::Stop(); }, kStopRefused},
        {"Start from a handler", 1, 1, [] { CFlexCallQueue::Start(3); }, kStartRefused},
        {"Start from two handlers at once", 2, 2, [] { CFlexCallQueue::Start(1); }, kStartRefused},
    };
    for (const CWorkerCallCase& c : cases) {
        SCOPED_TRACE(c.m_pszName);
        m_oState.m_fnCall = c.m_fnCall;
        StartWith(c.m_iWorkers);
        const size_t refusedBefore = LinesOf(c.m_pszRefused);
        const uint64_t returned = m_oState.m_oReturned.Value();
        m_oState.m_ullTogether = m_oState.m_oEntered.Value() + c.m_iHandlers;
        for (int i = 0; i < c.m_iHandlers; ++i)
            Invoke(BreakRule);
        ASSERT_TRUE(m_oState.m_oReturned.WaitFor(returned + c.m_iHandlers));
        EXPECT_EQ(LinesOf(c.m_pszRefused), refusedBefore + c.m_iHandlers);
        EXPECT_FALSE(CFlexCallQueue::m_bShutdown.load());

        // The same workers, no more and no fewer, until the host stops them;
        // then a new Start has exactly its own.
        ExpectWorkersThenStop(c.m_iWorkers);
        Restart(1);
        ExpectWorkersThenStop(1);
        Restart(1);
        m_pStage.reset();
    }
    EXPECT_EQ(LinesOf(kStopOnWindow), 0u);
}

TEST_F(ThreadRules, StopOnTheWindowThreadWarnsAndEndsTheWorkers)
{
    StartWith(4);
    m_pStage->m_oWindow.RunOnWindowThread([] { CFlexCallQueue::Stop(); });
    EXPECT_EQ(LinesOf(kStopOnWindow), 1u);
    EXPECT_TRUE(CFlexCallQueue::m_bShutdown.load());
    // None of the four is left beside the next Start's one worker.
    CFlexCallQueue::Start(1);
    ExpectWorkersThenStop(1);
    Restart(1);
    EXPECT_EQ(LinesOf(kStopOnWindow), 1u);
}

TEST_F(ThreadRules, StartFromTheHostWhileWorkersRunAddsWorkers)
{
    StartWith(1);
    CFlexCallQueue::Start(2);
    ExpectWorkersThenStop(3);
    Restart(1);
}

struct CCleanupCase {
    const char* m_pszName;
    // Called inside the native function before it uses its bridge again.
    std::function<void()> m_fnInside;
    bool m_bFromHost;
};

TEST_F(ThreadRules, CleanupWhileAHandlerRunsIsRefusedAndDeletesNothing)
{
    const std::vector<CCleanupCase> cases = {
        {"from the host while a native function waits", [] {}, true},
        {"from inside the native function", [] { CBridgeManager::Cleanup(); }, false},
    };
    for (const CCleanupCase& c : cases) {
        SCOPED_TRACE(c.m_pszName);
        m_oState.m_fnCall = c.m_fnInside;
        StartWith(2);
        const size_t refusedBefore = LinesOf(kCleanupRefused);
        const uint64_t entered = m_oState.m_oEntered.Value();
        const uint64_t returned = m_oState.m_oReturned.Value();
        m_oState.m_dSum = 0;
        m_oState.m_ullGateAt = m_oState.m_oGate.Value() + 1;
        Invoke(CallThenUseBridge);
        ASSERT_TRUE(m_oState.m_oEntered.WaitFor(entered + 1));
        if (c.m_bFromHost)
            CBridgeManager::Cleanup();
        m_oState.m_oGate.Add();
        ASSERT_TRUE(m_oState.m_oReturned.WaitFor(returned + 1));
        EXPECT_EQ(m_oState.m_dSum.load(), 5);
        EXPECT_EQ(LinesOf(kCleanupRefused), refusedBefore + 1);
        EXPECT_EQ(CBridgeManager::GetBridgePtrFlashID(1), m_pBridge);

        // Once the workers have stopped, Cleanup deletes as before.
        CFlexCallQueue::Stop();
        CBridgeManager::Cleanup();
        EXPECT_EQ(CBridgeManager::GetBridgePtrFlashID(1), nullptr);
        EXPECT_EQ(LinesOf(kCleanupRefused), refusedBefore + 1);
        m_pStage.reset();
    }
}

} // namespace
