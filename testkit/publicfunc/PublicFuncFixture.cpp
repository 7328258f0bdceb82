// TesviaPublicFunc.dll as the launchers' tests play it. The window name is
// the program's file name without extension followed by " window"; when the
// environment has TESVIA_WINDOW_NAME_TAG, a blank and that tag follow, so
// that tests running side by side never share a window name (and with it
// the launchers' single-instance mutex). Every call is recorded with the
// arguments as received in TesviaPublicFunc.calls.txt beside this library.
//
// Threads: any; the launchers call it once on their only thread.
#include "FixtureFiles.h"
#include "FixtureRecord.h"
#include "TesviaOutsideLibs.h"

namespace {
HMODULE g_hModule = nullptr;
}

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID)
{
    if (reason == DLL_PROCESS_ATTACH)
        g_hModule = instance;
    return TRUE;
}

int __cdecl GetModuleWndNameCallByCPP(std::string fileName, std::string& windowName)
{
    fixturerecord::AppendBesideModule(
        g_hModule, "TesviaPublicFunc.calls.txt",
        fixturerecord::Line({{"file", fileName}, {"incoming", windowName}}));
    windowName = fileName.substr(0, fileName.rfind('.')) + " window";
    const std::string tag = fixturerecord::EnvironmentText("TESVIA_WINDOW_NAME_TAG");
    if (!tag.empty())
        windowName += " " + tag;
    return 0;
}
