// The process entry of every launcher: hands the process's state to the one
// application object, then InitInstance and ExitInstance.
#include "app/AppBase.h"

#include "core/LauncherCore.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int)
{
    CAppBase* app = CAppBase::Current();
    if (app == nullptr)
        return 0;
    // The launchers end silently on every failure but a bad command line, so
    // nothing thrown (allocation failures, a host call that throws) may end
    // the process with the runtime's abort message.
    try {
        // The line is read wide: the system's ANSI copy of it maps
        // look-alikes, so a full-width '#' from a page or a shortcut would
        // arrive as an option mark.
        app->SetProcessState(instance,
                             launcher::CommandTextAfterProgramName(appbase::ToAnsi(GetCommandLineW())),
                             appbase::ModulePath(nullptr));
        app->InitInstance();
    } catch (...) {
    }
    try {
        return app->ExitInstance();
    } catch (...) {
        return 0;
    }
}
