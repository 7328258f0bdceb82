#include "app/LauncherApp.h"

#include "TesviaOutsideLibs.h"

#include <objbase.h>

namespace {

const UINT kProgramIconId = 128;

} // namespace

HMODULE CLauncherApp::LoadBesideProgram(const wchar_t* fileName) const
{
    const std::wstring::size_type slash = m_strProgramPathW.rfind(L'\\');
    if (slash == std::wstring::npos)
        return nullptr;
    // By full path, never through the search path: the launchers ask for
    // administrator rights, and the current directory or PATH could hold a
    // library of the same name. The library's own imports are looked for
    // in its folder first, as in the program's.
    const std::wstring path = m_strProgramPathW.substr(0, slash + 1) + fileName;
    return LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
}

CLauncherApp::CLauncherApp(const CLauncherConfig& config) : CLauncherCore(config, ScreenSize())
{
}

CScreenSize CLauncherApp::ScreenSize()
{
    return {GetSystemMetrics(SM_CXFULLSCREEN),
            GetSystemMetrics(SM_CYFULLSCREEN) + GetSystemMetrics(SM_CYCAPTION)};
}

bool CLauncherApp::InitInstance()
{
    // The window host embeds ActiveX controls on this thread and expects an
    // apartment; control containment and 3-D controls need nothing here, as
    // the host creates its windows itself with the system's own look.
    m_bComInitialised = SUCCEEDED(CoInitialize(nullptr));

    InitCanvasPath(m_strProgramPath);

    HMODULE publicFunc = LoadBesideProgram(L"TesviaPublicFunc.dll");
    if (publicFunc == nullptr)
        return false;
    auto getWindowName = reinterpret_cast<PFN_GetModuleWndNameCallByCPP>(
        GetProcAddress(publicFunc, "GetModuleWndNameCallByCPP"));

    const std::string fileName = launcher::FileNameOf(m_strProgramPath);
    std::string windowName;
    if (getWindowName != nullptr)
        getWindowName(fileName, windowName);

    if (HandOverToRunningInstance(windowName))
        return false;

    HMODULE uiFactory = LoadBesideProgram(L"TesviaUIFactory.dll");
    if (uiFactory == nullptr)
        return false;
    FARPROC run = GetProcAddress(uiFactory, Config().m_pszExport);
    if (run == nullptr)
        return false;

    if (!ReadCommandOptions(m_strCmdLine)) {
        AppMessageBox(kRejectedCommandLineText, MB_OK);
        return false;
    }
    ApplyDefaultMovie(m_strProgramPath);

    RECT rect;
    SetRect(&rect, m_rcWindow.m_iLeft, m_rcWindow.m_iTop, m_rcWindow.m_iRight,
            m_rcWindow.m_iBottom);
    HICON icon = LoadAppIcon(kProgramIconId);
    if (Config().m_bPassOptionU) {
        reinterpret_cast<PFN_TesviaRunExtern>(run)(m_hMainWnd, windowName, rect, m_strOptionU,
                                                   m_strMovie, Config().m_uiOptionWord, icon,
                                                   m_strOptionV, m_strOptionA, m_strCanvas);
    } else {
        reinterpret_cast<PFN_TesviaRunEx>(run)(m_hMainWnd, windowName, rect, m_strMovie,
                                               Config().m_uiOptionWord, icon, m_strOptionV,
                                               m_strOptionA, m_strCanvas);
    }
    return false;
}

bool CLauncherApp::HandOverToRunningInstance(const std::string& windowName)
{
    // The check and the creation are one call, so two launches racing for
    // the same name still leave exactly one of them running.
    HANDLE mutex = CreateMutexA(nullptr, FALSE, windowName.c_str());
    const DWORD error = GetLastError();
    if (error != ERROR_ALREADY_EXISTS) {
        m_hInstanceMutex.reset(mutex);
        return false;
    }
    if (mutex != nullptr)
        CloseHandle(mutex);
    HWND running = FindWindowA(nullptr, windowName.c_str());
    if (running != nullptr) {
        ShowWindow(running, SW_RESTORE);
        SetForegroundWindow(running);
    }
    return true;
}

int CLauncherApp::ExitInstance()
{
    if (m_bComInitialised) {
        CoUninitialize();
        m_bComInitialised = false;
    }
    return CAppBase::ExitInstance();
}
