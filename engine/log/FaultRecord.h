// The record a hardware fault leaves when it ends the process inside a call
// into outside code: a module function, or a native function of a bridge.
// Internal to the engine.
//
// A call marks itself on its thread for its length (CFaultScope: one
// thread-local store before and one after). If the hardware faults while
// the mark is set (an access violation, a division by zero, ...) and the
// fault ends the process, one record goes to the exception log first, in
// its usual format: the fault's name and code, the call (module file and
// function, or native-function id and bridge) and the calling Flash id,
// the names escaped as the engine's logs escape outside text. The engine does not try
// to survive the fault; the host's own handler or exception filter, if it
// has one, runs afterwards. Faults a module handles itself, and C++
// exceptions, leave nothing.
//
// Threads: any thread; each marks only its own calls. The site and the
// strings it points to belong to the caller and must live for the call;
// the record is composed from them when the fault comes, without a lock or
// a heap block (on POSIX inside the signal handler).
#pragma once

#include <cstdint>
#include <string>

namespace tesvia {
namespace log {

struct CFaultSite {
    enum EKind { MODULE_FUNCTION, NATIVE_FUNCTION };
    EKind m_eKind;
    // Module function: the module's file name and the export's name.
    // Native function: the bridge's name and the native-function id.
    const std::string* m_pWhere;
    const std::string* m_pWhat;
    int32_t m_iFlashID;
};

// Marks the calling thread for the scope's length; nests (the outer mark
// comes back at its end).
class CFaultScope {
public:
    explicit CFaultScope(const CFaultSite& site);
    ~CFaultScope();
    CFaultScope(const CFaultScope&) = delete;
    CFaultScope& operator=(const CFaultScope&) = delete;

private:
    const CFaultSite* m_pOuter;
};

} // namespace log
} // namespace tesvia
