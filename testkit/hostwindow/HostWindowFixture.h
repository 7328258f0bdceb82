// A stand-in for the host program's window that owns the Flash controls.
//
// Windows: a real message-only window with its own thread and message loop;
// its HWND goes to CFlexCall::Init. Elsewhere: the same class implements the
// engine's IHostWindow with its own thread and message queue, so Send blocks
// until the window thread has handled the message (as SendMessage does) and
// Post returns at once.
//
// What the window does with the engine's two messages:
// - 1124: records the text and the Flash id, then deletes the std::string.
// - 1126: hands the call document and the CASResponse* to the movie hook,
//   then deletes the std::string. The hook runs on the window thread, one
//   message at a time; it may call CFlexCallQueue::AddResponse inline
//   (an answer delivered while the host handles the message) or keep the
//   response id and answer later from any thread. It must not wait for a
//   worker. Without a hook the request is only counted.
// - its own message (RunOnWindowThread): runs the test's code there, as a
//   host's window procedure runs its own.
// On the native build it also answers the engine's IsWindowThread.
//
// Threads: every public member may be called from any thread; the hook and
// the message handling run on the window thread. The fixture owns its thread
// and window; the engine must stop sending (CFlexCallQueue::Stop, then
// CFlexCall::Init with another window) before the fixture is destroyed.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "transport/TesviaTransport.h"

#if !defined(_WIN32)
#include "os/HostWindow.h"
#endif

class CHostWindowFixture
#if !defined(_WIN32)
    : public IHostWindow
#endif
{
public:
    struct CCallback {
        std::string m_sText;
        int32_t m_iFlashID;
    };
    // The movie stand-in for message 1126.
    typedef std::function<void(const std::string& document, CASResponse* response)> MovieHook;

    // Deadline of the waits below: generous, for slow sanitizer and Wine runs.
    static constexpr std::chrono::milliseconds kDeadline{60000};

    // Returns once the window exists and its thread handles messages.
    CHostWindowFixture();
    // Handles what is still queued, then ends the window and its thread.
    ~CHostWindowFixture();
    CHostWindowFixture(const CHostWindowFixture&) = delete;
    CHostWindowFixture& operator=(const CHostWindowFixture&) = delete;

    // What CFlexCall::Init takes: the HWND, or this object as IHostWindow*.
    void* Handle();

    void SetMovie(MovieHook hook);

    // Every message 1124 so far, in the order the window handled them.
    std::vector<CCallback> Callbacks() const;
    // Waits until at least `count` messages 1124 were handled; false when
    // the deadline passed first.
    bool WaitForCallbacks(size_t count, std::chrono::milliseconds deadline = kDeadline) const;
    size_t RequestCount() const;
    bool WaitForRequests(size_t count, std::chrono::milliseconds deadline = kDeadline) const;

    // Delivers a message the way the engine does, for tests that play the
    // requester: sent (blocks until handled) or posted.
    void SendToWindow(unsigned msg, uintptr_t wParam, intptr_t lParam);
    bool PostToWindow(unsigned msg, uintptr_t wParam, intptr_t lParam);

    // Runs `work` on the window thread as the handling of a sent message of
    // the fixture's own, as a host runs its code in a window procedure, and
    // returns when it is done. Must not be called from within `work`.
    void RunOnWindowThread(const std::function<void()>& work);

    std::thread::id WindowThread() const { return m_idWindowThread; }

#if !defined(_WIN32)
    intptr_t Send(unsigned msg, uintptr_t wParam, intptr_t lParam) override;
    bool Post(unsigned msg, uintptr_t wParam, intptr_t lParam) override;
    bool IsWindowThread() const override;
#endif

    // The message of RunOnWindowThread (WM_APP + 1): wParam points at the
    // std::function to run. No engine message uses it.
    static constexpr unsigned kRunMessage = 0x8000 + 1;

    // The window thread's handling of one message (called by the platform
    // part of the fixture).
    void HandleMessage(unsigned msg, uintptr_t wParam, intptr_t lParam);

private:
    mutable std::mutex m_mRecords;
    mutable std::condition_variable m_cvRecords;
    std::vector<CCallback> m_vCallbacks; // guarded by m_mRecords
    size_t m_uiRequests;                 // guarded by m_mRecords
    MovieHook m_fnMovie;                 // guarded by m_mRecords

    // The platform part: the HWND on Windows, the message queue elsewhere.
    struct CPlatform;
    CPlatform* m_pPlatform; // owned
    std::thread m_hThread;
    std::thread::id m_idWindowThread; // written before the constructor returns
};
