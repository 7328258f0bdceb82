// The host's one "Flash control". In a real host this is a Flash Player
// ActiveX control on the host window; here the movie stand-in of the test
// kit plays the ActionScript side, with a small scripted movie: a ringtone
// library (the root object) holding tracks.
//
// What the control does for the host:
// - Run: the window's handling of message 1126 runs a call document in the
//   movie and gets its answer document back;
// - Deliver: the window's handling of message 1124 gives the movie a text
//   (here always a call document, which the movie runs);
// - CallHost: the movie calls a host function, as a control's ExternalInterface
//   call event does; the host hands it to CFlexCallQueue::AddCall.
//
// Threads: Run and Deliver run on the window thread; CallHost on whatever
// thread the movie runs (the window thread here). The events may be set and
// waited on from any thread. The host owns the control; the control owns its
// movie. It is registered with CFlashIDManager, whose position is its Flash id.
#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>

#include "TesviaEngine.h"
#include "TestMovie.h"

// Set once, with a text; waited for with a deadline.
class CSampleEvent {
public:
    void Set(const std::string& text);
    // False when the deadline passed first.
    bool Wait(std::chrono::milliseconds deadline, std::string& text);

private:
    std::mutex m_mtx; // guards the two fields below
    std::condition_variable m_cv;
    bool m_bSet = false;
    std::string m_sText;
};

class CSampleControl {
public:
    static const char* const kBridgeName;

    // Registers the control with CFlashIDManager and builds the movie.
    CSampleControl();
    int32_t FlashID() const { return m_iFlashID; }

    // The movie's bridge reports itself ready.
    void StartMovie();
    // Window thread, message 1126: the movie's answer document.
    std::string Run(const std::string& document);
    // Window thread, message 1124.
    void Deliver(const std::string& text);

    // Set by the movie when the module's answer reached it, and when the
    // posted status call ran; set by the native function when it ran.
    CSampleEvent m_oRingtonesArrived;
    CSampleEvent m_oStatusShown;
    CSampleEvent m_oNativeCalled;

private:
    void Script();
    void CallHost(const std::string& function, const ASArray& args);

    int32_t m_iFlashID;
    std::unique_ptr<CTestMovie> m_pMovie;
    uint32_t m_uiRoot;
};
