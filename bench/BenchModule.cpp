// The module library the incoming-throughput benchmark calls through
// "ExecuteLocalFunction": a function that does nothing but leave a short
// answer, so what the benchmark times is the engine's own path.
#if defined(_WIN32)
#define BENCH_MODULE_FUNCTION extern "C" __declspec(dllexport) void __cdecl
#else
#define BENCH_MODULE_FUNCTION extern "C" __attribute__((visibility("default"))) void
#endif

#include "value/TesviaValue.h"

// Any number of workers call it at once; it touches nothing shared.
BENCH_MODULE_FUNCTION Answer(ASArray&, std::string& result)
{
    result = "ok";
}
