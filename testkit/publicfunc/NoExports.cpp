// A library that loads but exports nothing: tests copy it in under the name
// of an outside library to stand for one that lacks the launcher's export.
#include <windows.h>

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID)
{
    return TRUE;
}
