// The module library the incoming-throughput benchmark calls through
// "ExecuteLocalFunction": functions that do nothing but leave a short
// answer, so what the benchmark times is the engine's own path.
#if defined(_WIN32)
#define BENCH_MODULE_FUNCTION extern "C" __declspec(dllexport) void __cdecl
#define BENCH_MODULE_EXPORT extern "C" __declspec(dllexport)
#else
#define BENCH_MODULE_FUNCTION extern "C" __attribute__((visibility("default"))) void
#define BENCH_MODULE_EXPORT extern "C" __attribute__((visibility("default")))
#endif

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "value/TesviaValue.h"

namespace {

// The count is atomic, so workers answering at once do not queue at a lock
// of the benchmark's own; the lock only pairs the last answer's wake-up
// with the waiter.
std::mutex g_mtxCount;
std::condition_variable g_cvCount;
std::atomic<uint64_t> g_ullAnswered(0);
std::atomic<uint64_t> g_ullTarget(UINT64_MAX);

} // namespace

// Any number of workers call it at once; it touches nothing shared.
BENCH_MODULE_FUNCTION Answer(ASArray&, std::string& result)
{
    result = "ok";
}

// Answer, counted, for runs where no window sees the answers.
BENCH_MODULE_FUNCTION AnswerCounted(ASArray&, std::string& result)
{
    result = "ok";
    if (++g_ullAnswered == g_ullTarget.load()) {
        std::lock_guard<std::mutex> guard(g_mtxCount);
        g_cvCount.notify_all();
    }
}

BENCH_MODULE_EXPORT uint64_t BenchAnswered()
{
    return g_ullAnswered.load();
}

BENCH_MODULE_EXPORT bool BenchWaitFor(uint64_t target, int ms)
{
    std::unique_lock<std::mutex> lock(g_mtxCount);
    g_ullTarget = target;
    const bool reached = g_cvCount.wait_for(lock, std::chrono::milliseconds(ms),
                                            [&] { return g_ullAnswered.load() >= target; });
    g_ullTarget = UINT64_MAX;
    return reached;
}
