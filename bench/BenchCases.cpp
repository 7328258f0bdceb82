// The benchmark cases of every family, and the percentile the harnesses
// report. The families live one to a file: CodecCases.cpp,
// IncomingCases.cpp, OutgoingCases.cpp, MemoryCase.cpp; the goal table in
// BenchGoals.cpp.
#include "BenchCases.h"

#include <algorithm>

#include "BenchSupport.h"

namespace bench {

std::vector<std::unique_ptr<CBenchCase>> MakeCases(const CBenchConfig& config)
{
    CCases cases;
    AddCodecCases(cases);
    AddIncomingCases(config, cases);
    AddOutgoingCases(config, cases);
    AddCInterfaceCases(config, cases);
    return cases;
}

double Percentile(std::vector<double> samples, double q)
{
    if (samples.empty())
        return 0;
    std::sort(samples.begin(), samples.end());
    const size_t index = std::min(samples.size() - 1, size_t(q * double(samples.size())));
    return samples[index];
}

} // namespace bench
