// The host window: the window that owns the Flash controls and receives the
// engine's two messages. A message-only window (it needs no display) with
// its own thread and message loop, so that the engine's workers can send to
// it while the main thread waits for them.
//
// 1124 (TESVIA_MSG_CALLBACK): wParam is a new std::string* with text for the
// control whose Flash id is lParam; the window delivers it and deletes it.
// 1126 (TESVIA_MSG_ASREQUEST): wParam is a new std::string* with a call
// document, lParam the engine's CASResponse*; the window runs the document in
// the control named by m_iFlashID, hands the answer to
// CFlexCallQueue::AddResponse with m_uiResponseID and deletes the string. The
// record stays the engine's and is read only while the message is handled.
//
// Its own message, the sample's "button": the handler calls into the movie
// on the window thread, as a host's button handlers do.
//
// Threads: Open, Close and PressButton from one controlling thread (main);
// everything else runs on the window thread, which never waits for a worker. The window
// owns nothing but its thread; the controls it routes to belong to the host.
#pragma once

#include <windows.h>

#include <string>
#include <thread>

#include "SampleControl.h"
#include "TesviaEngine.h"

class CHostWindow {
public:
    CHostWindow();
    ~CHostWindow();

    // Starts the window thread; returns once the window exists (true) or
    // could not be made (false, with the system's reason printed).
    bool Open();
    // Ends the window and its thread. Only after CFlexCallQueue::Stop, when
    // no worker can send to the window any more.
    void Close();
    HWND Handle() const { return m_hWnd; }
    // Presses the button of the control `flashID` (returns at once); the
    // handler reads the movie's title and sets m_oButtonDone with it.
    bool PressButton(int32_t flashID);
    CSampleEvent m_oButtonDone;

private:
    CHostWindow(const CHostWindow&) = delete;
    CHostWindow& operator=(const CHostWindow&) = delete;

    static LRESULT CALLBACK WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
    void Loop(HANDLE ready);
    void OnTextForMovie(std::string* text, int32_t flashID);
    void OnRequest(std::string* document, const CASResponse* record);
    void OnButton(int32_t flashID);

    // The button's message; no engine message uses it.
    static const UINT kButtonMessage = WM_APP + 1;

    std::thread m_oThread;
    HWND m_hWnd; // written by the window thread before Open returns
};
