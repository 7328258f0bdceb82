// The host window as the native (non-Windows) build sees it: CFlexCall::m_pDlg
// points at an object of this interface instead of holding an HWND. Header
// only, so a test fixture can implement it without linking anything.
//
// Threads: Send, Post and IsWindowThread are called from any engine thread
// (workers, the host's threads, the window's own thread). Ownership: the engine never owns
// or destroys the window; the implementer keeps it alive while m_pDlg
// points at it.
#pragma once

#include <cstdint>

class IHostWindow {
public:
    // Delivers the message and returns only when the window's thread has
    // handled it, as SendMessage does; called on the window's own thread it
    // handles the message at once. The result is the handler's.
    virtual intptr_t Send(unsigned msg, uintptr_t wParam, intptr_t lParam) = 0;
    // Queues the message for the window's thread and returns at once; false
    // when it could not be queued (then the parameters stay the caller's).
    virtual bool Post(unsigned msg, uintptr_t wParam, intptr_t lParam) = 0;
    // True when the calling thread is the window's own thread, the one that
    // handles its messages (what the window's owning thread is on Windows).
    virtual bool IsWindowThread() const = 0;

protected:
    ~IHostWindow() = default;
};
