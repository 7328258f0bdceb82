#include "BenchMemory.h"

#include <windows.h>
#include <psapi.h>

namespace {

bool Counters(PROCESS_MEMORY_COUNTERS& counters)
{
    counters.cb = sizeof counters;
    return GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters) != 0;
}

} // namespace

namespace bench {

uint64_t ResidentBytes()
{
    PROCESS_MEMORY_COUNTERS counters;
    return Counters(counters) ? counters.WorkingSetSize : 0;
}

uint64_t PeakResidentBytes()
{
    PROCESS_MEMORY_COUNTERS counters;
    return Counters(counters) ? counters.PeakWorkingSetSize : 0;
}

double ThreadSeconds()
{
    FILETIME created, ended, kernel, user;
    if (!GetThreadTimes(GetCurrentThread(), &created, &ended, &kernel, &user))
        return 0;
    auto ticks = [](const FILETIME& t) {
        return double((uint64_t(t.dwHighDateTime) << 32) | t.dwLowDateTime);
    };
    // 100 ns units.
    return (ticks(kernel) + ticks(user)) * 1e-7;
}

// The engine DLL allocates through the shared C++ runtime DLL, which an
// operator new of the executable does not replace.
bool AllocationCounting()
{
    return false;
}

uint64_t Allocations()
{
    return 0;
}

uint64_t AllocatedBytes()
{
    return 0;
}

} // namespace bench
