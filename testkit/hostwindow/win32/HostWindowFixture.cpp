// The Windows window: message-only (no display needed), created and pumped
// by the fixture's own thread.
#include "../HostWindowFixture.h"

#include <windows.h>

#include <future>

struct CHostWindowFixture::CPlatform {
    HWND m_hWnd = nullptr;
};

namespace {

const char kClassName[] = "TesviaTestHostWindow";

LRESULT CALLBACK WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    // WM_NCCREATE carries the fixture pointer that was the last argument of CreateWindowExA. Kept
    // in the window's user data, it lets this plain function find its object for later messages.
    if (msg == WM_NCCREATE) {
        const CREATESTRUCTA* create = reinterpret_cast<const CREATESTRUCTA*>(lParam);
        SetWindowLongPtrA(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    CHostWindowFixture* self =
        reinterpret_cast<CHostWindowFixture*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
    switch (msg) {
    case TESVIA_MSG_CALLBACK:
    case TESVIA_MSG_ASREQUEST:
    case CHostWindowFixture::kRunMessage:
        // Null until WM_NCCREATE has stored the pointer.
        if (self)
            self->HandleMessage(msg, static_cast<uintptr_t>(wParam), static_cast<intptr_t>(lParam));
        return 0;
    case WM_CLOSE:
        // Shutdown runs as a chain: DestroyWindow sends WM_DESTROY, which posts the quit message,
        // which ends the loop in the constructor's thread.
        DestroyWindow(hwnd);
        return 0;
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    default:
        return DefWindowProcA(hwnd, msg, wParam, lParam);
    }
}

void RegisterWindowClass()
{
    // Fixtures in one process share the class, and a class name can be registered only once;
    // concurrent constructors wait here until it is done.
    static std::once_flag once;
    std::call_once(once, [] {
        WNDCLASSA windowClass = {};
        windowClass.lpfnWndProc = WindowProc;
        windowClass.hInstance = GetModuleHandleA(nullptr);
        windowClass.lpszClassName = kClassName;
        RegisterClassA(&windowClass);
    });
}

} // namespace

CHostWindowFixture::CHostWindowFixture() : m_uiRequests(0), m_pPlatform(new CPlatform)
{
    RegisterWindowClass();
    std::promise<HWND> created;
    std::future<HWND> window = created.get_future();
    // The window is created on the thread that pumps it, since Windows delivers messages to the
    // creating thread.
    m_hThread = std::thread([this, &created] {
        HWND hwnd = CreateWindowExA(0, kClassName, "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                    GetModuleHandleA(nullptr), this);
        created.set_value(hwnd);
        if (!hwnd)
            return;
        MSG message;
        // GetMessageA gives 0 for the quit message and -1 for an error; both end the loop.
        while (GetMessageA(&message, nullptr, 0, 0) > 0)
            DispatchMessageA(&message);
    });
    m_idWindowThread = m_hThread.get_id();
    // Blocks until the thread reports its window, or null when creation failed.
    m_pPlatform->m_hWnd = window.get();
}

CHostWindowFixture::~CHostWindowFixture()
{
    // Posted after everything already queued, so those are handled first.
    if (m_pPlatform->m_hWnd)
        PostMessageA(m_pPlatform->m_hWnd, WM_CLOSE, 0, 0);
    m_hThread.join();
    delete m_pPlatform;
}

void* CHostWindowFixture::Handle() { return m_pPlatform->m_hWnd; }

void CHostWindowFixture::SendToWindow(unsigned msg, uintptr_t wParam, intptr_t lParam)
{
    // Called on the window's own thread, SendMessageA runs WindowProc directly instead of
    // queueing.
    SendMessageA(m_pPlatform->m_hWnd, msg, static_cast<WPARAM>(wParam), static_cast<LPARAM>(lParam));
}

bool CHostWindowFixture::PostToWindow(unsigned msg, uintptr_t wParam, intptr_t lParam)
{
    return PostMessageA(m_pPlatform->m_hWnd, msg, static_cast<WPARAM>(wParam),
                        static_cast<LPARAM>(lParam)) != FALSE;
}
