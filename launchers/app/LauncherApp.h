// The one launcher design: a launcher program is this application object
// with its configuration (msgbox/, tether/, craft/). It reads the
// '#'-option command line, keeps itself to a single running instance per
// window name, and hands everything to the window host TesviaUIFactory.dll
// in one call that returns when the window has closed.
//
// Threads: one; the object is the process's static application object.
// The two outside libraries are loaded by full path from the program's own
// folder only.
// Ownership: the two outside libraries are loaded and deliberately never
// unloaded (the window host may leave work behind that runs until the
// process ends); the single-instance mutex is held until the process ends.
#pragma once

#include "app/AppBase.h"
#include "core/LauncherCore.h"

#include <memory>
#include <type_traits>

class CLauncherApp : public CAppBase, public CLauncherCore {
public:
    // Sets the default rectangle from the current screen measures.
    explicit CLauncherApp(const CLauncherConfig& config);

    // Runs the launcher to its end; always false (the program then ends).
    bool InitInstance() override;
    // Releases COM for the thread, then the base's exit.
    int ExitInstance() override;

    // The screen measures the rectangles are built from.
    static CScreenSize ScreenSize();

private:
    // The outside library fileName from the program's own folder, or null.
    HMODULE LoadBesideProgram(const wchar_t* fileName) const;

    // True when another instance holds the mutex of this window name; its
    // window has then been restored and brought to the front.
    bool HandOverToRunningInstance(const std::string& windowName);

    struct CHandleClose {
        void operator()(HANDLE h) const { CloseHandle(h); }
    };
    using CHandleOwner = std::unique_ptr<std::remove_pointer<HANDLE>::type, CHandleClose>;

    CHandleOwner m_hInstanceMutex;
    bool m_bComInitialised = false;
};
