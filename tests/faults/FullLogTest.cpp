// Logs after a failed write: a file-size limit (RLIMIT_FSIZE, with SIGXFSZ
// ignored, as a full disk fails a write) fills every log while calls run,
// then the limit is lifted. Each log must come back: its next record is
// written, after one record in its own format with the number lost, and it
// holds whole records only (the engine log stream and the trace may keep
// the start of the line that failed; the count then begins a line of its
// own). This program runs from a folder of its own (see CMakeLists.txt),
// and the limit is the whole process's, so it is a program of its own.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>

#include <filesystem>
#include <regex>
#include <sstream>

#include "StressStage.h"

namespace {

using namespace stress;
using testsupport::Join;

const int kCalls = 300;

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

struct CLogCase {
    const char* m_pName;
    std::string m_sPath;
    // A whole record of one of the calls; and the record of the lost ones,
    // with the count as its first group.
    std::regex m_oRecord;
    std::regex m_oLost;
    // Records each round of calls writes.
    int m_iPerCall;
};

TEST(FullLogTest, EveryLogComesBackAfterTheLimitIsLifted)
{
    const std::string folder = testsupport::ProgramFolder();
    std::error_code ignored;
    std::filesystem::remove_all(Join(folder, "log"), ignored);
    std::filesystem::create_directories(Join(Join(folder, "log"), "information"));
    const std::string engineLog = Join(folder, "engine.txt");
    const std::string trace = Join(folder, "trace.txt");

    CLogger::Init(engineLog.c_str());
    ASSERT_TRUE(CLogger::SetTrace(trace.c_str(), 0));
    CHostWindowFixture window;
    CFlexCall::Init(window.Handle());
    CFlexCallQueue::Start(4);

    // Each call writes one record to every log: a module that is missing
    // (the exception log and a line of the engine log stream), then one
    // whose reply goes to the window ("TesviaEngine.txt", "information.log"
    // and trace lines).
    auto queue = [](int n) {
        const std::string tag = "reply " + std::to_string(n);
        CASRequest missing = Request("ExecuteLocalFunction", ASArray{CASObject("NoSuchModule.F")}, 1);
        CFlexCallQueue::AddCall(missing);
        CASRequest reply = Request("ExecuteLocalFunction", ASArray{CASObject("EchoModule.Reply"), CASObject(tag)}, 1);
        CFlexCallQueue::AddCall(reply);
    };

    struct rlimit normal;
    ASSERT_EQ(0, getrlimit(RLIMIT_FSIZE, &normal));
    signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = normal;
    small.rlim_cur = 4096;
    ASSERT_EQ(0, setrlimit(RLIMIT_FSIZE, &small));
    for (int n = 0; n < kCalls; ++n)
        queue(n);
    const bool allAnswered = window.WaitForCallbacks(kCalls);
    ASSERT_EQ(0, setrlimit(RLIMIT_FSIZE, &normal));
    ASSERT_TRUE(allAnswered);
    queue(kCalls);
    ASSERT_TRUE(window.WaitForCallbacks(kCalls + 1));
    CFlexCallQueue::Stop();
    CFlexCall::Init(nullptr);
    CLogger::SetTrace(nullptr, 0);
    CLogger::Uninit();

    // Every call answered once and whole.
    std::vector<std::string> texts;
    for (const auto& callback : window.Callbacks())
        texts.push_back(callback.m_sText);
    std::sort(texts.begin(), texts.end());
    ASSERT_EQ(texts.size(), static_cast<size_t>(kCalls + 1));
    for (int n = 0; n <= kCalls; ++n)
        EXPECT_TRUE(std::binary_search(texts.begin(), texts.end(), "reply " + std::to_string(n))) << n;

    const std::string exe = testsupport::ProgramFileName();
    const std::string head = "\\[\\d+-\\d+-\\d+ \\d+:\\d+:\\d+--\\d+\\] " + exe + ":";
    const std::string lost = " records of this log were lost: they could not be written";
    const std::string info = Join(Join(folder, "log"), "information");
    const std::vector<CLogCase> cases = {
        {"engine log stream", engineLog,
         std::regex("Error: ExecuteLocalFunction from Flash id 1: module NoSuchModule\\.so cannot be loaded: "
                    ".*No such file or directory"),
         std::regex("(\\d+) lines of this log were lost: they could not be written"), 1},
        {"exception log", Join(Join(folder, "log"), "Exception.log"),
         std::regex(head + ".*NoSuchModule\\.so.*No such file or directory.*"), std::regex(head + "(\\d+)" + lost), 1},
        {"information.log", Join(info, "information.log"), std::regex(head + ".*EchoModule.*Reply.*"),
         std::regex(head + "(\\d+)" + lost), 1},
        {"TesviaEngine.txt", Join(info, "TesviaEngine.txt"), std::regex(head + "callback-->reply \\d+"),
         std::regex(head + "(\\d+)" + lost), 1},
        // Two calls in, the module call and the text out.
        {"trace", trace,
         std::regex(".* thread \\d+ flash 1 (call-in:  \\.\\.\\. \\(\\d+ bytes\\)|"
                    "module-call EchoModule\\.so Reply|text-out:  \\.\\.\\. \\(\\d+ bytes\\))"),
         std::regex(".* thread \\d+ flash - lost (\\d+) lines of the trace: they could not be written"), 4},
    };
    for (const CLogCase& c : cases) {
        SCOPED_TRACE(c.m_pName);
        const std::vector<std::string> lines = Lines(testsupport::ReadFile(c.m_sPath));
        int whole = 0, lostRecords = 0;
        unsigned long long lostCount = 0;
        size_t lostAt = 0;
        for (size_t i = 0; i < lines.size(); ++i) {
            std::smatch m;
            if (std::regex_match(lines[i], m, c.m_oLost)) {
                ++lostRecords;
                lostCount = std::stoull(m[1]);
                lostAt = i;
            } else if (std::regex_match(lines[i], c.m_oRecord)) {
                ++whole;
            }
        }
        ASSERT_EQ(1, lostRecords) << "one record gives the number lost";
        EXPECT_GT(lostCount, 0u);
        // What follows the count is the next record the log could write.
        ASSERT_LT(lostAt + 1, lines.size());
        // (On the engine log stream a worker that quits may come first.)
        EXPECT_TRUE(std::regex_match(lines[lostAt + 1], c.m_oRecord) ||
                    lines[lostAt + 1] == "WaitForWork() says to quit")
            << lines[lostAt + 1];
        // Every record is in the log whole or counted as lost.
        EXPECT_EQ(static_cast<unsigned long long>(c.m_iPerCall) * (kCalls + 1), whole + lostCount);
    }
    std::filesystem::remove_all(Join(folder, "log"), ignored);
}

} // namespace
