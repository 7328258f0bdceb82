// The native benchmark program: the shared bodies under Google Benchmark.
// Repetitions of all cases run in random interleaved order, so a baseline
// and the case compared with it see the same machine; each goal uses the
// median of the repetitions.
//   bench_native [--smoke] [--skip-memory] [Google Benchmark flags]
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <iostream>
#include <map>

#include "BenchCases.h"

namespace {

// These names are both written by RunCase and looked up by ReportRuns, so the two sides must share
// them. The values are microseconds on the way through.
const char kP50[] = "p50_us";
const char kP99[] = "p99_us";
const char kMax[] = "max_us";

// Collects every repetition beside the usual console output.
class CCollectingReporter : public benchmark::ConsoleReporter {
public:
    // Both maps are keyed by case name and copied. They must hold the same names, because
    // ReportRuns checks only the first and then uses at() on the second.
    CCollectingReporter(const std::map<std::string, double>& opsPerUnit,
                        const std::map<std::string, bool>& threadTime)
        : m_mOps(opsPerUnit), m_mThreadTime(threadTime)
    {
    }
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            // With repetitions the library also reports aggregate rows such as mean and median;
            // counting those as samples would distort our own median.
            if (run.run_type != Run::RT_Iteration)
                continue;
            // Set when RunCase called SkipWithError. The run leaves no sample, but the program's
            // exit code will show it.
            if (run.error_occurred) {
                m_bFailed = true;
                continue;
            }
            // The bare function name lacks suffixes such as "/real_time" or "/repeats:5", so it
            // equals the case's m_sName.
            const std::string name = run.run_name.function_name;
            const auto ops = m_mOps.find(name);
            if (ops == m_mOps.end() || run.iterations == 0)
                continue;
            CRepetition rep;
            // Accumulated times are totals in seconds over all iterations. For example, 0.2 s for
            // 50 iterations of 1000 operations is 0.2 / 50 / 1000 = 4e-6 s per operation.
            const double seconds = m_mThreadTime.at(name) ? run.cpu_accumulated_time
                                                           : run.real_accumulated_time;
            rep.m_dSecondsPerOp = seconds / double(run.iterations) / ops->second;
            const auto p50 = run.counters.find(kP50);
            const auto p99 = run.counters.find(kP99);
            const auto max = run.counters.find(kMax);
            // Cases that are not latency cases have no such counters and get 0; the others go back
            // from microseconds to seconds.
            rep.m_dMax = max == run.counters.end() ? 0 : max->second.value * 1e-6;
            rep.m_dP50 = p50 == run.counters.end() ? 0 : p50->second.value * 1e-6;
            rep.m_dP99 = p99 == run.counters.end() ? 0 : p99->second.value * 1e-6;
            m_mRuns[name].push_back(rep);
        }
        ConsoleReporter::ReportRuns(runs);
    }

    // Takes the median of each figure separately, so one result may combine values from different
    // repetitions. A case without a successful run has no entry, and results come in name order.
    std::vector<bench::CMeasurement> Medians() const
    {
        std::vector<bench::CMeasurement> results;
        for (const auto& entry : m_mRuns) {
            std::vector<double> secs, p50, p99, max;
            for (const CRepetition& rep : entry.second) {
                secs.push_back(rep.m_dSecondsPerOp);
                p50.push_back(rep.m_dP50);
                p99.push_back(rep.m_dP99);
                max.push_back(rep.m_dMax);
            }
            bench::CMeasurement m;
            m.m_sName = entry.first;
            m.m_dSecondsPerOp = bench::Percentile(secs, 0.5);
            m.m_dP50 = bench::Percentile(p50, 0.5);
            m.m_dP99 = bench::Percentile(p99, 0.5);
            m.m_dMax = bench::Percentile(max, 0.5);
            results.push_back(m);
        }
        return results;
    }
    bool Failed() const { return m_bFailed; }

private:
    struct CRepetition {
        double m_dSecondsPerOp, m_dP50, m_dP99, m_dMax;
    };
    std::map<std::string, double> m_mOps;
    std::map<std::string, bool> m_mThreadTime;
    std::map<std::string, std::vector<CRepetition>> m_mRuns;
    bool m_bFailed = false;
};

// May be entered several times for one case while the library searches for an iteration count, so
// each entry does its own Setup and Teardown. Both stay outside the timed loop.
void RunCase(benchmark::State& state, bench::CBenchCase* c)
{
    try {
        c->Setup();
        for (auto _ : state)
            c->RunUnit();
        // The iteration count is final only after the loop.
        state.SetItemsProcessed(int64_t(double(state.iterations()) * c->m_dOpsPerUnit));
        if (c->m_bLatency) {
            state.counters[kP50] = bench::Percentile(c->m_vSamples, 0.5) * 1e6;
            state.counters[kP99] = bench::Percentile(c->m_vSamples, 0.99) * 1e6;
            state.counters[kMax] = bench::Percentile(c->m_vSamples, 1.0) * 1e6;
        }
        c->Teardown();
    } catch (const std::exception& e) {
        // Keeps the exception from leaving through the library; the message becomes an error run
        // and the remaining cases still go on.
        state.SkipWithError(e.what());
    }
}

} // namespace

int main(int argc, char** argv)
{
    bench::CBenchConfig config;
    bool memory = true;
    std::vector<char*> args;
    // Starts at 0 to keep the program name, which the insertion below relies on being first.
    for (int i = 0; i < argc; ++i) {
        if (std::strcmp(argv[i], "--smoke") == 0)
            config.m_bSmoke = true;
        else if (std::strcmp(argv[i], "--skip-memory") == 0)
            memory = false;
        else
            args.push_back(argv[i]);
    }
    std::string interleave = "--benchmark_enable_random_interleaving=true";
    // Placed before the user's flags, so the same flag given on the command line is parsed later
    // and wins. args holds a pointer into the string, which must therefore outlive it.
    args.insert(args.begin() + 1, &interleave[0]);
    int count = int(args.size());
    benchmark::Initialize(&count, args.data());

    // Runs before any case exists, because the process's peak memory never falls again and earlier
    // work would raise it.
    try {
        if (memory)
            bench::RunMemory(config, std::cout);
    } catch (const std::exception& e) {
        std::cout << "memory benchmark failed: " << e.what() << "\n";
        return 1;
    }

    // Owns the cases; the registered benchmarks keep raw pointers, so this must live until the run
    // is over.
    std::vector<std::unique_ptr<bench::CBenchCase>> cases = bench::MakeCases(config);
    std::map<std::string, double> ops;
    std::map<std::string, bool> threadTime;
    for (auto& c : cases) {
        bench::CBenchCase* p = c.get();
        ops[p->m_sName] = p->m_dOpsPerUnit;
        threadTime[p->m_sName] = p->m_bThreadTime;
        benchmark::internal::Benchmark* b =
            benchmark::RegisterBenchmark(p->m_sName.c_str(), RunCase, p);
        b->Unit(benchmark::kMicrosecond);
        // Cases with threads of their own are timed by the wall clock.
        if (!p->m_bThreadTime)
            b->UseRealTime();
        if (config.m_bSmoke) {
            b->Iterations(1);
        } else {
            // One latency run already gathers many samples. Reporting aggregates only would hide
            // the single repetitions from the reporter.
            b->Repetitions(p->m_bLatency ? 1 : 5)->ReportAggregatesOnly(false);
            if (p->m_llFixedUnits > 0)
                b->Iterations(p->m_llFixedUnits);
        }
    }
    CCollectingReporter reporter(ops, threadTime);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    if (config.m_bSmoke)
        std::cout << "\nsmoke run: tiny counts, the ratios below judge nothing\n";
    bench::PrintGoals(reporter.Medians(), std::cout);
    // A missed goal does not change the exit code; a case that ended in an error does.
    return reporter.Failed() ? 1 : 0;
}
