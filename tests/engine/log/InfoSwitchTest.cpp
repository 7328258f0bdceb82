// The information-log switch while the folder comes and goes: records go
// into the folder that exists during their call, none is lost while it
// exists, none is written (and no folder made) while it does not.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <mutex>
#include <regex>
#include <system_error>
#include <thread>
#include <vector>

#include "TestSupport.h"
#include "log/TesviaLog.h"

namespace fs = std::filesystem;
using testsupport::Join;
using testsupport::ProgramFolder;
using testsupport::ReadFile;

namespace {

// The switch notices a folder made while the log is off through a watcher
// thread woken by the system's change signal, so a call begun in the moment
// between the making and the notice may go unwritten; every call begun
// after the first record of the folder was written goes in, and so does
// every call begun kNoticeBound after the making.
const std::chrono::milliseconds kNoticeBound(100);

std::string LogFolder() { return Join(ProgramFolder(), "log"); }
std::string InfoFolder() { return Join(LogFolder(), "information"); }

class InfoSwitch : public ::testing::Test {
protected:
    void SetUp() override { fs::remove_all(LogFolder()); }
    void TearDown() override
    {
        fs::remove_all(LogFolder());
        for (const std::string& gone : m_vGone)
            fs::remove_all(gone);
    }

    // Moves `from` away the way a user deletes it, keeping what was written
    // for the checks. Windows refuses while a record's file is open in it:
    // that open lasts one write, so it is tried again.
    void MoveAway(const std::string& from, const std::string& to)
    {
        m_vGone.push_back(to);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        std::error_code error;
        for (;;) {
            fs::rename(from, to, error);
            if (!error)
                return;
            ASSERT_LT(std::chrono::steady_clock::now(), deadline) << error.message();
            std::this_thread::yield();
        }
    }

    // Writes probe records until one arrives: the switch has noticed a
    // folder made while it was off.
    static bool AwaitNotice()
    {
        const std::string probe = Join(InfoFolder(), "probe.log");
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < deadline) {
            CUtilityFunc::InfoLog("probe.log", "probe");
            if (fs::exists(probe))
                return true;
            std::this_thread::yield();
        }
        return false;
    }

    std::vector<std::string> m_vGone;
};

TEST_F(InfoSwitch, RemovedFolderIsNotMadeAgain)
{
    const std::string file = Join(InfoFolder(), "switch.log");
    const std::string nested = std::string("sub") + testsupport::kSep + "n.log";
    struct Step {
        const char* m_szWhat;
        int m_iChange;  // 0 none, 1 make the folder, 2 remove it, 3 remove "log"
        bool m_bWritten;
    };
    const Step steps[] = {
        {"absent at first", 0, false},
        {"made", 1, true},
        {"still there", 0, true},
        {"removed", 2, false},
        {"removed, asked again", 0, false},
        {"made again", 1, true},
        {"log folder removed", 3, false},
        {"made with its log folder", 1, true},
    };
    int n = 0;
    for (const Step& step : steps) {
        if (step.m_iChange == 1) {
            fs::create_directories(InfoFolder());
            ASSERT_TRUE(AwaitNotice()) << step.m_szWhat;
        }
        else if (step.m_iChange == 2)
            fs::remove_all(InfoFolder());
        else if (step.m_iChange == 3)
            fs::remove_all(LogFolder());
        const std::string text = "record" + std::to_string(++n);
        CUtilityFunc::InfoLog("switch.log", "%s", text.c_str());
        CUtilityFunc::InfoLog(nested.c_str(), "%s", text.c_str());
        EXPECT_EQ(step.m_bWritten, ReadFile(file).find(":" + text + "\r\n") != std::string::npos)
            << step.m_szWhat;
        EXPECT_EQ(step.m_bWritten,
                  ReadFile(Join(Join(InfoFolder(), "sub"), "n.log")).find(":" + text + "\r\n") !=
                      std::string::npos)
            << step.m_szWhat;
        EXPECT_EQ(step.m_bWritten, fs::exists(InfoFolder())) << step.m_szWhat;
    }
}

// Phases of the folder, moved on by the test around each change: 4k while
// it is surely absent, 4k+1 while it is being made, 4k+2 while it surely
// exists (its k-th incarnation), 4k+3 while it is being removed.
TEST_F(InfoSwitch, FolderMadeAndRemovedWhileWorkersLog)
{
    const int kWorkers = 4;
    const int kCycles = 6;
    const int kPerPhase = 100;
    const int kPhases = 4 * kCycles + 1;

    std::atomic<int> phase(0);
    std::atomic<bool> stop(false);
    std::mutex guard;
    std::condition_variable progress;
    std::vector<int> settled(kPhases, 0); // calls that began and ended in a phase; guarded
    // Tickets order the calls of all workers: taken just before and just
    // after each record.
    std::atomic<uint64_t> ticket(0);
    using Clock = std::chrono::steady_clock;
    struct Call {
        int m_iBefore, m_iAfter;
        uint64_t m_uStart, m_uEnd;
        Clock::time_point m_tStart;
    };
    std::vector<Clock::time_point> madeAt(kCycles);
    std::vector<std::vector<Call>> calls(kWorkers);

    std::vector<std::thread> workers;
    for (int w = 0; w < kWorkers; ++w) {
        workers.emplace_back([&, w] {
            for (int seq = 0; !stop.load(); ++seq) {
                const int before = phase.load();
                const Clock::time_point began = Clock::now();
                const uint64_t start = ticket++;
                CUtilityFunc::InfoLog("switch.log", "w%d-%d", w, seq);
                const uint64_t end = ticket++;
                const int after = phase.load();
                calls[w].push_back(Call{before, after, start, end, began});
                if (before == after && before < kPhases) {
                    std::lock_guard<std::mutex> lock(guard);
                    ++settled[before];
                    progress.notify_all();
                }
            }
        });
    }
    auto awaitSettled = [&](int which) {
        std::unique_lock<std::mutex> lock(guard);
        const int wanted = settled[which] + kPerPhase;
        return progress.wait_for(lock, std::chrono::seconds(60),
                                 [&] { return settled[which] >= wanted; });
    };
    // The workers' first record in the new folder.
    auto awaitNotice = [&] {
        const auto deadline = Clock::now() + std::chrono::seconds(60);
        while (!fs::exists(Join(InfoFolder(), "switch.log"))) {
            if (Clock::now() >= deadline)
                return false;
            std::this_thread::yield();
        }
        return true;
    };

    // Incarnation k is moved to gone[k] when it is removed: the whole "log"
    // folder every other time, so the folder above comes and goes too.
    std::vector<std::string> gone;
    bool ok = awaitSettled(0);
    for (int k = 0; ok && k < kCycles; ++k) {
        // Nothing made the folder while it was absent.
        EXPECT_FALSE(fs::exists(InfoFolder())) << "cycle " << k;
        phase = 4 * k + 1;
        madeAt[k] = Clock::now();
        fs::create_directories(InfoFolder());
        phase = 4 * k + 2;
        ok = awaitNotice() && awaitSettled(4 * k + 2);
        phase = 4 * k + 3;
        const bool wholeLog = k % 2 == 1;
        const std::string to = Join(ProgramFolder(), "log-gone-" + std::to_string(k));
        fs::remove_all(to);
        MoveAway(wholeLog ? LogFolder() : InfoFolder(), to);
        gone.push_back(wholeLog ? Join(Join(to, "information"), "switch.log")
                                : Join(to, "switch.log"));
        phase = 4 * k + 4;
        ok = ok && awaitSettled(4 * k + 4);
    }
    stop = true;
    for (std::thread& worker : workers)
        worker.join();
    ASSERT_TRUE(ok) << "the workers stopped making progress";
    EXPECT_FALSE(fs::exists(InfoFolder()));

    // Where each record went: the incarnation of its file, once.
    std::map<std::pair<int, int>, int> found;
    const std::regex record(":w([0-9]+)-([0-9]+)\r\n");
    for (int k = 0; k < kCycles; ++k) {
        const std::string text = ReadFile(gone[k]);
        for (std::sregex_iterator it(text.begin(), text.end(), record), end; it != end; ++it) {
            const std::pair<int, int> id(std::stoi((*it)[1]), std::stoi((*it)[2]));
            EXPECT_TRUE(found.emplace(id, k).second)
                << "w" << id.first << "-" << id.second << " written twice";
        }
    }
    // The end of the first record written into each incarnation by a call
    // begun while it surely existed.
    std::vector<uint64_t> firstWritten(kCycles, UINT64_MAX);
    for (const auto& entry : found) {
        const Call call = calls[entry.first.first][entry.first.second];
        const int k = entry.second;
        if (call.m_iBefore == 4 * k + 2 && call.m_uEnd < firstWritten[k])
            firstWritten[k] = call.m_uEnd;
    }
    int owed = 0;
    for (int w = 0; w < kWorkers; ++w) {
        for (int seq = 0; seq < static_cast<int>(calls[w].size()); ++seq) {
            const Call call = calls[w][seq];
            const auto where = found.find({w, seq});
            const int settledIn = call.m_iBefore == call.m_iAfter ? call.m_iBefore : -1;
            if (settledIn >= 0 && settledIn % 4 == 2) {
                ++owed;
                const int k = settledIn / 4;
                if (where == found.end() && call.m_uStart < firstWritten[k] &&
                    call.m_tStart - madeAt[k] < kNoticeBound)
                    continue;
                ASSERT_NE(found.end(), where) << "w" << w << "-" << seq << " lost";
                EXPECT_EQ(k, where->second) << "w" << w << "-" << seq;
            } else if (settledIn >= 0 && settledIn % 4 == 0) {
                EXPECT_EQ(found.end(), where)
                    << "w" << w << "-" << seq << " written while the folder was absent";
            } else if (where != found.end()) {
                // Written while incarnation k existed: begun before its
                // removal ended, ended after its making began.
                const int k = where->second;
                EXPECT_LE(call.m_iBefore, 4 * k + 3) << "w" << w << "-" << seq;
                EXPECT_GE(call.m_iAfter, 4 * k + 1) << "w" << w << "-" << seq;
            }
        }
    }
    EXPECT_GE(owed, kCycles * kPerPhase);
}

} // namespace
