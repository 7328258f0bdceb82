// A module that tests plant where the engine must never look for modules
// (and, as controls, where it must). Each copy records that it was reached:
// "<its own path>.loaded" when the system loads it, "<its own path>.ran"
// when its export Run is called, so a copy that a refused name pointed at
// shows that nothing of it ran. It needs nothing of the engine.
#include "ModuleExport.h"

#if defined(_WIN32)
#include <windows.h>

namespace {

void Mark(const wchar_t* suffix)
{
    HMODULE self = nullptr;
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            reinterpret_cast<LPCWSTR>(&Mark), &self))
        return;
    wchar_t path[2 * MAX_PATH] = {0};
    const DWORD n = GetModuleFileNameW(self, path, MAX_PATH);
    if (n == 0 || n >= MAX_PATH)
        return;
    lstrcatW(path, suffix);
    HANDLE file = CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE)
        CloseHandle(file);
}

} // namespace

BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID)
{
    if (reason == DLL_PROCESS_ATTACH)
        Mark(L".loaded");
    return TRUE;
}

TESVIA_MODULE_FUNCTION Run(ASArray&, std::string& result)
{
    Mark(L".ran");
    result = "decoy ran";
}

#else
#include <dlfcn.h>

#include <cstdio>

namespace {

void Mark(const char* suffix)
{
    Dl_info info;
    if (!dladdr(reinterpret_cast<void*>(&Mark), &info) || !info.dli_fname)
        return;
    if (FILE* file = std::fopen((std::string(info.dli_fname) + suffix).c_str(), "w"))
        std::fclose(file);
}

__attribute__((constructor)) void OnLoad() { Mark(".loaded"); }

} // namespace

TESVIA_MODULE_FUNCTION Run(ASArray&, std::string& result)
{
    Mark(".ran");
    result = "decoy ran";
}
#endif
