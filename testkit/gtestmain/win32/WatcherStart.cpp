#include "../WatcherStart.h"

#include <gtest/gtest.h>
#include <windows.h>

namespace {

// Set by a thread's attach while StartGoogleTestWatcher waits for one.
HANDLE g_hAttached = nullptr;

// The program's TLS callback: runs in every new thread during its set-up,
// under the loader lock, just before the thread runs its own code.
void NTAPI OnThreadEvent(PVOID, DWORD reason, PVOID)
{
    if (reason == DLL_THREAD_ATTACH && g_hAttached)
        SetEvent(g_hAttached);
}

} // namespace

// The C runtime's TLS directory lists the callbacks between .CRT$XLA and
// .CRT$XLZ.
extern "C" __attribute__((section(".CRT$XLF"), used)) const PIMAGE_TLS_CALLBACK
    tesvia_gtest_thread_event = OnThreadEvent;

void testkit::StartGoogleTestWatcher()
{
    g_hAttached = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (!g_hAttached)
        return;
    {
        // The first use of GoogleTest's per-thread state on this thread
        // starts its watcher.
        SCOPED_TRACE("starting GoogleTest's watcher thread");
    }
    if (WaitForSingleObject(g_hAttached, 60000) == WAIT_OBJECT_0) {
        // The attach signalled from inside the loader lock: once this thread
        // holds that lock too, the new thread's set-up is over.
        HMODULE kernel = nullptr;
        if (GetModuleHandleExW(0, L"kernel32.dll", &kernel))
            FreeLibrary(kernel);
    } else {
        std::fprintf(stderr, "GoogleTest's watcher thread did not start within 60 s\n");
    }
    HANDLE attached = g_hAttached;
    g_hAttached = nullptr;
    CloseHandle(attached);
}
