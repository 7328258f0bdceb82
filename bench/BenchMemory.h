// Process figures for the benchmarks: resident memory now and at its peak,
// (natively) the number of heap allocations made so far, and the calling
// thread's processor time.
//
// Threads: any thread. The allocation count is process-wide.
#pragma once

#include <cstdint>

namespace bench {

// Resident memory of this process in bytes; 0 when the system does not say.
uint64_t ResidentBytes();
// The highest resident memory of this process so far, in bytes; 0 when the
// system does not say.
uint64_t PeakResidentBytes();

// Heap allocations (operator new of every module of the process) since the
// process started. False from AllocationCounting where the count cannot see
// the engine's allocations (a DLL links its own runtime's operator new).
bool AllocationCounting();
uint64_t Allocations();
// Bytes requested from operator new so far (never less: frees not counted).
uint64_t AllocatedBytes();

// Processor time the calling thread has used, in seconds.
double ThreadSeconds();

} // namespace bench
