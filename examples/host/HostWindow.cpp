#include "HostWindow.h"

#include <exception>
#include <memory>
#include <string>

#include "SampleControl.h"
#include "Transcript.h"
#include "TesviaEngine.h"

namespace {

const char kClassName[] = "TesviaSampleHostWindow";

// Closes a kernel handle when it goes out of scope.
class CHandle {
public:
    explicit CHandle(HANDLE handle) : m_h(handle) {}
    ~CHandle()
    {
        if (m_h)
            CloseHandle(m_h);
    }
    HANDLE Get() const { return m_h; }

private:
    CHandle(const CHandle&) = delete;
    CHandle& operator=(const CHandle&) = delete;
    HANDLE m_h;
};

CSampleControl* ControlFor(int32_t flashID)
{
    return flashID < 0 ? nullptr
                       : static_cast<CSampleControl*>(
                             CFlashIDManager::GetFlashPtr(static_cast<uint32_t>(flashID)));
}

} // namespace

CHostWindow::CHostWindow() : m_hWnd(nullptr) {}

CHostWindow::~CHostWindow()
{
    Close();
}

bool CHostWindow::Open()
{
    CHandle ready(CreateEventA(nullptr, TRUE, FALSE, nullptr));
    if (!ready.Get())
        return false;
    m_oThread = std::thread(&CHostWindow::Loop, this, ready.Get());
    // The thread signals once the window exists or has failed; it never
    // waits for us, so this wait is bounded by window creation.
    WaitForSingleObject(ready.Get(), INFINITE);
    if (!m_hWnd) {
        m_oThread.join();
        return false;
    }
    return true;
}

void CHostWindow::Close()
{
    if (!m_oThread.joinable())
        return;
    PostMessageA(m_hWnd, WM_CLOSE, 0, 0);
    m_oThread.join();
    m_hWnd = nullptr;
}

void CHostWindow::Loop(HANDLE ready)
{
    WNDCLASSA wc = {};
    wc.lpfnWndProc = &CHostWindow::WindowProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = kClassName;
    RegisterClassA(&wc); // a second registration fails harmlessly
    HWND hwnd = CreateWindowExA(0, kClassName, "Tesvia sample host", 0, 0, 0, 0, 0, HWND_MESSAGE,
                                nullptr, wc.hInstance, this);
    if (!hwnd) {
        const DWORD error = GetLastError();
        CTranscript::Line("host", "CreateWindowEx failed, error " + std::to_string(error));
        SetEvent(ready);
        return;
    }
    m_hWnd = hwnd;
    SetEvent(ready);

    MSG msg;
    while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

LRESULT CALLBACK CHostWindow::WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_NCCREATE) {
        const CREATESTRUCTA* create = reinterpret_cast<const CREATESTRUCTA*>(lParam);
        SetWindowLongPtrA(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    CHostWindow* self = reinterpret_cast<CHostWindow*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
    switch (msg) {
    case TESVIA_MSG_CALLBACK:
        self->OnTextForMovie(reinterpret_cast<std::string*>(wParam), static_cast<int32_t>(lParam));
        return 0;
    case TESVIA_MSG_ASREQUEST:
        self->OnRequest(reinterpret_cast<std::string*>(wParam),
                        reinterpret_cast<const CASResponse*>(lParam));
        return 0;
    case kButtonMessage:
        self->OnButton(static_cast<int32_t>(lParam));
        return 0;
    case WM_CLOSE:
        DestroyWindow(hwnd);
        return 0;
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    default:
        return DefWindowProcA(hwnd, msg, wParam, lParam);
    }
}

bool CHostWindow::PressButton(int32_t flashID)
{
    return PostMessageA(m_hWnd, kButtonMessage, 0, static_cast<LPARAM>(flashID)) != FALSE;
}

void CHostWindow::OnButton(int32_t flashID)
{
    // A call into the movie on the window's own thread, as a button handler
    // makes it: the engine's request reaches OnRequest at once, inside this
    // call, which answers it there.
    std::string outcome;
    try {
        CFlexBridge* bridge = static_cast<CFlexBridge*>(CBridgeManager::GetBridgePtrFlashID(flashID));
        if (!bridge) {
            outcome = "no bridge for Flash id " + std::to_string(flashID);
        } else {
            CASObject root;
            bridge->Root(root);
            outcome = CTranscript::Describe(root.Call("gettitle"));
        }
    } catch (const std::exception& e) {
        outcome = std::string("exception: ") + e.what();
    }
    m_oButtonDone.Set(outcome);
}

void CHostWindow::OnTextForMovie(std::string* text, int32_t flashID)
{
    // Ours from here on: the engine allocated it with the same shared runtime.
    std::unique_ptr<std::string> owned(text);
    CTranscript::Line("engine->movie", "[1124 to Flash id " + std::to_string(flashID) + "] " +
                                           CTranscript::DescribeDocument(*owned));
    if (CSampleControl* control = ControlFor(flashID))
        control->Deliver(*owned);
}

// @region on-request
void CHostWindow::OnRequest(std::string* document, const CASResponse* record)
{
    std::unique_ptr<std::string> owned(document); // ours now
    // The record tells a sent request from a posted one: a posted request's
    // record says "received" from the start, as nobody waits for its answer.
    // Read it before anything answers the request.
    const bool sent = !record->m_bReceived;
    CTranscript::Line("engine->movie", std::string("[1126 ") + (sent ? "sent" : "posted") +
                                           ", response " + std::to_string(record->m_uiResponseID) +
                                           "] " + CTranscript::DescribeDocument(*owned));
    std::string answer;
    if (CSampleControl* control = ControlFor(record->m_iFlashID)) {
        answer = control->Run(*owned); // the movie's answer document
    } else {
        // Still answered: the caller would otherwise wait until the queue
        // stops. The error form makes the caller's call throw.
        CFlexCall::BuildXML("error",
                            ASArray{CASObject("__FLASHERROR__||No Flash control with id " +
                                              std::to_string(record->m_iFlashID))},
                            answer);
    }
    if (!sent)
        return;
    CTranscript::Line("movie->engine", "[answer " + std::to_string(record->m_uiResponseID) + "] " +
                                           CTranscript::DescribeDocument(answer));
    // Answered before the handling returns: a request made on this window's
    // own thread (a button handler's call into the movie) waits for its
    // answer as soon as the handling returns, and no other thread would
    // hand it over. Requests from other threads could be answered later,
    // from any thread.
    CFlexCallQueue::AddResponse(record->m_uiResponseID, answer);
}
// @endregion
