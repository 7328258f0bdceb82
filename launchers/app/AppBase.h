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

    // Called by WinMain before InitInstance. commandLine: the ANSI text
    // after the program's name (see m_strCmdLine); programPath as the
    // system reports it.
    void SetProcessState(HINSTANCE instance, const std::string& commandLine,
                         const std::wstring& programPath);

    virtual bool InitInstance() = 0;
    virtual int ExitInstance();

    // An icon resource of the program (not owned: shared icons need no release).
    HICON LoadAppIcon(UINT id) const;
    // A modal message box without owner window, captioned with m_strAppName.
    int AppMessageBox(const std::string& text, UINT type) const;

    HINSTANCE m_hInstance = nullptr;
    // The command-line text after the program's own name, in the ANSI code
    // page; a character the code page lacks is '?', never a look-alike (a
    // full-width '#' must not become an option mark).
    std::string m_strCmdLine;
    // The program's full path as the system reports it, and its ANSI text
    // (converted as the command line) for the outside libraries' texts.
    std::wstring m_strProgramPathW;
    std::string m_strProgramPath;
    // The program's file name without extension.
    std::string m_strAppName;
    // The application's main window: none in the launchers.
    HWND m_hMainWnd = nullptr;
};

namespace appbase {
// The program's full path, however long it is.
std::wstring ModulePath(HMODULE module);
// Text in the ANSI code page without best-fit look-alikes: a character the
// code page lacks becomes its default character ('?').
std::string ToAnsi(const std::wstring& text);
} // namespace appbase
