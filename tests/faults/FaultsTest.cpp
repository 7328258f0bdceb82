// Faults while the engine runs: Stop with calls in flight and answers that
// never come, hosts that answer late, twice, with garbage or for ids nobody
// waits for, module libraries that throw or are missing, and start-up
// callbacks that throw. After each fault the engine must still run every
// later call and keep all its workers.
#include <gtest/gtest.h>

#include <cstdio>
#include <future>
#include <memory>
#include <set>
#include <stdexcept>
#include <thread>

#include "StressStage.h"

namespace {

using namespace stress;

const int kWorkers = 16;

// The texts of the window's messages 1124 that begin with `prefix`.
std::vector<std::string> TextsStartingWith(const CHostWindowFixture& window, const std::string& prefix)
{
    std::vector<std::string> texts;
    for (const auto& callback : window.Callbacks()) {
        if (callback.m_sText.compare(0, prefix.size(), prefix) == 0)
            texts.push_back(callback.m_sText);
    }
    return texts;
}

void QueueModule(const std::string& target, const ASArray& rest, int32_t flashID = 1)
{
    ASArray args{CASObject(target)};
    args.insert(args.end(), rest.begin(), rest.end());
    CASRequest request = Request("ExecuteLocalFunction", args, flashID);
    CFlexCallQueue::AddCall(request);
}

// Occupies every worker at once with CallbackModule.Await, then releases
// them all: proves that `workers` workers are alive and take calls.
void ExpectAllWorkersAlive(CHostWindowFixture& window, const std::string& tag)
{
    const size_t before = window.Callbacks().size();
    for (int i = 0; i < kWorkers; ++i)
        QueueModule("CallbackModule.Await", ASArray{CASObject(tag + std::to_string(i))});
    ASSERT_TRUE(window.WaitForCallbacks(before + kWorkers)) << "not every worker took a call";
    const std::vector<std::string> waiting = TextsStartingWith(window, "waiting:" + tag);
    ASSERT_EQ(waiting.size(), static_cast<size_t>(kWorkers));
    for (const std::string& text : waiting) {
        const uint32_t id = static_cast<uint32_t>(std::stoul(text.substr(text.rfind(':') + 1)));
        EXPECT_TRUE(CFlexCallQueue::AddResponse(id, "go"));
    }
    ASSERT_TRUE(window.WaitForCallbacks(before + 2 * kWorkers));
    EXPECT_EQ(TextsStartingWith(window, "released:" + tag).size(), static_cast<size_t>(kWorkers));
}

class FaultTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_pStage.reset(new CStage(2));
        CFlexCallQueue::Start(kWorkers);
        ASSERT_TRUE(m_pStage->BringUpAll());
        m_pBridge = m_pStage->Bridge(1);
        m_oRoot = m_pStage->Root(1);
        ASSERT_EQ(m_oRoot.GetType(), AS_INSTANCE);
    }
    void TearDown() override { m_pStage.reset(); }

    // The window's handling of requests for movie 1 (movie 2 keeps its own).
    void SetHost(std::function<void(const std::string& xml, CASResponse* record)> host)
    {
        CTestMovie* other = &m_pStage->Movie(2);
        m_pStage->m_oWindow.SetMovie([host, other](const std::string& xml, CASResponse* record) {
            if (record->m_iFlashID == 1)
                host(xml, record);
            else if (record->m_iFlashID == 2)
                other->OnRequest(xml, *record);
        });
    }

    std::unique_ptr<CStage> m_pStage;
    CFlexBridge* m_pBridge = nullptr;
    CASObject m_oRoot;
};

// A native function that calls its movie and reports what came back.
CCounter* g_pHungReturned = nullptr;
const CASObject* g_pHungRoot = nullptr;
std::atomic<uint32_t> g_uiHungUnchanged(0);
void CallAndReport(CASObject&, CFlexBridge* bridge)
{
    CASObject sum("unanswered");
    bridge->Call(*g_pHungRoot, "add", ASArray{CASObject(1.0), CASObject(1.0)}, sum);
    if (sum.GetType() == AS_STRING)
        ++g_uiHungUnchanged;
    g_pHungReturned->Add();
}

TEST_F(FaultTest, StopEndsWorkersWaitingForAnswersThatNeverCome)
{
    // Movie 1's host swallows every request: no answer ever comes.
    std::mutex swallowedLock;
    std::vector<uint32_t> swallowed;
    SetHost([&](const std::string&, CASResponse* record) {
        std::lock_guard<std::mutex> guard(swallowedLock);
        swallowed.push_back(record->m_uiResponseID);
    });
    CCounter hungReturned;
    g_pHungReturned = &hungReturned;
    g_pHungRoot = &m_oRoot;
    g_uiHungUnchanged = 0;
    const CCPPInstance hang = m_pBridge->RegisterLocalFunction(CallAndReport);

    // Half the workers wait inside a native function for an answer of the
    // movie, the other half inside a module function for a response id.
    const size_t requestsBefore = m_pStage->m_oWindow.RequestCount();
    for (int i = 0; i < kWorkers / 2; ++i)
        m_pStage->Movie(1).InvokeNative(hang.m_sID, ASArray{CASObject(double(i))});
    for (int i = 0; i < kWorkers / 2; ++i)
        QueueModule("CallbackModule.Await", ASArray{CASObject("held" + std::to_string(i))});
    // A host thread waits for an answer too.
    CASObject hostResult("unanswered");
    std::thread host([&] {
        m_pBridge->Call(m_oRoot, "add", ASArray{CASObject(2.0), CASObject(2.0)}, hostResult);
    });
    ASSERT_TRUE(m_pStage->m_oWindow.WaitForRequests(requestsBefore + kWorkers / 2 + 1));
    ASSERT_TRUE(m_pStage->m_oWindow.WaitForCallbacks(kWorkers / 2));
    // Every worker is busy now: these stay queued.
    const int kQueued = 50;
    for (int i = 0; i < kQueued; ++i)
        QueueModule("EchoModule.Reply", ASArray{CASObject("queued" + std::to_string(i))});

    const auto stopping = std::chrono::steady_clock::now();
    CFlexCallQueue::Stop();
    const auto stopped = std::chrono::steady_clock::now();
    host.join();
    std::printf("Stop with %d workers waiting for answers and %d calls queued: %lld ms\n", kWorkers,
                kQueued,
                static_cast<long long>(
                    std::chrono::duration_cast<std::chrono::milliseconds>(stopped - stopping).count()));

    ASSERT_TRUE(hungReturned.WaitFor(kWorkers / 2));
    EXPECT_EQ(g_uiHungUnchanged.load(), static_cast<uint32_t>(kWorkers / 2));
    EXPECT_EQ(hostResult.GetType(), AS_STRING);
    EXPECT_EQ(TextsStartingWith(m_pStage->m_oWindow, "shutdown:held").size(), static_cast<size_t>(kWorkers / 2));
    EXPECT_TRUE(TextsStartingWith(m_pStage->m_oWindow, "queued").empty());
    // An answer that arrives after its waiter gave up reaches nobody.
    {
        std::lock_guard<std::mutex> guard(swallowedLock);
        EXPECT_EQ(swallowed.size(), static_cast<size_t>(kWorkers / 2 + 1));
        for (uint32_t id : swallowed)
            EXPECT_FALSE(CFlexCallQueue::AddResponse(id, "<invoke name=\"r\"><arguments><number>4</number></arguments></invoke>"));
    }

    // The queued calls run, each once, after the next Start (one new
    // request per queued one, each count taking the oldest).
    const size_t seen = m_pStage->m_oWindow.Callbacks().size();
    CFlexCallQueue::Start(kWorkers);
    for (int i = 0; i < kQueued; ++i)
        QueueModule("EchoModule.Nothing", ASArray{});
    ASSERT_TRUE(m_pStage->m_oWindow.WaitForCallbacks(seen + kQueued));
    const std::vector<std::string> queued = TextsStartingWith(m_pStage->m_oWindow, "queued");
    EXPECT_EQ(std::set<std::string>(queued.begin(), queued.end()).size(), static_cast<size_t>(kQueued));
    EXPECT_EQ(queued.size(), static_cast<size_t>(kQueued));
    g_pHungReturned = nullptr;
    g_pHungRoot = nullptr;
}

// Runs Stop on a thread of its own and waits for it to return at most
// `deadline`. A Stop that hangs is left running (its thread detached), so
// the test reports it instead of hanging until the program's time-out.
bool StopReturnsWithin(std::chrono::seconds deadline)
{
    auto returned = std::make_shared<std::promise<void>>();
    std::future<void> done = returned->get_future();
    std::thread stopper([returned] {
        CFlexCallQueue::Stop();
        returned->set_value();
    });
    const bool inTime = done.wait_for(deadline) == std::future_status::ready;
    if (inTime)
        stopper.join();
    else
        stopper.detach();
    return inTime;
}

TEST_F(FaultTest, StopWithIdleWorkersReturns)
{
    // An idle worker notices Stop within 5000 ms; twelve times that leaves
    // room for a loaded machine and still fails long before a hang would
    // reach the program's time-out.
    ASSERT_TRUE(StopReturnsWithin(std::chrono::seconds(60)))
        << "Stop with " << kWorkers << " idle workers did not return";
    // And the queue starts again as before.
    CFlexCallQueue::Start(kWorkers);
    ExpectAllWorkersAlive(m_pStage->m_oWindow, "again");
}

TEST_F(FaultTest, AnAnswerToAPostNeverReachesAWaitingCallerAfterTheCounterWrapped)
{
    // Movie 1's host keeps every request and its id; the test answers.
    std::mutex heldLock;
    std::vector<std::pair<uint32_t, std::string>> held;
    SetHost([&](const std::string& xml, CASResponse* record) {
        std::lock_guard<std::mutex> guard(heldLock);
        held.emplace_back(record->m_uiResponseID, xml);
    });
    auto heldRequest = [&](size_t i) {
        std::lock_guard<std::mutex> guard(heldLock);
        return held.at(i);
    };
    CHostWindowFixture& window = m_pStage->m_oWindow;
    const size_t before = window.RequestCount();
    // A post, left unanswered. Every post to this control carries its id.
    m_pBridge->Call(m_oRoot, "count", ASArray{CASObject(1.0)});
    ASSERT_TRUE(window.WaitForRequests(before + 1));
    const uint32_t postedID = heldRequest(0).first;

    // The counter near its end, then round to the post's id, as a host that
    // runs long enough sees it: the next sent requests are given the ids
    // from the end of the range through that one.
    CFlexCallQueue::m_uiResponseCount = postedID - 2;
    std::vector<uint32_t> sentIDs;
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        CASObject sum("unanswered");
        std::thread caller([&] {
            m_pBridge->Call(m_oRoot, "add", ASArray{CASObject(double(i)), CASObject(1.0)}, sum);
        });
        ASSERT_TRUE(window.WaitForRequests(before + 2 + i));
        const std::pair<uint32_t, std::string> sent = heldRequest(1 + i);
        sentIDs.push_back(sent.first);
        // The movie's answer to the post comes first; it reaches nobody.
        EXPECT_FALSE(CFlexCallQueue::AddResponse(
            postedID, m_pStage->Movie(1).Answer(heldRequest(0).second)));
        EXPECT_TRUE(CFlexCallQueue::AddResponse(sent.first, m_pStage->Movie(1).Answer(sent.second)));
        caller.join();
        EXPECT_EQ(double(i + 1), NumberOf(sum));
    }
    EXPECT_EQ((std::vector<uint32_t>{postedID - 2, postedID - 1, postedID + 1}), sentIDs);
}

// How a misbehaving host answers a request it has run correctly.
struct CHostCase {
    const char* m_pszName;
    // Answers one request; `answer` is what the movie would have sent.
    std::function<void(uint32_t id, const std::string& answer)> m_fnAnswer;
    bool m_bResultArrives;
    // Run by the movie and answered afterwards from its own thread.
    bool m_bLater;
};

TEST_F(FaultTest, MisbehavingHostsNeverMixUpAnswers)
{
    const std::string deep = std::string(100000, '<') + "array>";
    std::string nested = "<invoke name=\"r\"><arguments>";
    for (int i = 0; i < 5000; ++i)
        nested += "<array><property id=\"0\">";
    nested += "</arguments></invoke>";
    const std::vector<CHostCase> cases = {
        {"twice", [](uint32_t id, const std::string& a) {
             EXPECT_TRUE(CFlexCallQueue::AddResponse(id, a));
             CFlexCallQueue::AddResponse(id, a);
         }, true, false},
        {"unknown id first", [](uint32_t id, const std::string& a) {
             EXPECT_FALSE(CFlexCallQueue::AddResponse(id + 1000000, a));
             EXPECT_TRUE(CFlexCallQueue::AddResponse(id, a));
         }, true, false},
        {"late, from another thread", nullptr, true, true},
        {"empty", [](uint32_t id, const std::string&) { CFlexCallQueue::AddResponse(id, ""); }, false, false},
        {"not XML", [](uint32_t id, const std::string&) { CFlexCallQueue::AddResponse(id, "\xff\xfe<<&&>>"); }, false, false},
        {"two values", [](uint32_t id, const std::string&) {
             CFlexCallQueue::AddResponse(id, "<invoke name=\"r\"><arguments><number>1</number><number>2</number></arguments></invoke>");
         }, false, false},
        {"no value", [](uint32_t id, const std::string&) {
             CFlexCallQueue::AddResponse(id, "<invoke name=\"r\"><arguments/></invoke>");
         }, false, false},
        {"deep nesting", [deep](uint32_t id, const std::string&) { CFlexCallQueue::AddResponse(id, deep); }, false, false},
        {"deep unclosed values", [nested](uint32_t id, const std::string&) { CFlexCallQueue::AddResponse(id, nested); }, false, false},
        {"unknown object", [](uint32_t id, const std::string&) {
             CFlexCallQueue::AddResponse(id, "<invoke name=\"r\"><arguments><object><property id=\"type\"><number>1</number></property><property id=\"value\"><number>77</number></property></object></arguments></invoke>");
         }, false, false},
    };
    CTestMovie& movie = m_pStage->Movie(1);
    for (const CHostCase& c : cases) {
        SCOPED_TRACE(c.m_pszName);
        movie.SetAnswerMode(c.m_bLater ? CTestMovie::ANSWER_LATER : CTestMovie::ANSWER_INLINE);
        SetHost([&movie, &c](const std::string& xml, CASResponse* record) {
            if (c.m_bLater)
                movie.OnRequest(xml, *record);
            else
                c.m_fnAnswer(record->m_uiResponseID, movie.Answer(xml));
        });
        // Calls from a host thread and from workers at the same time, each
        // with its own numbers: a stray answer shows as a wrong sum.
        const int kCalls = 20;
        std::atomic<int> wrong(0), arrived(0), unchanged(0);
        std::vector<std::thread> callers;
        for (int t = 0; t < 4; ++t) {
            callers.emplace_back([&, t] {
                for (int k = 0; k < kCalls; ++k) {
                    const double a = t * 1000 + k;
                    CASObject sum("unchanged");
                    m_pBridge->Call(m_oRoot, "add", ASArray{CASObject(a), CASObject(1.0)}, sum);
                    if (sum.GetType() == AS_STRING)
                        ++unchanged;
                    else if (NumberOf(sum) == a + 1)
                        ++arrived;
                    else
                        ++wrong;
                }
            });
        }
        for (std::thread& t : callers)
            t.join();
        EXPECT_EQ(wrong.load(), 0);
        EXPECT_EQ(arrived.load(), c.m_bResultArrives ? 4 * kCalls : 0);
        EXPECT_EQ(unchanged.load(), c.m_bResultArrives ? 0 : 4 * kCalls);
    }
    // A well-behaved host again: everything works as before.
    movie.SetAnswerMode(CTestMovie::ANSWER_INLINE);
    SetHost([&movie](const std::string& xml, CASResponse* record) { movie.OnRequest(xml, *record); });
    CASObject sum;
    m_pBridge->Call(m_oRoot, "add", ASArray{CASObject(20.0), CASObject(22.0)}, sum);
    EXPECT_EQ(NumberOf(sum), 42);
    ExpectAllWorkersAlive(m_pStage->m_oWindow, "after");
}

TEST_F(FaultTest, FailingModulesAndBadCallsLeaveEveryWorkerAlive)
{
    // Each failing call is made once per worker and then some, interleaved
    // with calls that must go through.
    const std::vector<CASRequest> failing = {
        Request("ExecuteLocalFunction", {CASObject("ThrowModule.ThrowStd")}, 1),
        Request("ExecuteLocalFunction", {CASObject("ThrowModule.ThrowBridge")}, 1),
        Request("ExecuteLocalFunction", {CASObject("ThrowModule.ThrowText")}, 1),
        Request("ExecuteLocalFunction", {CASObject("ThrowModule.ThrowOther")}, 1),
        Request("ExecuteLocalFunction", {CASObject("BareModule.Absent")}, 1),
        Request("ExecuteLocalFunction", {CASObject("NoSuchModule.Function")}, 1),
        Request("ExecuteLocalFunction", {CASObject("NoDot")}, 1),
        Request("ExecuteLocalFunction", {CASObject(5.0), CASObject("x")}, 1),
        Request("ExecuteLocalFunction", {}, 1),
        Request("FABridge__invokeJSFunction", {CASObject(ASArray{CASObject(999.0), CASObject(1.0)})}, 1),
        Request("FABridge__invokeJSFunction", {CASObject("not an array")}, 1),
        Request("FABridge__invokeJSFunction", {CASObject(ASArray{CASObject(1.0), CASObject("__FLASHERROR__||bad")})}, 1),
        Request("FABridge__bridgeInitialized", {CASObject(5.0)}, 7),
        Request("NoSuchFunction", {CASObject(1.0)}, 1),
    };
    CASRequest notXML;
    notXML.m_sXML = "\x01\x02<invoke";
    notXML.m_iFlashID = 1;
    const int kRounds = kWorkers + 4;
    for (int round = 0; round < kRounds; ++round) {
        for (CASRequest request : failing)
            CFlexCallQueue::AddCall(request);
        CFlexCallQueue::AddCall(notXML);
        QueueModule("EchoModule.Reply", ASArray{CASObject("ok" + std::to_string(round))});
    }
    ASSERT_TRUE(m_pStage->m_oWindow.WaitForCallbacks(kRounds));
    ExpectAllWorkersAlive(m_pStage->m_oWindow, "survivor");
    EXPECT_EQ(TextsStartingWith(m_pStage->m_oWindow, "ok").size(), static_cast<size_t>(kRounds));
    // A function that threw had its result dropped with it.
    EXPECT_TRUE(TextsStartingWith(m_pStage->m_oWindow, "never sent").empty());
    EXPECT_EQ(m_pStage->m_oWindow.Callbacks().size(), static_cast<size_t>(kRounds + 2 * kWorkers));
}

// Native functions for the window-less test: one sent and one posted call.
CCounter* g_pWindowless = nullptr;
const CASObject* g_pWindowlessRoot = nullptr;
std::atomic<uint32_t> g_uiWindowlessUnchanged(0);
void CallWithoutWindow(CASObject&, CFlexBridge* bridge)
{
    CASObject sum("unanswered");
    bridge->Call(*g_pWindowlessRoot, "add", ASArray{CASObject(1.0), CASObject(1.0)}, sum);
    bridge->Call(*g_pWindowlessRoot, "count", ASArray{CASObject(1.0)});
    if (sum.GetType() == AS_STRING)
        ++g_uiWindowlessUnchanged;
    g_pWindowless->Add();
}

// No host window (CFlexCall::Init with null while calls run): requests and
// texts for movies are lost, each freed by the engine (LeakSanitizer checks
// at exit), and callers return at once with their results unchanged.
TEST_F(FaultTest, NoHostWindowLosesMessagesWithoutLeaks)
{
    CCounter done;
    g_pWindowless = &done;
    g_pWindowlessRoot = &m_oRoot;
    g_uiWindowlessUnchanged = 0;
    const CCPPInstance call = m_pBridge->RegisterLocalFunction(CallWithoutWindow);
    CFlexCallQueue::Stop();
    CFlexCall::Init(nullptr);
    // One worker, so the calls run in queue order: when the last native
    // call is done, so is every module call before it.
    CFlexCallQueue::Start(1);
    const int kCalls = 40;
    for (int i = 0; i < kCalls; ++i) {
        QueueModule("EchoModule.Reply", ASArray{CASObject("lost" + std::to_string(i))});
        QueueModule("CallbackModule.Push", ASArray{CASObject("lost" + std::to_string(i))});
        m_pStage->Movie(1).InvokeNative(call.m_sID, ASArray{CASObject(double(i))});
    }
    ASSERT_TRUE(done.WaitFor(kCalls));
    EXPECT_EQ(g_uiWindowlessUnchanged.load(), static_cast<uint32_t>(kCalls));
    CFlexCallQueue::Stop();

    // The window back: everything reaches it again, nothing of the lost.
    CFlexCall::Init(m_pStage->m_oWindow.Handle());
    CFlexCallQueue::Start(kWorkers);
    ExpectAllWorkersAlive(m_pStage->m_oWindow, "back");
    EXPECT_TRUE(TextsStartingWith(m_pStage->m_oWindow, "lost").empty());
    EXPECT_TRUE(TextsStartingWith(m_pStage->m_oWindow, "pushed:lost").empty());
    g_pWindowless = nullptr;
    g_pWindowlessRoot = nullptr;
}

// Start-up callbacks registered after the stage's own: one that records,
// one that throws, one that must stay pending behind it.
CCounter* g_pStartUps = nullptr;
class CRecordStartUp : public CASWork {
public:
    CASWork* Clone() override { return new CRecordStartUp(*this); }
    void Execute() override { g_pStartUps->Add(); }
};
template <class E>
class CThrowStartUp : public CASWork {
public:
    explicit CThrowStartUp(E e) : m_oError(e) {}
    CASWork* Clone() override { return new CThrowStartUp(*this); }
    void Execute() override { throw m_oError; }

private:
    E m_oError;
};

CCounter* g_pPings = nullptr;
void Ping(CASObject&, CFlexBridge*) { g_pPings->Add(); }

TEST(StartUpFaultTest, ThrowingCallbackLeavesTheBridgeUsable)
{
    const std::vector<std::pair<const char*, std::function<CASWork*()>>> throwers = {
        {"bridge exception", [] { return new CThrowStartUp<CBridgeException>(CBridgeException("start-up failed")); }},
        {"standard exception", [] { return new CThrowStartUp<std::runtime_error>(std::runtime_error("start-up failed")); }},
        {"integer", [] { return new CThrowStartUp<int>(7); }},
    };
    for (const auto& thrower : throwers) {
        SCOPED_TRACE(thrower.first);
        CCounter startUps, pings;
        g_pStartUps = &startUps;
        g_pPings = &pings;
        CStage stage(1);
        CBridgeManager::RegisterDefaultCallbacks(new CRecordStartUp);
        CBridgeManager::RegisterDefaultCallbacks(thrower.second());
        CBridgeManager::RegisterDefaultCallbacks(new CRecordStartUp);
        CFlexCallQueue::Start(kWorkers);
        ASSERT_TRUE(stage.BringUpAll());
        ASSERT_TRUE(startUps.WaitFor(1));

        // The bridge stays registered and takes native calls.
        CFlexBridge* bridge = stage.Bridge(1);
        ASSERT_EQ(CBridgeManager::GetBridgePtrFlashID(1), bridge);
        const CCPPInstance ping = bridge->RegisterLocalFunction(Ping);
        stage.Movie(1).InvokeNative(ping.m_sID, ASArray{CASObject(1.0)});
        ASSERT_TRUE(pings.WaitFor(1));
        CASObject sum;
        bridge->Call(stage.Root(1), "add", ASArray{CASObject(1.0), CASObject(2.0)}, sum);
        EXPECT_EQ(NumberOf(sum), 3);
        ExpectAllWorkersAlive(stage.m_oWindow, "up");

        CFlexCallQueue::Stop();
        // The callback behind the one that threw never ran and stays pending.
        EXPECT_EQ(startUps.Value(), 1u);
        EXPECT_EQ(bridge->m_vInitCallbacks.size(), 1u);
    }
    g_pStartUps = nullptr;
    g_pPings = nullptr;
}

} // namespace
