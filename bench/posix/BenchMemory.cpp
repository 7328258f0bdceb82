/*
 * Reads memory figures afresh from /proc/self/status on every call, and processor time from the
 * calling thread's own clock.
 */
#include "BenchMemory.h"

#include <time.h>

#include <fstream>
#include <string>

namespace {

// One "VmRSS:" / "VmHWM:" line of /proc/self/status, in bytes.
uint64_t StatusField(const char* field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string prefix(field);
    while (std::getline(status, line)) {
        // The kernel gives kB: "VmRSS: 2048 kB" becomes 2097152, as stoull skips leading blanks
        // and stops before the unit.
        if (line.compare(0, prefix.size(), prefix) == 0)
            return std::stoull(line.substr(prefix.size())) * 1024;
    }
    return 0;
}

} // namespace

namespace bench {

uint64_t ResidentBytes()
{
    return StatusField("VmRSS:");
}

uint64_t PeakResidentBytes()
{
    return StatusField("VmHWM:");
}

double ThreadSeconds()
{
    timespec now;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

} // namespace bench
