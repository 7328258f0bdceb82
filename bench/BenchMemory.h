// Memory figures of the benchmark process: resident memory now and at its
// peak, and (natively) the number of heap allocations made so far.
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

} // namespace bench
