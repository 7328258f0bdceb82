// A hardware fault in a module function or a native function ends the host
// after one exception-log record that names the call and its Flash id. The
// host (fault_host) runs in a process of its own; the record is read from
// the log folder the dead host leaves. The controls: a fault in the host's
// own code, outside any call, leaves no record; a module function that
// throws is no fault at all.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <regex>
#include <sstream>

#include "TestSupport.h"

namespace {

using testsupport::Join;

std::string HostFolder() { return Join(testsupport::ProgramFolder(), "faulthost"); }

#if defined(_WIN32)
const char* const kHost = "fault_host.exe";
const char* const kModule = "FaultModule.dll";
#else
const char* const kHost = "fault_host";
const char* const kModule = "FaultModule.so";
#endif

struct CFaultCase {
    const char* m_pCase;
    // The record's text after "Fault: ", or null for none.
    std::string m_sRecord;
    bool m_bEndsNormally;
};

// The exception log's records that report a fault.
std::vector<std::string> FaultRecords(const std::string& log)
{
    std::vector<std::string> records;
    std::istringstream in(log);
    for (std::string line; std::getline(in, line);) {
        if (line.find(":Fault: ") != std::string::npos)
            records.push_back(line);
    }
    return records;
}

#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define TESVIA_UNDER_TSAN 1
#endif
#endif

TEST(FaultRecordTest, AFaultInACallIsNamedInTheLogItLeaves)
{
#if defined(TESVIA_UNDER_TSAN)
    // The thread sanitizer takes the fault signals itself and reports a
    // fault of its own inside them; it cannot hand them on.
    GTEST_SKIP() << "the thread sanitizer owns the fault signals";
#endif
    const std::string module = kModule;
#if defined(_WIN32)
    const std::string segv = "access violation (0xC0000005)";
    const std::string divide = "integer division by zero (0xC0000094)";
#else
    // The sanitizers leave these faults to the engine's handler.
    const char* options = std::getenv("ASAN_OPTIONS");
    const std::string asan = std::string(options ? options : "") +
                             ":handle_segv=0:handle_sigbus=0:handle_sigfpe=0:handle_sigill=0";
    setenv("ASAN_OPTIONS", asan.c_str(), 1);
    const std::string segv = "invalid memory access (SIGSEGV) (0x0000000B)";
    const std::string divide = "arithmetic fault (SIGFPE) (0x00000008)";
#endif
    const std::vector<CFaultCase> cases = {
        {"module-crash", segv + " in module function Crash of " + module + " called by Flash id 7; the process ends", false},
        {"module-divide", divide + " in module function Divide of " + module + " called by Flash id 7; the process ends", false},
        {"native-crash", segv + " in native function 0 of bridge faulty \"bridge\"\\x01 called by Flash id 9; the process ends", false},
        {"host-crash", "", false},
        {"module-throws", "", true},
    };
    const std::string logFolder = Join(HostFolder(), "log");
    const std::string exceptionLog = Join(logFolder, "Exception.log");
    for (const CFaultCase& c : cases) {
        SCOPED_TRACE(c.m_pCase);
        std::error_code ignored;
        std::filesystem::remove_all(logFolder, ignored);
        testsupport::CChild host;
        ASSERT_TRUE(host.Start({Join(HostFolder(), kHost), c.m_pCase, Join(HostFolder(), "engine.txt")}));
        int status = -1;
        ASSERT_TRUE(host.Wait(std::chrono::seconds(60), status)) << "the host did not end";
        if (c.m_bEndsNormally)
            EXPECT_EQ(0, status);
        else
            EXPECT_NE(0, status) << "the fault did not end the host";
        const std::vector<std::string> records = FaultRecords(testsupport::ReadFile(exceptionLog));
        if (c.m_sRecord.empty()) {
            EXPECT_TRUE(records.empty()) << records.front();
            continue;
        }
        ASSERT_EQ(1u, records.size());
        std::smatch m;
        const std::regex record("\\[(\\d+)-(\\d+)-(\\d+) (\\d+):\\d+:\\d+--\\d+\\] ([^:]+):Fault: (.*)\r?");
        ASSERT_TRUE(std::regex_match(records[0], m, record)) << records[0];
        EXPECT_EQ(kHost, m[5].str());
        EXPECT_EQ(c.m_sRecord, m[6].str());
        // The local date, from the clock the fault handler reads.
        const std::time_t now = std::time(nullptr);
        const std::tm local = *std::localtime(&now);
        EXPECT_EQ(local.tm_year + 1900, std::stoi(m[1]));
        EXPECT_EQ(local.tm_mon + 1, std::stoi(m[2]));
        EXPECT_EQ(local.tm_mday, std::stoi(m[3]));
        const int hour = std::stoi(m[4]);
        EXPECT_TRUE(hour == local.tm_hour || (hour + 1) % 24 == local.tm_hour) << hour;
    }
}

} // namespace
