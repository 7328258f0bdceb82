#include "BenchMemory.h"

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

} // namespace bench
