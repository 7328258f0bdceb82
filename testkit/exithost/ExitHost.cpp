// A host that ends its process in the middle of things: it starts four
// workers, puts all four into one state and returns from main, with or
// without Stop first. Its exit status must be its own (0) and the process
// must end; the exit tests (tests/exit/) run it many times per state.
//
//   exit_host <state> stop|nostop <engine log path>
//
// States: start (returns at once after Start), idle (each worker has run
// a call), waiting (each waits for an answer that never comes), logging
// (each writes the engine log stream without pause), handler (each runs a
// module function that does not return by itself).
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "TesviaEngine.h"

namespace {

const int kWorkers = 4;

bool QueueModuleCalls(const char* function)
{
    ASArray args{CASObject(std::string("ExitModule.") + function)};
    CASRequest request;
    CFlexCall::BuildXML("ExecuteLocalFunction", args, request.m_sXML);
    for (int i = 0; i < kWorkers; ++i) {
        if (!CFlexCallQueue::AddCall(request))
            return false;
    }
    return true;
}

// The workers' calls count themselves in the module; the host reads the
// count with a call of its own on this thread.
int Entered()
{
    std::string count;
    CFlexCall::ExecuteLocalFunction(ASArray{CASObject(std::string("ExitModule.Entered"))}, 0, count);
    return count.empty() ? 0 : std::stoi(count);
}

bool WaitUntilEntered(int count)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (Entered() < count) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 4 || (std::strcmp(argv[2], "stop") != 0 && std::strcmp(argv[2], "nostop") != 0)) {
        std::fprintf(stderr, "usage: exit_host <state> stop|nostop <log path>\n");
        return 2;
    }
    const std::string state = argv[1];
    const char* function = state == "idle"      ? "Idle"
                           : state == "waiting" ? "Await"
                           : state == "logging" ? "Log"
                           : state == "handler" ? "Hold"
                                                : nullptr;
    if (!function && state != "start") {
        std::fprintf(stderr, "exit_host: unknown state %s\n", state.c_str());
        return 2;
    }
    CLogger::Init(argv[3]);
    CFlexCall::Init(nullptr);
    CFlexCallQueue::Start(kWorkers);
    if (function && (!QueueModuleCalls(function) || !WaitUntilEntered(kWorkers))) {
        std::fprintf(stderr, "exit_host: the workers did not reach state %s\n", state.c_str());
        return 3;
    }
    if (std::strcmp(argv[2], "stop") == 0) {
        CFlexCallQueue::Stop();
        CLogger::Uninit();
    }
    return 0;
}
