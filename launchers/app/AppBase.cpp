#include "app/AppBase.h"

#include "core/LauncherCore.h"

namespace {
CAppBase* g_pApp = nullptr;
}

CAppBase::CAppBase()
{
    g_pApp = this;
}

CAppBase::~CAppBase()
{
    if (g_pApp == this)
        g_pApp = nullptr;
}

CAppBase* CAppBase::Current()
{
    return g_pApp;
}

void CAppBase::SetProcessState(HINSTANCE instance, const std::string& commandLine,
                               const std::string& programPath)
{
    m_hInstance = instance;
    m_strCmdLine = commandLine;
    m_strProgramPath = programPath;
    m_strAppName = launcher::WithoutExtension(launcher::FileNameOf(programPath));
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

std::string ModulePath(HMODULE module)
{
    // A fixed MAX_PATH buffer would cut a long path, and older systems leave
    // a cut path without its terminator: grow until the whole path fits.
    std::string path(MAX_PATH, '\0');
    for (;;) {
        const DWORD n = GetModuleFileNameA(module, &path[0], static_cast<DWORD>(path.size()));
        if (n == 0)
            return std::string();
        if (n < path.size()) {
            path.resize(n);
            return path;
        }
        path.resize(path.size() * 2);
    }
}

} // namespace appbase
