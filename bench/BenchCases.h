// The benchmark bodies, shared by the Google Benchmark program of the native
// build and the plain program of the Windows build. Each goal compares a
// case with a baseline case measured in the same run.
//
// Threads: a harness drives one case at a time from one thread (Setup,
// RunUnit as often as it likes, Teardown). The cases start and stop their
// own threads (call-queue workers, host-window stand-in, movie stand-ins,
// callers) inside Setup and Teardown. A case that cannot finish a unit
// (an answer or a callback not arriving within a generous deadline) throws
// std::runtime_error.
//
// Ownership: MakeCases hands the cases to the caller.
#pragma once

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace bench {

struct CBenchConfig {
    // Tiny counts that only show the bodies still build and run.
    bool m_bSmoke = false;
};

class CBenchCase {
public:
    virtual ~CBenchCase() = default;
    virtual void Setup() {}
    // One unit of work; the harness times units.
    virtual void RunUnit() = 0;
    virtual void Teardown() {}

    // Per-operation latencies, in seconds, gathered by the units since the
    // last Setup (latency cases only).
    std::vector<double> m_vSamples;

    std::string m_sName;
    // Operations one unit performs (calls, round trips, documents).
    double m_dOpsPerUnit = 1;
    // Latency case: the harness reports percentiles of m_vSamples.
    bool m_bLatency = false;
    // Single-threaded case: timed by the calling thread's processor time,
    // which a loaded machine disturbs far less than the wall clock.
    bool m_bThreadTime = false;
    // Units a harness should run per measurement; 0 lets it choose by time.
    int64_t m_llFixedUnits = 0;
};

std::vector<std::unique_ptr<CBenchCase>> MakeCases(const CBenchConfig& config);

// What a harness measured for one case: the median over its repetitions.
struct CMeasurement {
    std::string m_sName;
    double m_dSecondsPerOp = 0;
    double m_dP50 = 0; // latency cases, seconds
    double m_dP99 = 0;
    double m_dMax = 0;
};

// The value at fraction q (0..1) of the sorted samples; 0 for none.
double Percentile(std::vector<double> samples, double q);

// The goal table: each ratio, the goal, met or not. Rows whose cases were
// not measured are left out.
void PrintGoals(const std::vector<CMeasurement>& results, std::ostream& out);

// Memory goals, measured outside any timing: peak resident memory with
// `queued` requests waiting in the call queue, and heap allocations per
// decoded value. Prints its own table.
void RunMemory(const CBenchConfig& config, std::ostream& out);

} // namespace bench
