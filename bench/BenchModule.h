// The benchmark's side of BenchModule: the programs link the module, so the
// engine's load by name finds this same copy and its count.
//
// Threads: any thread. BenchExpect and BenchWaitFor are for the one thread
// that drives a benchmark.
#pragma once

#include <cstdint>

#if defined(_WIN32)
#define BENCH_MODULE_API extern "C" __declspec(dllimport)
#else
#define BENCH_MODULE_API extern "C"
#endif

// Calls of AnswerCounted since the module was loaded.
BENCH_MODULE_API uint64_t BenchAnswered();
// Calls of AnswerCounted so far reach `target`: wait at most `ms`
// milliseconds; false when they did not. The waiter is woken once, when the
// count reaches the target, not on every call.
BENCH_MODULE_API bool BenchWaitFor(uint64_t target, int ms);
