// A library that only reports being loaded: tests copy it under the names
// of the launchers' outside libraries into places a search path would look
// (the current directory, a folder on PATH). On loading it appends its own
// full path and a line end to "decoy.loaded" beside itself. Fully static,
// so it loads wherever it lies.
#include <windows.h>

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID)
{
    if (reason != DLL_PROCESS_ATTACH)
        return TRUE;
    wchar_t self[MAX_PATH * 2] = {0};
    const DWORD n = GetModuleFileNameW(instance, self, MAX_PATH * 2);
    if (n == 0 || n >= MAX_PATH * 2)
        return TRUE;
    wchar_t record[MAX_PATH * 2 + 16] = {0};
    lstrcpyW(record, self);
    wchar_t* slash = record;
    for (wchar_t* p = record; *p; ++p)
        if (*p == L'\\')
            slash = p + 1;
    lstrcpyW(slash, L"decoy.loaded");
    HANDLE h = CreateFileW(record, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
        char line[MAX_PATH * 8] = {0};
        const int cb = WideCharToMultiByte(CP_UTF8, 0, self, static_cast<int>(n), line, sizeof line - 2, nullptr,
                                           nullptr);
        if (cb > 0) {
            line[cb] = '\r';
            line[cb + 1] = '\n';
            DWORD written = 0;
            WriteFile(h, line, static_cast<DWORD>(cb + 2), &written, nullptr);
        }
        CloseHandle(h);
    }
    return TRUE;
}
