// The small application object the launchers are built on: one per process,
// constructed as a static object before WinMain. WinMain (AppMain.cpp) fills
// in the process's handles and texts, then calls InitInstance and, whatever
// it returned, ExitInstance; ExitInstance's result is the exit code. None of
// the launchers runs a message loop of its own: the window host they call
// runs its own until its window closes.
//
// Threads: everything here runs on the process's one thread.
#pragma once

#include <windows.h>

#include <string>

class CAppBase {
public:
    CAppBase();
    virtual ~CAppBase();
    CAppBase(const CAppBase&) = delete;
    CAppBase& operator=(const CAppBase&) = delete;

    // The one application object of the process, or null before it exists.
    static CAppBase* Current();

    // Called by WinMain before InitInstance.
    void SetProcessState(HINSTANCE instance, const std::string& commandLine,
                         const std::string& programPath);

    virtual bool InitInstance() = 0;
    virtual int ExitInstance();

    // An icon resource of the program (not owned: shared icons need no release).
    HICON LoadAppIcon(UINT id) const;
    // A modal message box without owner window, captioned with m_strAppName.
    int AppMessageBox(const std::string& text, UINT type) const;

    HINSTANCE m_hInstance = nullptr;
    // The command-line text after the program's own name.
    std::string m_strCmdLine;
    // The program's full path as the system reports it.
    std::string m_strProgramPath;
    // The program's file name without extension.
    std::string m_strAppName;
    // The application's main window: none in the launchers.
    HWND m_hMainWnd = nullptr;
};

namespace appbase {
// The program's full path, however long it is.
std::string ModulePath(HMODULE module);
} // namespace appbase
