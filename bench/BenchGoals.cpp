// The goal table the benchmark programs print: each ratio of a case to its
// baseline beside its goal from bench/goals.tsv (compiled in).
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <stdexcept>

#include "BenchGoals.h"
#include "BenchSupport.h"

namespace bench {

namespace {

// One row of the table that holds on this platform; an empty id informs
// only.
struct CGoal {
    std::string m_sId;
    bool m_bAtMost = false;
    double m_dLimit = 0;

    std::string Text() const
    {
        if (m_sId.empty())
            return "(info)";
        std::ostringstream text;
        text << (m_bAtMost ? "<= " : ">= ") << m_dLimit;
        return text.str();
    }
    bool Met(double ratio) const
    {
        return m_sId.empty() || (m_bAtMost ? ratio <= m_dLimit : ratio >= m_dLimit);
    }
};

std::vector<CGoal> ReadGoals()
{
    std::vector<CGoal> goals;
    std::istringstream table(kGoalsTable);
    std::string line;
    while (std::getline(table, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        std::vector<std::string> fields;
        std::istringstream cells(line);
        for (std::string cell; std::getline(cells, cell, '\t');)
            fields.push_back(cell);
        if (fields.size() < 4 || (fields[2] != "<=" && fields[2] != ">="))
            throw std::runtime_error("bench/goals.tsv: unreadable line: " + line);
        if (fields[1] != "all" && fields[1] != kGoalsPlatform)
            continue;
        CGoal goal;
        goal.m_sId = fields[0];
        goal.m_bAtMost = fields[2] == "<=";
        goal.m_dLimit = std::strtod(fields[3].c_str(), nullptr);
        goals.push_back(goal);
    }
    return goals;
}

// The goal of that id on this platform; a goal the table lacks is a fault
// of the program, not a goal met.
CGoal Goal(const std::string& id)
{
    static const std::vector<CGoal> goals = ReadGoals();
    for (const CGoal& goal : goals) {
        if (goal.m_sId == id)
            return goal;
    }
    throw std::runtime_error("bench/goals.tsv has no goal " + id + " for " + kGoalsPlatform);
}

const CMeasurement* Find(const std::vector<CMeasurement>& results, const std::string& name)
{
    for (const CMeasurement& m : results) {
        if (m.m_sName == name)
            return &m;
    }
    return nullptr;
}

void Row(std::ostream& out, const std::string& what, double ratio, const CGoal& goal)
{
    char line[256];
    std::snprintf(line, sizeof line, "| %-44s | %9.2f | %-10s | %-3s |\n", what.c_str(), ratio,
                  goal.Text().c_str(), goal.Met(ratio) ? "yes" : "NO");
    out << line;
}

} // namespace

void PrintGoals(const std::vector<CMeasurement>& results, std::ostream& out)
{
    out << "\n| Goal                                         |     ratio | goal       | met |\n"
           "|----------------------------------------------|-----------|------------|-----|\n";
    // Times of the codec only inform: instruction counts judge it
    // (tools/bench.sh icount), as load moves times by far more than the goal.
    for (const CPayload& payload : Payloads()) {
        const CMeasurement* subject = Find(results, std::string("codec/") + payload.m_pName);
        const CMeasurement* base = Find(results, std::string("codec-baseline/") + payload.m_pName);
        if (subject && base && base->m_dSecondsPerOp > 0) {
            const double ratio = subject->m_dSecondsPerOp / base->m_dSecondsPerOp;
            Row(out, std::string("codec ") + payload.m_pName + " / bare TinyXML (time)", ratio, Goal("codec"));
        }
    }
    for (const auto& pair : kGrowth) {
        const CMeasurement* small = Find(results, std::string("codec/") + pair[0]);
        const CMeasurement* large = Find(results, std::string("codec/") + pair[1]);
        if (small && large && small->m_dSecondsPerOp > 0) {
            const double ratio = large->m_dSecondsPerOp / small->m_dSecondsPerOp;
            Row(out, std::string("codec ") + pair[1] + " / " + pair[0] + " (time)", ratio, Goal("codec-growth"));
        }
    }
    for (int workers : kWorkerCounts) {
        const std::string n = std::to_string(workers);
        const CMeasurement* subject = Find(results, "incoming/" + n);
        const CMeasurement* bare = Find(results, "incoming-baseline-window/" + n);
        // Throughput ratios: calls per second of the engine over the baseline's.
        if (subject && bare && subject->m_dSecondsPerOp > 0) {
            const double ratio = bare->m_dSecondsPerOp / subject->m_dSecondsPerOp;
            Row(out, "incoming, " + n + " workers / bare queue + window", ratio, Goal("incoming"));
        }
        const CMeasurement* alone = Find(results, "incoming-nowindow/" + n);
        const CMeasurement* queue = Find(results, "incoming-baseline/" + n);
        if (alone && queue && alone->m_dSecondsPerOp > 0) {
            const double ratio = queue->m_dSecondsPerOp / alone->m_dSecondsPerOp;
            Row(out, "  without window, " + n + " workers / bare queue", ratio,
                workers == 1 ? Goal("incoming-alone") : CGoal());
        }
    }
    // The trace: what the checks of an incoming call's three crossings (call
    // in, module call, text out) cost while it is off, against the whole
    // call; and what the trace costs when it is on.
    const CMeasurement* checked = Find(results, "crossing/trace-off");
    const CMeasurement* unchecked = Find(results, "crossing/no-check");
    const CMeasurement* plain = Find(results, "incoming-nowindow/1");
    if (checked && unchecked && plain && plain->m_dSecondsPerOp > 0) {
        const double perCheck = std::max(0.0, checked->m_dSecondsPerOp - unchecked->m_dSecondsPerOp);
        const double share = 100 * 3 * perCheck / plain->m_dSecondsPerOp;
        Row(out, "trace off: 3 checks in % of an incoming call", share, Goal("trace-off"));
        Row(out, "  one check (ns)", perCheck * 1e9, CGoal());
    }
    const CMeasurement* traced = Find(results, "incoming-traced/1");
    if (traced && plain && traced->m_dSecondsPerOp > 0) {
        const double ratio = plain->m_dSecondsPerOp / traced->m_dSecondsPerOp;
        Row(out, "  incoming calls/s with the trace on / off", ratio, CGoal());
    }
    // The C interface against the class interface, the same work in one run.
    const CMeasurement* cIncoming = Find(results, "c-incoming/1");
    if (cIncoming && plain && cIncoming->m_dSecondsPerOp > 0) {
        const double ratio = plain->m_dSecondsPerOp / cIncoming->m_dSecondsPerOp;
        Row(out, "incoming through C / through C++ (calls/s)", ratio, Goal("c-incoming"));
    }
    const CMeasurement* cSent = Find(results, "c-sent/1");
    const CMeasurement* cppSent = Find(results, "cpp-sent/1");
    if (cSent && cppSent && cppSent->m_dSecondsPerOp > 0) {
        const double ratio = cSent->m_dSecondsPerOp / cppSent->m_dSecondsPerOp;
        Row(out, "sent call through C / through C++ (time)", ratio, Goal("c-sent"));
    }
    const CMeasurement* ping = Find(results, "pingpong");
    for (int callers : kCallerCounts) {
        const std::string n = std::to_string(callers);
        const CMeasurement* subject = Find(results, "outgoing/" + n);
        const CMeasurement* noop = Find(results, "noop-message/" + n);
        if (subject && noop && noop->m_dP99 > 0) {
            const double p99 = subject->m_dP99 / noop->m_dP99;
            Row(out, "outgoing " + n + " callers p99 / no-op message p99", p99,
                callers == 8 ? Goal("outgoing") : CGoal());
        }
        if (subject && ping && ping->m_dP99 > 0) {
            const double p99 = subject->m_dP99 / ping->m_dP99;
            Row(out, "  outgoing " + n + " callers p99 / ping-pong p99", p99, CGoal());
        }
    }
}

} // namespace bench
