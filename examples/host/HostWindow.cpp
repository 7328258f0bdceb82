#include "HostWindow.h"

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

void CHostWindow::OnTextForMovie(std::string* text, int32_t flashID)
{
    // Ours from here on: the engine allocated it with the same shared runtime.
    std::unique_ptr<std::string> owned(text);
    CTranscript::Line("engine->movie", "[1124 to Flash id " + std::to_string(flashID) + "] " +
                                           CTranscript::DescribeDocument(*owned));
    if (CSampleControl* control = ControlFor(flashID))
        control->Deliver(*owned);
}

void CHostWindow::OnRequest(std::string* document, const CASResponse* record)
{
    std::unique_ptr<std::string> owned(document);
    // A sent request has a worker waiting for the answer; a posted one has
    // nobody waiting, and the engine ignores an answer to it.
    const bool sent = InSendMessage() != FALSE;
    CTranscript::Line("engine->movie", std::string("[1126 ") + (sent ? "sent" : "posted") +
                                           ", response " + std::to_string(record->m_uiResponseID) +
                                           "] " + CTranscript::DescribeDocument(*owned));
    CSampleControl* control = ControlFor(record->m_iFlashID);
    std::string answer;
    if (control) {
        answer = control->Run(*owned);
    } else {
        // Still answered: the waiting worker would otherwise hold on until
        // the queue stops. The error form makes the caller's call throw.
        CFlexCall::BuildXML("error",
                            ASArray{CASObject("__FLASHERROR__||No Flash control with id " +
                                              std::to_string(record->m_iFlashID))},
                            answer);
    }
    if (!sent)
        return;
    CTranscript::Line("movie->engine", "[answer " + std::to_string(record->m_uiResponseID) + "] " +
                                           CTranscript::DescribeDocument(answer));
    // Handed over before the handling returns; later, from any thread, would
    // do as well: the waiting worker finds the answer either way.
    CFlexCallQueue::AddResponse(record->m_uiResponseID, answer);
}
