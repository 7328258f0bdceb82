// Runs one case a given number of units and nothing else, for instruction
// counts under valgrind (tools/bench.sh icount): unlike times, counts do
// not move with the load of a shared machine. A run of 0 units gives the
// cost of starting, which the caller subtracts.
//   bench_count <case name> <units>
#include <cstdio>
#include <cstdlib>
#include <exception>

#include "BenchCases.h"

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: bench_count <case name> <units>\n");
        return 2;
    }
    const long units = std::strtol(argv[2], nullptr, 10);
    try {
        for (auto& c : bench::MakeCases(bench::CBenchConfig())) {
            if (c->m_sName != argv[1])
                continue;
            c->Setup();
            for (long i = 0; i < units; ++i)
                c->RunUnit();
            c->Teardown();
            return 0;
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: %s\n", argv[1], e.what());
        return 1;
    }
    std::fprintf(stderr, "no case %s\n", argv[1]);
    return 2;
}
