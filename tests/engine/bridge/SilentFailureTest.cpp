// The mistakes a host author or a movie makes that the engine takes without
// a fuss (it drops the call, or reads what it can, as before) each leave one
// line on the engine log stream saying what happened. One table, played in
// order against a running engine: the real queue and workers, the host
// window fixture, and a window hook that answers requests by a plan.
#include <algorithm>
#include <cctype>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <thread>

#include "EndToEndSupport.h"

using namespace bridgetest;

namespace {

#if defined(_WIN32)
const std::string kModuleSuffix = ".dll";
#else
const std::string kModuleSuffix = ".so";
#endif

// "{n}" in a pattern stands for one or more decimal digits, a final "{*}"
// for any rest of the line (the system's own words); everything else must
// match exactly.
bool Matches(const std::string& pattern, const std::string& line)
{
    // One pass without backtracking: p walks the pattern and l the line. With "id {n})" against
    // "id 42)", {n} takes 42 and the bracket is then compared as an ordinary character.
    size_t p = 0, l = 0;
    while (p < pattern.size()) {
        // This compares the whole rest of the pattern, so {*} is a wildcard just at the very end;
        // anywhere earlier its characters are matched literally.
        if (pattern.compare(p, std::string::npos, "{*}") == 0)
            return true;
        if (pattern.compare(p, 3, "{n}") == 0) {
            const size_t start = l;
            // The digit run is greedy, so a pattern with a literal digit straight after {n} cannot
            // match. An empty run fails below, so a message that lost its number does not pass.
            while (l < line.size() && line[l] >= '0' && line[l] <= '9')
                ++l;
            if (l == start)
                return false;
            p += 3;
            continue;
        }
        if (l >= line.size() || line[l] != pattern[p])
            return false;
        ++p;
        ++l;
    }
    // Text left over in the line is a mismatch, so a pattern that is merely a prefix of the line
    // does not count.
    return l == line.size();
}

// The table of log lines in the host guide: one pattern per row, from the
// first cell's text in backquotes. There "..." stands for any text and a
// capital letter standing alone for a name or number; a row gives the start
// of its line.
std::vector<std::pair<std::string, std::regex>> GuideLines(const std::string& guide)
{
    std::vector<std::pair<std::string, std::regex>> rows;
    std::istringstream lines(guide);
    std::string line;
    bool inTable = false;
    while (std::getline(lines, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.compare(0, 15, "| Line begins |") == 0) {
            inTable = true;
            continue;
        }
        if (!inTable || line.compare(0, 4, "|---") == 0)
            continue;
        if (line.compare(0, 3, "| `") != 0)
            break;
        const std::string text = line.substr(3, line.find("` |") - 3);
        std::string pattern = "^";
        for (size_t i = 0; i < text.size(); ++i) {
            const char c = text[i];
            const auto word = [&](size_t at) {
                return at < text.size() && (std::isalnum(static_cast<unsigned char>(text[at])) || text[at] == '_');
            };
            if (text.compare(i, 3, "...") == 0) {
                pattern += ".*";
                i += 2;
            } else if (c >= 'A' && c <= 'Z' && !(i > 0 && word(i - 1)) && !word(i + 1)) {
                pattern += ".+?";
            } else if (std::isalnum(static_cast<unsigned char>(c)) || c == ' ' || c == '_') {
                pattern += c;
            } else {
                pattern += '\\';
                pattern += c;
            }
        }
        rows.emplace_back(text, std::regex(pattern));
    }
    return rows;
}

// The window hook's plan: function name -> answer document, or withheld
// (kept for the test to answer later).
class CAnswerPlan {
public:
    // A later answer for the same function replaces the earlier one. It does not lift a
    // withholding, because OnRequest looks at the withheld names first.
    void Answer(const std::string& function, const std::string& document)
    {
        std::lock_guard<std::mutex> guard(m_mtx);
        m_mAnswers[function] = document;
    }
    void Withhold(const std::string& function)
    {
        std::lock_guard<std::mutex> guard(m_mtx);
        m_mAnswers.erase(function);
        m_setWithheld.insert(function);
    }
    // Window thread.
    void OnRequest(const std::string& xml, CASResponse* record)
    {
        std::string function;
        ASArray args;
        CFlexCallQueue::ParseFlexXML(xml, function, args);
        std::string answer;
        {
            std::lock_guard<std::mutex> guard(m_mtx);
            if (m_setWithheld.count(function)) {
                // The id is enough to answer later through AddResponse, so the record pointer is
                // not kept beyond this call.
                m_vWithheld.push_back(record->m_uiResponseID);
                m_cv.notify_all();
                return;
            }
            // A function without a planned answer gets an empty one instead of being left
            // unanswered.
            auto it = m_mAnswers.find(function);
            answer = it == m_mAnswers.end() ? std::string() : it->second;
        }
        CFlexCallQueue::AddResponse(record->m_uiResponseID, answer);
    }
    // Hands out the oldest withheld id and removes it, so a second call waits for another request.
    // On a timeout it returns false and leaves responseID as it was.
    bool WaitForWithheld(uint32_t& responseID)
    {
        std::unique_lock<std::mutex> lock(m_mtx);
        // The predicate is checked before sleeping, so a request withheld before this call is
        // found at once, and a spurious wake-up goes back to waiting.
        if (!m_cv.wait_for(lock, kDeadline, [&] { return !m_vWithheld.empty(); }))
            return false;
        responseID = m_vWithheld.front();
        m_vWithheld.erase(m_vWithheld.begin());
        return true;
    }

private:
    std::mutex m_mtx;
    std::condition_variable m_cv;
    std::map<std::string, std::string> m_mAnswers;
    std::set<std::string> m_setWithheld;
    std::vector<uint32_t> m_vWithheld;
};

// The arguments are pasted in unescaped, so they must already be XML elements. The cases use this
// to put arguments of the wrong shape into a well-formed document.
std::string Document(const std::string& function, const std::string& arguments)
{
    return "<invoke name=\"" + function + "\" returntype=\"xml\"><arguments>" + arguments +
           "</arguments></invoke>";
}

// Passes the document on unchecked, malformed or not. No result comes back: what became of the
// call shows in the log or in a callback.
void Queue(const std::string& xml, int32_t flashID)
{
    CASRequest request;
    request.m_sXML = xml;
    request.m_iFlashID = flashID;
    CFlexCallQueue::AddCall(request);
}

class SilentFailures : public ::testing::Test {
protected:
    // Waits until a line of the engine log matches; the workers write it
    // at a moment the test cannot observe otherwise.
    bool WaitForLine(const std::string& pattern)
    {
        // The steady clock keeps a change of system time from stretching or cutting the wait. A
        // matching line logged before the call satisfies it at once, so success does not prove
        // that a new line was written.
        const auto end = std::chrono::steady_clock::now() + kDeadline;
        while (std::chrono::steady_clock::now() < end) {
            if (CountOf(pattern) > 0)
                return true;
            testsupport::SleepMs(5);
        }
        return false;
    }
    size_t CountOf(const std::string& pattern)
    {
        const std::vector<std::string> lines = m_oLog.Lines();
        return static_cast<size_t>(std::count_if(lines.begin(), lines.end(), [&](const std::string& l) {
            return Matches(pattern, l);
        }));
    }
    // Looked up afresh at each use. After Flash id 1 has announced twice this still yields the
    // older bridge, and the answer cases call through that one.
    CFlexBridge* Bridge() { return static_cast<CFlexBridge*>(CBridgeManager::GetBridgePtrFlashID(1)); }

    CLogCapture m_oLog;
    CRegistryScope m_oRegistry;
    CHostWindowFixture m_oWindow;
    CAnswerPlan m_oPlan;
};

TEST_F(SilentFailures, EachLeavesOneLineSayingWhatHappened)
{
    m_oWindow.SetMovie([this](const std::string& xml, CASResponse* record) { m_oPlan.OnRequest(xml, record); });
    CSignal bridgeUp;
    CJournal journal;
    CBridgeManager::RegisterDefaultCallbacks(
        new CRecordingWork(journal, "up", [&](CRecordingWork&) { bridgeUp.Set(); }));
    const std::string announce =
        Document("FABridge__bridgeInitialized", "<array><property id=\"0\"><string>b1</string></property></array>");

    struct Case {
        const char* what;
        std::function<void()> act;
        std::string line;
    };
    const Case cases[] = {
        // Must come first: the handler table of this process is empty until
        // the first CFlexCall::Init.
        {"a call taken before CFlexCall::Init",
         [&] { CFlexCallQueue::Start(1); Queue(announce, 1); },
         "Error: call FABridge__bridgeInitialized from Flash id 1 dropped: it was taken before "
         "CFlexCall::Init"},
        {"a call document that is not XML",
         [&] {
             CFlexCallQueue::Stop();
             CFlexCall::Init(m_oWindow.Handle());
             CFlexCallQueue::Start(2);
             Queue("FABridge__bridgeInitialized(b1)", 3);
         },
         "Error: call document from Flash id 3 does not parse, dropped: "
         "\"FABridge__bridgeInitialized(b1)\""},
        {"a long call document: its first 200 bytes",
         [&] { Queue(std::string(150, 'x') + "\n" + std::string(149, 'y'), 3); },
         "Error: call document from Flash id 3 does not parse, dropped: \"" + std::string(150, 'x') +
             "\\n" + std::string(49, 'y') + "\" ... (300 bytes)"},
        {"a call document that breaks off",
         [&] { Queue("<invoke name=\"ExecuteLocalFunction\" returntype=\"xml\"><arguments><string>Echo\xB1", 3); },
         "Warning: call document from Flash id 3 does not parse; its call ExecuteLocalFunction runs "
         "with what was read before the error: \"<invoke name=\\\"ExecuteLocalFunction\\\" "
         "returntype=\\\"xml\\\"><arguments><string>Echo\\xB1\""},
        {"an announcement with a plain string name",
         [&] { Queue(Document("FABridge__bridgeInitialized", "<string>b1</string>"), 1); },
         "Error: FABridge__bridgeInitialized from Flash id 1 makes no bridge: its first argument "
         "must be an array holding the bridge name, [name], but it is a string"},
        {"a native function called on a control without a bridge",
         [&] {
             Queue(Document("FABridge__invokeJSFunction",
                            "<array><property id=\"0\"><number>0</number></property>"
                            "<property id=\"1\"><array/></property></array>"),
                   2);
         },
         "Error: FABridge__invokeJSFunction from Flash id 2 dropped: no bridge is registered for "
         "that Flash id"},
        {"a native function called with the wrong shape",
         [&] {
             Queue(announce, 1);
             ASSERT_TRUE(bridgeUp.Wait());
             Queue(Document("FABridge__invokeJSFunction", "<number>0</number>"), 1);
         },
         "Error: FABridge__invokeJSFunction from Flash id 1 calls no function: its first argument "
         "must be [native-function id, arguments], but it is a number"},
        {"a movie that announces its bridge again",
         [&] { Queue(announce, 1); },
         "Warning: Flash id 1 announces bridge b1 while bridge b1 (bridge id {n}) is still "
         "registered for it: look-ups by Flash id keep finding the older bridge, so native "
         "functions registered through the new one are not reached until the host removes the "
         "older one with CBridgeManager::RemoveBridgePtr"},
        {"an answer that breaks off",
         [&] {
             m_oPlan.Answer("broken", "<invoke name=\"broken\" returntype=\"xml\"><arguments><string>half an answ");
             CASObject result;
             Bridge()->CallAS("broken", result);
             // Read as far as the parser got, as before.
             EXPECT_EQ("str:half an answ", Describe(result));
         },
         "Warning: answer to broken from Flash id 1 (response id {n}) does not parse, read as far "
         "as the parser got: \"<invoke name=\\\"broken\\\" returntype=\\\"xml\\\"><arguments>"
         "<string>half an answ\""},
        {"an answer that is a bare value, not a call document",
         [&] {
             m_oPlan.Answer("bare", "<string>x</string>");
             CASObject result(1.0);
             Bridge()->CallAS("bare", result);
             EXPECT_EQ("num:1", Describe(result));
         },
         "Warning: answer to bare from Flash id 1 (response id {n}) does not parse, read as far as "
         "the parser got: \"<string>x</string>\""},
        {"a request the movie does not answer in time",
         [&] {
             CFlexCallQueue::SetUnansweredWarning(20);
             m_oPlan.Withhold("slow");
             CASObject result;
             std::thread caller([&] { Bridge()->CallAS("slow", result); });
             uint32_t responseID = 0;
             EXPECT_TRUE(m_oPlan.WaitForWithheld(responseID));
             EXPECT_TRUE(WaitForLine("Warning: request slow to Flash id 1 (response id {n}) is "
                                     "still unanswered after 20 ms; its caller keeps waiting"));
             // The caller still waits, and takes the late answer.
             CFlexCallQueue::AddResponse(responseID, Document("slow", "<string>late</string>"));
             caller.join();
             CFlexCallQueue::SetUnansweredWarning(10000);
             EXPECT_EQ("str:late", Describe(result));
         },
         "Warning: request slow to Flash id 1 (response id {n}) is still unanswered after 20 ms; "
         "its caller keeps waiting"},
        {"a request made on the window thread that the window did not answer",
         [&] {
             m_oPlan.Withhold("fromwindow");
             CASObject result;
             std::thread host([&] {
                 m_oWindow.RunOnWindowThread([&] { Bridge()->CallAS("fromwindow", result); });
             });
             uint32_t responseID = 0;
             EXPECT_TRUE(m_oPlan.WaitForWithheld(responseID));
             EXPECT_TRUE(WaitForLine("Warning: request fromwindow to Flash id 1 (response id {n}) was "
                                     "made on the host window's own thread{*}"));
             // Another thread's answer ends the wait.
             CFlexCallQueue::AddResponse(responseID, Document("fromwindow", "<string>answered</string>"));
             host.join();
             EXPECT_EQ("str:answered", Describe(result));
         },
         "Warning: request fromwindow to Flash id 1 (response id {n}) was made on the host window's "
         "own thread, whose handling of message 1126 returned without an answer: the wait ends only "
         "with an answer from another thread or with CFlexCallQueue::Stop"},
        {"a sent request with no window",
         [&] {
             CFlexCall::Init(nullptr);
             CASObject result("kept");
             Bridge()->CallAS("nowindow", result);
             CFlexCall::Init(m_oWindow.Handle());
             EXPECT_EQ("str:kept", Describe(result));
         },
         "Error: request nowindow to Flash id 1 (response id {n}) dropped: no host window took it; "
         "the call returns without an answer"},
        {"a posted request with no window",
         [&] {
             CFlexCall::Init(nullptr);
             Bridge()->CallASFunction("nowindow", nullptr);
             CFlexCall::Init(m_oWindow.Handle());
         },
         "Error: posted request nowindow to Flash id 1 dropped: no host window took it"},
        {"a text for a movie with no window",
         [&] {
             CFlexCall::Init(nullptr);
             CFlexCall::CallBackFunction(5, "lost");
             CFlexCall::Init(m_oWindow.Handle());
         },
         "Error: text for Flash id 5 dropped: no host window took it: \"lost\""},
        {"a call on a handle whose bridge is gone",
         [&] {
             CASInstance orphan;
             orphan.m_sID = "4";
             orphan.m_uiBridgeID = 99;
             EXPECT_EQ("null", Describe(CASObject(orphan).Call("play")));
         },
         "Error: call play on object 4 dropped: its bridge (bridge id 99) is not registered"},
        {"an answer nobody waits for",
         [&] { EXPECT_FALSE(CFlexCallQueue::AddResponse(0xFFFFFFF0u, "<invoke/>")); },
         "Ignoring AS Response"},
        {"a module target without a dot",
         [&] { Queue(Document("ExecuteLocalFunction", "<string>EchoModule</string>"), 4); },
         "Error: ExecuteLocalFunction from Flash id 4 calls nothing: \"EchoModule\" is not "
         "module.function"},
        {"a module that cannot be loaded",
         [&] { Queue(Document("ExecuteLocalFunction", "<string>MissingModule.Fn</string>"), 4); },
         "Error: ExecuteLocalFunction from Flash id 4: module MissingModule" + kModuleSuffix +
             " cannot be loaded: {*}"},
        {"a module name that is refused",
         [&] { Queue(Document("ExecuteLocalFunction", "<string>/elsewhere/EchoModule.Fn</string>"), 4); },
         "Error: ExecuteLocalFunction from Flash id 4: module name /elsewhere/EchoModule" + kModuleSuffix +
             " refused (it starts at a root, a share or a device); nothing is loaded"},
        {"a module without the export",
         [&] { Queue(Document("ExecuteLocalFunction", "<string>EchoModule.Missing</string>"), 4); },
         "Error: ExecuteLocalFunction from Flash id 4: module EchoModule" + kModuleSuffix +
             " has no export Missing: {*}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.act();
        EXPECT_TRUE(WaitForLine(c.line));
    }
    CFlexCallQueue::Stop();
    CFlexCall::Init(nullptr);

    // Each case said so once.
    const std::vector<std::string> lines = m_oLog.Lines();
    for (const Case& c : cases) {
        const size_t n = static_cast<size_t>(std::count_if(lines.begin(), lines.end(), [&](const std::string& l) {
            return Matches(c.line, l);
        }));
        EXPECT_EQ(1u, n) << c.what;
    }

    // The host guide's table of these lines: each row is a line written
    // here, and each line written here (the workers' ends at Stop too) has
    // its row.
    const auto rows = GuideLines(testsupport::ReadFile(testsupport::Join(testsupport::ProgramFolder(), "host-guide.md")));
    ASSERT_FALSE(rows.empty());
    for (const auto& row : rows)
        EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const std::string& l) {
            return std::regex_search(l, row.second);
        })) << "no line for the guide's row " << row.first;
    for (const std::string& l : lines)
        EXPECT_TRUE(std::any_of(rows.begin(), rows.end(), [&](const std::pair<std::string, std::regex>& row) {
            return std::regex_search(l, row.second);
        })) << "the guide has no row for " << l;
}

// @region reload
// Before the control `flashID` loads its movie again. No call through the
// old bridge may be running: not from a worker, not from another host thread.
void RemoveOldBridge(int32_t flashID)
{
    void* old = CBridgeManager::GetBridgePtrFlashID(flashID);
    if (old && CBridgeManager::RemoveBridgePtr(old) >= 0)
        delete static_cast<CFlexBridge*>(old); // handed back to us; its handles die with it
}
// @endregion

CResults* g_pReached = nullptr;
// Records the name of the bridge passed in, which tells the reloaded bridge from the first.
void OnReached(CASObject&, CFlexBridge* bridge) { g_pReached->Add(bridge->m_sName); }

// The host guide's step for a reloaded movie: once the old bridge is
// removed, the movie's calls reach the bridge it announced again.
TEST_F(SilentFailures, AReloadedMovieReachesItsNewBridgeOnceTheOldOneIsRemoved)
{
    std::mutex guard;
    std::vector<CFlexBridge*> bridges;
    CResults up, reached;
    g_pReached = &reached;
    CJournal journal;
    CBridgeManager::RegisterDefaultCallbacks(new CRecordingWork(journal, "up", [&](CRecordingWork& work) {
        {
            std::lock_guard<std::mutex> lock(guard);
            bridges.push_back(static_cast<CFlexBridge*>(work.m_pBridge));
        }
        up.Add("up");
    }));
    CFlexCall::Init(m_oWindow.Handle());
    CFlexCallQueue::Start(2);
    auto announce = [](const std::string& name) {
        Queue(Document("FABridge__bridgeInitialized",
                       "<array><property id=\"0\"><string>" + name + "</string></property></array>"),
              1);
    };
    auto callBack = [](const CCPPInstance& function) {
        Queue(Document("FABridge__invokeJSFunction", "<array><property id=\"0\"><number>" +
                                                         function.m_sID +
                                                         "</number></property><property id=\"1\">"
                                                         "<array/></property></array>"),
              1);
    };
    announce("first");
    ASSERT_TRUE(up.WaitFor(1));
    announce("reloaded");
    ASSERT_TRUE(up.WaitFor(2));
    CFlexBridge* reloaded = bridges[1];
    const CCPPInstance function = reloaded->RegisterLocalFunction(&OnReached);

    // The older bridge answers for Flash id 1 and knows no such function.
    callBack(function);
    EXPECT_TRUE(WaitForLine("Exception in FABridge__invokeJSFunction: Cannot find registered CPP function"));
    EXPECT_TRUE(reached.Results().empty());

    ASSERT_EQ(bridges[0], CBridgeManager::GetBridgePtrFlashID(1));
    RemoveOldBridge(1);
    ASSERT_EQ(bridges[1], CBridgeManager::GetBridgePtrFlashID(1));
    callBack(function);
    ASSERT_TRUE(reached.WaitFor(1));
    EXPECT_EQ((std::vector<std::string>{"reloaded"}), reached.Results());

    CFlexCallQueue::Stop();
    CFlexCall::Init(nullptr);
    g_pReached = nullptr;
}

} // namespace
