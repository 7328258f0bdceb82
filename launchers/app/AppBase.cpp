/*
 * Registers the application object in a file-level pointer during construction, so WinMain can
 * find it without knowing its concrete class. SetProcessState then derives the ANSI path and the
 * caption name from the wide path. The two text helpers report a failed system call as an empty
 * string.
 */
#include "app/AppBase.h"

#include "core/LauncherCore.h"

namespace {
// Constant-initialised, so it is already null when a static object in another source file
// registers itself.
CAppBase* g_pApp = nullptr;
}

CAppBase::CAppBase()
{
    g_pApp = this;
}

CAppBase::~CAppBase()
{
    // A later object may have replaced this one; its registration must survive.
    if (g_pApp == this)
        g_pApp = nullptr;
}

CAppBase* CAppBase::Current()
{
    return g_pApp;
}

void CAppBase::SetProcessState(HINSTANCE instance, const std::string& commandLine,
                               const std::wstring& programPath)
{
    m_hInstance = instance;
    m_strCmdLine = commandLine;
    m_strProgramPathW = programPath;
    m_strProgramPath = appbase::ToAnsi(programPath);
    m_strAppName = launcher::WithoutExtension(launcher::FileNameOf(m_strProgramPath));
}

int CAppBase::ExitInstance()
{
    return 0;
}

HICON CAppBase::LoadAppIcon(UINT id) const
{
    return ::LoadIconA(m_hInstance, MAKEINTRESOURCEA(id));
}

int CAppBase::AppMessageBox(const std::string& text, UINT type) const
{
    return ::MessageBoxA(m_hMainWnd, text.c_str(), m_strAppName.c_str(), type);
}

namespace appbase {

std::wstring ModulePath(HMODULE module)
{
    // A fixed MAX_PATH buffer would cut a long path, and older systems leave
    // a cut path without its terminator: grow until the whole path fits.
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = GetModuleFileNameW(module, &path[0], static_cast<DWORD>(path.size()));
        if (n == 0)
            return std::wstring();
        // A cut path returns the full buffer size, so only a smaller count is complete: 260 in a
        // 260-character buffer retries with 520.
        if (n < path.size()) {
            path.resize(n);
            return path;
        }
        path.resize(path.size() * 2);
    }
}

std::string ToAnsi(const std::wstring& text)
{
    if (text.empty() || text.size() > 0x7FFFFFFF)
        return std::string();
    // With an explicit length no terminator is converted or counted, so cb is exactly the result's
    // size.
    const int cch = static_cast<int>(text.size());
    // Code pages such as UTF-8 refuse the flag; they have no best-fit table.
    DWORD flags = WC_NO_BEST_FIT_CHARS;
    int cb = WideCharToMultiByte(CP_ACP, flags, text.data(), cch, nullptr, 0, nullptr, nullptr);
    if (cb <= 0 && GetLastError() == ERROR_INVALID_FLAGS) {
        flags = 0;
        cb = WideCharToMultiByte(CP_ACP, flags, text.data(), cch, nullptr, 0, nullptr, nullptr);
    }
    if (cb <= 0)
        return std::string();
    std::string out(static_cast<size_t>(cb), '\0');
    if (WideCharToMultiByte(CP_ACP, flags, text.data(), cch, &out[0], cb, nullptr, nullptr) != cb)
        return std::string();
    return out;
}

} // namespace appbase
