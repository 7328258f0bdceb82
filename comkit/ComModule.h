// Process-wide state of one in-process COM server: its instance handle and
// the count of live objects and server locks that DllCanUnloadNow reports.
//
// Threads: Init and Term are called from DllMain (under the loader lock, so
// they make no COM or library calls); every other member may be called from
// any thread once Init has run. The count is atomic.
#pragma once

#include <windows.h>

#include <atomic>
#include <string>

namespace comkit {

class CComModule {
public:
    // Records the module whose resources and path the kit uses (the DLL's
    // instance handle; a test program passes its own). The handle is not
    // owned: it lives as long as the module itself.
    static void Init(HINSTANCE hInstance) noexcept;
    static void Term() noexcept;
    static HINSTANCE Instance() noexcept;

    // The module's full path as the system reports it, of any length.
    // Throws std::bad_alloc; empty when the system cannot tell.
    // Wide only: an ANSI path would name another folder wherever the code
    // page lacks a character of it (a full-width '#' becomes a real one).
    static std::wstring PathW();
    // PathW cut before its last '\'.
    static std::wstring FolderW();

    // One more or one fewer live object or server lock; returns the new
    // count.
    static long Lock() noexcept;
    static long Unlock() noexcept;
    static long LockCount() noexcept;
    // S_OK when nothing is alive and no lock is held, S_FALSE otherwise.
    static HRESULT CanUnloadNow() noexcept;

private:
    static HINSTANCE m_hInstance;     // written by Init before any other use
    static std::atomic<long> m_lLocks; // live objects plus server locks
};

} // namespace comkit
