// The trace of crossings: a small scenario from a movie's announcement to a
// module's reply, each step waited for before the next, so the trace has one
// order; compared line by line with times and thread ids masked.
#if defined(_WIN32)
#include <windows.h>
#endif

#include <map>
#include <regex>

#include "EndToEndSupport.h"

using namespace bridgetest;

namespace {

CSignal* g_pCalled = nullptr;
void OnNative(CASObject&, CFlexBridge*) { g_pCalled->Set(); }

std::vector<std::string> TraceLines(const std::string& path)
{
    const std::string bytes = testsupport::ReadFile(path);
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t at; (at = bytes.find("\r\n", start)) != std::string::npos; start = at + 2)
        lines.push_back(bytes.substr(start, at - start));
    if (start < bytes.size())
        lines.push_back("<unterminated>" + bytes.substr(start));
    return lines;
}

// "2026-12-18 21:15:34.123 thread 4242 flash ..." -> "TIME thread T flash ...",
// and each response id as a letter, in order of first appearance.
std::string Masked(const std::string& line, std::map<std::string, char>& responses)
{
    static const std::regex head("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3} thread \\d+ ");
    static const std::regex response("^(TIME thread T flash \\S+ \\S+ response )(\\d+)");
    std::string masked = std::regex_replace(line, head, "TIME thread T ");
    std::smatch id;
    if (std::regex_search(masked, id, response)) {
        auto it = responses.emplace(id[2].str(), char('A' + responses.size())).first;
        masked = id[1].str() + it->second + id.suffix().str();
    }
    return masked;
}

class Trace : public ::testing::Test {
protected:
    Trace() : m_oMovie(1, "b1")
    {
        m_oMovie.DescribeType("Stage", {"keep", "count"}, {"title"});
        m_oMovie.SetMethod("Stage", "keep", [](CMovieCall&) { return CASObject(true); });
        const uint32_t root = m_oMovie.NewObject("Stage");
        m_oMovie.SetRoot(root);
        m_oMovie.SetProperty(root, "title", CASObject("Main"));
        m_sPath = testsupport::Join(testsupport::ProgramFolder(), "trace-test.txt");
        g_pCalled = &m_oCalled;
    }
    ~Trace() override
    {
        CLogger::SetTrace(nullptr, 0);
        std::remove(m_sPath.c_str());
        g_pCalled = nullptr;
    }

    CLogCapture m_oLog;
    CTestMovie m_oMovie;
    CSignal m_oCalled;
    std::string m_sPath;
};

TEST_F(Trace, AScenarioCrossingByCrossing)
{
    CStage stage({&m_oMovie}, 2);
    ASSERT_TRUE(CLogger::SetTrace(m_sPath.c_str(), 72));

    CFlexBridge* bridge = stage.Bring(m_oMovie);
    ASSERT_NE(nullptr, bridge);
    CASObject root;
    bridge->Root(root);
    CASObject title = root.Call("gettitle");
    EXPECT_EQ("str:Main", Describe(title));
    // Posted: the movie answers after the caller went on; nobody waits.
    bridge->Call(root, "count", ASArray{CASObject(2.0)});
    ASSERT_TRUE(m_oMovie.WaitForAnswers(3, kDeadline));
    ASArray handOver{CASObject(&OnNative)};
    CASObject kept;
    bridge->Call(root, "keep", handOver, kept);
    const std::string function = handOver[0].GetCPPInstance()->m_sID;
    m_oMovie.InvokeNative(function, ASArray{CASObject("x")});
    ASSERT_TRUE(m_oCalled.Wait());
    CASRequest module;
    CFlexCall::BuildXML("ExecuteLocalFunction", ASArray{CASObject("EchoModule.Reply"), CASObject("hi")},
                        module.m_sXML);
    module.m_iFlashID = 1;
    CFlexCallQueue::AddCall(module);
    ASSERT_TRUE(stage.m_oWindow.WaitForCallbacks(1));
    ASSERT_TRUE(CLogger::SetTrace("", 0));
    // Nothing is written once the trace is stopped.
    root.Call("gettitle");

    const std::string moduleFile = std::string("EchoModule") +
#if defined(_WIN32)
                                ".dll";
#else
                                ".so";
#endif
    const std::vector<std::string> expected = {
        "TIME thread T flash 1 call-in: <invoke name=\"FABridge__bridgeInitialized\" returntype=\"xml\"><arguments>< ... (154 bytes)",
        "TIME thread T flash 1 request-sent response A: <invoke name=\"getRoot\" returntype=\"xml\"><arguments /></invoke>",
        "TIME thread T flash 1 answer-in response A: <invoke name=\"getRoot\" returntype=\"xml\"><arguments><object><property id= ... (686 bytes)",
        "TIME thread T flash 1 request-sent response B: <invoke name=\"getPropFromAS\" returntype=\"xml\"><arguments><number>1</numb ... (118 bytes)",
        "TIME thread T flash 1 answer-in response B: <invoke name=\"getPropFromAS\" returntype=\"xml\"><arguments><string>Main</s ... (99 bytes)",
        "TIME thread T flash 1 request-posted response C: <invoke name=\"invokeASMethod\" returntype=\"xml\"><arguments><number>1</num ... (180 bytes)",
        "TIME thread T flash - answer-in response C (nobody waits): <invoke name=\"invokeASMethod\" returntype=\"xml\"><arguments></arguments></ ... (79 bytes)",
        "TIME thread T flash 1 request-sent response D: <invoke name=\"invokeASMethod\" returntype=\"xml\"><arguments><number>1</num ... (277 bytes)",
        "TIME thread T flash 1 answer-in response D: <invoke name=\"invokeASMethod\" returntype=\"xml\"><arguments><true/></argum ... (86 bytes)",
        "TIME thread T flash 1 call-in: <invoke name=\"FABridge__invokeJSFunction\" returntype=\"xml\"><arguments><a ... (" +
            std::to_string(240 + function.size()) + " bytes)",
        "TIME thread T flash 1 native-function function " + function + " of bridge b1",
        "TIME thread T flash 1 call-in: <invoke name=\"ExecuteLocalFunction\" returntype=\"xml\"><arguments><string> ... (137 bytes)",
        "TIME thread T flash 1 module-call " + moduleFile + " Reply",
        "TIME thread T flash 1 text-out: hi",
    };
    const std::vector<std::string> lines = TraceLines(m_sPath);
    std::vector<std::string> masked;
    std::map<std::string, char> responses;
    for (const std::string& line : lines)
        masked.push_back(Masked(line, responses));
    EXPECT_EQ(expected, masked);
    // The request and its answer name the same response id; the posted
    // request's id is one no waiting request has.
    EXPECT_EQ(4u, responses.size());
}

// A sent request that no window takes is ended by the engine itself; the
// trace must not show that as an (empty) answer from the movie.
TEST_F(Trace, ARequestNoWindowTookIsShownAsReleasedNotAnswered)
{
    CStage stage({&m_oMovie}, 1);
    CFlexBridge* bridge = stage.Bring(m_oMovie);
    ASSERT_NE(nullptr, bridge);
    ASSERT_TRUE(CLogger::SetTrace(m_sPath.c_str(), 72));
    CFlexCall::Init(nullptr);
    CASObject root("kept");
    bridge->Root(root);
    CFlexCall::Init(stage.m_oWindow.Handle());
    ASSERT_TRUE(CLogger::SetTrace("", 0));
    EXPECT_EQ("str:kept", Describe(root));

    const std::vector<std::string> lines = TraceLines(m_sPath);
    std::vector<std::string> masked;
    std::map<std::string, char> responses;
    for (const std::string& line : lines)
        masked.push_back(Masked(line, responses));
    const std::vector<std::string> expected = {
        "TIME thread T flash 1 request-sent response A: <invoke name=\"getRoot\" returntype=\"xml\"><arguments /></invoke>",
        "TIME thread T flash 1 answer-in response A (released by the engine: no window took the request)",
    };
    EXPECT_EQ(expected, masked);
}

// Texts leave the host's code page for UTF-8 (the ANSI code page on
// Windows, 1252 in the test prefix; natively passed through), control bytes
// are escaped so that a crossing stays one line, and the cut never splits
// a character.
TEST_F(Trace, TextsAreUtf8AndOneLineEach)
{
    struct Case {
        const char* what;
        std::string text;
        uint32_t cut;
        std::string shown;
    };
    const Case cases[] = {
#if defined(_WIN32)
        {"a byte of the code page", "caf\xE9", 100, "caf\xC3\xA9"},
        {"a cut before a character", "ab\xC3\xA9", 3, "ab\xC3\x83 ... (4 bytes)"},
#else
        {"a byte of the code page", "caf\xE9", 100, "caf\xE9"},
        {"a cut inside a character", "ab\xC3\xA9", 3, "ab ... (4 bytes)"},
#endif
        {"line breaks and tabs", "one\r\ntwo\tthree", 100, "one\\r\\ntwo\\tthree"},
        {"other control bytes and backslashes", std::string("a\x01\\b\0c", 6), 100, "a\\x01\\\\b\\x00c"},
        {"no document text at all", "abc", 0, " ... (3 bytes)"},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(CLogger::SetTrace(m_sPath.c_str(), c.cut)) << c.what;
        // No window: the text is traced, then freed by the engine.
        CFlexCall::CallBackFunction(5, c.text);
        ASSERT_TRUE(CLogger::SetTrace(nullptr, 0));
        std::map<std::string, char> responses;
        const std::vector<std::string> lines = TraceLines(m_sPath);
        ASSERT_EQ(1u, lines.size()) << c.what;
        EXPECT_EQ("TIME thread T flash 5 text-out: " + c.shown, Masked(lines[0], responses)) << c.what;
    }
}

#if defined(_WIN32)
// A double-byte code page: GBK text becomes UTF-8, and the cut keeps both
// bytes of a character or neither. Runs where the process's ANSI code page
// is 936 (LC_ALL=zh_CN.GBK under Wine: ctest's trace_gbk).
TEST_F(Trace, GbkTextsBecomeUtf8WithWholeCharacters)
{
    if (GetACP() != 936)
        GTEST_SKIP() << "the ANSI code page is " << GetACP() << ", not 936";
    const struct {
        uint32_t cut;
        std::string shown;
    } cases[] = {
        {100, "\xE4\xBD\xA0\xE5\xA5\xBD"},
        {3, "\xE4\xBD\xA0 ... (4 bytes)"},
        {1, " ... (4 bytes)"},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(CLogger::SetTrace(m_sPath.c_str(), c.cut));
        CFlexCall::CallBackFunction(5, "\xC4\xE3\xBA\xC3"); // "ni hao" in GBK
        ASSERT_TRUE(CLogger::SetTrace(nullptr, 0));
        std::map<std::string, char> responses;
        const std::vector<std::string> lines = TraceLines(m_sPath);
        ASSERT_EQ(1u, lines.size()) << c.cut;
        EXPECT_EQ("TIME thread T flash 5 text-out: " + c.shown, Masked(lines[0], responses)) << c.cut;
    }
}
#endif

} // namespace
