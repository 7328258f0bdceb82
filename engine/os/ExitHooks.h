// The table of exit hooks that both halves of the platform layer keep
// (Platform.h, AddExitHook). Internal to engine/os.
//
// Threads: Add from any thread; Run once, on the thread that ends the
// process. The table is plain atomics in static storage, so nothing of it
// is destroyed before or while it runs.
#pragma once

#include <atomic>
#include <cstddef>

#include "Platform.h"

namespace tesvia {
namespace os {
namespace exithooks {

// Two per layer that takes a lock for the process's end, with room to spare.
const size_t kRoom = 8;

struct CTable {
    std::atomic<ExitHook> m_aHooks[2][kRoom];
    std::atomic<bool> m_bRun;
};

inline CTable& Table()
{
    // Constant-initialised, never destroyed: zeroed static storage.
    static CTable table;
    return table;
}

// True when the hook is in the table after the call (false only when it
// is full, which a new lock of the engine must mend by raising kRoom).
inline bool Add(ExitHook hook, ExitRank rank)
{
    std::atomic<ExitHook>* hooks = Table().m_aHooks[rank == EXIT_OUTER ? 0 : 1];
    for (size_t i = 0; i < kRoom; ++i) {
        ExitHook expected = nullptr;
        if (hooks[i].compare_exchange_strong(expected, hook) || expected == hook)
            return true;
    }
    return false;
}

inline void Run(bool othersGone)
{
    if (Table().m_bRun.exchange(true))
        return;
    for (auto& hooks : Table().m_aHooks) {
        for (auto& hook : hooks) {
            if (ExitHook run = hook.load())
                run(othersGone);
        }
    }
}

} // namespace exithooks
} // namespace os
} // namespace tesvia
