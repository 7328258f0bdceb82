// Load: 16 workers take a flood of incoming calls from several movies while
// host threads call into the same movies through their bridges. Incoming
// calls are native functions that call back into their movie (some of them
// make the movie call the engine again, some post), and module functions
// whose results go back to the window. Every request must be handled
// exactly once, or still be queued after Stop and be handled after the next
// Start; every answer must reach the caller that asked for it.
//
// Size: TESVIA_STRESS_CALLS incoming calls per test (default 8000). The
// long form is TESVIA_STRESS_CALLS=100000 (see docs/reliability.md).
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <regex>
#include <thread>

#include "StressStage.h"

namespace {

using namespace stress;

const int kWorkers = 16;
const int kMovies = 4;
const int kProducers = 4;

enum ETickMode { TICK_PLAIN = 0, TICK_RELAY = 1, TICK_POST = 2 };

// What the native functions record. One per test; the workers reach it
// through g_pLedger, set before the first call is queued and cleared after
// Stop.
class CLedger {
public:
    explicit CLedger(size_t calls) : m_vTicks(calls), m_vRelays(calls) {}

    std::vector<std::atomic<uint32_t>> m_vTicks;
    std::vector<std::atomic<uint32_t>> m_vRelays;
    CCounter m_oTicks;
    CCounter m_oRelays;
    std::atomic<uint32_t> m_uiWrongAnswers{0};
    std::atomic<uint32_t> m_uiMalformed{0};
    // Off while a Stop may cut outgoing calls short (their results then
    // stay as they were).
    std::atomic<bool> m_bCheckAnswers{true};

    // The native-function handles of each bridge, by Flash id; written
    // before the flood, only read while it runs.
    CCPPInstance m_aTick[kMovies + 1];
    CCPPInstance m_aRelay[kMovies + 1];
    CStage* m_pStage = nullptr;
};

CLedger* g_pLedger = nullptr;

// Called by the movie as the reply of "relay": (n).
void OnRelay(CASObject& args, CFlexBridge*)
{
    const ASArray* list = ArrayOf(args);
    const double seq = list && !list->empty() ? NumberOf((*list)[0]) : -1;
    if (seq < 0 || seq >= g_pLedger->m_vRelays.size()) {
        ++g_pLedger->m_uiMalformed;
        return;
    }
    ++g_pLedger->m_vRelays[static_cast<size_t>(seq)];
    g_pLedger->m_oRelays.Add();
}

// One incoming call: (n, mode). Calls back into the movie: add(n, 1), then
// relay or a posted count by mode.
void OnTick(CASObject& args, CFlexBridge* bridge)
{
    const ASArray* list = ArrayOf(args);
    if (!list || list->size() < 2 || NumberOf((*list)[0]) < 0 ||
        NumberOf((*list)[0]) >= g_pLedger->m_vTicks.size()) {
        ++g_pLedger->m_uiMalformed;
        return;
    }
    const size_t seq = static_cast<size_t>(NumberOf((*list)[0]));
    const int mode = static_cast<int>(NumberOf((*list)[1]));
    const CASObject root = g_pLedger->m_pStage->Root(bridge->m_iFlashID);

    CASObject sum("unanswered");
    bridge->Call(root, "add", ASArray{CASObject(double(seq)), CASObject(1.0)}, sum);
    if (g_pLedger->m_bCheckAnswers && NumberOf(sum) != double(seq) + 1)
        ++g_pLedger->m_uiWrongAnswers;
    if (mode == TICK_RELAY) {
        CASObject relayed("unanswered");
        bridge->Call(root, "relay",
                     ASArray{CASObject(g_pLedger->m_aRelay[bridge->m_iFlashID]), CASObject(double(seq))},
                     relayed);
    } else if (mode == TICK_POST) {
        bridge->Call(root, "count", ASArray{CASObject(double(seq))});
    }
    ++g_pLedger->m_vTicks[seq];
    g_pLedger->m_oTicks.Add();
}

// The trace's lines by crossing; a line that is not whole counts under
// "<broken>" with its text.
std::map<std::string, size_t> TraceCrossings(const std::string& path)
{
    static const std::regex whole("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3} thread \\d+ "
                                  "flash (-|-?\\d+) ([a-z-]+)([: ][^\\r\\n]*)?$");
    const std::string bytes = testsupport::ReadFile(path);
    std::map<std::string, size_t> crossings;
    size_t start = 0;
    for (size_t at; (at = bytes.find("\r\n", start)) != std::string::npos; start = at + 2) {
        const std::string line = bytes.substr(start, at - start);
        std::smatch parts;
        if (std::regex_match(line, parts, whole))
            ++crossings[parts[2].str()];
        else
            ++crossings["<broken> " + line];
    }
    if (start < bytes.size())
        ++crossings["<unended> " + bytes.substr(start)];
    return crossings;
}

class StressTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_uiCalls = CallsFromEnvironment(8000);
        m_pLedger.reset(new CLedger(m_uiCalls));
        m_pStage.reset(new CStage(kMovies));
        m_pLedger->m_pStage = m_pStage.get();
        g_pLedger = m_pLedger.get();
        CFlexCallQueue::Start(kWorkers);
        ASSERT_TRUE(m_pStage->BringUpAll());
        for (int32_t f = 1; f <= kMovies; ++f) {
            CFlexBridge* bridge = m_pStage->Bridge(f);
            ASSERT_NE(bridge, nullptr);
            ASSERT_EQ(m_pStage->Root(f).GetType(), AS_INSTANCE);
            m_pLedger->m_aTick[f] = bridge->RegisterLocalFunction(OnTick);
            m_pLedger->m_aRelay[f] = bridge->RegisterLocalFunction(OnRelay);
        }
    }
    void TearDown() override
    {
        m_pStage.reset();
        g_pLedger = nullptr;
    }

    static int32_t MovieOf(size_t seq) { return 1 + static_cast<int32_t>((seq / 8) % kMovies); }

    void QueueTick(size_t seq, ETickMode mode)
    {
        const int32_t flashID = MovieOf(seq);
        m_pStage->Movie(flashID).InvokeNative(m_pLedger->m_aTick[flashID].m_sID,
                                              ASArray{CASObject(double(seq)), CASObject(double(mode))});
    }
    void QueueModule(size_t seq, const char* function, const std::string& tag)
    {
        CASRequest request = Request("ExecuteLocalFunction",
                                     ASArray{CASObject(std::string("EchoModule.") + function), CASObject(tag)},
                                     MovieOf(seq));
        CFlexCallQueue::AddCall(request);
    }

    // Runs `produce(seq)` for every call, spread over the producer threads.
    template <class F>
    std::vector<std::thread> Produce(F produce)
    {
        std::vector<std::thread> producers;
        for (int p = 0; p < kProducers; ++p) {
            producers.emplace_back([this, p, produce] {
                for (size_t seq = p; seq < m_uiCalls; seq += kProducers)
                    produce(seq);
            });
        }
        return producers;
    }

    // Module replies "m<seq>" seen by the window, per call; anything else
    // it saw is counted in `strays`.
    std::vector<uint32_t> ModuleReplies(size_t& strays, size_t& wrongControl)
    {
        std::vector<uint32_t> replies(m_uiCalls);
        strays = wrongControl = 0;
        for (const auto& callback : m_pStage->m_oWindow.Callbacks()) {
            const std::string& text = callback.m_sText;
            const unsigned long long seq = text.size() > 1 && text[0] == 'm' ? std::strtoull(text.c_str() + 1, nullptr, 10) : m_uiCalls;
            if (seq >= m_uiCalls) {
                ++strays;
                continue;
            }
            ++replies[seq];
            if (callback.m_iFlashID != MovieOf(seq))
                ++wrongControl;
        }
        return replies;
    }

    // The mix the Stop tests use: even calls are plain native ticks, odd
    // calls module replies "m<seq>".
    std::vector<std::thread> ProduceTicksAndModules()
    {
        return Produce([this](size_t seq) {
            if (seq % 2 == 0)
                QueueTick(seq, TICK_PLAIN);
            else
                QueueModule(seq, "Reply", "m" + std::to_string(seq));
        });
    }

    // After the last Stop: starts the workers again, queues one request per
    // call left over (each new count takes the oldest request queued; these
    // leave no result), waits for the whole flood and checks that every call
    // of the even-tick / odd-module mix was handled exactly once.
    void DrainAndExpectEachCallOnce(size_t left, size_t ticks, size_t modules)
    {
        CFlexCallQueue::Start(kWorkers);
        for (size_t k = 0; k < left; ++k)
            QueueModule(k, "Nothing", "flush");
        ASSERT_TRUE(m_pLedger->m_oTicks.WaitFor(ticks)) << m_pLedger->m_oTicks.Value() << " of " << ticks;
        ASSERT_TRUE(m_pStage->m_oWindow.WaitForCallbacks(modules));
        CFlexCallQueue::Stop();

        size_t strays = 0, wrongControl = 0;
        const std::vector<uint32_t> replies = ModuleReplies(strays, wrongControl);
        size_t missing = 0, twice = 0;
        for (size_t seq = 0; seq < m_uiCalls; ++seq) {
            const uint32_t handled = seq % 2 == 0 ? m_pLedger->m_vTicks[seq].load() : replies[seq];
            missing += handled == 0;
            twice += handled > 1;
        }
        EXPECT_EQ(missing, 0u);
        EXPECT_EQ(twice, 0u);
        EXPECT_EQ(strays, 0u);
        EXPECT_EQ(wrongControl, 0u);
    }

    size_t m_uiCalls = 0;
    std::unique_ptr<CLedger> m_pLedger;
    std::unique_ptr<CStage> m_pStage;
};

TEST_F(StressTest, MixedFloodIsHandledExactlyOnce)
{
    // The engine log stream, written from the window thread, the movies'
    // answering threads and the workers at once.
    const std::string logPath = testsupport::Join(testsupport::ProgramFolder(), "stress_engine_log.txt");
    CLogger::Init(logPath.c_str());
    // The trace too, from every thread that crosses the bridge. Not before
    // every root's answer is wholly handed over: AddResponse wakes its
    // waiter before it writes its own trace line, so the bring-up could end
    // first and an answer-in of a request sent before the trace would count.
    for (int32_t f = 1; f <= kMovies; ++f)
        ASSERT_TRUE(m_pStage->Movie(f).WaitForAnswers(1, kDeadline)) << "movie " << f;
    const std::string tracePath = testsupport::Join(testsupport::ProgramFolder(), "stress_trace.txt");
    ASSERT_TRUE(CLogger::SetTrace(tracePath.c_str(), 120));

    size_t ticks = 0, relays = 0, posts = 0, modules = 0;
    // What each movie is asked: its root once, one add per native call on
    // it, one more request for each relay and each post, and the host calls.
    std::vector<size_t> asked(kMovies + 1, 1);
    for (size_t seq = 0; seq < m_uiCalls; ++seq) {
        const size_t kind = seq % 8;
        ticks += kind <= 4;
        relays += kind == 3;
        posts += kind == 4;
        modules += kind >= 5;
        if (kind <= 4)
            asked[MovieOf(seq)] += 1 + (kind == 3 || kind == 4);
    }

    // Host threads calling into the same movies through the same bridges
    // while the workers do.
    const size_t hostCalls = m_uiCalls / 16 + 1;
    std::atomic<uint32_t> hostWrong(0);
    std::vector<std::thread> hosts;
    for (int h = 0; h < 2; ++h) {
        hosts.emplace_back([&, h] {
            for (size_t k = 0; k < hostCalls; ++k) {
                const int32_t flashID = 1 + static_cast<int32_t>((k + h) % kMovies);
                CASObject sum;
                m_pStage->Bridge(flashID)->Call(m_pStage->Root(flashID), "add",
                                                ASArray{CASObject(double(k)), CASObject(2.0)}, sum);
                if (NumberOf(sum) != double(k) + 2)
                    ++hostWrong;
            }
        });
    }
    for (int h = 0; h < 2; ++h) {
        for (size_t k = 0; k < hostCalls; ++k)
            ++asked[1 + (k + h) % kMovies];
    }
    std::vector<std::thread> producers = Produce([this](size_t seq) {
        const size_t kind = seq % 8;
        if (kind <= 2)
            QueueTick(seq, TICK_PLAIN);
        else if (kind == 3)
            QueueTick(seq, TICK_RELAY);
        else if (kind == 4)
            QueueTick(seq, TICK_POST);
        else
            QueueModule(seq, "Reply", "m" + std::to_string(seq));
    });
    for (std::thread& t : producers)
        t.join();
    for (std::thread& t : hosts)
        t.join();

    ASSERT_TRUE(m_pLedger->m_oTicks.WaitFor(ticks)) << m_pLedger->m_oTicks.Value() << " of " << ticks;
    ASSERT_TRUE(m_pLedger->m_oRelays.WaitFor(relays)) << m_pLedger->m_oRelays.Value() << " of " << relays;
    ASSERT_TRUE(m_pStage->m_oWindow.WaitForCallbacks(modules));
    // Posted requests are answered too, after their callers went on.
    for (int32_t f = 1; f <= kMovies; ++f)
        ASSERT_TRUE(m_pStage->Movie(f).WaitForAnswers(asked[f], kDeadline)) << "movie " << f;
    CFlexCallQueue::Stop();
    CLogger::Uninit();
    CLogger::SetTrace(nullptr, 0);

    // The trace: whole lines only, one per crossing.
    const std::map<std::string, size_t> crossings = TraceCrossings(tracePath);
    std::remove(tracePath.c_str());
    const std::map<std::string, size_t> expectedCrossings = {
        {"call-in", m_uiCalls + relays},
        {"native-function", ticks + relays},
        {"module-call", modules},
        {"text-out", modules},
        // Every host call, every add and relay of a native call: sent and
        // answered; every count: posted and answered with nobody waiting.
        {"request-sent", 2 * hostCalls + ticks + relays},
        {"request-posted", posts},
        {"answer-in", 2 * hostCalls + ticks + relays + posts},
    };
    EXPECT_EQ(crossings, expectedCrossings);

    // Every line whole: one "Ignoring AS Response" per answer to a posted
    // request, one line per worker that ended, nothing else.
    const std::string log = testsupport::ReadFile(logPath);
    std::remove(logPath.c_str());
    std::map<std::string, size_t> lines;
    const std::string end = testsupport::kStreamLineEnd;
    for (size_t at = 0; at < log.size();) {
        const size_t next = log.find(end, at);
        if (next == std::string::npos) {
            ++lines["<unended> " + log.substr(at)];
            break;
        }
        ++lines[log.substr(at, next - at)];
        at = next + end.size();
    }
    const std::map<std::string, size_t> expected = {{"Ignoring AS Response", posts},
                                                     {"WaitForWork() says to quit", kWorkers}};
    EXPECT_EQ(lines, expected);

    size_t strays = 0, wrongControl = 0;
    const std::vector<uint32_t> replies = ModuleReplies(strays, wrongControl);
    size_t missing = 0, twice = 0;
    for (size_t seq = 0; seq < m_uiCalls; ++seq) {
        const size_t kind = seq % 8;
        const uint32_t handled = kind <= 4 ? m_pLedger->m_vTicks[seq].load() : replies[seq];
        missing += handled == 0;
        twice += handled > 1;
        EXPECT_EQ(m_pLedger->m_vRelays[seq].load(), kind == 3 ? 1u : 0u) << "relay of call " << seq;
        if (kind >= 5) {
            EXPECT_EQ(m_pLedger->m_vTicks[seq].load(), 0u) << "call " << seq;
        }
    }
    EXPECT_EQ(missing, 0u);
    EXPECT_EQ(twice, 0u);
    EXPECT_EQ(strays, 0u);
    EXPECT_EQ(wrongControl, 0u);
    EXPECT_EQ(m_pLedger->m_uiWrongAnswers.load(), 0u);
    EXPECT_EQ(m_pLedger->m_uiMalformed.load(), 0u);
    EXPECT_EQ(hostWrong.load(), 0u);
    std::printf("load: %zu incoming calls (%zu native, %zu relayed back, %zu module), %zu host calls x2\n",
                m_uiCalls, ticks, relays, modules, hostCalls);
}

// Stop in the middle of the flood: what the workers had not taken stays
// queued and is handled, once, after the next Start; nothing handled before
// Stop runs again.
TEST_F(StressTest, StopDuringTheFloodLosesNothing)
{
    m_pLedger->m_bCheckAnswers = false;
    const size_t ticks = (m_uiCalls + 1) / 2;
    const size_t modules = m_uiCalls / 2;
    std::vector<std::thread> producers = ProduceTicksAndModules();
    ASSERT_TRUE(m_pLedger->m_oTicks.WaitFor(ticks / 4));
    const auto stopping = std::chrono::steady_clock::now();
    CFlexCallQueue::Stop();
    const auto stopped = std::chrono::steady_clock::now();
    for (std::thread& t : producers)
        t.join();

    const uint64_t ticksBefore = m_pLedger->m_oTicks.Value();
    const size_t modulesBefore = m_pStage->m_oWindow.Callbacks().size();
    const size_t left = m_uiCalls - static_cast<size_t>(ticksBefore) - modulesBefore;

    DrainAndExpectEachCallOnce(left, ticks, modules);
    EXPECT_EQ(m_pLedger->m_uiMalformed.load(), 0u);
    std::printf("stop: %zu calls, %zu still queued at Stop, Stop took %lld ms\n", m_uiCalls, left,
                static_cast<long long>(
                    std::chrono::duration_cast<std::chrono::milliseconds>(stopped - stopping).count()));
}

// Stop and Start again and again while the flood is being queued and
// handled: across all the cycles every call is handled exactly once.
TEST_F(StressTest, RepeatedStopAndStartLoseNothing)
{
    m_pLedger->m_bCheckAnswers = false;
    const size_t ticks = (m_uiCalls + 1) / 2;
    const size_t modules = m_uiCalls / 2;
    std::vector<std::thread> producers = ProduceTicksAndModules();
    const int kCycles = 20;
    for (int cycle = 1; cycle <= kCycles; ++cycle) {
        // Each cycle stops once the workers have made some progress.
        ASSERT_TRUE(m_pLedger->m_oTicks.WaitFor(ticks * cycle / (2 * kCycles)));
        CFlexCallQueue::Stop();
        CFlexCallQueue::Start(kWorkers);
    }
    for (std::thread& t : producers)
        t.join();
    CFlexCallQueue::Stop();

    const size_t left = m_uiCalls - static_cast<size_t>(m_pLedger->m_oTicks.Value()) -
                        m_pStage->m_oWindow.Callbacks().size();
    DrainAndExpectEachCallOnce(left, ticks, modules);
    std::printf("cycles: %zu calls through %d Stop and Start cycles, %zu left for the last Start\n",
                m_uiCalls, kCycles, left);
}

} // namespace
