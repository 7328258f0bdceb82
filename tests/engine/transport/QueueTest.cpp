// The call queue and its workers, end to end: a call document queued with
// AddCall is decoded by a worker, dispatched, runs a module function, and its
// result reaches the host window as message 1124.
#include <algorithm>
#include <set>

#include "TransportTestSupport.h"

using namespace transporttest;

namespace {

class CallQueue : public ::testing::Test {
protected:
    void SetUp() override { CFlexCall::Init(m_window.Handle()); }
    void TearDown() override
    {
        // Stop goes first, so that no worker is still running a call when the window handle is
        // withdrawn.
        CFlexCallQueue::Stop();
        CFlexCall::Init(nullptr);
    }

    void Add(const std::string& xml, int32_t flashID = 1)
    {
        CASRequest request = Request(xml, flashID);
        // True only means that the request was queued. Decoding happens later in a worker, so even
        // the undecodable documents below must be accepted here.
        EXPECT_TRUE(CFlexCallQueue::AddCall(request));
    }
    // The count is the total since the test began, not an increment, and the returned texts also
    // start from the first message. A wait that fails is recorded, and whatever did arrive is
    // still returned.
    std::vector<std::string> WaitTexts(size_t count)
    {
        EXPECT_TRUE(m_window.WaitForCallbacks(count)) << "window got fewer than " << count;
        return Texts(m_window.Callbacks());
    }
    // The response id that CallbackModule.Await announced for `tag`.
    uint32_t WaitingId(const std::string& tag)
    {
        // The closing colon makes the tag match as a whole: "waiting:b1:" does not fit a text for
        // "b10". What follows the head is the id in decimal.
        const std::string head = "waiting:" + tag + ":";
        for (const std::string& text : Texts(m_window.Callbacks()))
            if (text.compare(0, head.size(), head) == 0)
                return static_cast<uint32_t>(std::stoul(text.substr(head.size())));
        ADD_FAILURE() << "no " << head;
        return 0;
    }
    bool Has(const std::string& text)
    {
        // One local copy, so that begin and end belong to the same vector while workers may still
        // be adding messages.
        const std::vector<std::string> texts = Texts(m_window.Callbacks());
        return std::find(texts.begin(), texts.end(), text) != texts.end();
    }

    CLogCapture m_stream;
    CHostWindowFixture m_window;
};

TEST_F(CallQueue, ModuleResultReachesTheWindowWithTheCallersFlashId)
{
    struct Case {
        std::string xml;
        int32_t flashID;
        std::string text;
    };
    const Case cases[] = {
        // The Flash id replaces the target as the module's first argument.
        {LocalCall("EchoModule.Describe", Num("5") + Str("x")), 7, "int:7|number:5|string:x"},
        {LocalCall("EchoModule.Echo", Str("hi")), -3,
         CallDocument("echo", "<array><property id=\"0\"><string>-3</string></property>"
                              "<property id=\"1\"><string>hi</string></property></array>")},
        {LocalCall("EchoModule.Reply", Str("a&lt;b")), 2147483647, "a<b"},
    };
    // Two workers may finish in either order, so the results are looked up by text below instead
    // of by position.
    CFlexCallQueue::Start(2);
    for (const Case& c : cases)
        Add(c.xml, c.flashID);
    WaitTexts(3);
    for (const Case& c : cases) {
        const auto callbacks = m_window.Callbacks();
        const auto hit = std::find_if(callbacks.begin(), callbacks.end(),
                                      [&](const CHostWindowFixture::CCallback& cb) { return cb.m_sText == c.text; });
        // Must stop the test on a miss, because the next line dereferences the iterator.
        ASSERT_NE(callbacks.end(), hit) << c.text;
        EXPECT_EQ(c.flashID, hit->m_iFlashID) << c.text;
    }
}

TEST_F(CallQueue, UndecodableAndUnknownCallsAreDroppedAndTheWorkerGoesOn)
{
    CFlexCallQueue::Start(1);
    // Handler names have to match exactly: another letter case or a trailing blank is as unknown
    // as NoSuchHandler. The third document has the right arguments but a root element other than
    // invoke.
    const std::string dropped[] = {
        "",
        "not a document at all",
        "<call name=\"ExecuteLocalFunction\"><arguments><string>EchoModule.Reply</string>"
        "<string>no invoke</string></arguments></call>",
        CallDocument("executeLocalFunction", Str("EchoModule.Reply") + Str("wrong case")),
        CallDocument("ExecuteLocalFunction ", Str("EchoModule.Reply") + Str("trailing blank")),
        CallDocument("NoSuchHandler", Str("EchoModule.Reply") + Str("unknown")),
    };
    for (const std::string& xml : dropped)
        Add(xml);
    // One worker takes requests in order: once the last one answered, every
    // dropped one before it has been handled without a message.
    Add(LocalCall("EchoModule.Reply", Str("last")));
    EXPECT_EQ(std::vector<std::string>{"last"}, WaitTexts(1));
    // Once Stop has ended the worker nothing more can be sent, so the second count also catches a
    // message that came after "last".
    CFlexCallQueue::Stop();
    EXPECT_EQ(1u, m_window.Callbacks().size());
}

TEST_F(CallQueue, ExceptionsFromModulesAreLoggedAndTheWorkerGoesOn)
{
    struct Case {
        const char* function;
        const char* text;
    };
    const Case cases[] = {
        {"ThrowStd", "module failure"},
        {"ThrowBridge", "bridge failure"},
        {"ThrowText", "plain text failure"},
        {"ThrowOther", "exception of unknown type"},
    };
    CFlexCallQueue::Start(1);
    for (const Case& c : cases)
        Add(LocalCall(std::string("ThrowModule.") + c.function));
    Add(LocalCall("EchoModule.Reply", Str("after")));
    // ThrowStd left "never sent" in its result before throwing: not sent.
    EXPECT_EQ(std::vector<std::string>{"after"}, WaitTexts(1));
    std::vector<std::string> expected;
    for (const Case& c : cases)
        expected.push_back(std::string("Exception in ExecuteLocalFunction: ") + c.text);
    // With one worker the log lines follow the queue order, and "after" arrives only when all four
    // are written. They are compared before Stop, since each ending worker adds a line of its own
    // to this stream.
    EXPECT_EQ(expected, m_stream.Lines());
}

TEST_F(CallQueue, ModuleCallingBackReachesTheWindowBeforeItsResult)
{
    CFlexCallQueue::Start(1);
    Add(LocalCall("CallbackModule.Push", Str("p")), 9);
    const auto texts = WaitTexts(2);
    // The order is fixed because the same worker sends both texts, the pushed one from inside the
    // module function and the result after it returned.
    EXPECT_EQ((std::vector<std::string>{"pushed:p", "done:p"}), texts);
    for (const auto& callback : m_window.Callbacks())
        EXPECT_EQ(9, callback.m_iFlashID);
}

TEST_F(CallQueue, RequestsWaitForWorkersAndLeftoversRunAfterTheNextStart)
{
    // No workers: queued, not taken.
    CFlexCallQueue::Start(0);
    Add(LocalCall("EchoModule.Reply", Str("first")));
    Add(LocalCall("EchoModule.Reply", Str("second")));
    Add(LocalCall("EchoModule.Reply", Str("third")));
    // Stopping must leave the queue's contents alone; the three requests are still needed by the
    // next Start.
    CFlexCallQueue::Stop();
    EXPECT_TRUE(m_window.Callbacks().empty());

    // The new workers take the leftovers in order, without another AddCall.
    CFlexCallQueue::Start(1);
    EXPECT_EQ((std::vector<std::string>{"first", "second", "third"}), WaitTexts(3));
    Add(LocalCall("EchoModule.Reply", Str("fourth")));
    EXPECT_EQ("fourth", WaitTexts(4).back());
}

TEST_F(CallQueue, ThousandsQueuedBeforeTheWorkersStartAreAllTaken)
{
    const int kRequests = 3000;
    CFlexCallQueue::Start(0);
    for (int i = 0; i < kRequests; ++i)
        Add(LocalCall("EchoModule.Reply", Str("r" + std::to_string(i))), i);
    CFlexCallQueue::Stop();
    // The whole backlog exists before 16 workers compete for it. Arrival order is then open, so
    // the checks use the total, the number of distinct texts (a request run twice would lower it)
    // and the pairing of id and text, such as 42 with "r42".
    CFlexCallQueue::Start(16);
    const auto texts = WaitTexts(kRequests);
    const std::set<std::string> distinct(texts.begin(), texts.end());
    EXPECT_EQ(static_cast<size_t>(kRequests), texts.size());
    EXPECT_EQ(static_cast<size_t>(kRequests), distinct.size());
    for (const auto& callback : m_window.Callbacks())
        EXPECT_EQ("r" + std::to_string(callback.m_iFlashID), callback.m_sText);
}

TEST_F(CallQueue, AFreedWorkerTakesTheOldestRequest)
{
    CFlexCallQueue::Start(3);
    // Every worker held in a module function that waits for an answer.
    for (const char* tag : {"b1", "b2", "b3"})
        Add(LocalCall("CallbackModule.Await", Str(tag)));
    // Three "waiting" texts prove that all three workers are held, so A and B can only stay in the
    // queue.
    WaitTexts(3);
    Add(LocalCall("CallbackModule.Await", Str("A")));
    Add(LocalCall("CallbackModule.Await", Str("B")));

    // One worker freed: it reports b1 and takes A, the older of the two.
    EXPECT_TRUE(CFlexCallQueue::AddResponse(WaitingId("b1"), "go"));
    // Five is the three earlier texts plus "released:b1:go" and the "waiting" text of A.
    WaitTexts(5);
    EXPECT_TRUE(Has("released:b1:go"));
    // Called for the failure it records if A was not announced; the id is not needed.
    WaitingId("A");
    const auto texts = Texts(m_window.Callbacks());
    EXPECT_FALSE(std::any_of(texts.begin(), texts.end(), [](const std::string& text) {
        // Ten is the length of "waiting:B:".
        return text.compare(0, 10, "waiting:B:") == 0;
    }));

    EXPECT_TRUE(CFlexCallQueue::AddResponse(WaitingId("b2"), "go"));
    // Seven adds "released:b2:go" and the "waiting" text of B to the five before.
    WaitTexts(7);
    EXPECT_TRUE(Has("released:b2:go"));
    WaitingId("B");

    // Stop releases the workers still waiting, unanswered.
    CFlexCallQueue::Stop();
    // No wait is needed: Stop returns after its workers have ended, so their last texts are
    // already in the window.
    for (const char* tag : {"b3", "A", "B"})
        EXPECT_TRUE(Has(std::string("shutdown:") + tag)) << tag;
}

TEST_F(CallQueue, StopEndsIdleWorkersSayingWhy)
{
    for (int workers : {0, 1, 4, 16}) {
        // The stream keeps growing over the rounds, so each round looks only at the lines behind
        // this mark: none for 0 workers, 16 for 16.
        const size_t before = m_stream.Lines().size();
        CFlexCallQueue::Start(workers);
        CFlexCallQueue::Stop();
        const auto lines = m_stream.Lines();
        ASSERT_EQ(before + workers, lines.size()) << workers << " workers";
        for (size_t i = before; i < lines.size(); ++i)
            EXPECT_EQ("WaitForWork() says to quit", lines[i]);
    }
}

} // namespace
