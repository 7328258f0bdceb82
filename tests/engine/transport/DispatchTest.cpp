// Dispatch by function name and message 1124, run on the test thread.
#include <filesystem>

#include "InfoFolder.h"
#include "TransportTestSupport.h"

using namespace transporttest;
namespace fs = std::filesystem;

namespace {

class Dispatch : public ::testing::Test {
protected:
    void SetUp() override
    {
        fs::remove_all(LogFolder());
        ASSERT_TRUE(testsupport::MakeInfoFolder());
        CFlexCall::Init(m_window.Handle());
    }
    void TearDown() override
    {
        CFlexCall::Init(nullptr);
        fs::remove_all(LogFolder());
    }

    static CFlexCall Call(const std::string& name, const ASArray& args)
    {
        CFlexCall call;
        // EXPECT is needed here, as the ASSERT macros return without a value and do not compile in
        // a function that returns one.
        EXPECT_TRUE(CFlexCallQueue::BuildFlexCall(name, args, call));
        return call;
    }

    CLogCapture m_stream;
    CHostWindowFixture m_window;
};

TEST_F(Dispatch, HandlerResultIsRecordedThenSentWithTheFlashId)
{
    Call("ExecuteLocalFunction", {CASObject("EchoModule.Reply"), CASObject("abc")}).Process(12);
    // Sent, not posted: handled by the time Process returns.
    const auto callbacks = m_window.Callbacks();
    ASSERT_EQ(1u, callbacks.size());
    EXPECT_EQ("abc", callbacks[0].m_sText);
    EXPECT_EQ(12, callbacks[0].m_iFlashID);
    // The record has the same text as the callback, within "callback-->" and a line break of its
    // own.
    EXPECT_EQ(std::vector<std::string>{"callback-->abc\r\n"},
              RecordMessages(InfoFile("TesviaEngine.txt")));
}

// A movie's names and texts with line breaks and other control bytes: each
// log, read back line by line, holds exactly the engine's own lines, with
// the movie's bytes escaped inside them.
TEST_F(Dispatch, MovieTextCannotForgeALineInAnyLog)
{
    // No dot: the module part of a target ends at the first one.
    const std::string forged = "\r\n[2027-1-3 9:9:9--9] host:Error: forged\x0B\x7F";
    const std::string shown = "\\x0D\\x0A[2027-1-3 9:9:9--9] host:Error: forged\\x0B\\x7F";
    Call("ExecuteLocalFunction", {CASObject("Missing" + forged + ".Fn")}).Process(7);
    Call("ExecuteLocalFunction", {CASObject("BareModule.Gone" + forged)}).Process(7);
    Call("ExecuteLocalFunction", {CASObject("EchoModule.Reply"), CASObject("text" + forged)}).Process(7);

    // Lines of a log file, split at every line break byte.
    const auto linesOf = [](const std::string& bytes) {
        std::vector<std::string> lines;
        std::string line;
        for (const char c : bytes) {
            if (c == '\r' || c == '\n') {
                if (!line.empty())
                    lines.push_back(line);
                line.clear();
            } else {
                line += c;
            }
        }
        if (!line.empty())
            lines.push_back(line);
        return lines;
    };
    const std::string head = "] " + testsupport::ProgramFileName() + ":";
    const auto exceptions = linesOf(testsupport::ReadFile(ExceptionFile()));
    ASSERT_EQ(2u, exceptions.size());
    EXPECT_NE(std::string::npos, exceptions[0].find(head + "\xBC\xD3\xD4\xD8Missing" + shown + kModuleSuffix))
        << exceptions[0];
    EXPECT_NE(std::string::npos,
              exceptions[1].find(head + "\xB2\xE9\xD5\xD2" "BareModule" + kModuleSuffix + "\xB5\xC4Gone" + shown))
        << exceptions[1];
    for (const std::string& line : exceptions)
        EXPECT_EQ('[', line[0]) << line;
    const auto callbacks = linesOf(testsupport::ReadFile(InfoFile("TesviaEngine.txt")));
    ASSERT_EQ(1u, callbacks.size());
    EXPECT_NE(std::string::npos, callbacks[0].find(head + "callback-->text" + shown)) << callbacks[0];
    const auto stream = m_stream.Lines();
    ASSERT_EQ(2u, stream.size());
    for (const std::string& line : stream) {
        EXPECT_EQ(0u, line.rfind("Error: ExecuteLocalFunction from Flash id 7: ", 0)) << line;
        EXPECT_EQ(std::string::npos, line.find_first_of("\r\n\x0B\x7F")) << line;
    }
    // The movie still got its text as it sent it.
    ASSERT_EQ(1u, m_window.Callbacks().size());
    EXPECT_EQ("text" + forged, m_window.Callbacks()[0].m_sText);
}

TEST_F(Dispatch, OnlyTheExactNamesOfTheTableRunAHandler)
{
    // Wrong case, a trailing space, an empty name and an unknown one: each would show a look-up
    // that folds case, trims or falls back to a default.
    for (const char* name : {"executeLocalFunction", "ExecuteLocalFunction ", "EXECUTELOCALFUNCTION",
                             "", "Unknown"}) {
        Call(name, {CASObject("EchoModule.Reply"), CASObject("abc")}).Process(1);
        EXPECT_TRUE(m_window.Callbacks().empty()) << name;
    }
    // Neither a callback record nor a module record exists, so the call stopped before the
    // handler.
    EXPECT_FALSE(fs::exists(InfoFile("TesviaEngine.txt")));
    EXPECT_FALSE(fs::exists(InfoFile("information.log")));
}

TEST_F(Dispatch, EmptyResultSendsNothingWhileCallBackFunctionSendsEmptyText)
{
    // An empty result is dropped on the way from the handler, before CallBackFunction; called
    // directly below, that function records and sends even an empty text.
    Call("ExecuteLocalFunction", {CASObject("EchoModule.Nothing")}).Process(3);
    EXPECT_TRUE(m_window.Callbacks().empty());
    EXPECT_FALSE(fs::exists(InfoFile("TesviaEngine.txt")));

    CFlexCall::CallBackFunction(4, "");
    const auto callbacks = m_window.Callbacks();
    ASSERT_EQ(1u, callbacks.size());
    EXPECT_EQ("", callbacks[0].m_sText);
    EXPECT_EQ(4, callbacks[0].m_iFlashID);
    EXPECT_EQ(std::vector<std::string>{"callback-->\r\n"},
              RecordMessages(InfoFile("TesviaEngine.txt")));
}

TEST_F(Dispatch, ALaterInitSendsToTheNewWindowAndKeepsTheTable)
{
    CFlexCall::CallBackFunction(1, "one");
    CHostWindowFixture second;
    CFlexCall::Init(second.Handle());
    CFlexCall::CallBackFunction(1, "two");
    // This call goes through the table of names, which shows that the second Init left the table
    // in place as well as changing the window.
    Call("ExecuteLocalFunction", {CASObject("EchoModule.Reply"), CASObject("three")}).Process(1);
    // The first window is put back before "second" goes out of scope, so the engine never holds
    // the handle of a destroyed window.
    CFlexCall::Init(m_window.Handle());
    EXPECT_EQ(std::vector<std::string>{"one"}, Texts(m_window.Callbacks()));
    EXPECT_EQ((std::vector<std::string>{"two", "three"}), Texts(second.Callbacks()));
}

TEST_F(Dispatch, AMessageNoWindowTakesIsFreedByTheEngine)
{
    // The leak checker of the sanitizer build reports the strings if lost.
    CFlexCall::Init(nullptr);
    CFlexCall::CallBackFunction(1, "nobody");
    Call("ExecuteLocalFunction", {CASObject("EchoModule.Reply"), CASObject("nobody")}).Process(1);
    // Both calls leave a record although no window took the message, so recording does not depend
    // on delivery.
    EXPECT_EQ(2u, RecordMessages(InfoFile("TesviaEngine.txt")).size());
}

TEST_F(Dispatch, TheMovieMayCallBackWhileTheWindowHandlesARequest)
{
    // The window's own thread sends message 1124: handled at once, as
    // SendMessage does, instead of waiting for itself.
    m_window.SetMovie([this](const std::string& document, CASResponse* response) {
        EXPECT_EQ(m_window.WindowThread(), std::this_thread::get_id());
        CFlexCall::CallBackFunction(response->m_iFlashID, "movie saw " + document);
    });
    // The response lives on this stack and the window gets its address, so the request has to be
    // finished before SendToWindow returns. The id 21 travels in it to the movie and comes back
    // with the callback.
    CASResponse response;
    response.m_iFlashID = 21;
    m_window.SendToWindow(TESVIA_MSG_ASREQUEST, reinterpret_cast<uintptr_t>(new std::string("doc")),
                          reinterpret_cast<intptr_t>(&response));
    const auto callbacks = m_window.Callbacks();
    ASSERT_EQ(1u, callbacks.size());
    EXPECT_EQ("movie saw doc", callbacks[0].m_sText);
    EXPECT_EQ(21, callbacks[0].m_iFlashID);
}

TEST_F(Dispatch, BuildFlexCallSetsTheNameAndAppendsTheArguments)
{
    CFlexCall call;
    call.m_sFunctionName = "old";
    call.m_vArgs.push_back(CASObject(int32_t(1)));
    // The name is replaced but the arguments are added behind those already there: one old and two
    // new make three, with the old integer still first.
    EXPECT_TRUE(CFlexCallQueue::BuildFlexCall("new", {CASObject("a"), CASObject(2.5)}, call));
    EXPECT_EQ("new", call.m_sFunctionName);
    ASSERT_EQ(3u, call.m_vArgs.size());
    EXPECT_EQ(AS_INT, call.m_vArgs[0].GetType());
    EXPECT_EQ(AS_STRING, call.m_vArgs[1].GetType());
    EXPECT_EQ(AS_NUMBER, call.m_vArgs[2].GetType());

    // Copies of a call are deep.
    CFlexCall copy(call);
    // Changes the original after the copy was taken; if the two shared the payload, the copy would
    // read "changed" too.
    call.m_vArgs[1] = CASObject("changed");
    std::string text;
    EXPECT_TRUE(CUtilityFunc::GetASValue(copy.m_vArgs[1], text));
    EXPECT_EQ("a", text);
}

TEST(TransportRecords, StartEmptyAndCopyEveryMember)
{
    // A const object without an initializer compiles only if its type sets up its own members, so
    // this line checks that as well as the values below.
    const CASRequest request;
    EXPECT_EQ("", request.m_sXML);
    EXPECT_EQ(0, request.m_iFlashID);
    const CASResponse response;
    EXPECT_EQ("", response.m_sXML);
    EXPECT_EQ(0, response.m_iFlashID);
    EXPECT_EQ(0u, response.m_uiResponseID);
    EXPECT_FALSE(response.m_bReceived);

    CASResponse answered;
    // Every member gets a value other than its default, so one that the assignment forgets shows
    // up. The negative id also shows that the sign is kept.
    answered.m_sXML = "<x/>";
    answered.m_iFlashID = -4;
    answered.m_uiResponseID = 9;
    answered.m_bReceived = true;
    CASResponse copy;
    copy = answered;
    EXPECT_EQ("<x/>", copy.m_sXML);
    EXPECT_EQ(-4, copy.m_iFlashID);
    EXPECT_EQ(9u, copy.m_uiResponseID);
    EXPECT_TRUE(copy.m_bReceived);

    // Only the target is checked; the state of the moved-from request is left open.
    CASRequest queued = Request("<invoke/>", 5);
    CASRequest moved(std::move(queued));
    EXPECT_EQ("<invoke/>", moved.m_sXML);
    EXPECT_EQ(5, moved.m_iFlashID);
}

} // namespace
