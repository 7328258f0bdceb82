// The Windows benchmark program: the shared bodies under a small harness of
// our own (Google Benchmark is not part of the cross toolchain). Every
// repetition runs all cases once, in order, so a baseline and the case
// compared with it alternate on the same machine; each goal uses the median
// of the repetitions.
//   bench_plain [--smoke]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <map>

#include "BenchCases.h"
#include "BenchMemory.h"

namespace {

using Clock = std::chrono::steady_clock;

// One measurement runs units until this much time has passed (at least one).
const std::chrono::milliseconds kMinTime(300);
const int kRepetitions = 5;

// Whether the thread's processor time is fine enough to time a measurement
// by: Wine reports it in scheduler ticks (10 ms or more), which would
// quantise a 300 ms measurement by several per cent; the wall clock is used
// then.
bool ThreadTimeIsFine()
{
    const double start = bench::ThreadSeconds();
    double now = start;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(200);
    while (now == start && Clock::now() < deadline)
        now = bench::ThreadSeconds();
    return now > start && now - start < 1e-3;
}

struct CRepetition {
    double m_dSecondsPerOp, m_dP50, m_dP99, m_dMax;
};

CRepetition Measure(bench::CBenchCase& c, bool smoke, bool threadTime)
{
    c.Setup();
    int64_t units = 0;
    const Clock::time_point start = Clock::now();
    const double threadStart = bench::ThreadSeconds();
    Clock::time_point now = start;
    for (;;) {
        c.RunUnit();
        ++units;
        now = Clock::now();
        if (smoke || (c.m_llFixedUnits > 0 ? units >= c.m_llFixedUnits : now - start >= kMinTime))
            break;
    }
    const double seconds = c.m_bThreadTime && threadTime ? bench::ThreadSeconds() - threadStart
                                           : std::chrono::duration<double>(now - start).count();
    CRepetition rep;
    rep.m_dSecondsPerOp = seconds / double(units) / c.m_dOpsPerUnit;
    rep.m_dP50 = bench::Percentile(c.m_vSamples, 0.5);
    rep.m_dP99 = bench::Percentile(c.m_vSamples, 0.99);
    rep.m_dMax = bench::Percentile(c.m_vSamples, 1.0);
    c.Teardown();
    return rep;
}

} // namespace

int main(int argc, char** argv)
{
    bench::CBenchConfig config;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--smoke") == 0)
            config.m_bSmoke = true;
    }
    try {
        bench::RunMemory(config, std::cout);
        const bool threadTime = ThreadTimeIsFine();
        std::vector<std::unique_ptr<bench::CBenchCase>> cases = bench::MakeCases(config);
        std::map<std::string, std::vector<CRepetition>> runs;
        const int repetitions = config.m_bSmoke ? 1 : kRepetitions;
        for (int r = 0; r < repetitions; ++r) {
            for (auto& c : cases) {
                // Latency cases gather thousands of samples in one go.
                if (r > 0 && c->m_bLatency)
                    continue;
                runs[c->m_sName].push_back(Measure(*c, config.m_bSmoke, threadTime));
            }
        }
        std::vector<bench::CMeasurement> results;
        std::printf("\nsingle-threaded cases timed by %s\n",
                    threadTime ? "the thread's processor time" : "the wall clock");
        std::printf("%-28s %14s %14s %12s %12s %12s\n", "case", "us per op", "ops per s",
                    "p50 us", "p99 us", "max us");
        for (auto& c : cases) {
            std::vector<double> secs, p50, p99, max;
            for (const CRepetition& rep : runs[c->m_sName]) {
                secs.push_back(rep.m_dSecondsPerOp);
                p50.push_back(rep.m_dP50);
                p99.push_back(rep.m_dP99);
                max.push_back(rep.m_dMax);
            }
            bench::CMeasurement m;
            m.m_sName = c->m_sName;
            m.m_dSecondsPerOp = bench::Percentile(secs, 0.5);
            m.m_dP50 = bench::Percentile(p50, 0.5);
            m.m_dP99 = bench::Percentile(p99, 0.5);
            m.m_dMax = bench::Percentile(max, 0.5);
            results.push_back(m);
            std::printf("%-28s %14.3f %14.0f", m.m_sName.c_str(), m.m_dSecondsPerOp * 1e6,
                        m.m_dSecondsPerOp > 0 ? 1 / m.m_dSecondsPerOp : 0.0);
            if (c->m_bLatency)
                std::printf(" %12.1f %12.1f %12.1f\n", m.m_dP50 * 1e6, m.m_dP99 * 1e6,
                            m.m_dMax * 1e6);
            else
                std::printf(" %12s %12s %12s\n", "-", "-", "-");
        }
        std::fflush(stdout);
        if (config.m_bSmoke)
            std::cout << "\nsmoke run: tiny counts, the ratios below judge nothing\n";
        bench::PrintGoals(results, std::cout);
    } catch (const std::exception& e) {
        std::cout << "benchmark failed: " << e.what() << std::endl;
        return 1;
    }
    return 0;
}
