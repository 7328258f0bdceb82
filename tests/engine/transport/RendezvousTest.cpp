// The response rendezvous: answers from the movie paired with the threads
// that wait for them.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <future>
#include <iostream>
#include <mutex>
#include <thread>

#include "TransportTestSupport.h"

using namespace transporttest;

namespace {

// Bounds the waits so that a lost wake-up fails the test; a passing run goes on as soon as the
// awaited state is reached.
const std::chrono::seconds kDeadline(60);

class Rendezvous : public ::testing::Test {
protected:
    // Start(0) clears the shutdown flag a previous Stop in this process set.
    void SetUp() override { CFlexCallQueue::Start(0); }
    void TearDown() override { CFlexCallQueue::Stop(); }

    // Sends message 1126 as a requester does: a new heap document and the
    // record's address.
    void SendRequest(const std::string& document, CASResponse& response)
    {
        // The record travels as a bare address, so it must stay in place until its wait has
        // returned. The document is not deleted here after sending.
        m_window.SendToWindow(TESVIA_MSG_ASREQUEST, reinterpret_cast<uintptr_t>(new std::string(document)),
                              reinterpret_cast<intptr_t>(&response));
    }
    size_t Ignored()
    {
        size_t n = 0;
        // The comparison adds 0 or 1, giving the number of answers that found no record.
        for (const std::string& line : m_stream.Lines())
            n += line == "Ignoring AS Response";
        return n;
    }

    CLogCapture m_stream;
    CHostWindowFixture m_window;
};

TEST_F(Rendezvous, IdsComeFromTheCounterInOrderAndWrapAround)
{
    const CASResponse unregistered;
    // Zero does not mark a record as unregistered: after the wrap below it is handed out as a
    // normal id.
    EXPECT_EQ(0u, unregistered.m_uiResponseID);

    // Two steps before the wrap: the records get 0xFFFFFFFE, 0xFFFFFFFF and 0, each the value
    // before the increment, and the counter is left at 1. It is static, so later tests in the same
    // process count on from there.
    CFlexCallQueue::m_uiResponseCount = 0xFFFFFFFEu;
    CASResponse a, b, c;
    CFlexCallQueue::RegisterForResponse(a);
    CFlexCallQueue::RegisterForResponse(b);
    CFlexCallQueue::RegisterForResponse(c);
    EXPECT_EQ(0xFFFFFFFEu, a.m_uiResponseID);
    EXPECT_EQ(0xFFFFFFFFu, b.m_uiResponseID);
    EXPECT_EQ(0u, c.m_uiResponseID);
    EXPECT_EQ(1u, CFlexCallQueue::m_uiResponseCount.load());

    // Each answer lands in its own record only.
    EXPECT_TRUE(CFlexCallQueue::AddResponse(0xFFFFFFFFu, "B"));
    EXPECT_TRUE(CFlexCallQueue::AddResponse(0u, "C"));
    EXPECT_TRUE(CFlexCallQueue::AddResponse(0xFFFFFFFEu, "A"));
    // Registered as a, b, c, answered as b, c, a and awaited as c, a, b, so a pairing by order
    // instead of by id would show. Each has its answer already, so no wait blocks.
    for (CASResponse* r : {&c, &a, &b})
        EXPECT_TRUE(CFlexCallQueue::WaitForResponse(*r));
    EXPECT_EQ("A", a.m_sXML);
    EXPECT_EQ("B", b.m_sXML);
    EXPECT_EQ("C", c.m_sXML);
    EXPECT_EQ(0u, Ignored());
}

TEST_F(Rendezvous, AnAnswerGivenWhileTheWindowHandlesTheRequestIsKept)
{
    std::string seen;
    m_window.SetMovie([&](const std::string& document, CASResponse* response) {
        seen = document + " for " + std::to_string(response->m_iFlashID);
        CFlexCallQueue::AddResponse(response->m_uiResponseID, "<invoke name=\"r\"/>");
    });
    CASResponse response;
    response.m_iFlashID = 5;
    // The movie answers while the request is still being handled. Registered any later, the record
    // would not be listed yet and the answer would be ignored.
    CFlexCallQueue::RegisterForResponse(response);
    SendRequest("<invoke name=\"q\"/>", response);
    // Answered before the wait began: the wait returns at once.
    EXPECT_TRUE(CFlexCallQueue::WaitForResponse(response));
    EXPECT_TRUE(response.m_bReceived);
    EXPECT_EQ("<invoke name=\"r\"/>", response.m_sXML);
    EXPECT_EQ("<invoke name=\"q\"/> for 5", seen);

    // Released: a late answer for the old id finds nobody.
    EXPECT_FALSE(CFlexCallQueue::AddResponse(response.m_uiResponseID, "late"));
    EXPECT_EQ("<invoke name=\"r\"/>", response.m_sXML);
    EXPECT_EQ(1u, Ignored());
}

TEST_F(Rendezvous, APostedRequestAnsweredLaterFromAnotherThread)
{
    // Carries the id from the window's handler to the host thread. A promise can be set only once,
    // so the test must send exactly one request.
    std::promise<uint32_t> handed;
    m_window.SetMovie([&](const std::string&, CASResponse* response) {
        handed.set_value(response->m_uiResponseID);
    });
    CASResponse response;
    CFlexCallQueue::RegisterForResponse(response);
    ASSERT_TRUE(m_window.PostToWindow(TESVIA_MSG_ASREQUEST,
                                      reinterpret_cast<uintptr_t>(new std::string("q")),
                                      reinterpret_cast<intptr_t>(&response)));
    std::thread host([&] {
        std::future<uint32_t> id = handed.get_future();
        ASSERT_EQ(std::future_status::ready, id.wait_for(kDeadline));
        EXPECT_TRUE(CFlexCallQueue::AddResponse(id.get(), "answer"));
    });
    EXPECT_TRUE(CFlexCallQueue::WaitForResponse(response));
    // The thread uses locals of this test by reference, so it has to end before they go out of
    // scope.
    host.join();
    EXPECT_EQ("answer", response.m_sXML);
}

TEST_F(Rendezvous, UnknownIdsAreIgnoredAndASecondAnswerOverwrites)
{
    // This test has registered nothing yet, so the id cannot belong to one of its records.
    EXPECT_FALSE(CFlexCallQueue::AddResponse(123456u, "nobody"));
    EXPECT_EQ(1u, Ignored());

    CASResponse response;
    CFlexCallQueue::RegisterForResponse(response);
    EXPECT_TRUE(CFlexCallQueue::AddResponse(response.m_uiResponseID, "first"));
    // A record stays listed until its wait releases it, so the second answer still finds it and
    // replaces the text. Both calls report success and neither is counted as ignored.
    EXPECT_TRUE(CFlexCallQueue::AddResponse(response.m_uiResponseID, "second"));
    EXPECT_TRUE(CFlexCallQueue::WaitForResponse(response));
    EXPECT_EQ("second", response.m_sXML);
    EXPECT_EQ(1u, Ignored());
}

TEST_F(Rendezvous, ShutdownReleasesRecordsUnanswered)
{
    // Already stopping: no wait at all, and the record is unlisted.
    CASResponse early;
    // Marks the record, to show that a wait ending without an answer leaves the text untouched.
    early.m_sXML = "kept";
    CFlexCallQueue::RegisterForResponse(early);
    CFlexCallQueue::Stop();
    EXPECT_FALSE(CFlexCallQueue::WaitForResponse(early));
    EXPECT_EQ("kept", early.m_sXML);
    EXPECT_FALSE(CFlexCallQueue::AddResponse(early.m_uiResponseID, "late"));

    // Waiting when the queue stops: woken and released.
    CFlexCallQueue::Start(0);
    CASResponse waiting;
    CFlexCallQueue::RegisterForResponse(waiting);
    std::future<bool> result = std::async(std::launch::async, [&] {
        return CFlexCallQueue::WaitForResponse(waiting);
    });
    // Stop may also run before the new thread has reached its wait. The wait then finds the
    // shutdown flag set and returns false as well, so the result does not depend on timing.
    CFlexCallQueue::Stop();
    ASSERT_EQ(std::future_status::ready, result.wait_for(kDeadline));
    EXPECT_FALSE(result.get());
    EXPECT_FALSE(CFlexCallQueue::AddResponse(waiting.m_uiResponseID, "late"));
    // One for each of the two late answers.
    EXPECT_EQ(2u, Ignored());
}

TEST_F(Rendezvous, AnswersInReverseOrderWakeExactlyTheirOwnWaiters)
{
    const int kWaiters = 16;
    // Sized once and never grown: the listed records and the waiting threads refer to the
    // elements, which therefore must not move.
    std::vector<CASResponse> responses(kWaiters);
    for (CASResponse& response : responses)
        CFlexCallQueue::RegisterForResponse(response);

    std::mutex lock;
    std::condition_variable changed;
    std::vector<int> returned; // indexes, in the order the waiters returned
    std::vector<std::thread> waiters;
    for (int i = 0; i < kWaiters; ++i) {
        // The index is captured by value because the loop goes on changing it while the threads
        // start.
        waiters.emplace_back([&, i] {
            const bool answered = CFlexCallQueue::WaitForResponse(responses[i]);
            EXPECT_TRUE(answered) << i;
            std::lock_guard<std::mutex> guard(lock);
            returned.push_back(i);
            changed.notify_all();
        });
    }
    std::chrono::steady_clock::duration slowest{};
    for (int i = kWaiters - 1; i >= 0; --i) {
        const auto start = std::chrono::steady_clock::now();
        ASSERT_TRUE(CFlexCallQueue::AddResponse(responses[i].m_uiResponseID,
                                                "answer-" + std::to_string(i)));
        std::unique_lock<std::mutex> guard(lock);
        // After answer i, kWaiters - i threads must have returned: 1 for i = 15, 16 for i = 0. The
        // size is tested for equality, so if extra waiters push it past the target the wait runs
        // into the deadline and fails.
        ASSERT_TRUE(changed.wait_for(guard, kDeadline,
                                     [&] { return returned.size() == size_t(kWaiters - i); }));
        // Printed at the end for information; no limit is checked. The measured time includes
        // AddResponse itself.
        slowest = std::max(slowest, std::chrono::steady_clock::now() - start);
        // Only the answered waiter came back; the others have no answer yet.
        EXPECT_EQ(i, returned.back());
    }
    for (std::thread& waiter : waiters)
        waiter.join();
    for (int i = 0; i < kWaiters; ++i)
        EXPECT_EQ("answer-" + std::to_string(i), responses[i].m_sXML);
    std::cout << "slowest wake-up after its answer: "
              << std::chrono::duration_cast<std::chrono::microseconds>(slowest).count() << " us\n";
}

TEST_F(Rendezvous, ManyRequestersWithAnswersInlineAndFromAnotherThread)
{
    const int kRequesters = 8;
    const int kRounds = 200;
    // Answers for odd rounds come later from a host thread, even ones inline
    // while the window handles the request.
    std::mutex lock;
    std::condition_variable queued;
    std::deque<std::pair<uint32_t, std::string>> later;
    bool done = false;
    m_window.SetMovie([&](const std::string& document, CASResponse* response) {
        const std::string answer = "re:" + document;
        // The document ends in the round's last digit, and a digit's character code is even
        // exactly when the digit is ('0' is 48). So "3-14" is answered inline and "3-15" goes to
        // the host thread.
        if (document.back() % 2 == 0) {
            EXPECT_TRUE(CFlexCallQueue::AddResponse(response->m_uiResponseID, answer));
            return;
        }
        std::lock_guard<std::mutex> guard(lock);
        later.emplace_back(response->m_uiResponseID, answer);
        queued.notify_one();
    });
    std::thread host([&] {
        std::unique_lock<std::mutex> guard(lock);
        for (;;) {
            queued.wait(guard, [&] { return done || !later.empty(); });
            // Tested after the wait instead of done, so answers still queued when done is set are
            // delivered before the thread ends.
            if (later.empty())
                return;
            // A copy, because pop_front destroys the element.
            const auto answer = later.front();
            later.pop_front();
            // The lock is released while answering, so the window's handler can queue further
            // answers meanwhile.
            guard.unlock();
            EXPECT_TRUE(CFlexCallQueue::AddResponse(answer.first, answer.second));
            guard.lock();
        }
    });
    std::vector<std::thread> requesters;
    for (int t = 0; t < kRequesters; ++t) {
        requesters.emplace_back([&, t] {
            for (int round = 0; round < kRounds; ++round) {
                // A new record on the stack each round. The wait has to unlist it before it goes
                // out of scope, or a later answer could be written to a dead object.
                CASResponse response;
                response.m_iFlashID = t;
                CFlexCallQueue::RegisterForResponse(response);
                const std::string document = std::to_string(t) + "-" + std::to_string(round);
                SendRequest(document, response);
                ASSERT_TRUE(CFlexCallQueue::WaitForResponse(response)) << document;
                ASSERT_EQ("re:" + document, response.m_sXML);
            }
        });
    }
    for (std::thread& requester : requesters)
        requester.join();
    {
        std::lock_guard<std::mutex> guard(lock);
        // Set under the lock, so the change cannot fall between the host's test of the condition
        // and its going to sleep, where the notification would be lost.
        done = true;
    }
    queued.notify_one();
    host.join();
    // 8 requesters times 200 rounds: 1600 requests, each seen by the window once.
    EXPECT_EQ(size_t(kRequesters * kRounds), m_window.RequestCount());
    EXPECT_EQ(0u, Ignored());
}

} // namespace
