/* The C host's window on Windows: a message-only window with a thread and a
 * message loop of its own. Its HWND goes to TesviaInit. */
#include "CHostWindow.h"

#include <stdlib.h>
#include <windows.h>

struct CHostWindow {
    HWND hwnd;
    HANDLE thread;
    HANDLE ready;
    CHostMessageHandler handler;
    void* user;
};

static CRITICAL_SECTION g_hostLock;
static LONG g_hostLockState = 0; /* 0 new, 1 being made, 2 ready */

void HostLock(void)
{
    if (InterlockedCompareExchange(&g_hostLockState, 1, 0) == 0) {
        InitializeCriticalSection(&g_hostLock);
        InterlockedExchange(&g_hostLockState, 2);
    }
    while (InterlockedCompareExchange(&g_hostLockState, 2, 2) != 2)
        SwitchToThread();
    EnterCriticalSection(&g_hostLock);
}

void HostUnlock(void) { LeaveCriticalSection(&g_hostLock); }

static const char kClassName[] = "TesviaCHostWindow";
/* Ends the loop; sent by HostWindowClose. */
#define HOST_CLOSE (WM_APP + 2)

static LRESULT CALLBACK WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    CHostWindow* window = (CHostWindow*)GetWindowLongPtrA(hwnd, GWLP_USERDATA);
    if (window && (msg == 0x0400 + 100 || msg == 0x0400 + 102)) {
        window->handler(window->user, msg, (uintptr_t)wParam, (intptr_t)lParam);
        return 0;
    }
    if (msg == HOST_CLOSE) {
        DestroyWindow(hwnd);
        return 0;
    }
    if (msg == WM_DESTROY) {
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

static DWORD WINAPI Loop(LPVOID parameter)
{
    CHostWindow* window = (CHostWindow*)parameter;
    WNDCLASSA windowClass;
    MSG message;
    ZeroMemory(&windowClass, sizeof windowClass);
    windowClass.lpfnWndProc = WindowProc;
    windowClass.hInstance = GetModuleHandleA(NULL);
    windowClass.lpszClassName = kClassName;
    RegisterClassA(&windowClass);
    window->hwnd = CreateWindowExA(0, kClassName, "", 0, 0, 0, 0, 0, HWND_MESSAGE, NULL,
                                   windowClass.hInstance, NULL);
    if (window->hwnd)
        SetWindowLongPtrA(window->hwnd, GWLP_USERDATA, (LONG_PTR)window);
    SetEvent(window->ready);
    if (!window->hwnd)
        return 1;
    while (GetMessageA(&message, NULL, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
    return 0;
}

CHostWindow* HostWindowOpen(CHostMessageHandler handler, void* user)
{
    CHostWindow* window = (CHostWindow*)calloc(1, sizeof *window);
    if (!window)
        return NULL;
    window->handler = handler;
    window->user = user;
    window->ready = CreateEventA(NULL, TRUE, FALSE, NULL);
    window->thread = CreateThread(NULL, 0, Loop, window, 0, NULL);
    if (!window->ready || !window->thread) {
        free(window);
        return NULL;
    }
    WaitForSingleObject(window->ready, INFINITE);
    if (!window->hwnd) {
        WaitForSingleObject(window->thread, INFINITE);
        free(window);
        return NULL;
    }
    return window;
}

void* HostWindowHandle(CHostWindow* window) { return window->hwnd; }

void HostWindowClose(CHostWindow* window)
{
    SendMessageA(window->hwnd, HOST_CLOSE, 0, 0);
    WaitForSingleObject(window->thread, INFINITE);
    CloseHandle(window->thread);
    CloseHandle(window->ready);
    free(window);
}

struct CHostEvent {
    HANDLE handle;
};

CHostEvent* HostEventNew(void)
{
    CHostEvent* event = (CHostEvent*)malloc(sizeof *event);
    if (!event)
        return NULL;
    event->handle = CreateEventA(NULL, TRUE, FALSE, NULL);
    return event;
}

void HostEventSet(CHostEvent* event) { SetEvent(event->handle); }

int HostEventWait(CHostEvent* event, unsigned milliseconds)
{
    return WaitForSingleObject(event->handle, milliseconds) == WAIT_OBJECT_0;
}

void HostEventFree(CHostEvent* event)
{
    CloseHandle(event->handle);
    free(event);
}
