// Functions that keep their worker in one state until the queue stops, for
// hosts that end their process without Stop (exithost/). Each counts its
// entry first, so the host knows when every worker is where it wants it.
#include "ModuleExport.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace {
std::atomic<int> g_iEntered(0);

void Nap() { std::this_thread::sleep_for(std::chrono::milliseconds(1)); }
} // namespace

// How many calls of this module have begun, as decimal text: the host asks
// through the engine, which calls the same loaded module as its workers.
TESVIA_MODULE_FUNCTION Entered(ASArray&, std::string& result)
{
    result = std::to_string(g_iEntered.load());
}

// Returns at once: its worker is idle again afterwards.
TESVIA_MODULE_FUNCTION Idle(ASArray&, std::string&)
{
    ++g_iEntered;
}

// Runs its handler until the queue stops.
TESVIA_MODULE_FUNCTION Hold(ASArray&, std::string&)
{
    ++g_iEntered;
    while (!CFlexCallQueue::m_bShutdown)
        Nap();
}

// Writes the engine log stream, line after line, until the queue stops.
TESVIA_MODULE_FUNCTION Log(ASArray&, std::string&)
{
    ++g_iEntered;
    for (unsigned n = 0; !CFlexCallQueue::m_bShutdown; ++n) {
        CLogger::WriteLine("ExitModule.Log line " + std::to_string(n));
        if (n % 64 == 0)
            Nap();
    }
}

// Waits for an answer that never comes: WaitForResponse returns when the
// queue stops.
TESVIA_MODULE_FUNCTION Await(ASArray& args, std::string&)
{
    CASResponse response;
    CFlexCallQueue::RegisterForResponse(response);
    ++g_iEntered;
    CFlexCallQueue::WaitForResponse(response);
}
