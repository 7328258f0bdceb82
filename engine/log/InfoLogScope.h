// One call's view of the information-log switch. Internal to the engine.
#pragma once

namespace tesvia {
namespace log {

// While one of these lives on a thread, the information-log switch is asked
// at most once on it while the log is off: the records of one call (an
// incoming call, a call into ActionScript) follow the switch as their first
// record found it, so a call costs at most one look at the folder's hint
// however many records it writes. A call that finds the log on writes every
// record. Nests; this thread only.
class CInfoLogScope {
public:
    CInfoLogScope();
    ~CInfoLogScope();
    CInfoLogScope(const CInfoLogScope&) = delete;
    CInfoLogScope& operator=(const CInfoLogScope&) = delete;
};

} // namespace log
} // namespace tesvia
