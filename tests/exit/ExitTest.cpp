// Hosts that end their process without Stop, whatever the workers are doing,
// must end with their own exit status: no hang, no abort, no crash. Each
// case runs many host processes (exit_host), a few at a time, each in its
// own process; Stop first is the control.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "TestSupport.h"

namespace {

const int kHosts = 40;
const int kAtOnce = 8;
// Each host must have ended by then; a hung one is killed and fails the case.
const std::chrono::seconds kEndWithin(10);

struct CExitCase {
    const char* m_pState;
    const char* m_pStop;
};

// The host's own folder, where its logs go too.
std::string HostFolder() { return testsupport::Join(testsupport::ProgramFolder(), "exithost"); }

std::string HostPath()
{
#if defined(_WIN32)
    return testsupport::Join(HostFolder(), "exit_host.exe");
#else
    return testsupport::Join(HostFolder(), "exit_host");
#endif
}

class ExitTest : public ::testing::TestWithParam<CExitCase> {
};

TEST_P(ExitTest, EveryHostEndsWithItsOwnStatus)
{
    const CExitCase c = GetParam();
    const std::string logs = HostFolder();
    int ended = 0;
    for (int first = 0; first < kHosts; first += kAtOnce) {
        std::vector<std::unique_ptr<testsupport::CChild>> hosts;
        for (int i = first; i < first + kAtOnce && i < kHosts; ++i) {
            hosts.emplace_back(new testsupport::CChild);
            const std::string log = testsupport::Join(
                logs, std::string("exit-") + c.m_pState + "-" + c.m_pStop + "-" +
                          std::to_string(i - first) + ".log");
            ASSERT_TRUE(hosts.back()->Start({HostPath(), c.m_pState, c.m_pStop, log}))
                << "host " << i << " did not start";
        }
        for (size_t i = 0; i < hosts.size(); ++i) {
            int status = -1;
            const bool done = hosts[i]->Wait(kEndWithin, status);
            EXPECT_TRUE(done) << "host " << first + i << " still running after "
                              << kEndWithin.count() << " s";
            EXPECT_EQ(status, done ? 0 : -1) << "host " << first + i << " ended with status "
                                             << status;
            ended += done && status == 0;
        }
    }
    EXPECT_EQ(ended, kHosts);
}

const CExitCase kCases[] = {
    {"start", "nostop"},   {"idle", "nostop"},    {"waiting", "nostop"},
    {"logging", "nostop"}, {"handler", "nostop"}, {"start", "stop"},
    {"idle", "stop"},      {"waiting", "stop"},   {"logging", "stop"},
    {"handler", "stop"},
};

INSTANTIATE_TEST_SUITE_P(States, ExitTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<CExitCase>& info) {
                             return std::string(info.param.m_pState) + "_" + info.param.m_pStop;
                         });

} // namespace
