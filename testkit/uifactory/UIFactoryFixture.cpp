// The window host as the launchers' tests play it. Each export appends one
// record of every argument it received to TesviaUIFactory.calls.txt beside
// this library, then opens a real top-level window with the given title,
// rectangle and icon and runs it until someone closes it. While the window
// lives, its size changes and activations go to TesviaUIFactory.events.txt.
// When the environment names an event in TESVIA_UIFACTORY_SHOWN, it is set
// once the window is on screen.
//
// Threads: the exports run the window on the calling thread.
#include "FixtureFiles.h"
#include "FixtureRecord.h"
#include "TesviaOutsideLibs.h"

#include <cstdio>

namespace {

// Filled in by DllMain at process attach. The record files are placed beside this module, and the
// window class is registered under it.
HMODULE g_hModule = nullptr;
const char* const kWindowClass = "TesviaFixtureWindow";

// The handle goes through unsigned long, 32 bits on Windows, which is enough because window
// handles carry no more significant bits. A null parent is recorded as "0".
std::string Hex(const void* p)
{
    char text[32];
    std::snprintf(text, sizeof text, "%lx",
                  static_cast<unsigned long>(reinterpret_cast<UINT_PTR>(p)));
    return text;
}

// Writes edges, not sizes: {10, 20, 330, 260} becomes "10,20,330,260", which RunWindow turns into
// a window 320 wide and 240 high.
std::string RectText(const RECT& r)
{
    char text[64];
    std::snprintf(text, sizeof text, "%ld,%ld,%ld,%ld", r.left, r.top, r.right, r.bottom);
    return text;
}

// "none", "invalid", or the size of the icon's image ("32x32").
std::string IconText(HICON icon)
{
    if (icon == nullptr)
        return "none";
    ICONINFO info;
    // GetIconInfo hands over copies of the bitmaps that the caller must delete, hence the two
    // DeleteObject calls below.
    if (!GetIconInfo(icon, &info))
        return "invalid";
    BITMAP bitmap = {};
    // A black-and-white icon has no colour bitmap, so its mask is measured instead.
    GetObjectA(info.hbmColor ? info.hbmColor : info.hbmMask, sizeof bitmap, &bitmap);
    if (info.hbmColor)
        DeleteObject(info.hbmColor);
    if (info.hbmMask)
        DeleteObject(info.hbmMask);
    char text[32];
    // A mask without a colour bitmap holds two images stacked, so a 32x64 mask is reported as
    // "32x32". The colour handle is already deleted here and serves only as a null test.
    std::snprintf(text, sizeof text, "%ldx%ld", bitmap.bmWidth,
                  info.hbmColor ? bitmap.bmHeight : bitmap.bmHeight / 2);
    return text;
}

// The file is opened and closed again for each line, so a test can read the events while the
// window is still up.
void Event(const std::string& text)
{
    fixturerecord::AppendBesideModule(g_hModule, "TesviaUIFactory.events.txt", text + "\n");
}

LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_SIZE:
        // wParam is the kind of resize: 0 restored, 1 minimized, 2 maximized. Maximizing therefore
        // gives "size 2".
        Event("size " + std::to_string(wParam));
        break;
    case WM_ACTIVATE:
        // Only the low word is the activation state, 0 meaning deactivated; the high word tells
        // whether the window is minimized and is dropped.
        Event("activate " + std::to_string(LOWORD(wParam)));
        break;
    case WM_DESTROY:
        // Puts WM_QUIT in the thread's queue, which ends the loop in RunWindow. Without it the
        // export would not return after the window is gone.
        PostQuitMessage(0);
        break;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

// Returns 0 once the window has been closed and -1 when it could not be created. The icon stays
// the caller's; it is not destroyed here.
int RunWindow(HWND parent, const std::string& title, const RECT& rect, HICON icon)
{
    WNDCLASSA windowClass = {};
    windowClass.lpfnWndProc = WindowProc;
    windowClass.hInstance = g_hModule;
    windowClass.hCursor = LoadCursor(nullptr, IDC_ARROW);
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    windowClass.lpszClassName = kWindowClass;
    // A second call in the same process fails here because the class exists already. The result is
    // ignored, as the earlier registration serves just as well.
    RegisterClassA(&windowClass);
    // With this style the parent becomes the window's owner, not a containing window, so rect is
    // in screen coordinates.
    HWND window = CreateWindowExA(0, kWindowClass, title.c_str(), WS_OVERLAPPEDWINDOW, rect.left,
                                  rect.top, rect.right - rect.left, rect.bottom - rect.top, parent,
                                  nullptr, g_hModule, nullptr);
    if (window == nullptr)
        return -1;
    SendMessageA(window, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));
    ShowWindow(window, SW_SHOW);
    UpdateWindow(window);

    // Signalled only after ShowWindow and UpdateWindow, so a test that wakes up can find the
    // window. The event must already exist, since OpenEventA does not create one.
    const std::string shown = fixturerecord::EnvironmentText("TESVIA_UIFACTORY_SHOWN");
    if (!shown.empty()) {
        HANDLE event = OpenEventA(EVENT_MODIFY_STATE, FALSE, shown.c_str());
        if (event != nullptr) {
            SetEvent(event);
            CloseHandle(event);
        }
    }
    MSG msg;
    // GetMessageA returns 0 for WM_QUIT and -1 on an error; comparing with 0 ends the loop in both
    // cases.
    while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    return 0;
}

// The null module stands for the program that loaded this library, so the result is the launcher's
// file name without its folder.
std::string CallingProgram()
{
    char path[MAX_PATH * 4] = {0};
    GetModuleFileNameA(nullptr, path, sizeof path - 1);
    const std::string full = path;
    return full.substr(full.rfind('\\') + 1);
}

// Called before RunWindow, so the record is there while the window is open and even if it cannot
// be created.
void Record(const char* exportName, HWND parent, const std::string& windowName, const RECT& rect,
            const std::string* optionU, const std::string& movie, unsigned int option, HICON icon,
            const std::string& optionV, const std::string& optionA, const std::string& canvas)
{
    std::vector<std::pair<std::string, std::string>> fields = {
        {"export", exportName},   {"program", CallingProgram()}, {"parent", Hex(parent)},
        {"name", windowName},     {"rect", RectText(rect)},
    };
    // optionU is null for the two exports without that argument. Their records have no "u" field
    // at all, which differs from an empty "u=".
    if (optionU != nullptr)
        fields.push_back({"u", *optionU});
    fields.push_back({"movie", movie});
    fields.push_back({"option", std::to_string(option)});
    fields.push_back({"icon", IconText(icon)});
    fields.push_back({"v", optionV});
    fields.push_back({"a", optionA});
    fields.push_back({"canvas", canvas});
    fixturerecord::AppendBesideModule(g_hModule, "TesviaUIFactory.calls.txt",
                                      fixturerecord::Line(fields));
}

} // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID)
{
    // Runs before any export can be called, so the exports can rely on g_hModule.
    if (reason == DLL_PROCESS_ATTACH)
        g_hModule = instance;
    return TRUE;
}

// The strings are passed by value, so caller and library must agree on the layout of std::string
// and on its heap.
int __cdecl TesviaMsgRunEx(HWND parent, std::string windowName, RECT rect, std::string movie,
                           unsigned int option, HICON icon, std::string optionV,
                           std::string optionA, std::string canvas)
{
    Record("TesviaMsgRunEx", parent, windowName, rect, nullptr, movie, option, icon, optionV,
           optionA, canvas);
    return RunWindow(parent, windowName, rect, icon);
}

int __cdecl TesviaRunEx(HWND parent, std::string windowName, RECT rect, std::string movie,
                        unsigned int option, HICON icon, std::string optionV, std::string optionA,
                        std::string canvas)
{
    Record("TesviaRunEx", parent, windowName, rect, nullptr, movie, option, icon, optionV, optionA,
           canvas);
    return RunWindow(parent, windowName, rect, icon);
}

int __cdecl TesviaRunExtern(HWND parent, std::string windowName, RECT rect, std::string optionU,
                            std::string movie, unsigned int option, HICON icon,
                            std::string optionV, std::string optionA, std::string canvas)
{
    Record("TesviaRunExtern", parent, windowName, rect, &optionU, movie, option, icon, optionV,
           optionA, canvas);
    return RunWindow(parent, windowName, rect, icon);
}
